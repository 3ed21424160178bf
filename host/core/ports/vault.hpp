// The OS credential store, reduced to the three operations the host needs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kesto {

struct VaultEntry {
  std::string_view service;
  std::string_view account;
};

enum class VaultStatus {
  ok,
  not_found,    // the store answered, and holds no such entry
  unavailable,  // any other failure: no store, locked, refused, broken reply
};

// A store may have to wait on the user (a keyring that asks to be unlocked), so every operation
// answers through its callback: exactly once, either before it returns or later on the event
// loop. The entry's texts are copied before the call returns.
class SecretStore {
 public:
  using ReadDone = std::function<void(VaultStatus status, std::string secret)>;
  using Done = std::function<void(VaultStatus status)>;

  virtual ~SecretStore() = default;
  // On ok, `secret` holds the stored bytes exactly.
  virtual void read(const VaultEntry& entry, ReadDone done) = 0;
  // Replaces any previous secret of the entry.
  virtual void write(const VaultEntry& entry, std::string_view secret, Done done) = 0;
  // not_found when there was nothing to remove.
  virtual void remove(const VaultEntry& entry, Done done) = 0;
};

}  // namespace kesto
