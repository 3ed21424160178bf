// kesto-sync: the account and sync service. Opens the database (bringing its schema up to date),
// listens, and serves until TERM or INT, finishing the requests in flight.
#include <signal.h>

#include <boost/asio/signal_set.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "app/options.h"
#include "app/senders.h"
#include "core/accounts.h"
#include "core/library_sync.h"
#include "core/reopening_storage.h"
#include "core/service.h"
#include "http/http_server.h"
#include "postgres/postgres_storage.h"
#include "sqlite/sqlite_storage.h"

namespace {

class SystemClock final : public kesto::sync::Clock {
 public:
  // Wall-clock milliseconds since the Unix epoch; the value can jump when the system time is
  // changed.
  std::int64_t now_ms() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

std::mutex log_guard;

// The lock keeps a line and its newline together when several threads log. The flush makes each
// line appear at once even when stdout is a pipe or a file, where it would otherwise sit in the
// buffer.
void log_line(const std::string& line) {
  std::lock_guard guard(log_guard);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kesto::sync;
  auto parsed = parse_options(argc, argv, [](const char* name) { return std::getenv(name); });
  if (!parsed.options) {
    // Help and version come back with exit code 0 and go to stdout; a refused option comes back
    // with 2 and goes to stderr.
    std::fputs(parsed.output.c_str(), parsed.exit_code == 0 ? stdout : stderr);
    return parsed.exit_code;
  }
  const Options& options = *parsed.options;
  // A client that goes away mid-answer must not end the process.
  signal(SIGPIPE, SIG_IGN);

  try {
    // A PostgreSQL address takes the place of the SQLite file.
    const bool shared_database = !options.database.empty();
    // A std::exception thrown here ends the start with status 1, before a port is opened.
    if (shared_database) PostgresStorage::check_url(options.database);
    // The factory captures options and shared_database by reference, so both must outlive storage;
    // they do, being declared earlier.
    ReopeningStorage storage(
        [&]() -> std::unique_ptr<Storage> {
          if (shared_database) return std::make_unique<PostgresStorage>(options.database, options.database_connections);
          return std::make_unique<SqliteStorage>(options.data);
        },
        log_line);
    SystemClock clock;
    std::unique_ptr<SmsSender> sender;
    if (options.sms_command.empty()) {
      sender = std::make_unique<LogSender>(log_line, options.sms_log);
    } else {
      sender = std::make_unique<CommandSender>(options.sms_command, log_line);
    }
    // Locals are destroyed in reverse order, so the server goes first, then the service, and only
    // later the storage and clock they were built on. Keep this order when adding parts.
    Accounts accounts(storage, clock, *sender, options.limits);
    LibrarySync library(storage, clock);
    Service service(accounts, library, options.max_push_bytes);
    HttpServer server(service, options.http, log_line);
    // With --port 0 the system picks the port, so the log line below uses this result and not the
    // option.
    const auto port = server.listen();

    boost::asio::io_context signals_io;
    boost::asio::signal_set signals(signals_io, SIGTERM, SIGINT);
    signals.async_wait([&](const boost::system::error_code& error, int) {
      if (!error) {
        log_line("[kesto-sync] stopping: finishing the requests in flight");
        server.stop();
      }
    });
    // Signals are waited for on a thread of their own because server.run() occupies the main one;
    // stop() is therefore called from a different thread than run().
    std::thread signal_thread([&] { signals_io.run(); });

    server.every(std::chrono::minutes(10), [&] {
      try {
        accounts.purge();
      } catch (const std::exception& failure) {
        log_line(std::string("[kesto-sync] purging expired codes and sessions failed: ") + failure.what());
      }
    });
    const std::string shown_host =
        options.http.host.find(':') != std::string::npos ? "[" + options.http.host + "]" : options.http.host;
    const std::string shown_store = shared_database ? "database: " + PostgresStorage::describe(options.database)
                                                    : "data: " + options.data;
    log_line("[kesto-sync] listening on http://" + shown_host + ":" + std::to_string(port) + " (" + shown_store + ")");
    if (options.http.host != "127.0.0.1" && options.http.host != "::1" && options.http.host != "localhost") {
      log_line("[kesto-sync] reachable beyond this machine over plain HTTP: put it behind a TLS proxy");
    }
    server.run();
    // If run() returns without a signal having arrived, the wait is still pending and join() would
    // block for good; stopping the context ends it.
    signals_io.stop();
    signal_thread.join();
    log_line("[kesto-sync] stopped");
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "kesto-sync: %s\n", failure.what());
    return 1;
  }
}
