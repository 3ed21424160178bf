#include "app/options.h"

#include <gtest/gtest.h>

#include <map>

namespace kesto::sync {
namespace {

ParsedOptions parse(std::vector<const char*> args, std::map<std::string, std::string> env = {}) {
  args.insert(args.begin(), "kesto-sync");
  return parse_options(static_cast<int>(args.size()), args.data(), [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(Options, DefaultsFlagsAndEnvironment) {
  const auto defaults = parse({}, {{"HOME", "/home/u"}});
  ASSERT_TRUE(defaults.options);
  EXPECT_EQ(defaults.options->http.host, "127.0.0.1");
  EXPECT_EQ(defaults.options->http.port, 47831);
  EXPECT_EQ(defaults.options->data, "/home/u/.local/state/kesto-sync/account.sqlite");
  EXPECT_EQ(defaults.options->http.origins, std::vector<std::string>{"kesto://app"});
  EXPECT_EQ(defaults.options->limits.session_lifetime_ms, 30LL * 24 * 60 * 60 * 1000);

  const auto from_env = parse({"--port", "9000"}, {{"KESTO_ACCOUNT_PORT", "8000"},
                                                   {"KESTO_ACCOUNT_HOST", "0.0.0.0"},
                                                   {"STATE_DIRECTORY", "/var/lib/kesto-sync"},
                                                   {"KESTO_ACCOUNT_ORIGINS", "kesto://app, https://corpus.example"}});
  ASSERT_TRUE(from_env.options);
  EXPECT_EQ(from_env.options->http.port, 9000);  // a flag wins over the environment
  EXPECT_EQ(from_env.options->http.host, "0.0.0.0");
  EXPECT_EQ(from_env.options->data, "/var/lib/kesto-sync/account.sqlite");
  EXPECT_EQ(from_env.options->http.origins, (std::vector<std::string>{"kesto://app", "https://corpus.example"}));

  const auto flags = parse({"--origin", "*", "--data=/srv/a.sqlite", "--session-days", "7", "--sms-command",
                            "/usr/local/bin/send-sms", "--trusted-proxy", "127.0.0.1", "--max-push-mb", "64"});
  ASSERT_TRUE(flags.options);
  EXPECT_TRUE(flags.options->http.origins.empty());  // any origin
  EXPECT_EQ(flags.options->data, "/srv/a.sqlite");
  EXPECT_EQ(flags.options->limits.session_lifetime_ms, 7LL * 24 * 60 * 60 * 1000);
  EXPECT_EQ(flags.options->sms_command, "/usr/local/bin/send-sms");
  EXPECT_EQ(flags.options->http.trusted_proxies, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(flags.options->max_push_bytes, 64u * 1024 * 1024);
}

TEST(Options, HelpVersionAndRefusals) {
  EXPECT_NE(parse({"--help"}).output.find("--sms-command"), std::string::npos);
  EXPECT_EQ(parse({"--help"}).exit_code, 0);
  EXPECT_EQ(parse({"--version"}).output.rfind("kesto-sync ", 0), 0u);
  for (const auto& bad : std::vector<std::vector<const char*>>{
           {"--port", "70000"}, {"--port", "80x"}, {"--bogus"}, {"--data"}, {"--threads", "0"}, {"--session-days", "-1"}}) {
    const auto parsed = parse(bad);
    EXPECT_FALSE(parsed.options) << bad.front();
    EXPECT_EQ(parsed.exit_code, 2) << bad.front();
    EXPECT_NE(parsed.output.find("kesto-sync: "), std::string::npos);
  }
}

}  // namespace
}  // namespace kesto::sync
