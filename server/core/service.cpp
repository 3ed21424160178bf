/*
 * Maps a request to a route, runs it against the accounts and the library, and wraps the outcome
 * in the JSON envelope. handle() finds the route and calls dispatch(), which answers the routes
 * that need no session first and looks up the session before all others. Failures travel as
 * exceptions: helpers throw ServiceError with a status and code, and handle() turns these and the
 * storage errors into answers. The helpers above Service read the headers, the query and small
 * bodies.
 */
#include "core/service.h"

#include <cmath>
#include <cctype>
#include <cstdlib>
#include <vector>

#include <simdjson.h>

#include "core/errors.h"
#include "core/json_text.h"
#include "ports/storage.h"

namespace kesto::sync {
namespace {

struct Endpoint {
  std::string_view method;
  std::string_view path;
  Route route;
};

// Paths must match exactly, including case and any trailing slash. A route added here also needs a
// case in dispatch(), and one in body_limit() if the small default is too low.
constexpr Endpoint kEndpoints[] = {
    {"POST", "/account/auth/sms/send", Route::kSend},
    {"POST", "/account/auth/sms/login", Route::kLogin},
    {"GET", "/account/me", Route::kMe},
    {"POST", "/account/me/display-name", Route::kDisplayName},
    {"POST", "/account/logout", Route::kLogout},
    {"GET", "/account/sync/pull", Route::kPull},
    {"POST", "/account/sync/push", Route::kPush},
    {"POST", "/account/sync/delete-conversations", Route::kDelete},
    {"GET", "/healthz", Route::kHealth},
};

// The data is pasted in unescaped, so it must already be valid JSON.
std::string success(std::string_view data) {
  std::string out = "{\"success\":true,\"data\":";
  out += data;
  out += '}';
  return out;
}

// Ignores case and accepts parameters: "Application/JSON; charset=utf-8" passes,
// "application/jsonp" does not.
bool is_json_type(std::string_view type) {
  constexpr std::string_view kJson = "application/json";
  if (type.size() < kJson.size()) return false;
  for (std::size_t i = 0; i < kJson.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(type[i])) != kJson[i]) return false;
  std::string_view rest = type.substr(kJson.size());
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  return rest.empty() || rest.front() == ';';
}

void require_json(const Request& request) {
  if (!is_json_type(request.content_type)) throw ServiceError(415, "unsupported_media_type");
}

// Returns an empty view when there is no usable token. "Bearer " with nothing after it also ends
// there, because trimming removes the space that the prefix needs. The scheme is matched with its
// exact case.
std::string_view bearer_token(std::string_view header) {
  while (!header.empty() && (header.front() == ' ' || header.front() == '\t')) header.remove_prefix(1);
  while (!header.empty() && (header.back() == ' ' || header.back() == '\t')) header.remove_suffix(1);
  constexpr std::string_view kPrefix = "Bearer ";
  if (header.substr(0, kPrefix.size()) != kPrefix) return {};
  std::string_view token = header.substr(kPrefix.size());
  for (const char c : token)
    if (c == ' ' || c == '\t') return {};
  return token;
}

// A small JSON object body, read once; fields are looked up by name.
class SmallBody {
 public:
  explicit SmallBody(std::string& text) {
    // The parser reads past the end of the text and is told not to copy it, so the spare capacity
    // must exist. Growing may move the string, so views taken into it earlier would dangle.
    text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    simdjson::dom::element element;
    if (parser_.parse(text.data(), text.size(), false).get(element)) {
      throw ServiceError(400, "invalid_json");
    }
    if (element.get_object().get(object_)) throw ServiceError(400, "invalid_body");
  }
  // The text of a string field; nullopt when absent or of another type.
  std::optional<std::string_view> text(std::string_view key) {
    std::string_view value;
    if (object_.at_key(key).get_string().get(value)) return std::nullopt;
    // Points into memory owned by parser_, so it is valid only while this SmallBody lives.
    return value;
  }
  simdjson::simdjson_result<simdjson::dom::element> field(std::string_view key) { return object_.at_key(key); }

 private:
  simdjson::dom::parser parser_;
  simdjson::dom::object object_;
};

// The first match wins, and the value comes back still percent-encoded. In "a=1&since=5", "since"
// gives "5"; a bare "since" gives an empty value, while a missing one gives nullopt.
std::optional<std::string_view> query_value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const auto end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    const auto equals = pair.find('=');
    if (pair.substr(0, equals) == name) return equals == std::string_view::npos ? "" : pair.substr(equals + 1);
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// The pull's `since` as JavaScript's Number() would read it, limited to what a version can be.
double read_since(std::optional<std::string_view> raw) {
  if (!raw || raw->empty()) return 0;
  std::string text;
  for (std::size_t i = 0; i < raw->size(); ++i) {
    const char c = (*raw)[i];
    // A '%' without two hex digits after it is kept as it is, and strtod then refuses the text.
    if (c == '%' && i + 2 < raw->size() && std::isxdigit(static_cast<unsigned char>((*raw)[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>((*raw)[i + 2]))) {
      text.push_back(static_cast<char>(std::stoi(std::string(raw->substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      text.push_back(c == '+' ? ' ' : c);
    }
  }
  const auto first = text.find_first_not_of(" \t\n\r");
  const auto last = text.find_last_not_of(" \t\n\r");
  // Blank text counts as 0, as it does for Number().
  if (first == std::string::npos) return 0;
  text = text.substr(first, last - first + 1);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must be used up, so "12abc" is refused, as is a decoded zero byte in the
  // middle. strtod also accepts "inf", "nan" and hex; the finite test and the search for x and p
  // shut those out. "1e3" passes as 1000.
  if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0 ||
      text.find_first_of("xXpP") != std::string::npos) {
    throw ServiceError(400, "invalid_since");
  }
  return value;
}

}  // namespace

std::string Answer::text() const {
  std::string joined;
  for (const auto& piece : body) joined += piece;
  return joined;
}

// Adds up the sizes without joining the pieces, so a large pull is not copied just to be measured.
std::size_t Answer::text_size() const {
  std::size_t size = 0;
  for (const auto& piece : body) size += piece.size();
  return size;
}

std::string error_body(std::string_view code, std::string_view message) {
  std::string out = "{\"success\":false,\"error\":";
  // Escaped because a code can be readable text, not just an identifier, as for a missing display
  // name.
  append_json_string(out, code);
  if (!message.empty()) {
    out += ",\"message\":";
    append_json_string(out, message);
  }
  out += '}';
  return out;
}

Route Service::route_of(std::string_view method, std::string_view path) {
  bool known_path = false;
  for (const auto& endpoint : kEndpoints) {
    if (endpoint.path != path) continue;
    if (endpoint.method == method) return endpoint.route;
    // Keeps looking, since the same path may be listed again with another method. Only after the
    // whole table does this lead to a 405 instead of a 404.
    known_path = true;
  }
  return known_path ? Route::kKnownPath : Route::kNone;
}

std::size_t Service::body_limit(Route route) const {
  switch (route) {
    case Route::kPush:
      return max_push_bytes_;
    case Route::kDelete:
      return kDeleteBodyBytes;
    // Also covers the GET routes and unknown paths, which are limited to 64 KiB.
    default:
      return kSmallBodyBytes;
  }
}

// Exceptions other than the three caught here, such as the std::runtime_error from secrets.cpp,
// pass on to the caller.
Answer Service::handle(const Request& request) {
  const Route route = route_of(request.method, request.path);
  try {
    if (route == Route::kNone) throw ServiceError(404, "not_found");
    if (route == Route::kKnownPath) throw ServiceError(405, "method_not_allowed");
    return dispatch(route, request);
  } catch (const ServiceError& error) {
    return {error.status, error_body(error.code, error.message)};
  } catch (const StorageUnavailable&) {
    // Storage that is unavailable and a version that moved give the same 503 answer, so a client
    // cannot tell them apart.
    return {503, error_body("service_unavailable")};
  } catch (const VersionMoved&) {
    return {503, error_body("service_unavailable")};
  }
}

Answer Service::dispatch(Route route, const Request& request) {
  // Dereferenced for all routes, so the body pointer must be set even for a GET.
  std::string& body = *request.body;
  switch (route) {
    case Route::kHealth:
      // Runs before the answer is built, so a StorageUnavailable thrown here makes the health
      // check a 503.
      library_.probe();
      return {200, success("{\"ok\":true}")};
    case Route::kSend: {
      require_json(request);
      SmallBody fields(body);
      // A missing phone, or one that is not text, is passed on as an empty string.
      accounts_.send_code(fields.text("phone").value_or(""), request.client);
      return {200, success("{\"sent\":true}")};
    }
    case Route::kLogin: {
      require_json(request);
      SmallBody fields(body);
      try {
        auto result = accounts_.login(fields.text("phone").value_or(""), fields.text("code").value_or(""),
                                      request.client);
        // This is the inner envelope; success() adds the outer one, so the token sits at
        // data.data.token.
        std::string data = "{\"success\":true,\"data\":{\"token\":";
        append_json_string(data, result.token);
        data += ",\"user\":" + user_json(result.user) + "}}";
        return {200, success(data)};
      } catch (const ServiceError& error) {
        // A 400 from login becomes a 200 whose inner envelope says false and carries only the
        // code. Other statuses go on to handle(). The body is parsed before this try, so malformed
        // JSON stays a plain 400.
        if (error.status != 400) throw;
        return {200, success(error_body(error.code))};
      }
    }
    default:
      break;
  }

  // Routes handled below this line have a session; a new route that must require sign-in belongs
  // in the second switch.
  const Session session = accounts_.session(bearer_token(request.authorization));
  switch (route) {
    case Route::kMe:
      return {200, success("{\"user\":" + user_json(session.user) + "}")};
    case Route::kDisplayName: {
      require_json(request);
      SmallBody fields(body);
      const auto name = fields.text("displayName");
      if (!name) throw ServiceError(400, "用户名不能为空");
      const User user = accounts_.set_display_name(session, *name);
      return {200, success("{\"user\":" + user_json(user) + "}")};
    }
    case Route::kLogout: {
      require_json(request);
      // Parsed only as a check: the body must be a JSON object, even if it is just {}.
      SmallBody fields(body);
      accounts_.logout(session);
      return {200, success("{}")};
    }
    case Route::kPull: {
      const double since = read_since(query_value(request.query, "since"));
      std::vector<std::string> pieces = library_.pull(session.user.id, since);
      // The envelope goes around the pieces as separate strings, so their text is not joined.
      // Together the pieces from the library must form exactly one JSON value.
      pieces.insert(pieces.begin(), "{\"success\":true,\"data\":");
      pieces.emplace_back("}");
      return {200, std::move(pieces)};
    }
    case Route::kPush: {
      require_json(request);
      // The records point into body, so it must not be changed until library_.push has returned.
      const PushBody push = read_push_body(body);
      const PushAnswer answer = library_.push(session.user.id, session.token_digest, push);
      std::string data = "{\"stale\":";
      data += answer.stale ? "true" : "false";
      data += ",\"version\":" + std::to_string(answer.version) + ",\"applied\":" + std::to_string(answer.applied) + "}";
      return {200, success(data)};
    }
    case Route::kDelete: {
      require_json(request);
      SmallBody fields(body);
      simdjson::dom::array list;
      // The size is read only when the array was found, because || stops at the first failure. An
      // empty list is accepted.
      if (fields.field("ids").get_array().get(list) || list.size() > kMaxDeleteIds) {
        throw ServiceError(400, "invalid_ids");
      }
      std::vector<std::string> ids;
      for (auto element : list) {
        std::string_view id;
        // All ids are checked before anything is deleted, so one bad id refuses the whole request.
        if (element.get_string().get(id) || !is_record_id(id)) throw ServiceError(400, "invalid_ids");
        ids.emplace_back(id);
      }
      const std::size_t deleted = library_.delete_conversations(session.user.id, session.token_digest, ids);
      return {200, success("{\"deleted\":" + std::to_string(deleted) + "}")};
    }
    // Not reached through handle(), which has already refused kNone and kKnownPath.
    default:
      throw ServiceError(404, "not_found");
  }
}

}  // namespace kesto::sync
