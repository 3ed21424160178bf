/*
 * Pins down the content security policy text and the origin check that goes with it. The policy is
 * built from the account origin, an optional development server and an optional extra AI origin.
 * The first test compares the whole text, and the variants check only the places where an optional
 * origin appears.
 */
#include <gtest/gtest.h>

#include "core/csp.hpp"

// The account origin appears twice, at the end of connect-src and at the start of frame-src. Order
// and spacing count, so adding a provider to the policy means editing this text.
TEST(ContentSecurityPolicy, ExactTextForTheDefaultAccountOrigin) {
  const std::string expected =
      "default-src 'self'; "
      "connect-src 'self' https://api.deepseek.com https://api.openai.com https://api.anthropic.com "
      "https://generativelanguage.googleapis.com https://api.mistral.ai https://api.cohere.ai "
      "https://api.moonshot.cn https://qianfan.baidubce.com https://dashscope.aliyuncs.com "
      "https://spark-api-open.xf-yun.com https://open.bigmodel.cn https://api.sensenova.cn "
      "https://account.kesto.invalid; "
      "img-src 'self' data: blob:; "
      "style-src 'self' 'unsafe-inline'; "
      "font-src 'self' data:; "
      "script-src 'self'; "
      "frame-src https://account.kesto.invalid https://open.weixin.qq.com; "
      "object-src 'none'; "
      "base-uri 'none'; "
      "form-action 'none'; "
      "frame-ancestors 'none'";
  EXPECT_EQ(kesto::content_security_policy({"https://account.kesto.invalid", std::nullopt}), expected);
}

// One server origin yields two sources, the http address and the same host and port under ws, for
// the development server's socket.
TEST(ContentSecurityPolicy, DevelopmentVariantAddsTheServerAfterSelf) {
  const std::string csp =
      kesto::content_security_policy({"https://account.kesto.invalid", std::string("http://127.0.0.1:5173")});
  EXPECT_NE(csp.find("connect-src 'self' http://127.0.0.1:5173 ws://127.0.0.1:5173 https://api.deepseek.com "),
            std::string::npos);
  // Everything else stays the same text.
  EXPECT_NE(csp.find("; img-src 'self' data: blob:; "), std::string::npos);
}

// An accepted URL is cut down to scheme, host and port, with the host in lower case. Other
// schemes, an empty host, user information and spaces are refused. So is ";", which would end the
// directive and start a new one inside the policy.
TEST(ContentSecurityPolicy, AccountOriginComesFromTheBaseUrl) {
  struct Case {
    const char* url;
    const char* origin;  // nullptr: refused
  } cases[] = {
      {"https://account.kesto.invalid", "https://account.kesto.invalid"},
      {"https://Account.Example.com/api/v1/", "https://account.example.com"},
      {"http://127.0.0.1:8787/base?x=1", "http://127.0.0.1:8787"},
      {"ftp://files.example.com", nullptr},
      {"account.example.com", nullptr},
      {"https://", nullptr},
      {"https://user:pw@example.com", nullptr},
      {"https://exa mple.com", nullptr},
      {"https://example.com;script-src *", nullptr},
  };
  for (const auto& c : cases) {
    auto origin = kesto::origin_of_url(c.url);
    if (c.origin) {
      ASSERT_TRUE(origin) << c.url;
      EXPECT_EQ(*origin, c.origin);
    } else {
      EXPECT_FALSE(origin) << c.url;
    }
  }
}

TEST(ContentSecurityPolicy, TestBuildAiOriginComesLastInConnectSrcOnly) {
  const std::string csp = kesto::content_security_policy(
      {"https://account.kesto.invalid", std::nullopt, std::string("http://127.0.0.1:47832")});
  EXPECT_NE(csp.find("https://api.sensenova.cn https://account.kesto.invalid http://127.0.0.1:47832; img-src"),
            std::string::npos);
  // The first and last match being at the same position means the port appears exactly once, so
  // frame-src doesn't get this origin.
  EXPECT_EQ(csp.find("47832"), csp.rfind("47832"));
  // Without it, the release text names no loopback origin at all.
  EXPECT_EQ(kesto::content_security_policy({"https://account.kesto.invalid", std::nullopt, std::nullopt}).find("127.0.0.1"),
            std::string::npos);
}
