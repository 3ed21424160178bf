/*
 * Checks which AI server addresses a user may allow, from a single address up to the stored list.
 * A text first goes through canonical_ai_origin, then whole files go through the parser, and last
 * AllowedAiOrigins adds and removes entries in a file under a temporary data folder. The later
 * tests build on the earlier ones: they expect the spelling the first one fixes and read the
 * stored file back through the parser.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/ai_origins.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using kesto::canonical_ai_origin;

TEST(AiOrigin, ValidatedAsSchemeHostAndPort) {
  struct Case {
    const char* text;
    const char* canonical;  // nullptr: refused
  } cases[] = {
      // https: any host, canonical lower case, default port dropped.
      {"https://llm.example.org", "https://llm.example.org"},
      {"HTTPS://LLM.Example.ORG:8443", "https://llm.example.org:8443"},
      {"https://llm.example.org:443", "https://llm.example.org"},
      {"https://10.0.0.5:8000", "https://10.0.0.5:8000"},
      {"https://[fd00::5]:8000", "https://[fd00::5]:8000"},
      // http: loopback only.
      {"http://127.0.0.1:11434", "http://127.0.0.1:11434"},
      {"http://127.255.3.4", "http://127.255.3.4"},
      {"http://localhost:8080", "http://localhost:8080"},
      {"http://[::1]:11434", "http://[::1]:11434"},
      {"http://127.0.0.1:80", "http://127.0.0.1"},
      {"http://192.168.1.10:11434", nullptr},
      {"http://10.0.0.5", nullptr},
      {"http://128.0.0.1", nullptr},
      {"http://llm.example.org", nullptr},
      {"http://localhost.example.org", nullptr},
      {"http://a.localhost", nullptr},
      {"http://[fd00::1]", nullptr},
      // Spellings a URL parser reads as another address are refused, not reinterpreted.
      {"http://127.1", nullptr},
      {"http://0177.0.0.1", nullptr},
      {"http://2130706433", nullptr},
      {"https://example.123", nullptr},
      // Nothing but an origin.
      {"http://127.0.0.1:11434/v1", nullptr},
      {"https://llm.example.org/", nullptr},
      {"https://llm.example.org?x", nullptr},
      {"https://llm.example.org#x", nullptr},
      {"https://user:pw@llm.example.org", nullptr},
      {"https://*.example.org", nullptr},
      {"https://llm.example.org; script-src *", nullptr},
      {"https://llm example.org", nullptr},
      {"https://llm.example.org:0", nullptr},
      {"https://llm.example.org:65536", nullptr},
      {"https://llm.example.org:", nullptr},
      {"https://-llm.example.org", nullptr},
      {"https://", nullptr},
      {"ws://127.0.0.1:11434", nullptr},
      {"kesto://app", nullptr},
      {"127.0.0.1:11434", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = canonical_ai_origin(c.text);
    // The ASSERT has to come before the dereference below; when it fails it ends the test, and the
    // remaining rows go unchecked.
    if (c.canonical) {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, c.canonical) << c.text;
    } else {
      EXPECT_FALSE(got) << c.text << " → " << got.value_or("");
    }
  }
}

TEST(AiOriginsFile, ReadingKeepsOnlyValidDistinctOriginsUpToTheLimit) {
  EXPECT_EQ(kesto::parse_ai_origins_file(kesto::format_ai_origins_file(
                {"http://127.0.0.1:11434", "https://llm.example.org"})),
            (std::vector<std::string>{"http://127.0.0.1:11434", "https://llm.example.org"}));

  // A hand-edited file: comments, blanks, CRLF, repeats and anything that is not an origin the
  // user may allow never reach the policy.
  const std::string edited =
      "# comment\r\n\r\n  HTTP://LOCALHOST:8080  \r\nhttp://localhost:8080\nhttp://192.168.1.2\n"
      "https://x.example.org 'unsafe-inline'\n*\nhttps://y.example.org:443\n";
  EXPECT_EQ(kesto::parse_ai_origins_file(edited),
            (std::vector<std::string>{"http://localhost:8080", "https://y.example.org"}));

  std::string many;
  for (int port = 1; port <= 40; ++port) many += "http://127.0.0.1:" + std::to_string(port) + "\n";
  // The first origins win: the last one kept has the limit as its port. Port 80 lies outside 1 to
  // 40, so no line loses its port as the default one.
  const auto kept = kesto::parse_ai_origins_file(many);
  ASSERT_EQ(kept.size(), kesto::kMaxAllowedAiOrigins);
  EXPECT_EQ(kept.back(), "http://127.0.0.1:" + std::to_string(kesto::kMaxAllowedAiOrigins));
}

// `origins` is built from `data`, so `data` must stay declared before it.
struct Store {
  kesto::test::TempDataFolder data;
  kesto::AllowedAiOrigins origins{data};
  fs::path file() const { return data.root / "com.kesto.corpus" / std::string(kesto::kAiOriginsFileName); }
  std::string text() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // directory_iterator throws when the folder is missing, so call this after an add has created
  // it. The order of the names is unspecified, which doesn't matter while one name is expected.
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(file().parent_path())) names.push_back(e.path().filename().string());
    return names;
  }
};

TEST(AllowedAiOrigins, AddAndRemoveKeepTheFileInCanonicalForm) {
  Store s;
  const auto empty = s.origins.list();  // no file yet: an empty list, not an error
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.origins.empty());

  EXPECT_EQ(s.origins.add("HTTP://127.0.0.1:11434").origins, (std::vector<std::string>{"http://127.0.0.1:11434"}));
  EXPECT_TRUE(s.origins.add("https://llm.example.org").ok);
  EXPECT_EQ(s.origins.add("http://127.0.0.1:11434").origins.size(), 2u);  // already listed: unchanged
  // A second reader (another window) sees the same list; only the file itself remains.
  kesto::AllowedAiOrigins other(s.data);
  EXPECT_EQ(other.list().origins, (std::vector<std::string>{"http://127.0.0.1:11434", "https://llm.example.org"}));
  EXPECT_EQ(s.folder_entries(), (std::vector<std::string>{std::string(kesto::kAiOriginsFileName)}));

  EXPECT_EQ(s.origins.remove("http://127.0.0.1:11434").origins, (std::vector<std::string>{"https://llm.example.org"}));
  EXPECT_TRUE(s.origins.remove("http://127.0.0.1:11434").ok);  // not listed: success
  EXPECT_EQ(kesto::parse_ai_origins_file(s.text()), (std::vector<std::string>{"https://llm.example.org"}));
}

TEST(AllowedAiOrigins, RefusalsLeaveTheFileAsItWas) {
  Store s;
  ASSERT_TRUE(s.origins.add("http://localhost:1").ok);
  const std::string before = s.text();

  // Removing checks the text just as adding does: an invalid origin is an error, while a valid one
  // that isn't listed counts as success.
  for (const char* bad : {"http://192.168.1.2:11434", "https://x.example.org/v1", ""}) {
    EXPECT_EQ(s.origins.add(bad).error, "invalid_origin") << bad;
    EXPECT_EQ(s.origins.remove(bad).error, "invalid_origin") << bad;
  }
  EXPECT_EQ(s.text(), before);
  // Port 1 is already listed, so ports 2 up to the limit fill the list exactly and the next new
  // origin is one too many.
  for (unsigned port = 2; port <= kesto::kMaxAllowedAiOrigins; ++port)
    ASSERT_TRUE(s.origins.add("http://localhost:" + std::to_string(port)).ok);
  EXPECT_EQ(s.origins.add("http://localhost:999").error, "too_many_origins");
  EXPECT_EQ(s.origins.list().origins.size(), kesto::kMaxAllowedAiOrigins);

  Store broken;
  // Set after `origins` was built and still seen in its answers: the folder is asked on each call,
  // not once at construction.
  broken.data.fail_reason = "no home";
  EXPECT_EQ(broken.origins.add("http://localhost:1").error, "app_data_dir: no home");
  EXPECT_EQ(broken.origins.list().error, "app_data_dir: no home");
}

}  // namespace
