/*
 * Checks how origins a user allows for AI calls end up in the page's content security policy. One
 * test compares the policy text directly; the others send commands through the dispatcher to a
 * PagePolicy backed by in-memory fakes and a temporary folder. The order of calls matters: a
 * changed list takes effect only when document_csp() builds the policy for the next document.
 */
#include <gtest/gtest.h>

#include "core/ai_origins.hpp"
#include "core/commands.hpp"
#include "core/csp.hpp"
#include "core/page_policy.hpp"
#include "test_support.hpp"

namespace {

using json = nlohmann::json;

const kesto::CspOptions kBase{"https://account.kesto.invalid", std::nullopt, std::nullopt, {}};

TEST(ContentSecurityPolicy, AllowedAiOriginsEndConnectSrcAndChangeNothingElse) {
  kesto::CspOptions with = kBase;
  with.allowed_ai_origins = {"http://127.0.0.1:11434", "https://llm.example.org", "https://api.openai.com"};
  const std::string base = kesto::content_security_policy(kBase);
  const std::string csp = kesto::content_security_policy(with);
  // A preset already listed is not listed twice; the rest follows the account origin, and the
  // policy is otherwise the same text.
  const std::string added = " http://127.0.0.1:11434 https://llm.example.org";
  // Searching for both origins as one string also fixes their order and the single space between
  // them.
  const auto at = csp.find(added);
  ASSERT_NE(at, std::string::npos) << csp;
  // Cutting the added text out must leave the base policy exactly. A preset listed a second time
  // would survive the cut and make the two differ.
  EXPECT_EQ(csp.substr(0, at) + csp.substr(at + added.size()), base);
  EXPECT_TRUE(csp.substr(0, at).ends_with(" https://account.kesto.invalid"));
  // Ten characters are just enough for "; img-src ", which shows that connect-src ends right after
  // the added origins.
  EXPECT_EQ(csp.substr(at + added.size(), 10), "; img-src ");
}

// Members are initialised in declared order: policy is built from data, and services takes the
// address of policy, so keep data above policy and services last.
struct Host {
  kesto::test::MemoryVault vault;
  kesto::test::MemoryClipboard clipboard;
  kesto::test::TempDataFolder data;
  kesto::PagePolicy policy{kBase, data};
  kesto::Services services{vault, clipboard, data, &policy};

  kesto::Reply call(std::string_view command, json args = json::object()) {
    return kesto::test::answered_now(command, args, services);
  }
};

bool admits(const std::vector<std::string>& sources, const std::string& origin) {
  return std::find(sources.begin(), sources.end(), origin) != sources.end();
}

// The first document_csp() call stands for the page on screen. Allowing or removing an origin
// leaves admitted() as it was until document_csp() is called again.
TEST(PagePolicy, AnAllowedOriginReachesTheNextDocumentOnly) {
  Host h;
  const std::string first = h.policy.document_csp();
  EXPECT_EQ(first, kesto::content_security_policy(kBase));

  const auto allowed = h.call("ai_origin_allow", {{"origin", "http://127.0.0.1:11434"}});
  ASSERT_TRUE(allowed.ok) << allowed.error;
  EXPECT_EQ(allowed.value["allowed"], json::array({"http://127.0.0.1:11434"}));
  // The page on screen still has the policy it was served with.
  EXPECT_FALSE(admits(allowed.value["admitted"].get<std::vector<std::string>>(), "http://127.0.0.1:11434"));

  const std::string next = h.policy.document_csp();
  EXPECT_NE(next.find(" https://account.kesto.invalid http://127.0.0.1:11434; img-src"), std::string::npos) << next;
  const auto listed = h.call("ai_origins_list");
  ASSERT_TRUE(listed.ok);
  // The command and the policy object must report the same admitted list, which holds presets as
  // well as the user's own origins.
  EXPECT_EQ(listed.value["admitted"].get<std::vector<std::string>>(), h.policy.admitted());
  EXPECT_TRUE(admits(h.policy.admitted(), "http://127.0.0.1:11434"));
  EXPECT_TRUE(admits(h.policy.admitted(), "https://api.deepseek.com"));

  ASSERT_TRUE(h.call("ai_origin_remove", {{"origin", "http://127.0.0.1:11434"}}).ok);
  EXPECT_TRUE(admits(h.policy.admitted(), "http://127.0.0.1:11434"));  // until the next document
  EXPECT_EQ(h.policy.document_csp(), first);
  EXPECT_FALSE(admits(h.policy.admitted(), "http://127.0.0.1:11434"));
}

TEST(PagePolicy, AnUnreadableListAddsNothing) {
  Host h;
  ASSERT_TRUE(h.call("ai_origin_allow", {{"origin", "https://llm.example.org"}}).ok);
  // From here the fake folder refuses to give its path, although an origin was stored just before.
  // The policy falls back to the base text, while the list command reports the reason.
  h.data.fail_reason = "gone";
  EXPECT_EQ(h.policy.document_csp(), kesto::content_security_policy(kBase));
  EXPECT_EQ(h.call("ai_origins_list").error, "app_data_dir: gone");
}

// The first three cases fail on the argument itself (absent, a number, not an object); the last
// two pass text that is not accepted as an origin.
TEST(AiOriginCommands, RefuseBadArguments) {
  Host h;
  struct Case {
    const char* command;
    json args;
    const char* error;
  } cases[] = {
      {"ai_origin_allow", json::object(), "ai_origin_allow: argument \"origin\" is missing or not text"},
      {"ai_origin_remove", {{"origin", 11434}}, "ai_origin_remove: argument \"origin\" is missing or not text"},
      {"ai_origin_allow", json::array(), "ai_origin_allow: argument \"origin\" is missing or not text"},
      {"ai_origin_allow", {{"origin", "http://192.168.0.2:11434"}}, "invalid_origin"},
      {"ai_origin_allow", {{"origin", "https://x.example.org https://y.example.org"}}, "invalid_origin"},
  };
  for (const auto& c : cases) {
    const auto r = h.call(c.command, c.args);
    EXPECT_FALSE(r.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(r.error, c.error) << c.args.dump();
  }
  // None of the refused calls may have stored anything.
  EXPECT_EQ(h.call("ai_origins_list").value["allowed"], json::array());

  // Without a page policy (a dispatcher built for something else) the commands are refused.
  kesto::Services bare{h.vault, h.clipboard, h.data};
  EXPECT_EQ(kesto::test::answered_now("ai_origins_list", json::object(), bare).error, "ai_origins_list: unavailable");
}

}  // namespace
