#include "postgres/postgres_storage.h"

#include <libpq-fe.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "postgres/pg_connection.h"

namespace kesto::sync {
namespace {

using pg::ArrayBuilder;
using pg::Params;
using pg::Result;

// The same tables as the SQLite store, in PostgreSQL's types. Record keys compare byte by byte
// (collation "C"): they are opaque ids, and byte order needs no locale and is the cheapest.
constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE users (
  id text PRIMARY KEY,
  central_user_id text NOT NULL UNIQUE,
  phone text NOT NULL UNIQUE,
  email text NOT NULL DEFAULT '',
  nickname text NOT NULL DEFAULT '',
  created_at bigint NOT NULL
);
CREATE TABLE sessions (
  token_hash text PRIMARY KEY,
  user_id text NOT NULL REFERENCES users (id),
  created_at bigint NOT NULL,
  expires_at bigint NOT NULL
);
CREATE INDEX sessions_by_expiry ON sessions (expires_at);
CREATE TABLE sms_codes (
  phone text PRIMARY KEY,
  code_hash text NOT NULL,
  sent_at bigint NOT NULL,
  expires_at bigint NOT NULL,
  attempts integer NOT NULL DEFAULT 0
);
CREATE INDEX sms_codes_by_expiry ON sms_codes (expires_at);
CREATE TABLE sync_meta (
  user_id text PRIMARY KEY REFERENCES users (id),
  version bigint NOT NULL
);
CREATE TABLE sync_records (
  user_id text NOT NULL,
  collection text COLLATE "C" NOT NULL,
  id text COLLATE "C" NOT NULL,
  conversation_id text COLLATE "C",
  updated_at double precision NOT NULL,
  deleted boolean NOT NULL,
  body text NOT NULL,
  ver bigint NOT NULL,
  writer text NOT NULL,
  PRIMARY KEY (user_id, collection, id)
);
CREATE INDEX sync_records_by_conversation ON sync_records (user_id, conversation_id);
CREATE INDEX sync_records_by_collection_ver ON sync_records (user_id, collection, ver);
CREATE TABLE sync_versions (
  user_id text NOT NULL,
  ver bigint NOT NULL,
  writer text NOT NULL,
  PRIMARY KEY (user_id, ver)
);
CREATE TABLE rate_budgets (
  bucket text NOT NULL,
  window_start bigint NOT NULL,
  spent integer NOT NULL,
  PRIMARY KEY (bucket, window_start)
);
CREATE INDEX rate_budgets_by_window ON rate_budgets (window_start);
)sql";

struct Migration {
  int version;
  const char* sql;
};

// Applied in order, each once; a new schema version adds an entry and never edits an old one.
constexpr Migration kMigrations[] = {{1, kSchemaV1}};

// Any fixed number, the same in every instance: the lock instances take while they migrate.
constexpr const char* kTakeMigrationLock = "SELECT pg_advisory_xact_lock(4850912795218067713)";

// Past this many keys, one ordered pass over the user's rows beats looking each key up (fewer
// keys go in one statement).
constexpr std::size_t kScanFromKeys = 4096;
// Rows and body bytes per statement when writing: large enough that a whole library takes a few
// round trips, small enough to bound the memory of one statement on either side.
constexpr std::size_t kRowsPerStatement = 8192;
constexpr std::size_t kBytesPerStatement = 16 * 1024 * 1024;

// PostgreSQL text cannot hold U+0000, which a record id may (JSON's \u0000). Ids and
// conversation ids are stored with U+0000 written as U+0001 U+0002 and U+0001 itself as U+0001
// U+0001: one stored form for each id, so equal ids stay equal and different ones different,
// and any id without either character (all but a handful) is stored as it is.
constexpr std::string_view kKeyEscapes("\0\x01", 2);

bool stored_as_is(std::string_view key) { return key.find_first_of(kKeyEscapes) == std::string_view::npos; }

std::string escaped_key(std::string_view key) {
  std::string stored;
  stored.reserve(key.size() + 8);
  for (const char c : key) {
    if (c == '\0' || c == '\x01') {
      stored += '\x01';
      stored += c == '\0' ? '\x02' : '\x01';
    } else {
      stored += c;
    }
  }
  return stored;
}

// The key's stored form: a view of `key` itself, or of `scratch` holding its escaped form.
std::string_view stored_key(std::string_view key, std::string& scratch) {
  if (stored_as_is(key)) return key;
  scratch = escaped_key(key);
  return scratch;
}

// A record key in its stored form, with its place among the keys asked for.
struct StoredKey {
  std::string_view collection;
  std::string_view id;
  std::size_t at = 0;
  std::size_t escaped = 0;  // 1 + its index in the escaped ids, or 0 when stored as it is
};

// Byte order, as collation "C" orders the key columns (string_view compares as unsigned chars).
bool stored_key_less(const StoredKey& a, const StoredKey& b) {
  return a.collection != b.collection ? a.collection < b.collection : a.id < b.id;
}

std::string key_from_store(std::string_view stored) {
  if (stored.find('\x01') == std::string_view::npos) return std::string(stored);
  std::string key;
  key.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '\x01' && i + 1 < stored.size()) {
      key += stored[++i] == '\x02' ? '\0' : '\x01';
    } else {
      key += stored[i];
    }
  }
  return key;
}

void add_key(ArrayBuilder& array, std::string_view key) {
  if (stored_as_is(key)) {
    array.add_text(key);
  } else {
    array.add_text(escaped_key(key));
  }
}

User read_user(const Result& row, int at) {
  return User{std::string(row.text(at, 0)), std::string(row.text(at, 1)), std::string(row.text(at, 2)),
              std::string(row.text(at, 3)), std::string(row.text(at, 4))};
}

struct KeyHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& key) const {
    const std::size_t first = std::hash<std::string_view>()(key.first);
    return first ^ (std::hash<std::string_view>()(key.second) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
  }
};

}  // namespace

PostgresStorage::PostgresStorage(const std::string& url, std::size_t connections)
    : pool_(std::make_unique<pg::Pool>(url, connections)) {
  migrate();
}

PostgresStorage::~PostgresStorage() = default;

void PostgresStorage::check_url(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (!options) {
    std::string message = error ? error : "out of memory";
    PQfreemem(error);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    throw std::invalid_argument("the database address is not understood: " + message);
  }
  PQconninfoFree(options);
}

std::string PostgresStorage::describe(const std::string& url) {
  PQconninfoOption* options = PQconninfoParse(url.c_str(), nullptr);
  if (!options) return "postgresql (an address libpq cannot read)";
  std::string host, port, dbname, user;
  for (auto* option = options; option->keyword; ++option) {
    const std::string_view keyword(option->keyword);
    const std::string value = option->val ? option->val : "";
    if (keyword == "host" || (keyword == "hostaddr" && host.empty())) host = value;
    if (keyword == "port") port = value;
    if (keyword == "dbname") dbname = value;
    if (keyword == "user") user = value;
  }
  PQconninfoFree(options);
  std::string shown = "postgresql://";
  if (!user.empty()) shown += user + "@";
  shown += host.empty() ? "(local socket)" : host;
  if (!port.empty()) shown += ":" + port;
  shown += "/" + dbname;
  return shown;
}

void PostgresStorage::migrate() {
  auto db = pool_->lease();
  db->transaction("BEGIN", [&] {
    // Instances starting together wait here while the first one migrates, then find it done.
    db->execute(kTakeMigrationLock);
    const std::string encoding(db->run("SELECT current_setting('server_encoding')").text(0, 0));
    if (encoding != "UTF8") {
      throw std::runtime_error("the PostgreSQL database must use the UTF8 encoding, not " + encoding);
    }
    db->execute(
        "CREATE TABLE IF NOT EXISTS kesto_sync_schema ("
        "version integer PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now())");
    const std::int64_t found = db->run("SELECT coalesce(max(version), 0) FROM kesto_sync_schema").integer(0, 0);
    if (found > kSchemaVersion) {
      throw std::runtime_error("the database was written by a newer kesto-sync (schema " + std::to_string(found) +
                               ")");
    }
    for (const auto& migration : kMigrations) {
      if (migration.version <= found) continue;
      db->execute(migration.sql);
      db->run("INSERT INTO kesto_sync_schema (version) VALUES ($1)", Params().int8(migration.version));
    }
  });
}

int PostgresStorage::schema_version() {
  auto db = pool_->lease();
  return static_cast<int>(db->run("SELECT coalesce(max(version), 0) FROM kesto_sync_schema").integer(0, 0));
}

std::optional<PendingCode> PostgresStorage::pending_code(std::string_view phone) {
  auto db = pool_->lease();
  const Result row =
      db->run("SELECT code_hash, sent_at, expires_at, attempts FROM sms_codes WHERE phone = $1", Params().text(phone));
  if (row.rows() == 0) return std::nullopt;
  return PendingCode{std::string(row.text(0, 0)), row.integer(0, 1), row.integer(0, 2),
                     static_cast<int>(row.integer(0, 3))};
}

void PostgresStorage::save_code(std::string_view phone, const PendingCode& code) {
  auto db = pool_->lease();
  db->run(
      "INSERT INTO sms_codes (phone, code_hash, sent_at, expires_at, attempts) VALUES ($1, $2, $3, $4, 0) "
      "ON CONFLICT (phone) DO UPDATE SET code_hash = excluded.code_hash, sent_at = excluded.sent_at, "
      "expires_at = excluded.expires_at, attempts = 0",
      Params().text(phone).text(code.code_digest).int8(code.sent_at).int8(code.expires_at));
}

void PostgresStorage::count_failed_attempt(std::string_view phone) {
  auto db = pool_->lease();
  db->run("UPDATE sms_codes SET attempts = attempts + 1 WHERE phone = $1", Params().text(phone));
}

User PostgresStorage::open_session(std::string_view phone, const NewSession& session) {
  auto db = pool_->lease();
  return db->transaction("BEGIN", [&] {
    db->run("DELETE FROM sms_codes WHERE phone = $1", Params().text(phone));
    // Two first sign-ins of one phone at once: the second waits for the first's row and takes it.
    db->run(
        "INSERT INTO users (id, central_user_id, phone, email, nickname, created_at) "
        "VALUES ($1, $2, $3, '', '', $4) ON CONFLICT (phone) DO NOTHING",
        Params().text(session.new_user_id).text(session.new_central_user_id).text(phone).int8(session.created_at));
    const Result row =
        db->run("SELECT id, central_user_id, phone, email, nickname FROM users WHERE phone = $1", Params().text(phone));
    if (row.rows() == 0) throw std::runtime_error("the user just written is missing");
    User user = read_user(row, 0);
    db->run("INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES ($1, $2, $3, $4)",
            Params().text(session.token_digest).text(user.id).int8(session.created_at).int8(session.expires_at));
    return user;
  });
}

std::optional<Session> PostgresStorage::session(std::string_view token_digest, std::int64_t now) {
  auto db = pool_->lease();
  const Result row = db->run(
      "SELECT u.id, u.central_user_id, u.phone, u.email, u.nickname FROM sessions s "
      "JOIN users u ON u.id = s.user_id WHERE s.token_hash = $1 AND s.expires_at > $2",
      Params().text(token_digest).int8(now));
  if (row.rows() == 0) return std::nullopt;
  return Session{std::string(token_digest), read_user(row, 0)};
}

void PostgresStorage::end_session(std::string_view token_digest) {
  auto db = pool_->lease();
  db->run("DELETE FROM sessions WHERE token_hash = $1", Params().text(token_digest));
}

User PostgresStorage::set_nickname(std::string_view user_id, std::string_view nickname) {
  auto db = pool_->lease();
  const Result row = db->run(
      "UPDATE users SET nickname = $2 WHERE id = $1 RETURNING id, central_user_id, phone, email, nickname",
      Params().text(user_id).text(nickname));
  if (row.rows() == 0) throw std::runtime_error("the user is missing");
  return read_user(row, 0);
}

bool PostgresStorage::spend_budget(std::string_view bucket, std::int64_t window_start, int limit) {
  if (limit <= 0) return false;
  auto db = pool_->lease();
  // One statement, so instances spending the same budget at once count every event and never
  // pass the limit: the row's lock orders them, and a full window updates no row.
  const Result spent = db->run(
      "INSERT INTO rate_budgets (bucket, window_start, spent) VALUES ($1, $2, 1) "
      "ON CONFLICT (bucket, window_start) DO UPDATE SET spent = rate_budgets.spent + 1 "
      "WHERE rate_budgets.spent < $3 RETURNING spent",
      Params().text(bucket).int8(window_start).int8(limit));
  return spent.rows() == 1;
}

void PostgresStorage::purge_expired(std::int64_t now) {
  auto db = pool_->lease();
  // Budget windows are at most a day long.
  db->run(
      "WITH codes AS (DELETE FROM sms_codes WHERE expires_at <= $1), "
      "sessions AS (DELETE FROM sessions WHERE expires_at <= $1) "
      "DELETE FROM rate_budgets WHERE window_start < $2",
      Params().int8(now).int8(now - 24 * 60 * 60 * 1000));
}

std::int64_t PostgresStorage::version_of(std::string_view user_id) {
  auto db = pool_->lease();
  const Result row = db->run("SELECT version FROM sync_meta WHERE user_id = $1", Params().text(user_id));
  return row.rows() == 0 ? 0 : row.integer(0, 0);
}

bool PostgresStorage::changed_by_others_since(std::string_view user_id, std::int64_t since, std::string_view writer) {
  auto db = pool_->lease();
  return db
             ->run("SELECT 1 FROM sync_versions WHERE user_id = $1 AND ver > $2 AND writer <> $3 LIMIT 1",
                   Params().text(user_id).int8(since).text(writer))
             .rows() > 0;
}

Storage::VersionState PostgresStorage::version_and_changes_since(std::string_view user_id, std::int64_t since,
                                                                 std::string_view writer) {
  auto db = pool_->lease();
  const Result row = db->run(
      "SELECT coalesce((SELECT version FROM sync_meta WHERE user_id = $1), 0), "
      "EXISTS (SELECT 1 FROM sync_versions WHERE user_id = $1 AND ver > $2 AND writer <> $3)",
      Params().text(user_id).int8(since).text(writer));
  return {row.integer(0, 0), row.boolean(0, 1)};
}

std::vector<std::optional<StoredRecord>> PostgresStorage::read_records(std::string_view user_id,
                                                                       const std::vector<RecordKey>& keys) {
  std::vector<std::optional<StoredRecord>> found(keys.size());
  if (keys.empty()) return found;

  auto db = pool_->lease();
  // The keys go as two arrays and come back joined to the rows that exist, numbered by their
  // place in the arrays.
  auto read_batch = [&](std::size_t from, std::size_t to) {
    ArrayBuilder collections(pg::kText);
    ArrayBuilder ids(pg::kText);
    for (std::size_t k = from; k < to; ++k) {
      add_key(collections, keys[k].collection);
      add_key(ids, keys[k].id);
    }
    const Result rows = db->run_once(
        "SELECT k.n, r.updated_at, r.deleted, r.conversation_id "
        "FROM unnest($2::text[], $3::text[]) WITH ORDINALITY AS k (collection, id, n) "
        "JOIN sync_records r ON r.user_id = $1 AND r.collection = k.collection AND r.id = k.id",
        Params()
            .text(user_id)
            .array(pg::kTextArray, collections.finish())
            .array(pg::kTextArray, ids.finish()));
    for (int row = 0; row < rows.rows(); ++row) {
      const auto at = from + static_cast<std::size_t>(rows.integer(row, 0)) - 1;
      StoredRecord record{rows.float8(row, 1), rows.boolean(row, 2), std::nullopt};
      if (!rows.is_null(row, 3)) record.conversation_id = key_from_store(rows.text(row, 3));
      found[at] = std::move(record);
    }
  };
  if (keys.size() < kScanFromKeys) {
    read_batch(0, keys.size());
    return found;
  }
  // A whole library: one pass over the user's rows in primary key order (byte order, as the key
  // columns compare in collation "C") merged with the keys sorted the same way costs far less
  // than an index probe per key. Both sides compare stored forms, so an escaped id sits where
  // the index has it.
  std::vector<std::string> escaped;
  std::vector<StoredKey> wanted(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    std::string scratch;
    wanted[k].id = stored_key(keys[k].id, scratch);
    if (!scratch.empty()) {
      escaped.push_back(std::move(scratch));
      wanted[k].escaped = escaped.size();
    }
    wanted[k].collection = keys[k].collection;
    wanted[k].at = k;
  }
  // Views into `escaped` are taken once it has stopped growing.
  for (auto& key : wanted) {
    if (key.escaped != 0) key.id = escaped[key.escaped - 1];
  }
  if (!std::is_sorted(wanted.begin(), wanted.end(), stored_key_less)) {
    std::sort(wanted.begin(), wanted.end(), stored_key_less);
  }
  db->transaction("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
    std::size_t next = 0;
    db->stream(
        "SELECT collection, id, updated_at, deleted, conversation_id FROM sync_records WHERE user_id = $1 "
        "ORDER BY collection, id",
        Params().text(user_id), [&](const Result& rows) {
          for (int row = 0; row < rows.rows() && next < wanted.size(); ++row) {
            const StoredKey stored{rows.text(row, 0), rows.text(row, 1)};
            while (next < wanted.size() && stored_key_less(wanted[next], stored)) ++next;
            while (next < wanted.size() && !stored_key_less(stored, wanted[next])) {
              StoredRecord record{rows.float8(row, 2), rows.boolean(row, 3), std::nullopt};
              if (!rows.is_null(row, 4)) record.conversation_id = key_from_store(rows.text(row, 4));
              found[wanted[next].at] = std::move(record);
              ++next;
            }
          }
        });
  });
  return found;
}

std::vector<OwnedRecord> PostgresStorage::live_records_of_conversation(std::string_view user_id,
                                                                       std::string_view conversation_id) {
  std::vector<OwnedRecord> owned;
  std::string scratch;
  auto db = pool_->lease();
  const Result rows = db->run(
      "SELECT collection, id, updated_at FROM sync_records WHERE user_id = $1 AND conversation_id = $2 "
      "AND NOT deleted AND collection IN ('messages', 'parked')",
      Params().text(user_id).text(stored_key(conversation_id, scratch)));
  owned.reserve(static_cast<std::size_t>(rows.rows()));
  for (int row = 0; row < rows.rows(); ++row)
    owned.push_back({std::string(rows.text(row, 0)), key_from_store(rows.text(row, 1)), rows.float8(row, 2)});
  return owned;
}

std::int64_t PostgresStorage::write_records(std::string_view user_id, std::string_view writer,
                                            std::int64_t expected, const std::vector<RecordWrite>& rows) {
  // A key written twice keeps its last row, as one statement may change a row only once.
  std::vector<std::size_t> order;
  order.reserve(rows.size());
  {
    std::unordered_set<std::pair<std::string_view, std::string_view>, KeyHash> seen;
    seen.reserve(rows.size());
    for (std::size_t i = rows.size(); i-- > 0;)
      if (seen.emplace(rows[i].collection, rows[i].id).second) order.push_back(i);
    std::reverse(order.begin(), order.end());
  }

  auto db = pool_->lease();
  return db->transaction("BEGIN", [&] {
    // The user's version row is the lock every writer of the user takes, whichever instance it
    // runs in; a first write makes the row to lock.
    if (expected == 0) {
      db->run("INSERT INTO sync_meta (user_id, version) VALUES ($1, 0) ON CONFLICT (user_id) DO NOTHING",
              Params().text(user_id));
    }
    // One statement locks the row, checks the version and steps it. A writer that waited for the
    // lock sees the row as the other left it, so a version that moved meanwhile matches nothing.
    const std::int64_t version = expected + 1;
    const Result stepped = db->run(
        "WITH moved AS (UPDATE sync_meta SET version = $2 WHERE user_id = $1 AND version = $4 RETURNING user_id) "
        "INSERT INTO sync_versions (user_id, ver, writer) SELECT user_id, $2, $3 FROM moved RETURNING ver",
        Params().text(user_id).int8(version).text(writer).int8(expected));
    if (stepped.rows() == 0) throw VersionMoved();

    ArrayBuilder collections(pg::kText), ids(pg::kText), conversations(pg::kText), times(pg::kFloat8),
        deletions(pg::kBool), bodies(pg::kText);
    auto flush = [&] {
      if (collections.size() == 0) return;
      db->run_once(
          "INSERT INTO sync_records (user_id, collection, id, conversation_id, updated_at, deleted, body, ver, writer) "
          "SELECT $1, r.collection, r.id, r.conversation_id, r.updated_at, r.deleted, r.body, $2, $3 "
          "FROM unnest($4::text[], $5::text[], $6::text[], $7::float8[], $8::bool[], $9::text[]) "
          "AS r (collection, id, conversation_id, updated_at, deleted, body) "
          "ON CONFLICT (user_id, collection, id) DO UPDATE SET conversation_id = excluded.conversation_id, "
          "updated_at = excluded.updated_at, deleted = excluded.deleted, body = excluded.body, "
          "ver = excluded.ver, writer = excluded.writer",
          Params()
              .text(user_id)
              .int8(version)
              .text(writer)
              .array(pg::kTextArray, collections.finish())
              .array(pg::kTextArray, ids.finish())
              .array(pg::kTextArray, conversations.finish())
              .array(pg::kFloat8Array, times.finish())
              .array(pg::kBoolArray, deletions.finish())
              .array(pg::kTextArray, bodies.finish()));
    };
    for (const std::size_t i : order) {
      const auto& row = rows[i];
      add_key(collections, row.collection);
      add_key(ids, row.id);
      if (row.conversation_id) {
        add_key(conversations, *row.conversation_id);
      } else {
        conversations.add_null();
      }
      times.add_float8(row.updated_at);
      deletions.add_bool(row.deleted);
      bodies.add_text(row.body());
      if (collections.size() >= kRowsPerStatement || bodies.bytes() >= kBytesPerStatement) flush();
    }
    flush();
    return version;
  });
}

std::int64_t PostgresStorage::read_changes(
    std::string_view user_id, std::int64_t since,
    const std::function<void(std::string_view collection, std::string_view body)>& each) {
  static constexpr std::string_view kCollectionsInOrder[] = {"conversations", "messages",      "parked",
                                                             "favorites",     "fixedContents", "settings"};
  auto db = pool_->lease();
  // One snapshot for the version and every row, so the answer is a state some write left.
  return db->transaction("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
    const Result meta = db->run("SELECT version FROM sync_meta WHERE user_id = $1", Params().text(user_id));
    const std::int64_t version = meta.rows() == 0 ? 0 : meta.integer(0, 0);
    for (const auto collection : kCollectionsInOrder) {
      // Rows arrive one at a time, so a large library is never held whole here.
      db->stream("SELECT body FROM sync_records WHERE user_id = $1 AND collection = $2 AND ver > $3",
                 Params().text(user_id).text(collection).int8(since), [&](const Result& rows) {
                   for (int row = 0; row < rows.rows(); ++row) each(collection, rows.text(row, 0));
                 });
    }
    return version;
  });
}

}  // namespace kesto::sync
