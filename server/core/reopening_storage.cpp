/*
 * Holds one storage that the constructor tries to open and that get() tries again while it is
 * missing. Both take guard_ before calling try_open(). Once set, storage_ is not replaced or
 * cleared, so the reference from get() stays good after the lock is released.
 */
#include "core/reopening_storage.h"

namespace kesto::sync {

ReopeningStorage::ReopeningStorage(Open open, Log log, std::chrono::milliseconds retry_every)
    : open_(std::move(open)), log_(std::move(log)), retry_every_(retry_every) {
  std::lock_guard lock(guard_);
  try_open();
}

bool ReopeningStorage::try_open() {
  // Stamped before open_ runs, so a failed attempt also starts the wait.
  last_try_ = std::chrono::steady_clock::now();
  try {
    storage_ = open_();
    return true;
  } catch (const StorageUnavailable& failure) {
    log_(std::string("[kesto-sync] the database cannot be opened (answering 503 until it can): ") + failure.what());
    return false;
  }
}

bool ReopeningStorage::is_open() {
  std::lock_guard lock(guard_);
  return storage_ != nullptr;
}

Storage& ReopeningStorage::get() {
  std::lock_guard lock(guard_);
  if (!storage_) {
    // The time check comes first: until retry_every_ has passed, callers fail at once without
    // calling open_.
    if (std::chrono::steady_clock::now() - last_try_ < retry_every_ || !try_open()) {
      throw StorageUnavailable("the database is not open");
    }
    log_("[kesto-sync] the database is open again");
  }
  return *storage_;
}

}  // namespace kesto::sync
