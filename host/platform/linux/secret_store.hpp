// Credential vault on the freedesktop Secret Service, through libsecret's asynchronous calls:
// a keyring that asks the user to unlock it never blocks the window.
#pragma once

#include "core/ports/vault.hpp"

namespace kesto {

// Answers arrive on the thread-default main context, which must be running.
class LibsecretStore final : public SecretStore {
 public:
  void read(const VaultEntry& entry, ReadDone done) override;
  void write(const VaultEntry& entry, std::string_view secret, Done done) override;
  void remove(const VaultEntry& entry, Done done) override;
};

}  // namespace kesto
