// The service's endpoints, free of any HTTP library: a request in, an answer in the envelope
// {"success": true, "data": …} or {"success": false, "error": "<code>"} out. Sign-in answers carry
// their verdict as an inner envelope inside a successful outer one, so clients read both layers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/accounts.h"
#include "core/library_sync.h"

namespace kesto::sync {

inline constexpr std::size_t kSmallBodyBytes = 64 * 1024;
inline constexpr std::size_t kDeleteBodyBytes = 1024 * 1024;
inline constexpr std::size_t kDefaultPushBodyBytes = 256 * 1024 * 1024;

struct Request {
  std::string_view method;
  std::string_view path;
  std::string_view query;  // without the '?'
  std::string_view authorization;
  std::string_view content_type;
  std::string_view client;  // the caller's address, for budgets
  std::string* body = nullptr;
};

struct Answer {
  Answer() = default;
  Answer(int status, std::string text) : status(status) { body.push_back(std::move(text)); }
  Answer(int status, std::vector<std::string> pieces) : status(status), body(std::move(pieces)) {}

  int status = 200;
  // The answer's JSON text in pieces: a large pull is sent as it was built, never joined.
  std::vector<std::string> body;
  std::string text() const;
  std::size_t text_size() const;
};

enum class Route { kNone, kKnownPath, kSend, kLogin, kMe, kDisplayName, kLogout, kPull, kPush, kDelete, kHealth };

class Service {
 public:
  Service(Accounts& accounts, LibrarySync& library, std::size_t max_push_bytes = kDefaultPushBodyBytes)
      : accounts_(accounts), library_(library), max_push_bytes_(max_push_bytes) {}

  static Route route_of(std::string_view method, std::string_view path);
  // The largest body the route takes; the transport refuses more while it streams in.
  std::size_t body_limit(Route route) const;
  Answer handle(const Request& request);

 private:
  Answer dispatch(Route route, const Request& request);

  Accounts& accounts_;
  LibrarySync& library_;
  std::size_t max_push_bytes_;
};

std::string error_body(std::string_view code, std::string_view message = {});

}  // namespace kesto::sync
