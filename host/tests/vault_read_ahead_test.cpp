/*
 * Checks a vault wrapper that asks the store for one entry early and hands that answer to the
 * first read of it. Later reads go to the store again, and a write or removal of the entry makes
 * the early answer void. The fake store counts the operations it receives, which shows who served
 * a read. With its answers held back, it also lets a test place reads and writes in between.
 */
#include "core/vault_read_ahead.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_support.hpp"

namespace {

const kesto::VaultEntry kKey{"kesto-corpus", "ai-api-key"};
const kesto::VaultEntry kToken{"kesto-corpus", "account-session"};

struct Answer {
  kesto::VaultStatus status;
  std::string secret;
};

// The store is declared first because members are built in that order and the wrapper is built on
// top of it.
struct Fixture {
  kesto::test::MemoryVault store;
  kesto::ReadAheadVault vault{store};
  // Gives an empty result when no answer came before the call returned. The callback writes to a
  // local variable, so this must not be used while the store holds its answers back; those tests
  // pass a callback of their own.
  std::optional<Answer> read(const kesto::VaultEntry& entry = kKey) {
    std::optional<Answer> answer;
    vault.read(entry, [&answer](kesto::VaultStatus s, std::string v) { answer = Answer{s, std::move(v)}; });
    return answer;
  }
};

TEST(ReadAheadVault, TheFirstReadIsServedFromTheReadAheadAndLaterOnesAskTheStore) {
  Fixture f;
  f.store.items[kesto::test::MemoryVault::key(kKey)] = "k1";
  f.vault.read_ahead(kKey);
  EXPECT_EQ(f.store.calls, 1);
  // Changed behind the wrapper, so the value of a read tells whether it came from the early answer
  // ("k1") or from the store.
  f.store.items[kesto::test::MemoryVault::key(kKey)] = "changed by another program";

  auto first = f.read();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, kesto::VaultStatus::ok);
  EXPECT_EQ(first->secret, "k1");
  EXPECT_EQ(f.store.calls, 1);

  auto second = f.read();
  EXPECT_EQ(second->secret, "changed by another program");
  EXPECT_EQ(f.store.calls, 2);
}

TEST(ReadAheadVault, AReadWhileTheStoreIsStillAnsweringWaitsForThatAnswer) {
  Fixture f;
  f.store.deferred = true;
  f.vault.read_ahead(kKey);
  std::optional<Answer> answer;
  f.vault.read(kKey, [&](kesto::VaultStatus s, std::string v) { answer = Answer{s, std::move(v)}; });
  EXPECT_FALSE(answer);
  f.store.settle();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, kesto::VaultStatus::not_found);
  // One operation in all: the read joined the pending one and did not start a second.
  EXPECT_EQ(f.store.calls, 1);
}

TEST(ReadAheadVault, AWriteOrRemovalOutdatesTheReadAhead) {
  for (bool removal : {false, true}) {
    SCOPED_TRACE(removal ? "removal" : "write");
    Fixture f;
    f.store.items[kesto::test::MemoryVault::key(kKey)] = "old";
    f.vault.read_ahead(kKey);
    if (removal)
      f.vault.remove(kKey, [](kesto::VaultStatus) {});
    else
      f.vault.write(kKey, "new", [](kesto::VaultStatus) {});
    auto answer = f.read();
    EXPECT_EQ(answer->status, removal ? kesto::VaultStatus::not_found : kesto::VaultStatus::ok);
    EXPECT_EQ(answer->secret, removal ? "" : "new");
  }
}

TEST(ReadAheadVault, AReadThatJoinedBeforeAWriteGetsWhatWasStoredBeforeIt) {
  Fixture f;
  f.store.items[kesto::test::MemoryVault::key(kKey)] = "old";
  f.store.deferred = true;
  f.vault.read_ahead(kKey);
  std::optional<Answer> before;
  f.vault.read(kKey, [&](kesto::VaultStatus s, std::string v) { before = Answer{s, std::move(v)}; });
  f.vault.write(kKey, "new", [](kesto::VaultStatus) {});
  std::optional<Answer> after;
  f.vault.read(kKey, [&](kesto::VaultStatus s, std::string v) { after = Answer{s, std::move(v)}; });
  // The held operations run in the order they were asked for: the read-ahead answers the joined
  // read with "old", the write stores "new", and the second read, which must not join the outdated
  // read-ahead, finds it.
  f.store.settle();
  EXPECT_EQ(before->secret, "old");
  EXPECT_EQ(after->secret, "new");
}

TEST(ReadAheadVault, AnUnavailableStoreIsAskedAgainByTheRead) {
  Fixture f;
  f.store.items[kesto::test::MemoryVault::key(kKey)] = "k1";
  f.store.deferred = true;
  // The fake looks at this flag when an operation runs, not when it is queued. The retry is queued
  // while the first settle() is running and is left for the next one, which gives the test room to
  // repair the store in between.
  f.store.broken = true;
  f.vault.read_ahead(kKey);
  std::optional<Answer> joined;
  f.vault.read(kKey, [&](kesto::VaultStatus s, std::string v) { joined = Answer{s, std::move(v)}; });
  f.store.settle();  // the read-ahead fails while the store is still starting
  f.store.broken = false;
  f.store.settle();  // the joined read's own try
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->status, kesto::VaultStatus::ok);
  EXPECT_EQ(joined->secret, "k1");

  // A failed read-ahead nobody waited for serves nobody either.
  Fixture g;
  g.store.items[kesto::test::MemoryVault::key(kKey)] = "k1";
  g.store.broken = true;
  g.vault.read_ahead(kKey);
  g.store.broken = false;
  EXPECT_EQ(g.read()->secret, "k1");
  // The failed read-ahead and the read's own request.
  EXPECT_EQ(g.store.calls, 2);
}

TEST(ReadAheadVault, OtherEntriesGoStraightToTheStore) {
  Fixture f;
  f.store.items[kesto::test::MemoryVault::key(kToken)] = "token";
  f.store.items[kesto::test::MemoryVault::key(kKey)] = "k1";
  f.vault.read_ahead(kKey);
  f.vault.write(kToken, "token 2", [](kesto::VaultStatus) {});
  EXPECT_EQ(f.read(kToken)->secret, "token 2");
  EXPECT_EQ(f.read()->secret, "k1");
  // The read-ahead, the write and the read of the other entry. The last read adds none, so a write
  // to another entry leaves the early answer valid.
  EXPECT_EQ(f.store.calls, 3);
}

}  // namespace
