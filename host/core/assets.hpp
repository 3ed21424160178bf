// The page's files, compiled into the program brotli-compressed, and their lookup.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kesto {

struct AssetEntry {
  std::string_view path;  // begins with "/", e.g. "/index.html"
  const unsigned char* data;
  std::size_t size;      // compressed bytes
  std::size_t raw_size;  // bytes after decompression
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}
  const AssetEntry* find(std::string_view path) const;
  std::size_t size() const { return entries_.size(); }
  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;  // sorted by path
};

// Percent-decodes a URL path; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view path);

// The entry for a request path: as requested, + ".html", + "/index.html", else "/index.html".
// Null only when the table has no "/index.html" either.
const AssetEntry* resolve_asset(const AssetTable& table, std::string_view raw_path);

// Content type from the file's extension, then from its first bytes.
std::string content_type_for(std::string_view path, std::string_view content);
bool is_html_content_type(std::string_view content_type);

// Brotli decompression of one entry; nullopt when the data is corrupt.
std::optional<std::string> decompress_asset(const AssetEntry& entry);

struct ServedAsset {
  std::string body;
  std::string content_type;
  bool html = false;
  // Sent with the content security policy: documents, and scripts, because a worker takes its
  // policy from its own script's response (a page's scripts ignore the header).
  bool under_policy = false;
};
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view raw_path);

}  // namespace kesto
