/*
 * Checks how a download gets its name, its free path and the script that tells the page where it
 * was saved. No file is touched, since the test supplies the check for existing paths itself.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/downloads.hpp"

// Both slash and backslash end a folder part, and a name with nothing usable left becomes
// "download".
TEST(Downloads, FileNameIsABareName) {
  EXPECT_EQ(kesto::download_file_name("kesto-corpus-2026-12-16.json"), "kesto-corpus-2026-12-16.json");
  EXPECT_EQ(kesto::download_file_name("../../etc/passwd"), "passwd");
  EXPECT_EQ(kesto::download_file_name("a\\b.md"), "b.md");
  EXPECT_EQ(kesto::download_file_name("line\nbreak.md"), "line_break.md");
  for (const char* empty : {"", ".", "..", "dir/"}) EXPECT_EQ(kesto::download_file_name(empty), "download") << empty;
}

TEST(Downloads, NeverOverwritesAnExistingFile) {
  std::set<std::string> taken;
  auto exists = [&](const std::filesystem::path& p) { return taken.count(p.string()) > 0; };
  auto next = [&](const char* name) {
    const auto p = kesto::unique_download_path("/d", name, exists).string();
    // Each path handed out counts as taken for the next call, which is what makes the numbers
    // climb.
    taken.insert(p);
    return p;
  };
  EXPECT_EQ(next("kesto-corpus-2026-12-16.json"), "/d/kesto-corpus-2026-12-16.json");
  EXPECT_EQ(next("kesto-corpus-2026-12-16.json"), "/d/kesto-corpus-2026-12-16 (1).json");
  EXPECT_EQ(next("kesto-corpus-2026-12-16.json"), "/d/kesto-corpus-2026-12-16 (2).json");
  EXPECT_EQ(next("README"), "/d/README");
  EXPECT_EQ(next("README"), "/d/README (1)");
  // A leading dot starts no extension, so the number goes at the end and not before ".hidden".
  EXPECT_EQ(next(".hidden"), "/d/.hidden");
  EXPECT_EQ(next(".hidden"), "/d/.hidden (1)");
}

TEST(Downloads, SavedScriptCarriesThePathAsJsonText) {
  EXPECT_EQ(kesto::download_saved_script("/home/u/下载/kesto-corpus-2026-12-16 (1).json"),
            "window.dispatchEvent(new CustomEvent(\"kesto:download-saved\",{detail:"
            "{\"path\":\"/home/u/下载/kesto-corpus-2026-12-16 (1).json\"}}));");
  // Quotes, backslashes and line breaks in a name cannot end the string or the script.
  EXPECT_EQ(kesto::download_saved_script("/d/a\"b\\c\n</script>.json"),
            "window.dispatchEvent(new CustomEvent(\"kesto:download-saved\",{detail:"
            "{\"path\":\"/d/a\\\"b\\\\c\\n</script>.json\"}}));");
  // A byte that isn't UTF-8 becomes U+FFFD, whose UTF-8 form is EF BF BD, so the script stays
  // valid text.
  EXPECT_NE(kesto::download_saved_script("/d/\xff.json").find("\xef\xbf\xbd"), std::string::npos);
}
