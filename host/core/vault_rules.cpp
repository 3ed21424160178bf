/*
 * Turns the store's status codes into outcomes for the page's vault commands, passing `done` along
 * into the store's callback, so it may run before the call returns or later.
 */
#include "core/vault_rules.hpp"

#include <utility>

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

static VaultOutcome success(std::optional<std::string> value = std::nullopt) { return {true, std::move(value), {}}; }

void vault_read(SecretStore& store, const VaultEntry& entry, VaultDone done) {
  store.read(entry, [done = std::move(done)](VaultStatus status, std::string secret) {
    switch (status) {
      case VaultStatus::ok:
        // A secret that is not valid text is as unusable as a broken store.
        if (!is_valid_utf8(secret)) return done(failure(kErrStorageUnavailable));
        return done(success(std::move(secret)));
      case VaultStatus::not_found:
        // Nothing stored is a success without a value, which lets the caller tell it from a store
        // that failed.
        return done(success());
      case VaultStatus::unavailable:
        break;
    }
    done(failure(kErrStorageUnavailable));
  });
}

void vault_write(SecretStore& store, const VaultEntry& entry, std::string_view secret, VaultDone done) {
  // Here `done` runs before the call returns, and the store is not called.
  if (!is_acceptable_secret(secret)) return done(failure(kErrInvalidSession));
  store.write(entry, secret, [done = std::move(done)](VaultStatus status) {
    done(status == VaultStatus::ok ? success() : failure(kErrStorageUnavailable));
  });
}

void vault_delete(SecretStore& store, const VaultEntry& entry, VaultDone done) {
  store.remove(entry, [done = std::move(done)](VaultStatus status) {
    // An entry that was already absent counts as deleted, so repeating a delete succeeds.
    const bool gone = status == VaultStatus::ok || status == VaultStatus::not_found;
    done(gone ? success() : failure(kErrStorageUnavailable));
  });
}

}  // namespace kesto
