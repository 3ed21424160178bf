// The service's settings from flags and environment variables (a flag wins).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/accounts.h"
#include "http/http_server.h"

namespace kesto::sync {

struct Options {
  HttpOptions http;
  std::string data;
  // A PostgreSQL address; when set, the database instead of the SQLite file `data`.
  std::string database;
  std::size_t database_connections = 8;
  std::string sms_log;
  std::string sms_command;
  AccountLimits limits;
  std::size_t max_push_bytes = kDefaultPushBodyBytes;
};

struct ParsedOptions {
  std::optional<Options> options;  // empty when the program should exit
  int exit_code = 0;
  std::string output;  // what to print before exiting (help, version or the error)
};

ParsedOptions parse_options(int argc, const char* const argv[], const std::function<const char*(const char*)>& env);

}  // namespace kesto::sync
