// Credential vault on the freedesktop Secret Service, through libsecret.
#pragma once

#include "core/ports/vault.hpp"

namespace kesto {

class LibsecretStore final : public SecretStore {
 public:
  VaultStatus read(const VaultEntry& entry, std::string& secret) override;
  VaultStatus write(const VaultEntry& entry, std::string_view secret) override;
  VaultStatus remove(const VaultEntry& entry) override;
};

}  // namespace kesto
