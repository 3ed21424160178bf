// A store that starts reading one entry before anyone asks, for a secret the page reads while it
// loads: the store's first round trip (connection, session, lookup) then overlaps the window's
// start instead of holding up the first screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ports/vault.hpp"

namespace kesto {

class ReadAheadVault final : public SecretStore {
 public:
  explicit ReadAheadVault(SecretStore& store) : store_(store) {}

  // Starts reading `entry`. Its answer serves one later read of the entry, unless the entry was
  // written or removed first; an answer of `unavailable` serves nobody, so the read asks again.
  void read_ahead(const VaultEntry& entry);

  void read(const VaultEntry& entry, ReadDone done) override;
  void write(const VaultEntry& entry, std::string_view secret, Done done) override;
  void remove(const VaultEntry& entry, Done done) override;

 private:
  struct Ahead {
    std::string service;
    std::string account;
    bool answered = false;
    VaultStatus status = VaultStatus::unavailable;
    std::string secret;
    std::vector<ReadDone> waiting;
  };

  bool is_ahead(const VaultEntry& entry) const;
  void finish(const std::shared_ptr<Ahead>& ahead, VaultStatus status, std::string secret);

  SecretStore& store_;
  // The read under way or answered and not yet used; empty once used or outdated.
  std::shared_ptr<Ahead> ahead_;
};

}  // namespace kesto
