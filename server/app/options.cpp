/*
 * Turns the command line and environment into one Options value, or into the text and exit code to
 * leave with. Environment values are read first as plain text, flags overwrite them, and only the
 * winning text is then checked and converted. Settings given by neither keep the defaults of the
 * option structs or get one here. The environment is reached through a function argument, so a
 * caller can supply its own.
 */
#include "app/options.h"

#include <charconv>
#include <cstdlib>

#ifndef KESTO_SYNC_VERSION
// Used when the build does not define a version.
#define KESTO_SYNC_VERSION "0.0.0"
#endif

namespace kesto::sync {
namespace {

constexpr const char* kUsage = R"(Usage: kesto-sync [OPTION]...
The 墨栈 account and sync service: sign-in by SMS code and the versioned copy of each
account's library that cloud sync pushes to and pulls from.

  --host ADDRESS          listening address (KESTO_ACCOUNT_HOST; default 127.0.0.1)
  --port N                listening port, 0 for any free one (KESTO_ACCOUNT_PORT; default 47831)
  --data FILE             the SQLite database (KESTO_ACCOUNT_DATA; default
                          $STATE_DIRECTORY/account.sqlite, else ~/.local/state/kesto-sync/account.sqlite)
  --database URL          keep the data in PostgreSQL instead, which any number of instances
                          may share, e.g. postgresql://kesto@db.internal/kesto; --data is then
                          unused (KESTO_SYNC_DATABASE; keep a password in ~/.pgpass or
                          PGPASSFILE rather than in the address)
  --database-connections N  connections to PostgreSQL per instance
                          (KESTO_SYNC_DATABASE_CONNECTIONS; default 8)
  --origin ORIGIN         a page origin allowed to call from a browser; repeatable, "*" for any
                          (KESTO_ACCOUNT_ORIGINS, comma-separated; default kesto://app)
  --sms-log FILE          also append the SMS code lines to FILE (KESTO_ACCOUNT_SMS_LOG)
  --sms-command PROGRAM   send codes by running PROGRAM PHONE CODE, without a shell, instead
                          of logging them (KESTO_SYNC_SMS_COMMAND)
  --session-days N        days a sign-in lasts (KESTO_SYNC_SESSION_DAYS; default 30)
  --trusted-proxy ADDRESS a reverse proxy whose X-Forwarded-For names the client; repeatable
                          (KESTO_SYNC_TRUSTED_PROXIES, comma-separated)
  --sends-per-address N   code requests per client address per hour (default 20)
  --logins-per-address N  sign-in attempts per client address per hour (default 60)
  --sends-total N         code requests per hour in all (default 1000)
  --logins-total N        sign-in attempts per hour in all (default 10000)
  --max-push-mb N         largest push body in MiB (default 256)
  --threads N             request worker threads (KESTO_SYNC_THREADS; default 8)
  --help                  show this help and exit
  --version               show the version and exit
)";

// Splits at commas, trims spaces around each item and drops empty ones: "a, ,b," gives a and b.
// Only spaces are trimmed, not tabs.
std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> items;
  while (!text.empty()) {
    const auto comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty()) items.emplace_back(item);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return items;
}

// Accepts a whole decimal number within min and max, both included. Empty text, a leading space or
// plus sign, trailing characters as in "80x", and values too large for long long all give nullopt.
std::optional<long long> number(std::string_view text, long long min, long long max) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
  return value;
}

// Tries STATE_DIRECTORY, then XDG_STATE_HOME, then HOME; a variable set to nothing counts as
// unset. With XDG_STATE_HOME=/s the result is /s/kesto-sync/account.sqlite.
std::string default_data(const std::function<const char*(const char*)>& env) {
  if (const char* state = env("STATE_DIRECTORY"); state && *state) {
    std::string first = split_list(state).empty() ? state : split_list(state).front();
    return first + "/account.sqlite";
  }
  if (const char* xdg = env("XDG_STATE_HOME"); xdg && *xdg) return std::string(xdg) + "/kesto-sync/account.sqlite";
  if (const char* home = env("HOME"); home && *home) return std::string(home) + "/.local/state/kesto-sync/account.sqlite";
  // With none of them set, the path is relative to the working directory.
  return "kesto-sync/account.sqlite";
}

}  // namespace

// Returns at the first problem found. Since checks come after the flags are merged,
// KESTO_ACCOUNT_PORT=abc does no harm when --port 8080 is also given.
ParsedOptions parse_options(int argc, const char* const argv[], const std::function<const char*(const char*)>& env) {
  Options options;
  // An empty variable counts as unset. An empty flag value does not: "--port=" replaces the
  // environment's port and is then refused as not a number.
  auto from_env = [&](const char* name) -> std::optional<std::string> {
    const char* value = env(name);
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
  };
  std::vector<std::string> origins;
  std::vector<std::string> proxies;
  std::optional<std::string> host = from_env("KESTO_ACCOUNT_HOST");
  std::optional<std::string> port = from_env("KESTO_ACCOUNT_PORT");
  std::optional<std::string> data = from_env("KESTO_ACCOUNT_DATA");
  std::optional<std::string> database = from_env("KESTO_SYNC_DATABASE");
  std::optional<std::string> database_connections = from_env("KESTO_SYNC_DATABASE_CONNECTIONS");
  std::optional<std::string> sms_log = from_env("KESTO_ACCOUNT_SMS_LOG");
  std::optional<std::string> sms_command = from_env("KESTO_SYNC_SMS_COMMAND");
  std::optional<std::string> session_days = from_env("KESTO_SYNC_SESSION_DAYS");
  std::optional<std::string> threads = from_env("KESTO_SYNC_THREADS");
  std::optional<std::string> sends_per_address, logins_per_address, sends_total, logins_total, max_push;
  // These tell whether a flag was seen, so that flags replace the environment's list and do not
  // add to it.
  bool origins_given = false;
  bool proxies_given = false;

  // Leaves options empty, which tells the caller to print the output and exit with status 2.
  auto refuse = [](std::string message) {
    ParsedOptions parsed;
    parsed.exit_code = 2;
    parsed.output = "kesto-sync: " + message + "\nTry 'kesto-sync --help'.\n";
    return parsed;
  };

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Acts when the loop reaches it: an unknown option earlier on the line is refused first, and
    // in "--host --help" the second word is taken as the host.
    if (arg == "--help" || arg == "-h") return {std::nullopt, 0, kUsage};
    if (arg == "--version") return {std::nullopt, 0, std::string("kesto-sync ") + KESTO_SYNC_VERSION + "\n"};
    std::string name(arg);
    std::optional<std::string> inline_value;
    if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      // The value must be taken before name is shortened on the next line, or it would be lost.
      inline_value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    // Advances the outer loop's i when the value is the next argument, so that it is not read as
    // an option too. Call it at most once per option.
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    // Points at the text slot of an option that takes a single value and stays null for other
    // names. A new option of this kind needs a slot above, a line here, a conversion below and a
    // line in the usage text.
    std::optional<std::string>* target = nullptr;
    if (name == "--host") target = &host;
    else if (name == "--port") target = &port;
    else if (name == "--data") target = &data;
    else if (name == "--database") target = &database;
    else if (name == "--database-connections") target = &database_connections;
    else if (name == "--sms-log") target = &sms_log;
    else if (name == "--sms-command") target = &sms_command;
    else if (name == "--session-days") target = &session_days;
    else if (name == "--threads") target = &threads;
    else if (name == "--sends-per-address") target = &sends_per_address;
    else if (name == "--logins-per-address") target = &logins_per_address;
    else if (name == "--sends-total") target = &sends_total;
    else if (name == "--logins-total") target = &logins_total;
    else if (name == "--max-push-mb") target = &max_push;
    // A repeated flag overwrites the earlier value, so the last one wins.
    if (target) {
      auto given = value();
      if (!given) return refuse("option " + name + " needs a value");
      *target = *given;
      continue;
    }
    // Each use adds one entry as given; unlike the environment lists, it is not split at commas.
    if (name == "--origin" || name == "--trusted-proxy") {
      auto given = value();
      if (!given) return refuse("option " + name + " needs a value");
      (name == "--origin" ? origins : proxies).push_back(*given);
      (name == "--origin" ? origins_given : proxies_given) = true;
      continue;
    }
    // Words without leading dashes end up here too, as the program takes no positional arguments.
    return refuse("unknown option " + std::string(arg));
  }

  if (!origins_given) {
    auto listed = from_env("KESTO_ACCOUNT_ORIGINS");
    origins = listed ? split_list(*listed) : std::vector<std::string>{"kesto://app"};
  }
  if (!proxies_given) {
    if (auto listed = from_env("KESTO_SYNC_TRUSTED_PROXIES")) proxies = split_list(*listed);
  }
  // One "*" anywhere clears the list, even beside named origins: an empty list is how "any origin"
  // is passed on.
  if (std::find(origins.begin(), origins.end(), "*") != origins.end()) origins.clear();
  options.http.origins = origins;
  options.http.trusted_proxies = proxies;
  options.http.host = host.value_or("127.0.0.1");
  // Zero is allowed and asks for any free port. The range check keeps the cast to 16 bits from
  // changing the value.
  if (port) {
    auto parsed = number(*port, 0, 65535);
    if (!parsed) return refuse("the port must be a number from 0 to 65535, got '" + *port + "'");
    options.http.port = static_cast<std::uint16_t>(*parsed);
  }
  if (threads) {
    // The message names the flag even when the value came from the environment.
    auto parsed = number(*threads, 1, 256);
    if (!parsed) return refuse("--threads must be from 1 to 256");
    options.http.workers = static_cast<unsigned>(*parsed);
  }
  if (session_days) {
    auto parsed = number(*session_days, 1, 3650);
    if (!parsed) return refuse("--session-days must be from 1 to 3650");
    // The product needs 64 bits: 30 days are already 2,592,000,000 ms, more than a 32-bit int
    // holds.
    options.limits.session_lifetime_ms = *parsed * 24LL * 60 * 60 * 1000;
  }
  // Both text and into are references, so the loop writes straight into options.limits although
  // each Budget is a temporary copy.
  struct Budget {
    std::optional<std::string>& text;
    int& into;
    const char* name;
  };
  for (Budget budget : {Budget{sends_per_address, options.limits.sends_per_address, "--sends-per-address"},
                        Budget{logins_per_address, options.limits.logins_per_address, "--logins-per-address"},
                        Budget{sends_total, options.limits.sends_total, "--sends-total"},
                        Budget{logins_total, options.limits.logins_total, "--logins-total"}}) {
    if (!budget.text) continue;
    // The upper bound of 100,000,000 fits a 32-bit int, so the cast below loses nothing.
    auto parsed = number(*budget.text, 1, 100000000);
    if (!parsed) return refuse(std::string(budget.name) + " must be a positive number");
    budget.into = static_cast<int>(*parsed);
  }
  if (max_push) {
    auto parsed = number(*max_push, 1, 4096);
    if (!parsed) return refuse("--max-push-mb must be from 1 to 4096");
    // The cast comes before the multiplication so that it is done in size_t: 4096 MiB are
    // 4,294,967,296 bytes, one more than 32 bits can hold.
    options.max_push_bytes = static_cast<std::size_t>(*parsed) * 1024 * 1024;
  }
  if (database_connections) {
    auto parsed = number(*database_connections, 1, 256);
    if (!parsed) return refuse("--database-connections must be from 1 to 256");
    options.database_connections = static_cast<std::size_t>(*parsed);
  }
  options.data = data.value_or(default_data(env));
  // Empty means SQLite, so "--database=" on the command line switches off an address set in the
  // environment.
  options.database = database.value_or("");
  options.sms_log = sms_log.value_or("");
  options.sms_command = sms_command.value_or("");
  return {options, 0, {}};
}

}  // namespace kesto::sync
