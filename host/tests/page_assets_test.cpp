// The table the packer generated from the current page build.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "core/page_assets.hpp"

TEST(PageAssetTable, HoldsTheBuiltPageAndEveryEntryDecompresses) {
  const kesto::AssetTable table({kesto::kPageAssets, kesto::kPageAssetCount});
  ASSERT_NE(table.find("/index.html"), nullptr);
  // Path order is a rule the packer has to keep. Equal neighbours would pass this check, as it
  // only refuses a path smaller than the one before it.
  EXPECT_TRUE(std::is_sorted(table.entries().begin(), table.entries().end(),
                             [](const auto& a, const auto& b) { return a.path < b.path; }));
  // The scripts are found by folder and extension, not by a fixed name. Without this flag a build
  // with no script at all would pass, as the content type check would simply never run.
  bool has_script = false;
  for (const auto& entry : table.entries()) {
    EXPECT_TRUE(entry.path.starts_with("/")) << entry.path;
    auto body = kesto::decompress_asset(entry);
    // Stops the test here on failure, because the next line reads through the result.
    ASSERT_TRUE(body) << entry.path;
    EXPECT_EQ(body->size(), entry.raw_size) << entry.path;
    if (entry.path.starts_with("/assets/") && entry.path.ends_with(".js")) {
      has_script = true;
      EXPECT_EQ(kesto::serve_asset(table, entry.path)->content_type, "text/javascript; charset=utf-8");
    }
  }
  EXPECT_TRUE(has_script);
  // The bare root has to give the index page, marked as HTML.
  auto index = kesto::serve_asset(table, "/");
  ASSERT_TRUE(index);
  EXPECT_TRUE(index->html);
  // The built page carries the version as well, so a page left over from an earlier version fails
  // here.
  EXPECT_NE(index->body.find("墨栈 v0.30.2"), std::string::npos);
}

TEST(PageAssetTable, ServesTheInstallableWebAppFilesWithTheirContentTypes) {
  const kesto::AssetTable table({kesto::kPageAssets, kesto::kPageAssetCount});
  const struct {
    const char* path;
    const char* type;
    // Only the first bytes are compared, enough to tell the formats apart: a PNG file opens with
    // the byte 0x89 and the letters PNG.
    std::string_view starts;
  } files[] = {
      {"/manifest.webmanifest", "application/manifest+json", "{"},
      {"/sw.js", "text/javascript; charset=utf-8", "const KESTO_BUILD = {"},
      {"/favicon.svg", "image/svg+xml", "<svg"},
      {"/icons.svg", "image/svg+xml", "<svg"},
      {"/icon-192.png", "image/png", "\x89PNG"},
      {"/icon-512.png", "image/png", "\x89PNG"},
  };
  for (const auto& file : files) {
    ASSERT_NE(table.find(file.path), nullptr) << file.path;  // its own entry, not the index fallback
    auto served = kesto::serve_asset(table, file.path);
    ASSERT_TRUE(served) << file.path;
    EXPECT_EQ(served->content_type, file.type) << file.path;
    EXPECT_FALSE(served->html) << file.path;
    EXPECT_TRUE(served->body.starts_with(file.starts)) << file.path;
  }
}
