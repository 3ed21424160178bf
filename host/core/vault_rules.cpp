#include "core/vault_rules.hpp"

#include "core/text.hpp"

namespace kesto {

bool is_acceptable_secret(std::string_view secret) {
  return !secret.empty() && secret.size() <= kMaxSecretBytes;
}

static VaultOutcome failure(std::string_view error) {
  VaultOutcome out;
  out.error = std::string(error);
  return out;
}

VaultOutcome vault_read(SecretStore& store, const VaultEntry& entry) {
  std::string secret;
  switch (store.read(entry, secret)) {
    case VaultStatus::ok:
      // A secret that is not valid text is as unusable as a broken store.
      if (!is_valid_utf8(secret)) return failure(kErrStorageUnavailable);
      return {true, std::move(secret), {}};
    case VaultStatus::not_found:
      return {true, std::nullopt, {}};
    case VaultStatus::unavailable:
      break;
  }
  return failure(kErrStorageUnavailable);
}

VaultOutcome vault_write(SecretStore& store, const VaultEntry& entry, std::string_view secret) {
  if (!is_acceptable_secret(secret)) return failure(kErrInvalidSession);
  if (store.write(entry, secret) != VaultStatus::ok) return failure(kErrStorageUnavailable);
  return {true, std::nullopt, {}};
}

VaultOutcome vault_delete(SecretStore& store, const VaultEntry& entry) {
  const VaultStatus status = store.remove(entry);
  if (status == VaultStatus::ok || status == VaultStatus::not_found) return {true, std::nullopt, {}};
  return failure(kErrStorageUnavailable);
}

}  // namespace kesto
