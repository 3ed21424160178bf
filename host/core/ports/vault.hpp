// The OS credential store, reduced to the three operations the host needs.
#pragma once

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

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // On ok, `secret` holds the stored bytes exactly.
  virtual VaultStatus read(const VaultEntry& entry, std::string& secret) = 0;
  // Replaces any previous secret of the entry.
  virtual VaultStatus write(const VaultEntry& entry, std::string_view secret) = 0;
  // not_found when there was nothing to remove.
  virtual VaultStatus remove(const VaultEntry& entry) = 0;
};

}  // namespace kesto
