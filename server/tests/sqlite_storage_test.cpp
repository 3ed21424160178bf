/*
 * Runs SqliteStorage against real database files in temporary folders. Some files are prepared
 * first, through a separate SQLite connection or as plain bytes, to see what opening them does: an
 * older layout is taken over, while a newer schema or a file of another kind is refused by an
 * exception. The last test starts from a fresh file and checks that a write based on an outdated
 * version changes nothing.
 */
#include "sqlite/sqlite_storage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "core/library_sync.h"
#include "test_support.h"

namespace kesto::sync {
namespace {

using testing::ManualClock;
using testing::TempFolder;

// Uses a connection of its own and closes it before returning, so the storage under test finds a
// finished file. The message pointer stays null on success, hence the fallback to "" when it is
// streamed; sqlite3_free accepts null.
void run_sql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

TEST(SqliteStorage, TakesOverADatabaseOfTheEarlierLocalServiceAsItIs) {
  TempFolder folder;
  const std::string path = (folder.path / "account.sqlite").string();
  // The layout the earlier service left, without a schema version.
  run_sql(path, R"sql(
    CREATE TABLE users (id TEXT PRIMARY KEY, central_user_id TEXT NOT NULL UNIQUE, phone TEXT NOT NULL UNIQUE,
      email TEXT NOT NULL DEFAULT '', nickname TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL);
    CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id),
      created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL);
    CREATE TABLE sms_codes (phone TEXT PRIMARY KEY, code_hash TEXT NOT NULL, sent_at INTEGER NOT NULL,
      expires_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE sync_meta (user_id TEXT PRIMARY KEY REFERENCES users(id), version INTEGER NOT NULL);
    CREATE TABLE sync_records (user_id TEXT NOT NULL, collection TEXT NOT NULL, id TEXT NOT NULL,
      conversation_id TEXT, updated_at REAL NOT NULL, deleted INTEGER NOT NULL, body TEXT NOT NULL,
      ver INTEGER NOT NULL, writer TEXT NOT NULL, PRIMARY KEY (user_id, collection, id));
    CREATE INDEX sync_records_by_ver ON sync_records (user_id, ver);
    INSERT INTO users VALUES ('u1', 'c1', '13800138000', '', '老用户', 1);
    INSERT INTO sessions VALUES ('phone-digest', 'u1', 1, 9999999999999);
    INSERT INTO sync_meta VALUES ('u1', 2);
    INSERT INTO sync_records VALUES ('u1', 'conversations', 'a', NULL, 5, 0, '{"id":"a","updatedAt":5}', 1, 'phone-digest');
    INSERT INTO sync_records VALUES ('u1', 'messages', 'b', 'a', 6, 0, '{"id":"b","conversationId":"a","updatedAt":6}', 2, 'laptop-digest');
  )sql");

  SqliteStorage storage(path);
  EXPECT_EQ(storage.schema_version(), SqliteStorage::kSchemaVersion);
  // The second argument, 2, lies far below the session's expires_at, so the session is still
  // found.
  const auto session = storage.session("phone-digest", 2);
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->user.nickname, "老用户");
  EXPECT_EQ(storage.version_of("u1"), 2);
  // Who wrote which version carries over, so staleness is decided as before.
  EXPECT_TRUE(storage.changed_by_others_since("u1", 1, "phone-digest"));
  // Version 2 is the only one after 1 and laptop-digest wrote it: a change by others for the
  // phone, but not for the laptop.
  EXPECT_FALSE(storage.changed_by_others_since("u1", 1, "laptop-digest"));

  ManualClock clock;
  LibrarySync library(storage, clock);
  std::string text;
  // The pull arrives in pieces, so they are joined before the whole reply is compared.
  for (const auto& piece : library.pull("u1", 0)) text += piece;
  EXPECT_EQ(text,
            R"({"data":{"conversations":[{"id":"a","updatedAt":5}],"messages":[{"id":"b","conversationId":"a","updatedAt":6}]},"version":2})");

  // Opening again migrates nothing twice.
  SqliteStorage again(path);
  EXPECT_EQ(again.version_of("u1"), 2);
}

TEST(SqliteStorage, RefusesADatabaseOfANewerService) {
  TempFolder folder;
  const std::string path = (folder.path / "account.sqlite").string();
  // user_version is kept in the database file itself, so it is still there when the storage opens
  // the file.
  run_sql(path, "PRAGMA user_version = 99");
  // The braces matter: SqliteStorage(path); as a statement would declare a new variable called
  // path instead of opening the file.
  EXPECT_THROW(SqliteStorage{path}, std::runtime_error);
}

TEST(SqliteStorage, AFileThatIsNotADatabaseIsUnavailableNotAFault) {
  TempFolder folder;
  const auto path = folder.path / "account.sqlite";
  {
    // The inner block ends the stream's life, which flushes and closes the file before the storage
    // opens it.
    std::ofstream out(path);
    out << std::string(8192, 'Z');
  }
  EXPECT_THROW(SqliteStorage{path.string()}, StorageUnavailable);
}

TEST(SqliteStorage, AWriteFromAStaleVersionIsRefusedWhole) {
  TempFolder folder;
  SqliteStorage storage((folder.path / "a.sqlite").string());
  const std::string user = storage.open_session("13800138000", {"d", 1, 1LL << 50, "u", "c"}).id;
  std::vector<RecordWrite> rows{{"conversations", "a", std::nullopt, 1, false, R"({"id":"a","updatedAt":1})", {}}};
  // A new user is at version 0, so base 0 is accepted and the write returns the new version, 1.
  EXPECT_EQ(storage.write_records(user, "w", 0, rows), 1);
  rows[0].id = "b";
  // Base 0 is now behind version 1. The write is refused even though the same writer "w" made the
  // version in between.
  EXPECT_THROW(storage.write_records(user, "w", 0, rows), VersionMoved);
  EXPECT_EQ(storage.version_of(user), 1);
  // The row was renamed to "b" before the second write, so finding "b" here would reveal that part
  // of the refused write was kept.
  EXPECT_FALSE(storage.read_records(user, {{"conversations", "b"}})[0].has_value());
}

}  // namespace
}  // namespace kesto::sync
