// AI service origins the user allowed the desktop page to connect to, beyond the presets.
//
// The page's content security policy admits only the preset providers; a local or self-hosted
// service (a model server on 127.0.0.1, a company gateway) is reachable only once the user
// allowed its origin. The list lives in a small file in the data folder that only the host
// writes; every entry is validated again whenever it is read, so an edited file can never put
// anything but a plain origin into the policy.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/data_folder.hpp"

namespace kesto {

inline constexpr std::string_view kAiOriginsFileName = "allowed-ai-origins.txt";
inline constexpr std::size_t kMaxAllowedAiOrigins = 32;
// Far more than 32 origins need; a larger file is not one the host wrote.
inline constexpr std::size_t kMaxAiOriginsFileBytes = 64 * 1024;

inline constexpr std::string_view kErrInvalidOrigin = "invalid_origin";
inline constexpr std::string_view kErrTooManyOrigins = "too_many_origins";

// The canonical form ("scheme://host[:port]", lower case, default port dropped) of an origin
// the user may allow, or nullopt. `https:` may name any host; `http:` only a loopback address
// (127.0.0.0/8, [::1], localhost), since plain HTTP to another machine would carry the API key
// readable on the network. No path, query, fragment, credentials or wildcard.
std::optional<std::string> canonical_ai_origin(std::string_view text);

// The file's text: a comment line, then one canonical origin per line.
std::string format_ai_origins_file(const std::vector<std::string>& origins);

// The valid origins of a file's text, canonical, without repeats, at most kMaxAllowedAiOrigins;
// blank lines, comment lines ("#") and anything invalid are skipped.
std::vector<std::string> parse_ai_origins_file(std::string_view text);

struct AiOriginsOutcome {
  bool ok = false;
  std::vector<std::string> origins;  // the allowed origins after the call
  std::string error;  // "app_data_dir: …", "read: …", "create_dir_all: …", "write: …", or a code above
};

// The list in the data folder. Every call reads the file anew: a second window of the program
// may have changed it.
class AllowedAiOrigins {
 public:
  explicit AllowedAiOrigins(DataFolder& data) : data_(data) {}
  AiOriginsOutcome list();
  // Adds the canonical form of `origin` at the end; already listed counts as success.
  AiOriginsOutcome add(std::string_view origin);
  // Removes `origin` (compared in canonical form); not listed counts as success.
  AiOriginsOutcome remove(std::string_view origin);

 private:
  bool file_path(std::filesystem::path& out, std::string& error);
  bool save(const std::filesystem::path& file, const std::vector<std::string>& origins, std::string& error);
  DataFolder& data_;
};

}  // namespace kesto
