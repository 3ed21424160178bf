/*
 * Checks how a CSS font stack is cut down to the families a machine has. A stack is split into
 * names, each name is looked up through a callback, and the survivors are quoted again and joined
 * in their old order. The last test ties the stacks compiled into the host to the theme sheet,
 * read from disk at run time.
 */
#include "core/font_stack.hpp"
#include "core/text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using kesto::fit_font_stack;
using kesto::InstalledFonts;

// The lookup lowers the name it is asked for, so the families must be given in lower case or they
// are never found. The set is captured by copy, which lets the result outlive the argument.
InstalledFonts installed(std::set<std::string> families, std::string interface_family = "") {
  return {[families](std::string_view name) { return families.contains(kesto::ascii_lower(name)); },
          std::move(interface_family)};
}

TEST(FontStack, NamesAreSplitOnCommasOutsideQuotesAndUnquoted) {
  EXPECT_EQ(kesto::font_family_names(R"( "A, B" , 'C' ,D  E,, sans-serif,"x\"y")"),
            (std::vector<std::string>{"A, B", "C", "D  E", "sans-serif", "x\"y"}));
  EXPECT_TRUE(kesto::font_family_names("  ").empty());
}

TEST(FontStack, KeepsOnlyWhatThisMachineCanFindInTheOriginalOrder) {
  struct Case {
    const char* what;
    std::set<std::string> families;
    std::string interface_family;
    std::string_view stack;
    std::string expected;
  };
  // Duplicates are found without regard to case and the first spelling wins: A, "a", serif, SERIF
  // gives "A", serif. Generic names such as serif stay unquoted and need not be installed.
  const Case cases[] = {
      {"nothing of the page's fonts", {"dejavu sans"}, "Cantarell", kesto::kPageSansStack, "sans-serif"},
      {"the desktop's interface font stands for the system names, once",
       {"cantarell", "roboto"},
       "Cantarell",
       kesto::kPageSansStack,
       R"("Cantarell", "Roboto", sans-serif)"},
      {"an interface font that is not installed is no help", {"roboto"}, "Cantarell", kesto::kPageSansStack,
       R"("Roboto", sans-serif)"},
      {"the first installed of an interface font list", {"noto sans"}, "Ubuntu, Noto Sans", kesto::kPageSansStack,
       R"("Noto Sans", sans-serif)"},
      {"names match in any case and keep the page's spelling", {"jetbrains mono"}, "", kesto::kPageMonoStack,
       R"("JetBrains Mono", monospace)"},
      {"ui-monospace is never kept", {"ui-monospace"}, "", kesto::kPageMonoStack, "monospace"},
      {"a family named twice is listed once", {"a"}, "", R"(A, "a", serif, SERIF)", R"("A", serif)"},
      {"nothing left keeps the stack as it was", {}, "", R"( "Only Font" )", R"("Only Font")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_font_stack(c.stack, installed(c.families, c.interface_family)), c.expected) << c.what;
  }
}

TEST(FontStack, AFamilyNameCannotEndItsStringEarly) {
  // A name from the desktop's settings, with the characters that could close the CSS string.
  const std::string odd = "Evil\"; } body { display: none } :root { --x: \"\\\nend";
  // The line break becomes \a followed by a blank. The blank ends the CSS escape: without it the
  // "e" of "end" would be read as one more hex digit.
  EXPECT_EQ(fit_font_stack("system-ui, sans-serif", installed({kesto::ascii_lower(odd)}, odd)),
            R"("Evil\"; } body { display: none } :root { --x: \"\\\a end", sans-serif)");
}

// The host's copy of the two stacks must be the page's, or the page's fonts would change here.
TEST(FontStack, TheStacksAreTheThemeSheets) {
  std::ifstream file(KESTO_THEME_SHEET);
  ASSERT_TRUE(file) << KESTO_THEME_SHEET;
  std::stringstream text;
  text << file.rdbuf();
  const std::string sheet = text.str();
  const auto declared = [&](const std::string& token) {
    std::smatch m;
    // The colon right after the token skips mere uses such as var(--font-sans). The value runs to
    // the first semicolon and may span lines.
    const std::regex declaration(token + R"(:\s*([^;]*);)");
    if (!std::regex_search(sheet, m, declaration)) return std::string("(missing)");
    // Line breaks and indentation in the sheet count as one blank, so only the names and their
    // order are compared.
    return std::regex_replace(m[1].str(), std::regex(R"(\s+)"), " ");
  };
  EXPECT_EQ(declared("--font-sans"), kesto::kPageSansStack);
  EXPECT_EQ(declared("--font-mono"), kesto::kPageMonoStack);
}

}  // namespace
