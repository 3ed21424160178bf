// Vault commands: the account session token and the AI key, each in its own entry.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/ports/vault.hpp"

namespace kesto {

inline constexpr std::size_t kMaxSecretBytes = 8192;
inline constexpr std::string_view kErrStorageUnavailable = "account_storage_unavailable";
inline constexpr std::string_view kErrInvalidSession = "invalid_account_session";

// Empty or longer than 8192 UTF-8 bytes is refused before the store is touched, so a bad
// write can never clear a good stored secret.
bool is_acceptable_secret(std::string_view secret);

struct VaultOutcome {
  bool ok = false;
  std::optional<std::string> value;  // read: the secret, or nullopt for "nothing stored"
  std::string error;
};

using VaultDone = std::function<void(VaultOutcome)>;

// Each call opens the entry anew; nothing is kept between calls. `done` runs exactly once, when
// the store has answered.
void vault_read(SecretStore& store, const VaultEntry& entry, VaultDone done);
void vault_write(SecretStore& store, const VaultEntry& entry, std::string_view secret, VaultDone done);
void vault_delete(SecretStore& store, const VaultEntry& entry, VaultDone done);

}  // namespace kesto
