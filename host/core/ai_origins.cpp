/*
 * Brings an origin into one canonical spelling and keeps the allowed ones in a text file in the
 * data folder. canonical_ai_origin is the gate on both sides: add and remove pass their argument
 * through it, and parse_ai_origins_file passes the lines it reads. With one spelling on both
 * sides, plain string comparison finds duplicates and entries to remove. Nothing is cached between
 * calls; add and remove read the list, change it in memory and rewrite the whole file.
 */
#include "core/ai_origins.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/atomic_file.hpp"

namespace fs = std::filesystem;

namespace kesto {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z'); }

// Changes ASCII letters only, whatever the locale; other bytes pass through and fail the scheme or
// host check later.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A decimal number without leading zeros, within [min, max].
std::optional<unsigned> parse_decimal(std::string_view s, unsigned min, unsigned max) {
  // At most five digits keep the value below 100000, so the sum cannot overflow, and a port such
  // as 65535 still fits. "0" passes this test, "080" does not.
  if (s.empty() || s.size() > 5 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned value = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

// Yields at least one part, even for empty text, and keeps empty parts: "a..b" gives "a", "" and
// "b". classify_host relies on both, to refuse doubled dots and to call labels.back().
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

enum class HostKind { invalid, name, ipv4, ipv6 };

struct HostInfo {
  HostKind kind = HostKind::invalid;
  bool loopback = false;
};

// `host` is already lower case.
HostInfo classify_host(std::string_view host) {
  if (host.starts_with('[')) {
    // URL parsers write IPv6 literals compressed and in lower case; anything else in brackets
    // is not one of theirs.
    if (host.size() < 4 || host.size() > 41 || !host.ends_with(']')) return {};
    const std::string_view inner = host.substr(1, host.size() - 2);
    if (inner.find(':') == std::string_view::npos) return {};
    for (char c : inner)
      if (!(is_digit(c) || (c >= 'a' && c <= 'f') || c == ':')) return {};
    // Loopback is recognised by this one spelling. "[0:0:0:0:0:0:0:1]" passes as an IPv6 host but
    // does not count as loopback, so http to it is refused.
    return {HostKind::ipv6, inner == "::1"};
  }
  if (host.empty() || host.size() > 253) return {};
  const auto labels = split(host, '.');
  bool all_numeric = true;
  for (auto label : labels) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return {};
    for (char c : label)
      if (!is_lower_alnum(c) && c != '-') return {};
    if (!std::all_of(label.begin(), label.end(), is_digit)) all_numeric = false;
  }
  if (all_numeric) {
    // Digits alone are an IPv4 address, and only in its plain dotted form: "127.1" or
    // "0177.0.0.1" mean 127.0.0.1 to a URL parser, so such spellings are refused outright.
    if (labels.size() != 4) return {};
    for (auto label : labels)
      if (!parse_decimal(label, 0, 255)) return {};
    return {HostKind::ipv4, labels[0] == "127"};
  }
  // A last label of digits alone would make a URL parser read the host as an address.
  if (std::all_of(labels.back().begin(), labels.back().end(), is_digit)) return {};
  return {HostKind::name, host == "localhost"};
}

}  // namespace

std::optional<std::string> canonical_ai_origin(std::string_view text) {
  if (text.size() > 300) return std::nullopt;
  const auto sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string scheme = lower_ascii(text.substr(0, sep));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const std::string authority = lower_ascii(text.substr(sep + 3));

  std::string host = authority;
  std::optional<unsigned> port;
  // A colon starts a port only after the closing bracket: "[::1]" has its last colon inside and so
  // no port, while "[::1]:8080" splits into "[::1]" and 8080.
  const auto bracket_end = authority.rfind(']');
  const auto colon = authority.rfind(':');
  if (colon != std::string::npos && (bracket_end == std::string::npos || colon > bracket_end)) {
    host = authority.substr(0, colon);
    // An empty, zero or too large port refuses the whole origin. So does a path after it, since
    // "443/" is not a number.
    port = parse_decimal(std::string_view(authority).substr(colon + 1), 1, 65535);
    if (!port) return std::nullopt;
  }
  const HostInfo info = classify_host(host);
  if (info.kind == HostKind::invalid) return std::nullopt;
  if (scheme == "http" && !info.loopback) return std::nullopt;

  const unsigned default_port = scheme == "https" ? 443 : 80;
  std::string origin = scheme + "://" + host;
  if (port && *port != default_port) origin += ":" + std::to_string(*port);
  return origin;
}

std::string format_ai_origins_file(const std::vector<std::string>& origins) {
  std::string text = "# AI service origins the 墨栈 desktop window may connect to. Written by the program.\n";
  for (const auto& origin : origins) text += origin + "\n";
  return text;
}

std::vector<std::string> parse_ai_origins_file(std::string_view text) {
  std::vector<std::string> origins;
  for (auto line : split(text, '\n')) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    auto origin = canonical_ai_origin(line);
    if (!origin || std::find(origins.begin(), origins.end(), *origin) != origins.end()) continue;
    origins.push_back(std::move(*origin));
    // Entries past the limit are dropped, and the next save writes the file without them.
    if (origins.size() == kMaxAllowedAiOrigins) break;
  }
  return origins;
}

bool AllowedAiOrigins::file_path(fs::path& out, std::string& error) {
  fs::path base;
  std::string reason;
  if (!data_.app_data_dir(base, reason)) {
    error = "app_data_dir: " + reason;
    return false;
  }
  out = base / std::string(kAiOriginsFileName);
  return true;
}

AiOriginsOutcome AllowedAiOrigins::list() {
  AiOriginsOutcome out;
  fs::path file;
  if (!file_path(file, out.error)) return out;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) {
    // No file yet means that nothing has been allowed, which is a success with an empty list; as
    // an error it would make the first add fail too.
    if (errno == ENOENT) {
      out.ok = true;
      return out;
    }
    out.error = "read: " + system_reason(errno);
    return out;
  }
  std::string text(kMaxAiOriginsFileBytes, '\0');
  const std::size_t got = std::fread(text.data(), 1, text.size(), f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    // fclose may have changed errno since the read failed, so a general I/O error is reported
    // instead.
    out.error = "read: " + system_reason(EIO);
    return out;
  }
  text.resize(got);
  out.origins = parse_ai_origins_file(text);
  out.ok = true;
  return out;
}

bool AllowedAiOrigins::save(const fs::path& file, const std::vector<std::string>& origins, std::string& error) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) {
    error = "create_dir_all: " + ec.message();
    return false;
  }
  std::string reason;
  if (!write_file_atomically(file, format_ai_origins_file(origins), ".kesto-ai-origins-", reason)) {
    error = "write: " + reason;
    return false;
  }
  return true;
}

AiOriginsOutcome AllowedAiOrigins::add(std::string_view origin) {
  const auto canonical = canonical_ai_origin(origin);
  if (!canonical) return {false, {}, std::string(kErrInvalidOrigin)};
  AiOriginsOutcome out = list();
  if (!out.ok) return out;
  // Tested before the limit, so allowing a listed origin again succeeds even when the list is
  // full.
  if (std::find(out.origins.begin(), out.origins.end(), *canonical) != out.origins.end()) return out;
  if (out.origins.size() >= kMaxAllowedAiOrigins) return {false, {}, std::string(kErrTooManyOrigins)};
  fs::path file;
  if (!file_path(file, out.error)) return {false, {}, out.error};
  out.origins.push_back(*canonical);
  // A failed save answers with an empty list instead of `out`, which already holds an origin that
  // was not saved.
  if (!save(file, out.origins, out.error)) return {false, {}, out.error};
  return out;
}

AiOriginsOutcome AllowedAiOrigins::remove(std::string_view origin) {
  const auto canonical = canonical_ai_origin(origin);
  if (!canonical) return {false, {}, std::string(kErrInvalidOrigin)};
  AiOriginsOutcome out = list();
  if (!out.ok) return out;
  const auto it = std::find(out.origins.begin(), out.origins.end(), *canonical);
  // Nothing to take out, so the file is neither rewritten nor created.
  if (it == out.origins.end()) return out;
  out.origins.erase(it);
  fs::path file;
  if (!file_path(file, out.error)) return {false, {}, out.error};
  if (!save(file, out.origins, out.error)) return {false, {}, out.error};
  return out;
}

}  // namespace kesto
