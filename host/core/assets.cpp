/*
 * Turns a request path into a response body with its content type. serve_asset runs the steps in
 * order: resolve_asset decodes the path and picks an entry, decompress_asset unpacks it, and
 * content_type_for judges the result by name and then by content. The table is only a view of
 * entries held elsewhere, and each call unpacks its entry anew.
 */
#include "core/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "core/text.hpp"

namespace kesto {

const AssetEntry* AssetTable::find(std::string_view path) const {
  // A binary search, so the entries must be sorted by path in plain byte order; in an unsorted
  // table, files that are present could be missed.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Both digits must lie inside the path, so a "%" or "%4" at the end is copied as it is. "%2F"
    // gives 2 * 16 + 15 = 47, a slash. Decoding is done once: "%2541" becomes "%41" and stays so.
    if (path[i] == '%' && i + 2 < path.size()) {
      const int hi = hex_value(path[i + 1]);
      const int lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += path[i];
  }
  return out;
}

const AssetEntry* resolve_asset(const AssetTable& table, std::string_view raw_path) {
  const std::string path = percent_decode(raw_path);
  // "/notes" tries "/notes", "/notes.html" and "/notes/index.html" in turn, then falls back to the
  // entry page, so an unknown path gets the page instead of an error.
  if (const auto* e = table.find(path)) return e;
  if (const auto* e = table.find(path + ".html")) return e;
  if (const auto* e = table.find(path + "/index.html")) return e;
  return table.find("/index.html");
}

std::string content_type_for(std::string_view path, std::string_view content) {
  struct Known {
    std::string_view ext;
    std::string_view type;
  };
  static constexpr std::array<Known, 20> kKnown = {{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  const auto slash = path.rfind('/');
  // Only the last path segment is searched for a dot, so "/v1.2/readme" counts as having no
  // extension.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& k : kKnown)
      if (k.ext == ext) return std::string(k.type);
  }

  // No telling extension: look at the first bytes.
  if (content.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (content.starts_with("\xff\xd8\xff")) return "image/jpeg";
  if (content.starts_with("GIF8")) return "image/gif";
  if (content.starts_with("wOF2")) return "font/woff2";
  std::string_view head = content.substr(0, 512);
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head.front())))
    head.remove_prefix(1);
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.starts_with("<!doctype html") || lower.starts_with("<html"))
    return "text/html; charset=utf-8";
  if (lower.starts_with("<svg") || (lower.starts_with("<?xml") && lower.find("<svg") != std::string::npos))
    return "image/svg+xml";
  // A zero byte is valid UTF-8, so it needs its own test to keep binary data from passing as text.
  if (is_valid_utf8(content) && content.find('\0') == std::string_view::npos)
    return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

bool is_html_content_type(std::string_view content_type) {
  return content_type.starts_with("text/html");
}

std::optional<std::string> decompress_asset(const AssetEntry& entry) {
  std::string out(entry.raw_size, '\0');
  std::size_t decoded = entry.raw_size;
  // An empty output buffer still needs a valid pointer for the decoder.
  static std::uint8_t empty = 0;
  auto* dst = entry.raw_size ? reinterpret_cast<std::uint8_t*>(out.data()) : &empty;
  // `decoded` goes in as the buffer's capacity and comes back as the bytes written. Data that
  // unpacks to fewer bytes than raw_size is refused as well, since the rest of the buffer would be
  // zero padding.
  if (BrotliDecoderDecompress(entry.size, entry.data, &decoded, dst) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != entry.raw_size)
    return std::nullopt;
  return out;
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view raw_path) {
  const AssetEntry* entry = resolve_asset(table, raw_path);
  if (!entry) return std::nullopt;
  auto body = decompress_asset(*entry);
  if (!body) return std::nullopt;
  ServedAsset served;
  // Uses the path of the entry found, not the one requested: "/notes" answered by "/index.html"
  // must go out as HTML. It also reads the body, so it has to come before the move below.
  served.content_type = content_type_for(entry->path, *body);
  served.html = is_html_content_type(served.content_type);
  served.under_policy = served.html || served.content_type.starts_with("text/javascript");
  served.body = std::move(*body);
  return served;
}

}  // namespace kesto
