#include "core/vault_read_ahead.hpp"

#include <utility>

namespace kesto {

bool ReadAheadVault::is_ahead(const VaultEntry& entry) const {
  return ahead_ && ahead_->service == entry.service && ahead_->account == entry.account;
}

void ReadAheadVault::read_ahead(const VaultEntry& entry) {
  auto ahead = std::make_shared<Ahead>();
  ahead->service = std::string(entry.service);
  ahead->account = std::string(entry.account);
  ahead_ = ahead;
  // The answer may come after the read-ahead was used or outdated: it then goes only to the
  // reads that joined it, which asked before any later write.
  store_.read(VaultEntry{ahead->service, ahead->account},
              [this, ahead](VaultStatus status, std::string secret) { finish(ahead, status, std::move(secret)); });
}

void ReadAheadVault::finish(const std::shared_ptr<Ahead>& ahead, VaultStatus status, std::string secret) {
  auto waiting = std::move(ahead->waiting);
  ahead->waiting.clear();
  if (status == VaultStatus::unavailable) {
    // The store may have been starting up; those who asked deserve a fresh try.
    if (ahead_ == ahead) ahead_.reset();
    const VaultEntry entry{ahead->service, ahead->account};
    for (auto& done : waiting) store_.read(entry, std::move(done));
    return;
  }
  if (waiting.empty()) {
    ahead->answered = true;
    ahead->status = status;
    ahead->secret = std::move(secret);
    return;
  }
  if (ahead_ == ahead) ahead_.reset();
  for (auto& done : waiting) done(status, secret);
}

void ReadAheadVault::read(const VaultEntry& entry, ReadDone done) {
  if (!is_ahead(entry)) return store_.read(entry, std::move(done));
  if (!ahead_->answered) {
    ahead_->waiting.push_back(std::move(done));
    return;
  }
  auto ahead = std::move(ahead_);
  done(ahead->status, std::move(ahead->secret));
}

void ReadAheadVault::write(const VaultEntry& entry, std::string_view secret, Done done) {
  if (is_ahead(entry)) ahead_.reset();
  store_.write(entry, secret, std::move(done));
}

void ReadAheadVault::remove(const VaultEntry& entry, Done done) {
  if (is_ahead(entry)) ahead_.reset();
  store_.remove(entry, std::move(done));
}

}  // namespace kesto
