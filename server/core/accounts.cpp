/*
 * Turns a phone number into a session in two steps, and later resolves, renames and ends that
 * session. send_code stores the digest of a random code and hands the plain code to the sender;
 * login compares digests and opens a session whose plain token leaves only in the LoginResult.
 * Refusals are thrown as ServiceError. Lasting state lives in Storage, so the object itself holds
 * just its references and limits.
 */
#include "core/accounts.h"

#include <variant>

#include "core/errors.h"
#include "core/json_text.h"
#include "core/rules.h"
#include "core/secrets.h"

namespace kesto::sync {
namespace {

// The phone is part of the hashed text, so one code sent to two phones gives two different
// digests.
std::string code_digest(std::string_view phone, std::string_view code) {
  std::string text(phone);
  text += ':';
  text += code;
  return sha256_hex(text);
}

}  // namespace

std::string user_json(const User& user) {
  std::string out = "{\"id\":";
  append_json_string(out, user.id);
  out += ",\"centralUserId\":";
  append_json_string(out, user.central_user_id);
  out += ",\"phone\":";
  append_json_string(out, user.phone);
  out += ",\"email\":";
  append_json_string(out, user.email);
  out += ",\"nickname\":";
  append_json_string(out, user.nickname);
  out += '}';
  return out;
}

// Budgets count in fixed windows named by their start: with a window of 1000 ms, a call at 5300 is
// charged to 5000.
void Accounts::spend(std::string_view bucket, std::int64_t window_ms, int limit) {
  const std::int64_t now = clock_.now_ms();
  if (!storage_.spend_budget(bucket, now - now % window_ms, limit)) throw ServiceError(429, "rate_limited");
}

void Accounts::send_code(std::string_view phone, std::string_view client) {
  if (!is_phone(phone)) throw ServiceError(400, "invalid_phone");
  const std::int64_t now = clock_.now_ms();
  // Checked before the budgets, so a repeat inside the wait costs none of them.
  if (auto earlier = storage_.pending_code(phone); earlier && now - earlier->sent_at < limits_.resend_wait_ms) {
    throw ServiceError(429, "rate_limited");
  }
  spend("send:address:" + std::string(client), limits_.budget_window_ms, limits_.sends_per_address);
  spend("send:phone:" + std::string(phone), 24 * 60 * 60 * 1000, limits_.sends_per_phone_per_day);
  spend("send:total", limits_.budget_window_ms, limits_.sends_total);
  const std::string code = random_code();
  // Saved before sending, so the code can be checked as soon as it arrives.
  storage_.save_code(phone, PendingCode{code_digest(phone, code), now, now + limits_.code_lifetime_ms, 0});
  if (!sender_.send(phone, code)) throw ServiceError(503, "service_unavailable");
}

LoginResult Accounts::login(std::string_view phone, std::string_view code, std::string_view client) {
  if (!is_phone(phone)) throw ServiceError(400, "invalid_phone");
  if (!is_code(code)) throw ServiceError(400, "invalid_code");
  spend("login:address:" + std::string(client), limits_.budget_window_ms, limits_.logins_per_address);
  spend("login:total", limits_.budget_window_ms, limits_.logins_total);
  const std::int64_t now = clock_.now_ms();
  const auto pending = storage_.pending_code(phone);
  // A code counts as expired at expires_at itself. With the default of five attempts, five counted
  // failures refuse even a correct sixth try.
  if (!pending || pending->expires_at <= now || pending->attempts >= limits_.code_attempts) {
    throw ServiceError(400, "invalid_code");
  }
  if (!same_digest(pending->code_digest, code_digest(phone, code))) {
    storage_.count_failed_attempt(phone);
    throw ServiceError(400, "invalid_code");
  }
  LoginResult result;
  result.token = random_token();
  NewSession session{sha256_hex(result.token), now, now + limits_.session_lifetime_ms, random_uuid(), random_uuid()};
  result.user = storage_.open_session(phone, session);
  return result;
}

Session Accounts::session(std::string_view token) {
  if (token.empty()) throw ServiceError(401, "unauthorized");
  // Login stored the session under the token's digest, so the lookup hashes the token the same
  // way.
  auto found = storage_.session(sha256_hex(token), clock_.now_ms());
  if (!found) throw ServiceError(401, "unauthorized");
  return std::move(*found);
}

User Accounts::set_display_name(const Session& session, std::string_view display_name) {
  auto checked = check_display_name(display_name);
  if (auto* refused = std::get_if<NameRefused>(&checked)) throw ServiceError(400, refused->message);
  return storage_.set_nickname(session.user.id, std::get<std::string>(checked));
}

void Accounts::logout(const Session& session) { storage_.end_session(session.token_digest); }

void Accounts::purge() { storage_.purge_expired(clock_.now_ms()); }

}  // namespace kesto::sync
