#include "core/accounts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "sqlite/sqlite_storage.h"
#include "test_support.h"

namespace kesto::sync {
namespace {

using testing::KeptCodes;
using testing::ManualClock;
using testing::TempFolder;

constexpr const char* kPhone = "13800138000";

class AccountsTest : public ::testing::Test {
 protected:
  AccountLimits limits() {
    AccountLimits limits;
    limits.sends_per_address = 3;
    limits.logins_per_address = 20;
    return limits;
  }

  int status_of(const std::function<void()>& call) {
    try {
      call();
      return 200;
    } catch (const ServiceError& error) {
      last_code = error.code;
      return error.status;
    }
  }

  std::string wrong_code(const std::string& right) { return right == "000000" ? "111111" : "000000"; }

  TempFolder folder;
  ManualClock clock;
  KeptCodes sender;
  SqliteStorage storage{(folder.path / "accounts.sqlite").string()};
  Accounts accounts{storage, clock, sender, limits()};
  std::string last_code;
};

TEST_F(AccountsTest, SignsInOnceWithACodeAndKeepsOnlyDigests) {
  accounts.send_code(kPhone, "10.0.0.1");
  const std::string code = sender.codes[kPhone];
  ASSERT_EQ(code.size(), 6u);
  const LoginResult first = accounts.login(kPhone, code, "10.0.0.1");
  EXPECT_EQ(first.user.phone, kPhone);
  EXPECT_EQ(accounts.session(first.token).user.id, first.user.id);
  // The code is spent.
  EXPECT_EQ(status_of([&] { accounts.login(kPhone, code, "10.0.0.1"); }), 400);
  EXPECT_EQ(last_code, "invalid_code");

  // Neither the code nor the token is anywhere in the database files.
  std::string everything;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    everything += bytes.str();
  }
  EXPECT_EQ(everything.find(first.token), std::string::npos);
  EXPECT_EQ(everything.find(std::string(kPhone) + ":" + code), std::string::npos);

  accounts.logout(accounts.session(first.token));
  EXPECT_EQ(status_of([&] { accounts.session(first.token); }), 401);
}

TEST_F(AccountsTest, ACodeIsVoidAfterFiveWrongGuessesOrFiveMinutes) {
  accounts.send_code(kPhone, "10.0.0.1");
  const std::string code = sender.codes[kPhone];
  for (int i = 0; i < 5; ++i) EXPECT_EQ(status_of([&] { accounts.login(kPhone, wrong_code(code), "10.0.0.1"); }), 400);
  EXPECT_EQ(status_of([&] { accounts.login(kPhone, code, "10.0.0.1"); }), 400);

  clock.now += 61'000;
  accounts.send_code(kPhone, "10.0.0.1");
  const std::string fresh = sender.codes[kPhone];
  clock.now += 5 * 60 * 1000;
  EXPECT_EQ(status_of([&] { accounts.login(kPhone, fresh, "10.0.0.1"); }), 400);
}

TEST_F(AccountsTest, SendingIsLimitedPerPhonePerAddressAndPerDay) {
  accounts.send_code(kPhone, "10.0.0.1");
  EXPECT_EQ(status_of([&] { accounts.send_code(kPhone, "10.0.0.2"); }), 429);
  EXPECT_EQ(last_code, "rate_limited");
  // Two more numbers from the same address use up its budget of three an hour.
  accounts.send_code("13800138001", "10.0.0.1");
  accounts.send_code("13800138002", "10.0.0.1");
  EXPECT_EQ(status_of([&] { accounts.send_code("13800138003", "10.0.0.1"); }), 429);
  EXPECT_EQ(status_of([&] { accounts.send_code("13800138003", "10.0.0.9"); }), 200);
  clock.now += 60 * 60 * 1000;
  EXPECT_EQ(status_of([&] { accounts.send_code("13800138004", "10.0.0.1"); }), 200);

  // Ten codes a day for one phone, however they are spread.
  AccountLimits generous;
  generous.sends_per_address = 1000;
  Accounts open{storage, clock, sender, generous};
  int sent = 0;
  for (int i = 0; i < 12; ++i) {
    clock.now += 61'000;
    if (status_of([&] { open.send_code("13700137000", "10.0.1." + std::to_string(i)); }) == 200) ++sent;
  }
  EXPECT_EQ(sent, 10);
}

TEST_F(AccountsTest, SessionsExpireAndAreRefusedAfterwards) {
  accounts.send_code(kPhone, "10.0.0.1");
  const LoginResult login = accounts.login(kPhone, sender.codes[kPhone], "10.0.0.1");
  clock.now += 30LL * 24 * 60 * 60 * 1000 - 1;
  EXPECT_EQ(status_of([&] { accounts.session(login.token); }), 200);
  clock.now += 1;
  EXPECT_EQ(status_of([&] { accounts.session(login.token); }), 401);
  // Purging drops it for good: even a clock turned back does not revive it.
  accounts.purge();
  clock.now -= 2;
  EXPECT_EQ(status_of([&] { accounts.session(login.token); }), 401);
}

TEST_F(AccountsTest, AFailingSenderIsReportedAsUnavailable) {
  sender.working = false;
  EXPECT_EQ(status_of([&] { accounts.send_code(kPhone, "10.0.0.1"); }), 503);
  EXPECT_EQ(last_code, "service_unavailable");
}

TEST_F(AccountsTest, DisplayNamesFollowThePageRules) {
  accounts.send_code(kPhone, "10.0.0.1");
  const Session session = accounts.session(accounts.login(kPhone, sender.codes[kPhone], "10.0.0.1").token);
  EXPECT_EQ(accounts.set_display_name(session, "\u3000 小明 ").nickname, "小明");
  const std::pair<std::string, std::string> refused[] = {
      {"   ", "用户名不能为空"},
      {"a\tb", "用户名不能包含控制字符"},
      {std::string(33, 'x'), "用户名长度不能超过 32 个字符"},
  };
  for (const auto& [name, message] : refused) {
    EXPECT_EQ(status_of([&] { accounts.set_display_name(session, name); }), 400);
    EXPECT_EQ(last_code, message);
  }
  std::string thirty_two;
  for (int i = 0; i < 32; ++i) thirty_two += "字";
  EXPECT_EQ(accounts.set_display_name(session, thirty_two).nickname, thirty_two);
}

}  // namespace
}  // namespace kesto::sync
