// The storage port on a PostgreSQL database, which any number of service instances share. An
// instance keeps nothing between calls: each call takes a connection from a small pool, and a
// user's version moves only under a lock on that user's version row, so writes of one user from
// different instances line up one after another while other users' writes go on beside them.
#pragma once

#include <memory>
#include <string>

#include "ports/storage.h"

namespace kesto::sync {

namespace pg {
class Pool;
}

class PostgresStorage final : public Storage {
 public:
  static constexpr std::size_t kDefaultConnections = 8;
  static constexpr int kSchemaVersion = 1;

  // Connects to `url` (a libpq address: postgresql://user@host:port/database or key=value
  // pairs) and brings the schema up to date; throws StorageUnavailable while the server cannot
  // be reached.
  explicit PostgresStorage(const std::string& url, std::size_t connections = kDefaultConnections);
  ~PostgresStorage() override;

  // Throws std::invalid_argument when libpq cannot read the address.
  static void check_url(const std::string& url);
  // The address to show in a log: server and database, never a password.
  static std::string describe(const std::string& url);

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
  VersionState version_and_changes_since(std::string_view user_id, std::int64_t since,
                                         std::string_view writer) override;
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
  void migrate();

  std::unique_ptr<pg::Pool> pool_;
};

}  // namespace kesto::sync
