// A throw-away PostgreSQL server for the tests of one process (tests/pg-cluster.sh makes and
// starts it on first use; it stops when the tests end). Each test takes a schema of its own in
// it, so tests never see each other's tables.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ports/storage.h"

namespace kesto::sync::testing {

class PostgresCluster {
 public:
  // The process's server, started if need be; nullptr when PostgreSQL is not installed or would
  // not start, with the reason in `why`.
  static PostgresCluster* get(std::string* why);

  // The address of a new, empty schema of its own.
  std::string fresh_url();
  // Runs SQL as the server's superuser, in the schema of `url`; answers the first value of the
  // last result, or "" when there is none.
  std::string query(const std::string& url, const std::string& sql);

  void stop();
  void start();  // again, on the same port
  void remove();

 private:
  explicit PostgresCluster(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::string run_script(const char* command, std::string* output);

  std::filesystem::path folder_;
  std::string base_url_;
  int schemas_ = 0;
};

// The storage the core's tests run on: SQLite in `folder`, or PostgreSQL (a fresh schema on the
// process's server) when KESTO_SYNC_TEST_STORAGE is "postgresql".
std::unique_ptr<Storage> core_test_storage(const std::filesystem::path& folder);

}  // namespace kesto::sync::testing
