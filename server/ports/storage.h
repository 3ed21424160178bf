// What the service needs from a database. Every table is keyed by user first, so one user's work
// touches only that user's rows and a store sharded by user can hold them unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::sync {

// The database could not do what was asked (a full disk, an I/O error, gone away). Nothing of
// the failed work is kept; the service answers 503 and keeps serving what it still can.
class StorageUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Another writer moved the user's version between the merge's read and its write.
class VersionMoved : public std::runtime_error {
 public:
  VersionMoved() : std::runtime_error("the version moved") {}
};

struct User {
  std::string id;
  std::string central_user_id;
  std::string phone;
  std::string email;
  std::string nickname;
};

struct PendingCode {
  std::string code_digest;
  std::int64_t sent_at = 0;
  std::int64_t expires_at = 0;
  int attempts = 0;
};

struct NewSession {
  std::string token_digest;
  std::int64_t created_at = 0;
  std::int64_t expires_at = 0;
  // Used only when the phone has no user yet.
  std::string new_user_id;
  std::string new_central_user_id;
};

struct Session {
  std::string token_digest;
  User user;
};

// One stored record as the merge needs to see it.
struct StoredRecord {
  double updated_at = 0;
  bool deleted = false;
  std::optional<std::string> conversation_id;
};

struct RecordKey {
  std::string_view collection;
  std::string_view id;
};

struct RecordWrite {
  std::string_view collection;
  std::string id;
  std::optional<std::string> conversation_id;
  double updated_at = 0;
  bool deleted = false;
  // The record's JSON text as it is served back: either the text as it arrived (a view into the
  // request, which outlives the write) or one made for it.
  std::string_view arrived;
  std::string made;
  std::string_view body() const { return made.empty() ? arrived : std::string_view(made); }
};

struct OwnedRecord {
  std::string collection;
  std::string id;
  double updated_at = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;

  // Sign-in codes, one pending per phone.
  virtual std::optional<PendingCode> pending_code(std::string_view phone) = 0;
  virtual void save_code(std::string_view phone, const PendingCode& code) = 0;
  virtual void count_failed_attempt(std::string_view phone) = 0;

  // Spends the code, finds or creates the phone's user and opens a session, in one transaction.
  virtual User open_session(std::string_view phone, const NewSession& session) = 0;
  virtual std::optional<Session> session(std::string_view token_digest, std::int64_t now) = 0;
  virtual void end_session(std::string_view token_digest) = 0;
  virtual User set_nickname(std::string_view user_id, std::string_view nickname) = 0;

  // Counts one event in a fixed window of a named budget; false (and nothing counted) when the
  // window already holds `limit` events.
  virtual bool spend_budget(std::string_view bucket, std::int64_t window_start, int limit) = 0;
  // Drops codes, sessions and budget windows that ended before `now`.
  virtual void purge_expired(std::int64_t now) = 0;

  virtual std::int64_t version_of(std::string_view user_id) = 0;
  // Whether a session other than `writer` changed the user's records after version `since`.
  virtual bool changed_by_others_since(std::string_view user_id, std::int64_t since,
                                       std::string_view writer) = 0;
  struct VersionState {
    std::int64_t version;
    bool changed_by_others;
  };
  // The two above at once: a store that pays a round trip per statement answers in one.
  virtual VersionState version_and_changes_since(std::string_view user_id, std::int64_t since,
                                                 std::string_view writer) {
    const std::int64_t version = version_of(user_id);
    return {version, changed_by_others_since(user_id, since, writer)};
  }
  // Reads the stored state of each key (nullopt where none), in the order given.
  virtual std::vector<std::optional<StoredRecord>> read_records(std::string_view user_id,
                                                                const std::vector<RecordKey>& keys) = 0;
  virtual std::vector<OwnedRecord> live_records_of_conversation(std::string_view user_id,
                                                                std::string_view conversation_id) = 0;
  // Writes every row under version `expected + 1` in one transaction and answers that version;
  // throws VersionMoved when the stored version is no longer `expected`.
  virtual std::int64_t write_records(std::string_view user_id, std::string_view writer,
                                     std::int64_t expected, const std::vector<RecordWrite>& rows) = 0;
  // Calls `each(collection, body)` for every record changed after `since`, grouped by collection,
  // inside one read snapshot, and answers the version of that snapshot.
  virtual std::int64_t read_changes(
      std::string_view user_id, std::int64_t since,
      const std::function<void(std::string_view collection, std::string_view body)>& each) = 0;
};

}  // namespace kesto::sync
