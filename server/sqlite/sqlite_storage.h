// The storage port on one SQLite database file in WAL mode. Each thread of the service gets its
// own connection from a small pool; readers never wait for the writer, and a write transaction
// is held only for the rows that change. A commit is synced to disk (synchronous=FULL) before the
// service answers it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ports/storage.h"

struct sqlite3;

namespace kesto::sync {

class SqliteConnection;

class SqliteStorage final : public Storage {
 public:
  // Opens (or creates) the database, creating its folder, and brings its schema up to date.
  explicit SqliteStorage(std::string path);
  ~SqliteStorage() override;

  static constexpr int kSchemaVersion = 1;
  int schema_version();

  std::optional<PendingCode> pending_code(std::string_view phone) override;
  void save_code(std::string_view phone, const PendingCode& code) override;
  void count_failed_attempt(std::string_view phone) override;
  User open_session(std::string_view phone, const NewSession& session) override;
  std::optional<Session> session(std::string_view token_digest, std::int64_t now) override;
  void end_session(std::string_view token_digest) override;
  User set_nickname(std::string_view user_id, std::string_view nickname) override;
  bool spend_budget(std::string_view bucket, std::int64_t window_start, int limit) override;
  void purge_expired(std::int64_t now) override;
  std::int64_t version_of(std::string_view user_id) override;
  bool changed_by_others_since(std::string_view user_id, std::int64_t since, std::string_view writer) override;
  std::vector<std::optional<StoredRecord>> read_records(std::string_view user_id,
                                                        const std::vector<RecordKey>& keys) override;
  std::vector<OwnedRecord> live_records_of_conversation(std::string_view user_id,
                                                        std::string_view conversation_id) override;
  std::int64_t write_records(std::string_view user_id, std::string_view writer, std::int64_t expected,
                             const std::vector<RecordWrite>& rows) override;
  std::int64_t read_changes(
      std::string_view user_id, std::int64_t since,
      const std::function<void(std::string_view collection, std::string_view body)>& each) override;

 private:
  class Lease;
  Lease lease();
  void give_back(std::unique_ptr<SqliteConnection> connection);

  std::string path_;
  std::mutex pool_guard_;
  std::vector<std::unique_ptr<SqliteConnection>> idle_;
};

}  // namespace kesto::sync
