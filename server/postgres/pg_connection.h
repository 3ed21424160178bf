// libpq underneath the PostgreSQL storage: statement parameters and results in binary form, one
// connection with its prepared statements, and a bounded pool of them.
//
// Every value travels as a parameter, never inside SQL text. Parameters and results use the
// binary format, so numbers cross unchanged (a double's bits, not its decimal text) and arrays of
// any length go in one round trip without quoting.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kesto::sync::pg {

// Type ids of the built-in types used here; fixed in every PostgreSQL.
inline constexpr Oid kBool = 16;
inline constexpr Oid kInt8 = 20;
inline constexpr Oid kInt4 = 23;
inline constexpr Oid kText = 25;
inline constexpr Oid kFloat8 = 701;
inline constexpr Oid kBoolArray = 1000;
inline constexpr Oid kTextArray = 1009;
inline constexpr Oid kFloat8Array = 1022;

// A one-dimensional array in PostgreSQL's binary array format.
class ArrayBuilder {
 public:
  explicit ArrayBuilder(Oid element);
  void add_text(std::string_view text);
  void add_float8(double value);
  void add_bool(bool value);
  void add_null();
  std::size_t size() const { return count_; }
  std::size_t bytes() const { return out_.size(); }
  // The encoded array; the builder is empty afterwards.
  std::string finish();

 private:
  Oid element_;
  std::string out_;
  std::uint32_t count_ = 0;
  bool has_null_ = false;
};

class Params {
 public:
  // The text is not copied: it must outlive the statement.
  Params& text(std::string_view value);
  Params& optional_text(const std::optional<std::string>& value);
  Params& int8(std::int64_t value);
  Params& float8(double value);
  Params& array(Oid array_type, std::string encoded);

  struct Value {
    Oid type;
    std::string owned;     // the bytes of a number or an array
    std::string_view view;  // the bytes of a text
    bool null = false;
  };
  const std::vector<Value>& values() const { return values_; }

 private:
  std::vector<Value> values_;
};

// A finished statement's rows, in binary form.
class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Result(const Result&) = delete;
  ~Result() { PQclear(result_); }

  int rows() const { return PQntuples(result_); }
  bool is_null(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
  std::string_view text(int row, int column) const;
  std::int64_t integer(int row, int column) const;  // int2, int4 or int8
  double float8(int row, int column) const;
  bool boolean(int row, int column) const;

 private:
  PGresult* result_;
};

class Connection {
 public:
  // Connects; a server that cannot be reached throws StorageUnavailable.
  explicit Connection(const std::string& url);
  ~Connection();
  Connection(const Connection&) = delete;

  // A statement prepared once on this connection and reused.
  Result run(const char* sql, const Params& params = {});
  // A statement planned for these very values (large arrays, where sizes matter to the plan).
  Result run_once(const char* sql, const Params& params);
  // A statement without parameters, possibly several separated by semicolons.
  void execute(const char* sql);
  // Runs a prepared statement and hands over its rows one at a time as they arrive.
  void stream(const char* sql, const Params& params, const std::function<void(const Result& row)>& each);

  // Runs `work` between `begin` and COMMIT; anything thrown rolls all of it back.
  template <typename Work>
  auto transaction(const char* begin, Work&& work) {
    execute(begin);
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        execute("COMMIT");
      } else {
        auto result = work();
        execute("COMMIT");
        return result;
      }
    } catch (...) {
      roll_back();
      throw;
    }
  }

  // Whether the connection can serve another call: connected, outside a transaction, and not
  // closed by the server while it sat idle (a restart, an administrator), which reading what is
  // waiting on its socket reveals without a round trip.
  bool reusable();
  // Connected, outside a transaction, and with no answer left half read.
  bool clean() const;

 private:
  const std::string& prepared(const char* sql, const Params& params);
  Result check(PGresult* result, const char* sql);
  [[noreturn]] void fail(PGresult* result, const char* sql);
  void roll_back();

  PGconn* conn_ = nullptr;
  // Set when the connection is left in a state that only closing it clears.
  bool spoiled_ = false;
  std::unordered_map<const char*, std::string> statements_;
};

// At most `size` connections to one database, made when needed; a connection that failed is
// closed rather than handed out again, so the next call connects afresh.
class Pool {
 public:
  Pool(std::string url, std::size_t size, std::chrono::milliseconds wait = std::chrono::seconds(15));
  ~Pool();

  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Connection> connection) : pool_(&pool), connection_(std::move(connection)) {}
    Lease(Lease&& other) noexcept : pool_(other.pool_), connection_(std::move(other.connection_)) {}
    ~Lease();
    Connection* operator->() { return connection_.get(); }
    Connection& operator*() { return *connection_; }

   private:
    Pool* pool_;
    std::unique_ptr<Connection> connection_;
  };

  // Waits for a free connection; throws StorageUnavailable when none frees up in time or a new
  // one cannot be made.
  Lease lease();

 private:
  void give_back(std::unique_ptr<Connection> connection);

  const std::string url_;
  const std::size_t size_;
  const std::chrono::milliseconds wait_;
  std::mutex guard_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;  // idle and leased
};

}  // namespace kesto::sync::pg
