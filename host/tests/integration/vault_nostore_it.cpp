// The vault commands on a session bus without any Secret Service.
#include <gtest/gtest.h>

#include "bus_support.hpp"

namespace {

using json = nlohmann::json;

struct NoSecretService : ::testing::Test, kesto::test::RealServices {};

TEST_F(NoSecretService, AllVaultCommandsReportStorageUnavailable) {
  struct Case {
    const char* command;
    json args;
  } cases[] = {
      {"account_token_read", json::object()},   {"account_token_write", {{"token", "t"}}},
      {"account_token_delete", json::object()}, {"ai_key_read", json::object()},
      {"ai_key_write", {{"token", "k"}}},         {"ai_key_delete", json::object()},
  };
  // Both writes carry a non-empty token, so they get past the argument check and the error comes
  // from the missing service.
  for (const auto& c : cases) {
    const auto r = call(c.command, c.args);
    EXPECT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.error, "account_storage_unavailable") << c.command;
  }
}

TEST_F(NoSecretService, BadTokenIsStillRefusedFirst) {
  // The same command with the token "t" reports account_storage_unavailable on this bus. The
  // different error for an empty token shows that arguments are checked before the store is asked.
  EXPECT_EQ(call("account_token_write", {{"token", ""}}).error, "invalid_account_session");
}

}  // namespace
