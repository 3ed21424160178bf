// The vault commands against a real Secret Service (gnome-keyring in a private session bus).
#include <gtest/gtest.h>

#include "bus_support.hpp"

namespace {

using json = nlohmann::json;

struct RealVault : ::testing::Test, kesto::test::RealServices {};

// Nothing here empties the keyring between tests, so this one needs a keyring that holds no
// account token yet.
TEST_F(RealVault, ReadOfAnEmptyStoreIsNull) {
  const auto r = call("account_token_read");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, nullptr);
}

TEST_F(RealVault, WriteTwiceKeepsTheSecondExactly) {
  ASSERT_TRUE(call("account_token_write", {{"token", "first"}}).ok);
  // The outer blanks, the tab and the non-ASCII characters must come back byte for byte; trimming
  // anywhere on the way would show here.
  const std::string second = "  第二个 token\twith blanks  ";
  ASSERT_TRUE(call("account_token_write", {{"token", second}}).ok);
  EXPECT_EQ(call("account_token_read").value, second);
}

TEST_F(RealVault, LargestTokenFitsAndOneByteMoreIsRefusedWithoutHarm) {
  const std::string largest(8192, 'z');
  ASSERT_TRUE(call("account_token_write", {{"token", largest}}).ok);
  // The limit is inclusive: 8192 bytes are stored, 8193 are refused. Both refusals must come
  // before the stored entry is touched, as the last read still expects the largest token.
  EXPECT_EQ(call("account_token_write", {{"token", std::string(8193, 'z')}}).error, "invalid_account_session");
  EXPECT_EQ(call("account_token_write", {{"token", ""}}).error, "invalid_account_session");
  EXPECT_EQ(call("account_token_read").value, largest);
}

TEST_F(RealVault, DeleteWhenEmptySucceedsAndDeleteRemoves) {
  EXPECT_TRUE(call("account_token_delete").ok);
  ASSERT_TRUE(call("account_token_write", {{"token", "t"}}).ok);
  EXPECT_TRUE(call("account_token_delete").ok);
  EXPECT_EQ(call("account_token_read").value, nullptr);
  EXPECT_TRUE(call("account_token_delete").ok);
}

TEST_F(RealVault, AiKeyIsASeparateEntry) {
  ASSERT_TRUE(call("account_token_write", {{"token", "tok"}}).ok);
  ASSERT_TRUE(call("ai_key_write", {{"token", "sk-live"}}).ok);
  EXPECT_EQ(call("ai_key_read").value, "sk-live");
  ASSERT_TRUE(call("ai_key_delete").ok);
  EXPECT_EQ(call("ai_key_read").value, nullptr);
  // The account token has to survive the removal of the AI key, which it would not if both shared
  // one entry.
  EXPECT_EQ(call("account_token_read").value, "tok");
}

TEST_F(RealVault, AFreshStoreInstanceSeesWhatAnotherWrote) {
  ASSERT_TRUE(call("account_token_write", {{"token", "shared"}}).ok);
  // This has a store object of its own, so the value can reach it only through the keyring, not
  // from memory held by the first instance.
  kesto::test::RealServices other;
  EXPECT_EQ(other.call("account_token_read").value, "shared");
}

}  // namespace
