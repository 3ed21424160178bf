/*
 * Pins the accepted secret length at 1 to 8192 bytes and checks that a missing vault entry is not
 * an error.
 */
#include <gtest/gtest.h>

#include "core/vault_rules.hpp"
#include "test_support.hpp"

TEST(VaultRules, SecretSizeIsCountedInUtf8Bytes) {
  EXPECT_FALSE(kesto::is_acceptable_secret(""));
  EXPECT_TRUE(kesto::is_acceptable_secret("x"));
  EXPECT_TRUE(kesto::is_acceptable_secret(std::string(8192, 'x')));
  EXPECT_FALSE(kesto::is_acceptable_secret(std::string(8193, 'x')));
  std::string cjk;
  for (int i = 0; i < 2731; ++i) cjk += "墨";  // 2731 characters, 8193 bytes
  // Counting characters would let this through, since 2731 is well under 8192.
  EXPECT_FALSE(kesto::is_acceptable_secret(cjk));
}

TEST(VaultRules, DeleteOfNothingSucceedsAndReadOfNothingIsNull) {
  kesto::test::MemoryVault vault;
  const kesto::VaultEntry entry{"kesto-corpus", "account-session"};
  kesto::VaultOutcome removed, read;
  kesto::vault_delete(vault, entry, [&](kesto::VaultOutcome o) { removed = std::move(o); });
  // Read straight after the call, so the callback must already have run.
  EXPECT_TRUE(removed.ok);
  kesto::vault_read(vault, entry, [&](kesto::VaultOutcome o) { read = std::move(o); });
  EXPECT_TRUE(read.ok);
  // Absence shows only here, as ok stays true.
  EXPECT_FALSE(read.value.has_value());
}
