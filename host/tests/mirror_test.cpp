/*
 * Checks how conversations are mirrored to disk as Markdown files. A title is made usable as a
 * file name, the id is checked, and both are joined as title, two underscores, id and ".md". The
 * id at the end ties a file to its conversation, which is how a write after a rename, or a delete,
 * finds the older files. The later tests run against a temporary data folder that can be told to
 * fail.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/mirror.hpp"
#include "core/text.hpp"
#include "test_support.hpp"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so comparing with "" does not prove that the file exists.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The trims run in the order blanks, dots, blanks. For " . . " they leave ". .", then a single
// blank, then nothing, and an empty result falls back to the fixed title.
TEST(SafeTitle, Cases) {
  struct Case {
    std::string title;
    std::string safe;
  } cases[] = {
      {"  a/b:c?  ", "a_b_c_"},
      {"...Report...", "Report"},
      {" . . ", "对话"},
      {"", "对话"},
      {"\u3000\u00a0 Plan \u2003", "Plan"},             // Unicode white space, not just ASCII
      {" .. x .. ", "x"},                                 // blanks, dots, blanks again
      {".  . x", ". x"},                                  // each trim runs once, so an inner dot may lead
      {"a\tb\nc\rd\x01" "e\x1f" "f", "a_b_c_d_e_f"},      // control characters
      {"\"*<>|\\", "______"},
      {"del\x7f" "é", "del\x7f" "é"},                     // U+007F and non-ASCII stay
      {std::string("nul\0x", 5), "nul_x"},
      {"_", "_"},
      {"\u200bzero", "\u200bzero"},                       // U+200B is not White_Space
  };
  for (const auto& c : cases) EXPECT_EQ(kesto::safe_title(c.title), c.safe) << c.title;
}

TEST(SafeTitle, CutsToEightyScalarValuesWithoutTrimmingAfterwards) {
  const std::string hundred = repeat("墨", 100);
  EXPECT_EQ(kesto::safe_title(hundred), repeat("墨", 80));
  // Character 80 is a blank: it stays, the cut comes after the trims.
  const std::string spaced = repeat("a", 79) + " b" + repeat("c", 10);
  // 79 letters and the blank make 80 characters, so the cut falls right behind the blank.
  EXPECT_EQ(kesto::safe_title(spaced), repeat("a", 79) + " ");
  // Each of these takes four bytes in UTF-8 and two units in UTF-16, so only a count of scalar
  // values gives 80.
  EXPECT_EQ(kesto::decode_utf8(kesto::safe_title(repeat("😀", 90))).size(), 80u);
}

// A character that a title would have replaced makes an id invalid instead. Replacing it could
// give two ids the same file name.
TEST(MirrorId, BlankOrReplacedCharactersAreRefused) {
  for (const std::string bad : {"", "   ", "\u3000", "a/b", "a\\b", "c:d", "x?", "t\tab", "new\nline"})
    EXPECT_FALSE(kesto::is_valid_mirror_id(bad)) << bad;
  // ".." is accepted because an id never stands alone as a path part: it always sits between the
  // underscores and ".md".
  for (const std::string good : {"0f8fad5b-d9cb-469f-a165-70867728950e", " padded ", "..", "墨"})
    EXPECT_TRUE(kesto::is_valid_mirror_id(good)) << good;
}

TEST(MirrorFileName, TitleUnderscoresIdAndLongNamesStillFit) {
  EXPECT_EQ(kesto::mirror_file_name("", "c1"), "对话__c1.md");
  // The safe title "a_b_c_" ends in an underscore itself, so three stand in a row. A name can
  // therefore not be split at its first double underscore; the id has to be matched from the end.
  EXPECT_EQ(kesto::mirror_file_name("  a/b:c?  ", "c1"), "a_b_c___c1.md");
  // 80 CJK characters are 240 bytes: with a UUID the name would pass the 255-byte limit.
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const std::string name = kesto::mirror_file_name(repeat("墨", 100), id);
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(kesto::is_valid_utf8(name));
  // The underscores, the 36-byte UUID and ".md" take 41 bytes, which leaves 214 for the title. At
  // three bytes a character 71 fit whole, and the name comes to 254 bytes. Cutting at byte 214
  // would split a character.
  EXPECT_EQ(name, repeat("墨", 71) + "__" + id + ".md");  // 213 + 41 bytes
  EXPECT_TRUE(kesto::is_mirror_file_of(name, id));
  EXPECT_FALSE(kesto::is_mirror_file_of("x__" + id + ".md.bak", id));
}

TEST(MirrorFiles, WriteReplacesOlderFilesOfTheSameConversationOnly) {
  kesto::test::TempDataFolder data;
  kesto::MirrorFiles mirror(data);
  ASSERT_TRUE(mirror.write("c1", "A", "# A\n").ok);
  ASSERT_TRUE(mirror.write("c2", "Other", "# Other\n").ok);
  ASSERT_TRUE(mirror.write("c1", "B", "# B\n").ok);  // renamed A → B
  // The listing is sorted by name, so the expected order does not depend on the order of the
  // writes.
  EXPECT_EQ(data.files(), (std::vector<std::string>{"B__c1.md", "Other__c2.md"}));
  EXPECT_EQ(read(data.mirror() / "B__c1.md"), "# B\n");

  ASSERT_TRUE(mirror.write("c1", "B", "# B again\n").ok);  // same name: replaced in place
  EXPECT_EQ(data.files(), (std::vector<std::string>{"B__c1.md", "Other__c2.md"}));
  EXPECT_EQ(read(data.mirror() / "B__c1.md"), "# B again\n");

  ASSERT_TRUE(mirror.write("c3", "", "").ok);
  EXPECT_EQ(read(data.mirror() / "对话__c3.md"), "");
}

TEST(MirrorFiles, BadIdsTouchNothing) {
  kesto::test::TempDataFolder data;
  kesto::MirrorFiles mirror(data);
  ASSERT_TRUE(mirror.write("c1", "Keep", "x").ok);
  for (const std::string id : {"", "  ", "../c1", "a\\b", "c1/x"}) {
    EXPECT_EQ(mirror.write(id, "T", "y").error, "id_required") << id;
    EXPECT_EQ(mirror.remove(id).error, "id_required") << id;
  }
  EXPECT_EQ(data.files(), std::vector<std::string>{"Keep__c1.md"});
  EXPECT_FALSE(std::filesystem::exists(data.root / "com.kesto.corpus" / "T__..md"));
}

TEST(MirrorFiles, DeleteRemovesEveryFileOfTheIdAndSucceedsWhenNoneExists) {
  kesto::test::TempDataFolder data;
  kesto::MirrorFiles mirror(data);
  ASSERT_TRUE(mirror.write("c1", "A", "x").ok);
  // Planted behind the mirror's back, since its own writes never leave two files for one id. A
  // delete has to go by the id in the name, not by the last title written.
  std::ofstream(data.mirror() / "Stale__c1.md") << "old";
  ASSERT_TRUE(mirror.write("c2", "B", "y").ok);
  EXPECT_TRUE(mirror.remove("c1").ok);
  EXPECT_EQ(data.files(), std::vector<std::string>{"B__c2.md"});
  EXPECT_TRUE(mirror.remove("c1").ok);
  EXPECT_TRUE(mirror.remove("never").ok);
}

TEST(MirrorFiles, FolderIsCreatedAndFailuresCarryTheStepName) {
  kesto::test::TempDataFolder data;
  kesto::MirrorFiles mirror(data);
  auto dir = mirror.folder();
  ASSERT_TRUE(dir.ok);
  EXPECT_EQ(dir.value, data.mirror().string());
  EXPECT_TRUE(std::filesystem::is_directory(data.mirror()));

  // From here on the folder lookup fails with this reason. Each error is the name of the failed
  // step, a colon and the reason, and a write stops at the same step as a folder request.
  data.fail_reason = "no home";
  EXPECT_EQ(mirror.folder().error, "app_data_dir: no home");
  EXPECT_EQ(mirror.write("c1", "t", "x").error, "app_data_dir: no home");
  data.fail_reason.clear();

  // The data folder is a plain file: the mirror folder cannot be created below it.
  kesto::test::TempDataFolder blocked;
  std::ofstream(blocked.root / "com.kesto.corpus") << "file";
  const auto failed = kesto::MirrorFiles(blocked).write("c1", "t", "x");
  EXPECT_TRUE(failed.error.starts_with("create_dir_all: ")) << failed.error;
  // The text after the prefix comes from the system and varies, so the test only asks that there
  // is some.
  EXPECT_GT(failed.error.size(), std::string("create_dir_all: ").size());
}

TEST(MirrorFiles, FailedWriteReportsTheReasonAndLeavesNoTemporaryFile) {
  kesto::test::TempDataFolder data;
  kesto::MirrorFiles mirror(data);
  ASSERT_TRUE(mirror.write("c1", "A", "x").ok);
  // A folder standing where the file should go makes the final rename fail.
  std::filesystem::create_directories(data.mirror() / "B__c1.md" / "inside");
  // The file for "B" would have to replace a folder that is not empty, which a rename cannot do.
  // The content has been written under a temporary name by then, and that file must go again.
  const auto failed = mirror.write("c1", "B", "new");
  EXPECT_TRUE(failed.error.starts_with("write: ")) << failed.error;
  for (const auto& name : data.files()) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

}  // namespace
