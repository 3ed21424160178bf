// Sign-in by SMS code, users and sessions. Codes and tokens are kept only as SHA-256 digests, so
// the database never holds a usable secret.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ports/clock.h"
#include "ports/sms_sender.h"
#include "ports/storage.h"

namespace kesto::sync {

struct AccountLimits {
  std::int64_t code_lifetime_ms = 5 * 60 * 1000;
  std::int64_t resend_wait_ms = 60 * 1000;
  int code_attempts = 5;
  std::int64_t session_lifetime_ms = 30LL * 24 * 60 * 60 * 1000;
  // Budgets per window. A phone gets a handful of codes a day, so five guesses per code cannot
  // add up to a search of the code space; an address and the whole service are capped too.
  std::int64_t budget_window_ms = 60 * 60 * 1000;
  int sends_per_phone_per_day = 10;
  int sends_per_address = 20;
  int logins_per_address = 60;
  int sends_total = 1000;
  int logins_total = 10000;
};

struct LoginResult {
  std::string token;
  User user;
};

class Accounts {
 public:
  Accounts(Storage& storage, Clock& clock, SmsSender& sender, AccountLimits limits)
      : storage_(storage), clock_(clock), sender_(sender), limits_(limits) {}

  void send_code(std::string_view phone, std::string_view client);
  // Throws ServiceError 400 invalid_code for a wrong, spent or expired code.
  LoginResult login(std::string_view phone, std::string_view code, std::string_view client);
  // The session of a bearer token, or ServiceError 401.
  Session session(std::string_view token);
  User set_display_name(const Session& session, std::string_view display_name);
  void logout(const Session& session);
  void purge();

 private:
  void spend(std::string_view bucket, std::int64_t window_ms, int limit);

  Storage& storage_;
  Clock& clock_;
  SmsSender& sender_;
  AccountLimits limits_;
};

std::string user_json(const User& user);

}  // namespace kesto::sync
