// A storage that may not be reachable yet: the service starts and answers 503 while the database
// cannot be opened, and opens it on a later call once it can (a volume mounted late, a database
// server still starting, space freed).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "ports/storage.h"

namespace kesto::sync {

// Passes the Storage calls on to the storage that open_ produced, looking it up through get() each
// time, so callers need not know whether the database was reachable at start. A StorageUnavailable
// from get() passes through to the caller; Service::handle turns it into a 503.
class ReopeningStorage final : public Storage {
 public:
  using Open = std::function<std::unique_ptr<Storage>()>;
  using Log = std::function<void(const std::string&)>;

  // Tries `open` once now; a StorageUnavailable is logged and retried later, anything else thrown.
  ReopeningStorage(Open open, Log log, std::chrono::milliseconds retry_every = std::chrono::seconds(2));

  // Only looks at storage_ and never tries to open it, so it stays false after the database
  // recovers until a storage call goes through get().
  bool is_open();

  // Here and below, guard_ is held only while get() finds the storage. The forwarded call runs
  // after its release, so calls from several threads can reach the inner storage at the same time.
  std::optional<PendingCode> pending_code(std::string_view phone) override { return get().pending_code(phone); }
  void save_code(std::string_view phone, const PendingCode& code) override { get().save_code(phone, code); }
  void count_failed_attempt(std::string_view phone) override { get().count_failed_attempt(phone); }
  User open_session(std::string_view phone, const NewSession& session) override {
    return get().open_session(phone, session);
  }
  std::optional<Session> session(std::string_view token_digest, std::int64_t now) override {
    return get().session(token_digest, now);
  }
  void end_session(std::string_view token_digest) override { get().end_session(token_digest); }
  User set_nickname(std::string_view user_id, std::string_view nickname) override {
    return get().set_nickname(user_id, nickname);
  }
  bool spend_budget(std::string_view bucket, std::int64_t window_start, int limit) override {
    return get().spend_budget(bucket, window_start, limit);
  }
  void purge_expired(std::int64_t now) override { get().purge_expired(now); }
  std::int64_t version_of(std::string_view user_id) override { return get().version_of(user_id); }
  bool changed_by_others_since(std::string_view user_id, std::int64_t since, std::string_view writer) override {
    return get().changed_by_others_since(user_id, since, writer);
  }
  VersionState version_and_changes_since(std::string_view user_id, std::int64_t since,
                                         std::string_view writer) override {
    return get().version_and_changes_since(user_id, since, writer);
  }
  std::vector<std::optional<StoredRecord>> read_records(std::string_view user_id,
                                                        const std::vector<RecordKey>& keys) override {
    return get().read_records(user_id, keys);
  }
  std::vector<OwnedRecord> live_records_of_conversation(std::string_view user_id,
                                                        std::string_view conversation_id) override {
    return get().live_records_of_conversation(user_id, conversation_id);
  }
  std::int64_t write_records(std::string_view user_id, std::string_view writer, std::int64_t expected,
                             const std::vector<RecordWrite>& rows) override {
    return get().write_records(user_id, writer, expected, rows);
  }
  std::int64_t read_changes(std::string_view user_id, std::int64_t since,
                            const std::function<void(std::string_view, std::string_view)>& each) override {
    return get().read_changes(user_id, since, each);
  }

 private:
  // Takes guard_ itself, so it must not be called with the lock held.
  Storage& get();
  // The caller must hold guard_, since this writes storage_ and last_try_. Exceptions other than
  // StorageUnavailable pass through.
  bool try_open();

  Open open_;
  Log log_;
  // With two seconds, a failure at second 10 makes a call at 11 fail at once and a call at 12 try
  // again.
  std::chrono::milliseconds retry_every_;
  // Not recursive, and held while open_ and log_ run, so neither may call back into this object.
  std::mutex guard_;
  std::shared_ptr<Storage> storage_;
  // On the steady clock, so changes to the system time do not stretch or shorten the wait.
  std::chrono::steady_clock::time_point last_try_;
};

}  // namespace kesto::sync
