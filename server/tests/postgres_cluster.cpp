#include "postgres_cluster.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "postgres/postgres_storage.h"
#include "sqlite/sqlite_storage.h"

#ifndef KESTO_SYNC_PG_CLUSTER
#error "KESTO_SYNC_PG_CLUSTER names tests/pg-cluster.sh"
#endif

namespace kesto::sync::testing {
namespace {

std::mutex cluster_guard;
std::unique_ptr<PostgresCluster> cluster;
std::string cluster_failure;
bool cluster_tried = false;

class RemoveTheCluster final : public ::testing::Environment {
 public:
  void TearDown() override {
    std::lock_guard guard(cluster_guard);
    if (cluster) cluster->remove();
    cluster.reset();
  }
};

[[maybe_unused]] ::testing::Environment* const removes_the_cluster =
    ::testing::AddGlobalTestEnvironment(new RemoveTheCluster);

std::string last_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const auto newline = text.rfind('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

}  // namespace

std::string PostgresCluster::run_script(const char* command, std::string* output) {
  const std::string line = std::string("'") + KESTO_SYNC_PG_CLUSTER + "' " + command + " '" + folder_.string() + "' " +
                           std::to_string(getpid()) + " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + line);
  std::string text;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
  const int status = pclose(pipe);
  if (output) *output = text;
  if (!WIFEXITED(status)) return "pg-cluster.sh " + std::string(command) + " was killed:\n" + text;
  if (WEXITSTATUS(status) == 77) return "skip:" + last_line(text);
  if (WEXITSTATUS(status) != 0) return "pg-cluster.sh " + std::string(command) + " failed:\n" + text;
  return {};
}

PostgresCluster* PostgresCluster::get(std::string* why) {
  std::lock_guard guard(cluster_guard);
  if (!cluster_tried) {
    cluster_tried = true;
    std::string pattern = (std::filesystem::temp_directory_path() / "kesto-sync-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      cluster_failure = "cannot make a folder for the PostgreSQL server";
    } else {
      std::unique_ptr<PostgresCluster> made(new PostgresCluster(pattern));
      std::string output;
      cluster_failure = made->run_script("start", &output);
      if (cluster_failure.empty()) {
        made->base_url_ = last_line(output);
        cluster = std::move(made);
      } else {
        std::filesystem::remove_all(pattern);
      }
    }
  }
  if (!cluster && why) {
    *why = cluster_failure.rfind("skip:", 0) == 0 ? cluster_failure.substr(5) : cluster_failure;
  }
  return cluster.get();
}

std::string PostgresCluster::query(const std::string& url, const std::string& sql) {
  PGconn* conn = PQconnectdb(url.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string message = PQerrorMessage(conn);
    PQfinish(conn);
    throw std::runtime_error("connect to the test server: " + message);
  }
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  PGresult* result = PQexec(conn, sql.c_str());
  const auto status = PQresultStatus(result);
  std::string value;
  if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) value = PQgetvalue(result, 0, 0);
  std::string message = PQresultErrorMessage(result);
  PQclear(result);
  PQfinish(conn);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw std::runtime_error(sql + ": " + message);
  return value;
}

std::string PostgresCluster::fresh_url() {
  const std::string schema = "test_" + std::to_string(++schemas_);
  query(base_url_, "CREATE SCHEMA " + schema);
  return base_url_ + "?options=-csearch_path%3D" + schema;
}

void PostgresCluster::stop() {
  if (auto failure = run_script("stop", nullptr); !failure.empty()) throw std::runtime_error(failure);
}

void PostgresCluster::start() {
  if (auto failure = run_script("start", nullptr); !failure.empty()) throw std::runtime_error(failure);
}

void PostgresCluster::remove() { run_script("remove", nullptr); }

std::unique_ptr<Storage> core_test_storage(const std::filesystem::path& folder) {
  const char* wanted = std::getenv("KESTO_SYNC_TEST_STORAGE");
  if (!wanted || std::string_view(wanted) != "postgresql") {
    return std::make_unique<SqliteStorage>((folder / "sync.sqlite").string());
  }
  std::string why;
  PostgresCluster* server = PostgresCluster::get(&why);
  if (!server) throw std::runtime_error("the core tests were asked to run on PostgreSQL, which is missing: " + why);
  return std::make_unique<PostgresStorage>(server->fresh_url());
}

}  // namespace kesto::sync::testing
