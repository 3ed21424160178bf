#include "postgres/pg_connection.h"

#include <arpa/inet.h>
#include <poll.h>

#include <bit>
#include <cstring>
#include <stdexcept>

#include "ports/storage.h"

namespace kesto::sync::pg {
namespace {

void put32(std::string& out, std::uint32_t value) {
  value = htonl(value);
  out.append(reinterpret_cast<const char*>(&value), 4);
}

void put64(std::string& out, std::uint64_t value) {
  put32(out, static_cast<std::uint32_t>(value >> 32));
  put32(out, static_cast<std::uint32_t>(value));
}

std::uint64_t get64(const char* data) {
  std::uint32_t high = 0;
  std::uint32_t low = 0;
  std::memcpy(&high, data, 4);
  std::memcpy(&low, data + 4, 4);
  return (std::uint64_t{ntohl(high)} << 32) | ntohl(low);
}

// Errors that say the database cannot work right now rather than that the statement is wrong:
// connection trouble, a server shutting down or starting, a full disk or no memory, I/O errors,
// a standby that cannot write, a conflict the server gave up on, damaged data. The service answers
// them with 503 and the caller tries again later.
bool is_unavailable(std::string_view state) {
  if (state.size() != 5) return true;  // no code at all: the client library lost the server
  const std::string_view kind = state.substr(0, 2);
  return kind == "08" ||  // connection exception
         kind == "53" ||  // insufficient resources: disk full, out of memory, too many connections
         kind == "57" ||  // operator intervention: shutdown, crash, cancelled, cannot connect now
         kind == "58" ||  // system error: I/O
         kind == "40" ||  // transaction rollback: serialization failure, deadlock
         state == "55P03" ||  // lock not available
         state == "25006" ||  // read-only transaction: a standby after a failover
         state == "XX001" || state == "XX002";  // data or index corrupted
}

// libpq's messages run over several lines; a log line is one.
std::string trimmed(const char* message) {
  std::string text;
  for (const char* at = message ? message : ""; *at; ++at) {
    if (*at == '\n' || *at == '\t') {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      text += *at;
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

struct Wire {
  explicit Wire(const std::vector<Params::Value>* values);
  std::vector<Oid> types;
  std::vector<const char*> data;
  std::vector<int> lengths;
  std::vector<int> formats;
  int count() const { return static_cast<int>(data.size()); }
};

}  // namespace

ArrayBuilder::ArrayBuilder(Oid element) : element_(element) {
  // One dimension, the null flag, the element type, then the dimension's length and lower bound,
  // the last two filled in by finish().
  put32(out_, 1);
  put32(out_, 0);
  put32(out_, element_);
  put32(out_, 0);
  put32(out_, 1);
}

void ArrayBuilder::add_text(std::string_view text) {
  put32(out_, static_cast<std::uint32_t>(text.size()));
  out_.append(text);
  ++count_;
}

void ArrayBuilder::add_float8(double value) {
  put32(out_, 8);
  put64(out_, std::bit_cast<std::uint64_t>(value));
  ++count_;
}

void ArrayBuilder::add_bool(bool value) {
  put32(out_, 1);
  out_.push_back(value ? 1 : 0);
  ++count_;
}

void ArrayBuilder::add_null() {
  put32(out_, 0xFFFFFFFFu);
  has_null_ = true;
  ++count_;
}

std::string ArrayBuilder::finish() {
  std::string header;
  put32(header, has_null_ ? 1 : 0);
  put32(header, element_);
  put32(header, count_);
  out_.replace(4, 12, header);
  std::string done = std::move(out_);
  out_.clear();
  *this = ArrayBuilder(element_);
  return done;
}

Params& Params::text(std::string_view value) {
  values_.push_back({kText, {}, value.data() ? value : std::string_view("", 0)});
  return *this;
}

Params& Params::optional_text(const std::optional<std::string>& value) {
  if (value) return text(*value);
  values_.push_back({kText, {}, {}, true});
  return *this;
}

Params& Params::int8(std::int64_t value) {
  Value item{kInt8, {}, {}};
  put64(item.owned, static_cast<std::uint64_t>(value));
  values_.push_back(std::move(item));
  return *this;
}

Params& Params::float8(double value) {
  Value item{kFloat8, {}, {}};
  put64(item.owned, std::bit_cast<std::uint64_t>(value));
  values_.push_back(std::move(item));
  return *this;
}

Params& Params::array(Oid array_type, std::string encoded) {
  values_.push_back({array_type, std::move(encoded), {}});
  return *this;
}

namespace {

Wire::Wire(const std::vector<Params::Value>* values) {
  for (const auto& value : *values) {
    types.push_back(value.type);
    formats.push_back(1);
    if (value.null) {
      data.push_back(nullptr);
      lengths.push_back(0);
      continue;
    }
    const std::string_view bytes = value.owned.empty() && value.type == kText ? value.view : value.owned;
    data.push_back(bytes.data() ? bytes.data() : "");
    lengths.push_back(static_cast<int>(bytes.size()));
  }
}

}  // namespace

std::string_view Result::text(int row, int column) const {
  return {PQgetvalue(result_, row, column), static_cast<std::size_t>(PQgetlength(result_, row, column))};
}

std::int64_t Result::integer(int row, int column) const {
  const char* data = PQgetvalue(result_, row, column);
  switch (PQgetlength(result_, row, column)) {
    case 8:
      return static_cast<std::int64_t>(get64(data));
    case 4: {
      std::uint32_t value = 0;
      std::memcpy(&value, data, 4);
      return static_cast<std::int32_t>(ntohl(value));
    }
    case 2: {
      std::uint16_t value = 0;
      std::memcpy(&value, data, 2);
      return static_cast<std::int16_t>(ntohs(value));
    }
    default:
      throw std::runtime_error("an integer column of unexpected width");
  }
}

double Result::float8(int row, int column) const {
  if (PQgetlength(result_, row, column) != 8) throw std::runtime_error("a double column of unexpected width");
  return std::bit_cast<double>(get64(PQgetvalue(result_, row, column)));
}

bool Result::boolean(int row, int column) const { return PQgetvalue(result_, row, column)[0] != 0; }

Connection::Connection(const std::string& url) {
  // Defaults first, then the address (whose own settings win over them), then the encoding,
  // which the stored text depends on and so is not left to the address. A writer waits at most
  // a minute for another's lock on a user, and the server ends a transaction whose instance
  // went quiet in the middle of it, so a stuck instance cannot hold a user's lock for long.
  const char* keywords[] = {"connect_timeout",  "application_name", "keepalives_idle", "keepalives_interval",
                            "keepalives_count", "options",          "dbname",          "client_encoding",
                            nullptr};
  const char* values[] = {"10",
                          "kesto-sync",
                          "30",
                          "10",
                          "3",
                          "-c lock_timeout=60s -c idle_in_transaction_session_timeout=60s",
                          url.c_str(),
                          "UTF8",
                          nullptr};
  conn_ = PQconnectdbParams(keywords, values, 1);
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    std::string message = conn_ ? trimmed(PQerrorMessage(conn_)) : "out of memory";
    PQfinish(conn_);
    conn_ = nullptr;
    throw StorageUnavailable("connect to PostgreSQL: " + message);
  }
  // Notices ("already exists, skipping") are not worth a line on the service's output.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

Connection::~Connection() { PQfinish(conn_); }

bool Connection::clean() const {
  return !spoiled_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
}

bool Connection::reusable() {
  if (!clean()) return false;
  // An idle connection has nothing to read unless the server spoke on its own: a notice, or
  // its last words before it closed the connection (shutting down, restarting, ended by an
  // administrator). What waits is read without blocking; the end of the connection shows as a
  // read of nothing after the words, so reading goes on while something is waiting.
  for (int reads = 0; reads < 8; ++reads) {
    pollfd waiting{PQsocket(conn_), POLLIN, 0};
    if (poll(&waiting, 1, 0) <= 0) return true;
    if (PQconsumeInput(conn_) != 1 || PQstatus(conn_) != CONNECTION_OK) return false;
    if (PQisBusy(conn_)) return false;  // parses what came; a reply to nothing is not expected
  }
  return false;
}

void Connection::fail(PGresult* result, const char* sql) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string code = state ? state : "";
  std::string message = trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
  if (message.empty()) message = trimmed(PQerrorMessage(conn_));
  PQclear(result);
  if (PQstatus(conn_) != CONNECTION_OK) spoiled_ = true;
  std::string what = "PostgreSQL";
  if (!code.empty()) what += " " + code;
  what += ": " + message;
  if (sql) {
    std::string_view shown(sql);
    what += " (in: " + std::string(shown.substr(0, 60)) + (shown.size() > 60 ? "…" : "") + ")";
  }
  if (spoiled_ || is_unavailable(code)) {
    // A connection that failed this way is not trusted again.
    spoiled_ = true;
    throw StorageUnavailable(what);
  }
  throw std::runtime_error(what);
}

Result Connection::check(PGresult* result, const char* sql) {
  switch (PQresultStatus(result)) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_SINGLE_TUPLE:
      return Result(result);
    default:
      fail(result, sql);
  }
}

const std::string& Connection::prepared(const char* sql, const Params& params) {
  auto found = statements_.find(sql);
  if (found != statements_.end()) return found->second;
  const Wire wire(&params.values());
  std::string name = "kesto_" + std::to_string(statements_.size() + 1);
  check(PQprepare(conn_, name.c_str(), sql, wire.count(), wire.types.data()), sql);
  return statements_.emplace(sql, std::move(name)).first->second;
}

Result Connection::run(const char* sql, const Params& params) {
  const std::string& name = prepared(sql, params);
  const Wire wire(&params.values());
  return check(PQexecPrepared(conn_, name.c_str(), wire.count(), wire.data.data(), wire.lengths.data(),
                              wire.formats.data(), 1),
               sql);
}

Result Connection::run_once(const char* sql, const Params& params) {
  const Wire wire(&params.values());
  return check(PQexecParams(conn_, sql, wire.count(), wire.types.data(), wire.data.data(), wire.lengths.data(),
                            wire.formats.data(), 1),
               sql);
}

void Connection::execute(const char* sql) {
  // Several statements in one text may answer several results; the last tells how it ended.
  check(PQexec(conn_, sql), sql);
}

void Connection::stream(const char* sql, const Params& params, const std::function<void(const Result&)>& each) {
  const std::string& name = prepared(sql, params);
  const Wire wire(&params.values());
  if (!PQsendQueryPrepared(conn_, name.c_str(), wire.count(), wire.data.data(), wire.lengths.data(),
                           wire.formats.data(), 1)) {
    fail(nullptr, sql);
  }
  // Without single-row mode the rows still come, all in the final result.
  PQsetSingleRowMode(conn_);
  PGresult* failure = nullptr;
  try {
    while (PGresult* piece = PQgetResult(conn_)) {
      const auto status = PQresultStatus(piece);
      if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
        Result rows(piece);
        if (!failure && rows.rows() > 0) each(rows);
      } else if (!failure) {
        failure = piece;
      } else {
        PQclear(piece);
      }
    }
  } catch (...) {
    // The rest of the answer is still on its way: only closing the connection drops it.
    spoiled_ = true;
    PQclear(failure);
    throw;
  }
  if (failure) fail(failure, sql);
}

void Connection::roll_back() {
  if (spoiled_ || PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
  PGresult* result = PQexec(conn_, "ROLLBACK");
  if (PQresultStatus(result) != PGRES_COMMAND_OK) spoiled_ = true;
  PQclear(result);
}

Pool::Pool(std::string url, std::size_t size, std::chrono::milliseconds wait)
    : url_(std::move(url)), size_(size == 0 ? 1 : size), wait_(wait) {}

Pool::~Pool() = default;

Pool::Lease::~Lease() {
  if (connection_) pool_->give_back(std::move(connection_));
}

Pool::Lease Pool::lease() {
  std::unique_lock lock(guard_);
  for (;;) {
    while (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      lock.unlock();
      if (connection->reusable()) return Lease(*this, std::move(connection));
      connection.reset();
      lock.lock();
      --open_;
    }
    if (open_ < size_) {
      ++open_;
      lock.unlock();
      try {
        return Lease(*this, std::make_unique<Connection>(url_));
      } catch (...) {
        lock.lock();
        --open_;
        lock.unlock();
        freed_.notify_one();
        throw;
      }
    }
    if (!freed_.wait_for(lock, wait_, [&] { return !idle_.empty() || open_ < size_; })) {
      throw StorageUnavailable("all " + std::to_string(size_) + " database connections stayed busy");
    }
  }
}

void Pool::give_back(std::unique_ptr<Connection> connection) {
  const bool keep = connection->clean();
  if (!keep) connection.reset();
  {
    std::lock_guard guard(guard_);
    if (keep) {
      idle_.push_back(std::move(connection));
    } else {
      --open_;
    }
  }
  freed_.notify_one();
}

}  // namespace kesto::sync::pg
