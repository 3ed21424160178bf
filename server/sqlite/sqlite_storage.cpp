/*
 * Stores users, login sessions, text-message codes, rate budgets and versioned sync records in one
 * SQLite file. A storage call borrows a connection through a Lease, prepares cached statements on
 * it and hands it back when the call ends. Writes run in transaction(true, ...), which takes the
 * write lock before the first read, so a check and the update based on it cannot be split by
 * another writer. Results are copied out of SQLite's buffers before a statement is reset, except
 * in read_changes, which passes views straight to its callback. Within each function the lease is
 * declared before the statements, so these are reset before the connection returns to the pool.
 */
#include "sqlite/sqlite_storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>

namespace kesto::sync {
namespace {

// Errors of the database itself (a full disk, I/O, a lock held too long, a damaged file): the
// service answers them as "unavailable", never as its own fault.
bool is_storage_failure(int code) {
  // Connections report extended codes, whose low byte is the primary code. For example
  // SQLITE_BUSY_SNAPSHOT is 517 = 2 * 256 + 5, and the mask leaves 5, SQLITE_BUSY. Without it no
  // extended code would match a case.
  switch (code & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_PROTOCOL:
      return true;
    // Constraint violations and SQL errors land here, so fail() and exec() turn them into
    // std::runtime_error rather than StorageUnavailable.
    default:
      return false;
  }
}

// Has to be called straight after the failing call, since sqlite3_errmsg describes the
// connection's most recent one. Without a connection only the generic text for the code is
// available. Being noreturn, it lets step() end without a return value.
[[noreturn]] void fail(sqlite3* db, int code, const char* what) {
  std::string message = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
  if (is_storage_failure(code)) throw StorageUnavailable(message);
  throw std::runtime_error(message);
}

// Tables are keyed by user first; the SQL stays within what PostgreSQL also speaks.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  central_user_id TEXT NOT NULL UNIQUE,
  phone TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL DEFAULT '',
  nickname TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sms_codes (
  phone TEXT PRIMARY KEY,
  code_hash TEXT NOT NULL,
  sent_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sync_meta (
  user_id TEXT PRIMARY KEY REFERENCES users(id),
  version INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sync_records (
  user_id TEXT NOT NULL,
  collection TEXT NOT NULL,
  id TEXT NOT NULL,
  conversation_id TEXT,
  updated_at REAL NOT NULL,
  deleted INTEGER NOT NULL,
  body TEXT NOT NULL,
  ver INTEGER NOT NULL,
  writer TEXT NOT NULL,
  PRIMARY KEY (user_id, collection, id)
);
CREATE INDEX IF NOT EXISTS sync_records_by_conversation ON sync_records (user_id, conversation_id);
CREATE INDEX IF NOT EXISTS sync_records_by_collection_ver ON sync_records (user_id, collection, ver);
DROP INDEX IF EXISTS sync_records_by_ver;
CREATE TABLE IF NOT EXISTS sync_versions (
  user_id TEXT NOT NULL,
  ver INTEGER NOT NULL,
  writer TEXT NOT NULL,
  PRIMARY KEY (user_id, ver)
);
INSERT INTO sync_versions (user_id, ver, writer)
  SELECT user_id, ver, MIN(writer) FROM sync_records GROUP BY user_id, ver
  ON CONFLICT (user_id, ver) DO NOTHING;
CREATE TABLE IF NOT EXISTS rate_budgets (
  bucket TEXT NOT NULL,
  window_start INTEGER NOT NULL,
  spent INTEGER NOT NULL,
  PRIMARY KEY (bucket, window_start)
);
)sql";

// A short-lived handle on a statement that the connection's cache owns: the destructor resets it
// and drops its bindings but does not finalize it, so the next prepare() of the same SQL finds it
// ready for use. The bind calls chain, and a temporary handle lives to the end of the full
// expression, which covers a closing run().
class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  ~Statement() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // A copy would reset the shared statement a second time, possibly in the middle of the other
  // handle's rows. prepare() can still return one by value, because the object is built directly
  // in the caller's variable.
  Statement(const Statement&) = delete;

  // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so the bytes must
  // stay alive and unchanged until the statement has been stepped and reset or bound anew.
  // Parameter indexes start at 1, while result columns start at 0.
  Statement& bind(int index, std::string_view text) {
    check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC));
    return *this;
  }
  Statement& bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
  }
  Statement& bind(int index, double value) {
    check(sqlite3_bind_double(stmt_, index, value));
    return *this;
  }
  Statement& bind_null(int index) {
    check(sqlite3_bind_null(stmt_, index));
    return *this;
  }
  // True while there is a row.
  bool step() {
    // A failure is thrown, so false means only that the rows are finished.
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    fail(db_, code, "step");
  }
  // For statements run for their effect; any rows they return are discarded.
  void run() {
    while (step()) {
    }
  }
  // The view points into SQLite's own memory and ends with the next step() or reset(), so a caller
  // that keeps the text must copy it. NULL comes back as an empty view, and is_null() is what
  // tells the two apart. The text is requested before its size, because sqlite3_column_bytes then
  // counts the bytes of that same UTF-8 form.
  std::string_view text(int column) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return data ? std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string_view();
  }
  bool is_null(int column) { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }
  double real(int column) { return sqlite3_column_double(stmt_, column); }
  // Needed between rounds when one handle is used in a loop: SQLite refuses new bindings on a
  // statement that has been stepped and not reset.
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

 private:
  void check(int code) {
    if (code != SQLITE_OK) fail(db_, code, "bind");
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

}  // namespace

// One SQLite connection with its cache of prepared statements. It is opened with NOMUTEX, so
// SQLite does no locking of its own for it and two threads must not use it at once; a Lease gives
// it to one caller at a time.
class SqliteConnection {
 public:
  explicit SqliteConnection(const std::string& path) {
    const int code = sqlite3_open_v2(path.c_str(), &db_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A failed open usually still yields a handle, which holds the error text and has to be
    // closed. The message is therefore copied before the close.
    if (code != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
      sqlite3_close_v2(db_);
      db_ = nullptr;
      throw StorageUnavailable("open " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    // A writer waits for another's commit rather than failing at once.
    sqlite3_busy_timeout(db_, 30000);
    // WAL mode is recorded in the database file, but the synchronous, foreign_keys and cache_size
    // settings belong to the connection and have to be repeated for each new one. foreign_keys
    // also has no effect inside a transaction, so it is set here, before any begins.
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA synchronous = FULL");
    exec("PRAGMA foreign_keys = ON");
    // Each worker has its own connection and so its own page cache; kept small, an idle service
    // does not hold tens of megabytes per worker. The operating system caches the file anyway.
    exec("PRAGMA cache_size = -4096");
  }
  ~SqliteConnection() {
    // Statements go first: sqlite3_close_v2 would otherwise leave the connection lingering until
    // the last of them was finalized.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
  }

  // Runs any number of statements separated by semicolons, as the schema needs, and stops at the
  // first that fails. It bypasses the statement cache, so the SQL may be a temporary string.
  void exec(const char* sql) {
    char* error = nullptr;
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errstr(code);
      // SQLite allocated the text, so it is released with sqlite3_free, after the copy above.
      sqlite3_free(error);
      if (is_storage_failure(code)) throw StorageUnavailable(message);
      throw std::runtime_error(message);
    }
  }

  // The cache is keyed by the address of the SQL, not its characters, so pass only string literals
  // or other text that stays in place unchanged. A temporary buffer could reuse an old address and
  // get the statement of different SQL. Two live handles from the same literal share one
  // statement, and binding, stepping or resetting one disturbs the other.
  Statement prepare(const char* sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
      sqlite3_stmt* stmt = nullptr;
      const int code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
      if (code != SQLITE_OK) fail(db_, code, "prepare");
      it = statements_.emplace(sql, stmt).first;
    }
    return Statement(db_, it->second);
  }

  // Runs `work` in one transaction; a failure anywhere rolls all of it back.
  template <typename Work>
  auto transaction(bool write, Work&& work) {
    // BEGIN IMMEDIATE takes the write lock at once and waits for it under the busy timeout. A
    // plain BEGIN that read first and wrote later could fail with SQLITE_BUSY_SNAPSHOT if another
    // writer had committed in between, and waiting does not cure that. It stands outside the try
    // because a failed BEGIN leaves nothing to roll back.
    exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        exec("COMMIT");
      } else {
        // The result is held until COMMIT succeeds, so a caller never receives a value from work
        // that was not stored.
        auto result = work();
        exec("COMMIT");
        return result;
      }
    } catch (...) {
      // SQLite may have rolled back on its own (a full disk during commit).
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

// Holds one connection for the length of a call and returns it to the pool on every way out,
// exceptions included. It keeps a reference to the storage, which must outlive it.
class SqliteStorage::Lease {
 public:
  Lease(SqliteStorage& owner, std::unique_ptr<SqliteConnection> connection)
      : owner_(owner), connection_(std::move(connection)) {}
  ~Lease() {
    // A moved-from lease has an empty pointer and gives nothing back, so a connection enters the
    // pool once.
    if (connection_) owner_.give_back(std::move(connection_));
  }
  Lease(Lease&& other) noexcept : owner_(other.owner_), connection_(std::move(other.connection_)) {}
  SqliteConnection* operator->() { return connection_.get(); }

 private:
  SqliteStorage& owner_;
  std::unique_ptr<SqliteConnection> connection_;
};

SqliteStorage::SqliteStorage(std::string path) : path_(std::move(path)) {
  const auto folder = std::filesystem::path(path_).parent_path();
  // A bare file name such as "sync.db" has an empty parent path, and there is then no folder to
  // create.
  if (!folder.empty()) std::filesystem::create_directories(folder);
  auto db = lease();
  // The version is read under the write lock, so of two processes starting on a new file one
  // creates the schema while the other waits and then finds it current. A new file reports version
  // 0, which is below 1 and leads to the schema step.
  db->transaction(true, [&] {
    auto version = db->prepare("PRAGMA user_version");
    version.step();
    const auto found = version.integer(0);
    // Ends the read before the schema runs, since dropping an index can fail as locked while a
    // statement on the same connection is still active.
    version.reset();
    if (found > kSchemaVersion) {
      throw std::runtime_error("the database was written by a newer kesto-sync (schema " +
                               std::to_string(found) + ")");
    }
    if (found < kSchemaVersion) {
      // Version 1 takes the tables of earlier local services as they are and adds what is new.
      db->exec(kSchema);
      db->exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    }
  });
}

// Defined here, where SqliteConnection is complete; the header only declares it, and destroying
// the idle connections needs the full type.
SqliteStorage::~SqliteStorage() = default;

int SqliteStorage::schema_version() {
  auto db = lease();
  auto statement = db->prepare("PRAGMA user_version");
  statement.step();
  return static_cast<int>(statement.integer(0));
}

// Takes the most recently returned connection, whose page cache and statements are likeliest to be
// warm. When none is idle it opens a new one after the lock is released, so a slow open does not
// hold up other threads. The number open at once is not capped here.
SqliteStorage::Lease SqliteStorage::lease() {
  {
    std::lock_guard guard(pool_guard_);
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(connection));
    }
  }
  return Lease(*this, std::make_unique<SqliteConnection>(path_));
}

void SqliteStorage::give_back(std::unique_ptr<SqliteConnection> connection) {
  std::lock_guard guard(pool_guard_);
  // At most 32 connections stay idle. One more coming back is not stored and closes as its pointer
  // is destroyed.
  if (idle_.size() < 32) idle_.push_back(std::move(connection));
}

// Returns the code even when it has expired or collected many attempts; both values are in the
// result for the caller to judge. std::nullopt means the phone has no stored code.
std::optional<PendingCode> SqliteStorage::pending_code(std::string_view phone) {
  auto db = lease();
  auto row = db->prepare("SELECT code_hash, sent_at, expires_at, attempts FROM sms_codes WHERE phone = ?");
  row.bind(1, phone);
  if (!row.step()) return std::nullopt;
  return PendingCode{std::string(row.text(0)), row.integer(1), row.integer(2), static_cast<int>(row.integer(3))};
}

// There is one code per phone: a new one replaces the old and starts again at 0 attempts, whatever
// code.attempts holds.
void SqliteStorage::save_code(std::string_view phone, const PendingCode& code) {
  auto db = lease();
  db->transaction(true, [&] {
    db->prepare(
          "INSERT INTO sms_codes (phone, code_hash, sent_at, expires_at, attempts) VALUES (?, ?, ?, ?, 0) "
          "ON CONFLICT (phone) DO UPDATE SET code_hash = excluded.code_hash, sent_at = excluded.sent_at, "
          "expires_at = excluded.expires_at, attempts = 0")
        .bind(1, phone)
        .bind(2, code.code_digest)
        .bind(3, code.sent_at)
        .bind(4, code.expires_at)
        .run();
  });
}

void SqliteStorage::count_failed_attempt(std::string_view phone) {
  auto db = lease();
  db->transaction(true, [&] {
    // The addition happens in SQL, so simultaneous failures are all counted. A phone without a
    // code matches no row and nothing changes.
    db->prepare("UPDATE sms_codes SET attempts = attempts + 1 WHERE phone = ?").bind(1, phone).run();
  });
}

namespace {

// Relies on the column order id, central_user_id, phone, email, nickname; a SELECT whose row is
// passed here must list them that way. It copies the text, so the User outlives the statement.
User read_user(Statement& row) {
  return User{std::string(row.text(0)), std::string(row.text(1)), std::string(row.text(2)),
              std::string(row.text(3)), std::string(row.text(4))};
}

constexpr const char* kUserColumns = "id, central_user_id, phone, email, nickname";

}  // namespace

// Using up the code, finding or creating the user and adding the session succeed or fail together.
// If the session insert fails, for instance on a token digest already present, the rollback also
// brings the code back.
User SqliteStorage::open_session(std::string_view phone, const NewSession& session) {
  auto db = lease();
  return db->transaction(true, [&] {
    db->prepare("DELETE FROM sms_codes WHERE phone = ?").bind(1, phone).run();
    db->prepare(
          "INSERT INTO users (id, central_user_id, phone, email, nickname, created_at) VALUES (?, ?, ?, '', '', ?) "
          "ON CONFLICT (phone) DO NOTHING")
        .bind(1, session.new_user_id)
        .bind(2, session.new_central_user_id)
        .bind(3, phone)
        .bind(4, session.created_at)
        .run();
    // A known phone keeps its existing row, so the proposed ids in `session` may have gone unused.
    // Reading the row back gives the id that is really stored, and the session's foreign key needs
    // that one.
    auto row = db->prepare("SELECT id, central_user_id, phone, email, nickname FROM users WHERE phone = ?");
    row.bind(1, phone);
    if (!row.step()) throw std::runtime_error("the user just written is missing");
    User user = read_user(row);
    row.reset();
    db->prepare("INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)")
        .bind(1, session.token_digest)
        .bind(2, user.id)
        .bind(3, session.created_at)
        .bind(4, session.expires_at)
        .run();
    return user;
  });
}

// A session is valid strictly before expires_at: with expires_at = 1000 it is found at now = 999
// and not at 1000. purge_expired deletes on the matching condition, expires_at <= now.
std::optional<Session> SqliteStorage::session(std::string_view token_digest, std::int64_t now) {
  auto db = lease();
  auto row = db->prepare(
      "SELECT u.id, u.central_user_id, u.phone, u.email, u.nickname FROM sessions s "
      "JOIN users u ON u.id = s.user_id WHERE s.token_hash = ? AND s.expires_at > ?");
  row.bind(1, token_digest).bind(2, now);
  if (!row.step()) return std::nullopt;
  return Session{std::string(token_digest), read_user(row)};
}

void SqliteStorage::end_session(std::string_view token_digest) {
  auto db = lease();
  db->transaction(true, [&] {
    db->prepare("DELETE FROM sessions WHERE token_hash = ?").bind(1, token_digest).run();
  });
}

User SqliteStorage::set_nickname(std::string_view user_id, std::string_view nickname) {
  auto db = lease();
  return db->transaction(true, [&] {
    db->prepare("UPDATE users SET nickname = ? WHERE id = ?").bind(1, nickname).bind(2, user_id).run();
    auto row = db->prepare("SELECT id, central_user_id, phone, email, nickname FROM users WHERE id = ?");
    row.bind(1, user_id);
    // An unknown id makes the UPDATE match nothing without an error; the missing row is noticed
    // here.
    if (!row.step()) throw std::runtime_error("the user is missing");
    return read_user(row);
  });
}

// With limit = 3, calls in one window see 0, 1 and 2 spent and return true, leaving 3 stored; the
// fourth sees 3 and returns false without writing. A limit of 0 or less refuses at once. Reading
// and adding under the same write lock keeps two callers from both taking the last unit.
bool SqliteStorage::spend_budget(std::string_view bucket, std::int64_t window_start, int limit) {
  auto db = lease();
  return db->transaction(true, [&] {
    auto spent = db->prepare("SELECT spent FROM rate_budgets WHERE bucket = ? AND window_start = ?");
    spent.bind(1, bucket).bind(2, window_start);
    const std::int64_t so_far = spent.step() ? spent.integer(0) : 0;
    spent.reset();
    if (so_far >= limit) return false;
    db->prepare(
          "INSERT INTO rate_budgets (bucket, window_start, spent) VALUES (?, ?, 1) "
          "ON CONFLICT (bucket, window_start) DO UPDATE SET spent = rate_budgets.spent + 1")
        .bind(1, bucket)
        .bind(2, window_start)
        .run();
    return true;
  });
}

// The three deletions commit together.
void SqliteStorage::purge_expired(std::int64_t now) {
  auto db = lease();
  db->transaction(true, [&] {
    db->prepare("DELETE FROM sms_codes WHERE expires_at <= ?").bind(1, now).run();
    db->prepare("DELETE FROM sessions WHERE expires_at <= ?").bind(1, now).run();
    // Budget windows are at most a day long.
    db->prepare("DELETE FROM rate_budgets WHERE window_start < ?").bind(1, now - 24 * 60 * 60 * 1000).run();
  });
}

std::int64_t SqliteStorage::version_of(std::string_view user_id) {
  auto db = lease();
  auto row = db->prepare("SELECT version FROM sync_meta WHERE user_id = ?");
  row.bind(1, user_id);
  // A user who has not written yet has no row and counts as version 0, the same starting point
  // write_records uses.
  return row.step() ? row.integer(0) : 0;
}

bool SqliteStorage::changed_by_others_since(std::string_view user_id, std::int64_t since, std::string_view writer) {
  auto db = lease();
  // sync_versions keeps one row per version, so a version still shows who made it after its
  // records have been overwritten by later ones. If A wrote version 5 and B version 6, A asking
  // since 4 gets true and B asking since 5 gets false.
  auto row = db->prepare("SELECT 1 FROM sync_versions WHERE user_id = ? AND ver > ? AND writer <> ? LIMIT 1");
  row.bind(1, user_id).bind(2, since).bind(3, writer);
  return row.step();
}

namespace {

// Has to agree with ORDER BY collection, id in the scan of read_records. With a different order
// the merge there would step past keys that do exist.
bool key_less(const RecordKey& a, const RecordKey& b) {
  return a.collection != b.collection ? a.collection < b.collection : a.id < b.id;
}

// Past this many keys, one pass over the user's rows in key order beats a lookup per key.
constexpr std::size_t kScanFromKeys = 4096;

}  // namespace

// The result lines up with `keys`: found[i] belongs to keys[i], and std::nullopt means there is no
// such record. Deleted records are returned too, with their flag set. The read transaction lets
// all lookups see the same state of the database.
std::vector<std::optional<StoredRecord>> SqliteStorage::read_records(std::string_view user_id,
                                                                     const std::vector<RecordKey>& keys) {
  std::vector<std::optional<StoredRecord>> found(keys.size());
  // `first` is the column where updated_at stands: 0 in the lookup query and 2 in the scan, whose
  // first two columns are collection and id.
  auto read_row = [](Statement& row, int first) {
    StoredRecord record{row.real(first), row.integer(first + 1) != 0, std::nullopt};
    if (!row.is_null(first + 2)) record.conversation_id = std::string(row.text(first + 2));
    return record;
  };
  auto db = lease();
  db->transaction(false, [&] {
    // 4095 keys are looked up one by one; from 4096 on the scan is used.
    if (keys.size() < kScanFromKeys) {
      auto row = db->prepare(
          "SELECT updated_at, deleted, conversation_id FROM sync_records WHERE user_id = ? AND collection = ? AND id = ?");
      for (std::size_t i = 0; i < keys.size(); ++i) {
        row.bind(1, user_id).bind(2, keys[i].collection).bind(3, keys[i].id);
        if (row.step()) found[i] = read_row(row, 0);
        row.reset();
      }
      return;
    }
    // Sorts positions rather than the keys, so each result can be stored at its caller's index.
    // For keys given as c, a, b the order becomes 1, 2, 0. Keys already sorted keep the identity
    // order and skip the sort.
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (!std::is_sorted(keys.begin(), keys.end(), key_less)) {
      std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key_less(keys[a], keys[b]); });
    }
    // The primary key orders rows by collection, then id, as memcmp does: a merge of two sorted lists.
    auto rows = db->prepare(
        "SELECT collection, id, updated_at, deleted, conversation_id FROM sync_records WHERE user_id = ? "
        "ORDER BY collection, id");
    rows.bind(1, user_id);
    std::size_t next = 0;
    // Stops as soon as the keys run out, without reading the user's remaining rows.
    while (next < order.size() && rows.step()) {
      const RecordKey stored{rows.text(0), rows.text(1)};
      while (next < order.size() && key_less(keys[order[next]], stored)) ++next;
      // Keys below the stored one were skipped above, so a key not greater than it is equal. This
      // is a loop because the same key may be asked for more than once, and each occurrence gets
      // the record.
      while (next < order.size() && !key_less(stored, keys[order[next]])) {
        found[order[next]] = read_row(rows, 2);
        ++next;
      }
    }
  });
  return found;
}

std::vector<OwnedRecord> SqliteStorage::live_records_of_conversation(std::string_view user_id,
                                                                     std::string_view conversation_id) {
  std::vector<OwnedRecord> owned;
  auto db = lease();
  auto row = db->prepare(
      "SELECT collection, id, updated_at FROM sync_records WHERE user_id = ? AND conversation_id = ? "
      "AND deleted = 0 AND collection IN ('messages', 'parked')");
  row.bind(1, user_id).bind(2, conversation_id);
  while (row.step()) owned.push_back({std::string(row.text(0)), std::string(row.text(1)), row.real(2)});
  return owned;
}

std::int64_t SqliteStorage::write_records(std::string_view user_id, std::string_view writer, std::int64_t expected,
                                          const std::vector<RecordWrite>& rows) {
  auto db = lease();
  return db->transaction(true, [&] {
    auto current = db->prepare("SELECT version FROM sync_meta WHERE user_id = ?");
    current.bind(1, user_id);
    const std::int64_t stored = current.step() ? current.integer(0) : 0;
    current.reset();
    // The caller's changes were worked out against version `expected`. If two writers both start
    // from 7, the first stores 8 and the second finds 8 instead of 7 and gets VersionMoved with
    // nothing written. A new user has to pass 0.
    if (stored != expected) throw VersionMoved();
    // One call makes one version, shared by all its rows; an empty `rows` still advances it.
    const std::int64_t version = expected + 1;
    db->prepare(
          "INSERT INTO sync_meta (user_id, version) VALUES (?, ?) "
          "ON CONFLICT (user_id) DO UPDATE SET version = excluded.version")
        .bind(1, user_id)
        .bind(2, version)
        .run();
    db->prepare("INSERT INTO sync_versions (user_id, ver, writer) VALUES (?, ?, ?)")
        .bind(1, user_id)
        .bind(2, version)
        .bind(3, writer)
        .run();
    auto upsert = db->prepare(
        "INSERT INTO sync_records (user_id, collection, id, conversation_id, updated_at, deleted, body, ver, writer) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (user_id, collection, id) DO UPDATE SET conversation_id = excluded.conversation_id, "
        "updated_at = excluded.updated_at, deleted = excluded.deleted, body = excluded.body, "
        "ver = excluded.ver, writer = excluded.writer");
    // Rows are applied in order, so if a record occurs twice the later one stands.
    for (const auto& row : rows) {
      upsert.bind(1, user_id).bind(2, row.collection).bind(3, row.id);
      if (row.conversation_id) {
        upsert.bind(4, *row.conversation_id);
      } else {
        // NULL marks a record outside any conversation, and read_records turns it back into
        // std::nullopt.
        upsert.bind_null(4);
      }
      upsert.bind(5, row.updated_at)
          .bind(6, std::int64_t{row.deleted ? 1 : 0})
          .bind(7, row.body())
          .bind(8, version)
          .bind(9, writer);
      upsert.run();
      upsert.reset();
    }
    return version;
  });
}

// Calls `each` for every record of the listed collections whose latest version is above `since`,
// deleted ones included, and returns the version to continue from. A record changed several times
// comes once, in its latest form. The views are valid only during the callback. The connection and
// read transaction stay open while it runs, and an exception from it ends the read.
std::int64_t SqliteStorage::read_changes(
    std::string_view user_id, std::int64_t since,
    const std::function<void(std::string_view collection, std::string_view body)>& each) {
  // Collections are delivered in this order, and one absent from the list is not delivered at all,
  // so a new collection has to be added here. Within a collection no order is promised.
  static constexpr const char* kCollectionsInOrder[] = {"conversations", "messages", "parked",
                                                        "favorites",     "fixedContents", "settings"};
  auto db = lease();
  return db->transaction(false, [&] {
    // The version and the rows come from one snapshot. If the version were read outside it, a
    // commit in between could make the returned number disagree with the records delivered.
    auto meta = db->prepare("SELECT version FROM sync_meta WHERE user_id = ?");
    meta.bind(1, user_id);
    const std::int64_t version = meta.step() ? meta.integer(0) : 0;
    meta.reset();
    // Its conditions follow the index on (user_id, collection, ver), so older rows need not be
    // visited.
    auto rows = db->prepare("SELECT body FROM sync_records WHERE user_id = ? AND collection = ? AND ver > ?");
    for (const char* collection : kCollectionsInOrder) {
      rows.bind(1, user_id).bind(2, std::string_view(collection)).bind(3, since);
      while (rows.step()) each(collection, rows.text(0));
      rows.reset();
    }
    return version;
  });
}

}  // namespace kesto::sync
