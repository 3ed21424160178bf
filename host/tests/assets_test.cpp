/*
 * Checks how a request path becomes a served file: decoding the path, finding an entry,
 * decompressing its body and choosing a content type. The lookup tests share one Brotli-compressed
 * table that is built on first use and then stays unchanged. Corrupt data and an empty table are
 * tested with small tables of their own, so they can't disturb the shared one.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assets.hpp"

namespace {

using kesto::AssetEntry;
using kesto::AssetTable;

// A small table built the way the packer builds the real one.
struct Fixture {
  std::vector<std::string> paths;
  std::vector<std::vector<unsigned char>> packed;
  // Entries point into `packed`, so the fixture must outlive any table in use and its vectors must
  // not change once it is built.
  std::vector<AssetEntry> entries;

  explicit Fixture(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [path, raw] : files) {
      std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(raw.size()) + 16);
      // Goes in as the room available in `out` and comes back as the number of bytes written,
      // which the resize below cuts the buffer to.
      std::size_t size = out.size();
      BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                            reinterpret_cast<const uint8_t*>(raw.data()), &size, out.data());
      out.resize(size);
      paths.push_back(path);
      packed.push_back(std::move(out));
    }
    // A second loop, because entries may refer to `paths` and `packed` only once those have
    // stopped growing; adding to them could move their elements.
    for (std::size_t i = 0; i < paths.size(); ++i)
      entries.push_back({paths[i], packed[i].data(), packed[i].size(), files[i].second.size()});
  }
  AssetTable table() const { return AssetTable(entries); }
};

const Fixture& fixture() {
  // Sorted by path, as the packer writes them.
  static const Fixture f({
      {"/assets/index-abc123.css", "body{color:red}"},
      {"/assets/index-abc123.js", "console.log('页面')"},
      {"/docs.html", "<!doctype html><p>docs</p>"},
      {"/guide/index.html", "<!doctype html><p>guide</p>"},
      {"/icon-192.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
      {"/index.html", "<!doctype html><title>墨栈 v0.30.2</title>"},
      {"/manifest.webmanifest", "{\"name\":\"墨栈\"}"},
      {"/my file.txt", "spaced"},
      {"/noext", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
  });
  return f;
}

// An exact match comes first, then the path with ".html", then with "/index.html", and at last the
// main page. For example, "/%64ocs" decodes to "/docs", which has no entry, and "/docs.html"
// answers it. A missing script gets the main page too, not an error.
TEST(AssetLookup, FollowsTheFallbackOrder) {
  const AssetTable table = fixture().table();
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-abc123.js", "/assets/index-abc123.js"},
      {"/docs", "/docs.html"},                 // + ".html"
      {"/guide", "/guide/index.html"},         // + "/index.html"
      {"/conversations/42", "/index.html"},    // no entry of its own: the page decides
      {"/assets/missing.js", "/index.html"},
      {"/my%20file.txt", "/my file.txt"},      // percent-decoded before lookup
      {"/%64ocs", "/docs.html"},
  };
  for (const auto& c : cases) {
    const AssetEntry* e = kesto::resolve_asset(table, c.request);
    ASSERT_NE(e, nullptr) << c.request;
    EXPECT_EQ(e->path, c.served) << c.request;
  }
}

// `under_policy` is not the same as `html`: the script has it as well, while the style sheet, the
// manifest and both images don't. The bodies are compared by prefix, so a row needs no more than
// the start of its file.
TEST(AssetLookup, ServesDecompressedBodiesWithTheirTypes) {
  const AssetTable table = fixture().table();
  struct Case {
    const char* request;
    const char* body_prefix;
    const char* type;
    bool html;
    bool under_policy;
  } cases[] = {
      {"/assets/index-abc123.js", "console.log('页面')", "text/javascript; charset=utf-8", false, true},
      {"/assets/index-abc123.css", "body{color:red}", "text/css; charset=utf-8", false, false},
      {"/", "<!doctype html><title>墨栈", "text/html; charset=utf-8", true, true},
      {"/manifest.webmanifest", "{\"name\"", "application/manifest+json", false, false},
      {"/icon-192.png", "\x89PNG", "image/png", false, false},
      {"/noext", "<svg", "image/svg+xml", false, false},  // no extension: told by its contents
  };
  for (const auto& c : cases) {
    auto served = kesto::serve_asset(table, c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_TRUE(served->body.starts_with(c.body_prefix)) << c.request;
    EXPECT_EQ(served->content_type, c.type) << c.request;
    EXPECT_EQ(served->html, c.html) << c.request;
    EXPECT_EQ(served->under_policy, c.under_policy) << c.request;
  }
}

// A percent sign is decoded when two hex digits follow it; otherwise it stays as written. "/100%"
// has none after it, "%zz" has no hex digits and "%4" has just one. E5 A2 A8 decode byte by byte
// and together form one UTF-8 character.
TEST(AssetLookup, PercentDecodingKeepsBrokenEscapes) {
  EXPECT_EQ(kesto::percent_decode("/a%2Fb"), "/a/b");
  EXPECT_EQ(kesto::percent_decode("/%E5%A2%A8"), "/墨");
  EXPECT_EQ(kesto::percent_decode("/100%"), "/100%");
  EXPECT_EQ(kesto::percent_decode("/%zz%4"), "/%zz%4");
}

// Leading blanks and letter case don't hide a doctype, and control bytes such as NUL make the
// content binary instead of text. An extension that is known decides even for an empty body, in
// either case.
TEST(AssetLookup, ContentTypeSniffsWhenTheExtensionSaysNothing) {
  EXPECT_EQ(kesto::content_type_for("/x", "  <!DOCTYPE html><html>"), "text/html; charset=utf-8");
  EXPECT_EQ(kesto::content_type_for("/x", "plain words"), "text/plain; charset=utf-8");
  EXPECT_EQ(kesto::content_type_for("/x", std::string("\0\1\2", 3)), "application/octet-stream");
  EXPECT_EQ(kesto::content_type_for("/x.SVG", ""), "image/svg+xml");
}

TEST(AssetLookup, CorruptDataIsRefusedNotServed) {
  static const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff};
  const AssetEntry broken{"/index.html", garbage, sizeof garbage, 10};
  EXPECT_FALSE(kesto::decompress_asset(broken));
  // "/" does find this entry, so the empty answer comes from the failed decompression and not from
  // the lookup.
  EXPECT_FALSE(kesto::serve_asset(AssetTable({&broken, 1}), "/"));
}

TEST(AssetLookup, TableWithoutEntryServesNothing) {
  EXPECT_EQ(kesto::resolve_asset(AssetTable({}), "/"), nullptr);
}

}  // namespace
