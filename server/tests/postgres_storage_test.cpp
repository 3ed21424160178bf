#include "postgres/postgres_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/options.h"
#include "core/reopening_storage.h"
#include "postgres_cluster.h"

namespace kesto::sync {
namespace {

using testing::PostgresCluster;

constexpr const char* kPhone = "13800138000";

RecordWrite record(std::string_view collection, std::string id, std::optional<std::string> conversation,
                   double updated_at, bool deleted = false) {
  RecordWrite row{collection, std::move(id), std::move(conversation), updated_at, deleted, {}, {}};
  row.made = nlohmann::json{{"id", row.id}, {"updatedAt", updated_at}}.dump();
  return row;
}

// Each test has a schema of its own on the process's throw-away server.
class Postgres : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    server = PostgresCluster::get(&why);
    if (!server) GTEST_SKIP() << why;
    url = server->fresh_url();
  }

  std::string user_in(Storage& storage, const std::string& phone = kPhone) {
    return storage.open_session(phone, {"token-of-" + phone, 1, 1LL << 50, "user-" + phone, "central-" + phone}).id;
  }
  std::string count(const char* table) { return server->query(url, std::string("SELECT count(*) FROM ") + table); }

  PostgresCluster* server = nullptr;
  std::string url;
};

TEST_F(Postgres, CodesSessionsAndNicknames) {
  PostgresStorage storage(url);
  EXPECT_FALSE(storage.pending_code(kPhone));
  storage.save_code(kPhone, {"digest-1", 100, 200, 0});
  storage.count_failed_attempt(kPhone);
  auto code = storage.pending_code(kPhone);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->code_digest, "digest-1");
  EXPECT_EQ(code->sent_at, 100);
  EXPECT_EQ(code->expires_at, 200);
  EXPECT_EQ(code->attempts, 1);
  storage.save_code(kPhone, {"digest-2", 150, 250, 0});
  EXPECT_EQ(storage.pending_code(kPhone)->attempts, 0);  // a new code starts its own count

  const User first = storage.open_session(kPhone, {"token-a", 10, 1000, "user-a", "central-a"});
  EXPECT_FALSE(storage.pending_code(kPhone));  // spent
  const User again = storage.open_session(kPhone, {"token-b", 20, 2000, "user-b", "central-b"});
  EXPECT_EQ(first.id, "user-a");
  EXPECT_EQ(first.central_user_id, "central-a");
  EXPECT_EQ(again.id, "user-a");  // the phone's user, not a second one
  EXPECT_EQ(count("users"), "1");

  EXPECT_EQ(storage.session("token-a", 999)->user.id, "user-a");
  EXPECT_FALSE(storage.session("token-a", 1000));  // expired
  EXPECT_EQ(storage.set_nickname("user-a", "墨栈 用户").nickname, "墨栈 用户");
  EXPECT_EQ(storage.session("token-b", 30)->user.nickname, "墨栈 用户");
  EXPECT_THROW(storage.set_nickname("nobody", "x"), std::runtime_error);
  storage.end_session("token-b");
  EXPECT_FALSE(storage.session("token-b", 30));

  storage.save_code("13900139000", {"digest-3", 100, 300, 0});
  storage.save_code("13700137000", {"digest-4", 100, 5000, 0});
  storage.open_session("13900139000", {"token-c", 10, 4000, "user-c", "central-c"});
  storage.purge_expired(1500);
  EXPECT_EQ(count("sessions"), "1");  // token-a went, token-c stays
  EXPECT_EQ(count("sms_codes"), "1");
  EXPECT_TRUE(storage.pending_code("13700137000"));
}

TEST_F(Postgres, BudgetsNeverPassTheirLimitAcrossInstances) {
  PostgresStorage a(url);
  PostgresStorage b(url);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE((i % 2 ? a : b).spend_budget("send:total", 0, 3)) << i;
  EXPECT_FALSE(a.spend_budget("send:total", 0, 3));
  EXPECT_FALSE(b.spend_budget("send:total", 0, 3));
  EXPECT_TRUE(b.spend_budget("send:total", 3'600'000, 3));  // the next window

  // Four threads over two instances spend one budget of 60 with 100 attempts.
  std::atomic<int> granted = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i)
        if ((t % 2 ? a : b).spend_budget("login:total", 7'200'000, 60)) ++granted;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(granted.load(), 60);
  EXPECT_EQ(server->query(url, "SELECT spent FROM rate_budgets WHERE bucket = 'login:total'"), "60");

  a.purge_expired(3'600'000 + 24 * 60 * 60 * 1000);  // windows that began over a day before
  EXPECT_EQ(count("rate_budgets"), "2");
}

TEST_F(Postgres, WritesStepTheVersionAndRefuseAStaleOneWhole) {
  PostgresStorage storage(url);
  const std::string user = user_in(storage);
  std::vector<RecordWrite> rows{record("conversations", "a", std::nullopt, 1)};
  EXPECT_EQ(storage.write_records(user, "phone", 0, rows), 1);
  rows[0].id = "b";
  for (const std::int64_t stale : {0, 2, 7}) EXPECT_THROW(storage.write_records(user, "phone", stale, rows), VersionMoved);
  EXPECT_EQ(storage.version_of(user), 1);
  EXPECT_FALSE(storage.read_records(user, {{"conversations", "b"}})[0]);
  EXPECT_EQ(storage.write_records(user, "laptop", 1, rows), 2);

  EXPECT_TRUE(storage.changed_by_others_since(user, 0, "laptop"));
  EXPECT_FALSE(storage.changed_by_others_since(user, 1, "laptop"));
  EXPECT_TRUE(storage.changed_by_others_since(user, 1, "phone"));
  EXPECT_FALSE(storage.changed_by_others_since(user, 2, "phone"));

  // A key twice in one write keeps its last row.
  std::vector<RecordWrite> twice{record("messages", "m", "a", 5), record("messages", "m", "b", 6, true)};
  EXPECT_EQ(storage.write_records(user, "phone", 2, twice), 3);
  const auto m = storage.read_records(user, {{"messages", "m"}})[0];
  ASSERT_TRUE(m);
  EXPECT_EQ(m->updated_at, 6);
  EXPECT_TRUE(m->deleted);
  EXPECT_EQ(m->conversation_id, "b");

  // Live messages and parked drafts of a conversation, nothing else.
  std::vector<RecordWrite> owned{record("messages", "m1", "a", 1), record("messages", "m2", "a", 2, true),
                                 record("parked", "p1", "a", 3), record("favorites", "f1", "a", 4),
                                 record("messages", "m3", "z", 5)};
  EXPECT_EQ(storage.write_records(user, "phone", 3, owned), 4);
  auto live = storage.live_records_of_conversation(user, "a");
  std::sort(live.begin(), live.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].collection, "messages");
  EXPECT_EQ(live[0].id, "m1");
  EXPECT_EQ(live[1].collection, "parked");
  EXPECT_EQ(live[1].updated_at, 3);

  // What the database refuses is a fault, not an outage, and nothing of it is kept.
  auto refused_as_fault = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const StorageUnavailable&) {
      return false;
    } catch (const std::exception&) {
      return true;
    }
    return false;
  };
  EXPECT_TRUE(refused_as_fault([&] { storage.write_records("no-such-user", "phone", 0, rows); }));
  EXPECT_EQ(storage.version_of(user), 4);

  // Ids may hold U+0000 (JSON's \u0000), which PostgreSQL text cannot: they are kept apart
  // from ids that look like their stored form, and come back as they went in.
  const std::vector<std::string> odd_ids{std::string("c\0", 2), std::string("c\x01", 2), std::string("c\x01\x02", 3),
                                         std::string("c\x01\x01", 3)};
  std::vector<RecordWrite> odd;
  for (const auto& id : odd_ids) odd.push_back(record("messages", id, id, 7));
  EXPECT_EQ(storage.write_records(user, "phone", 4, odd), 5);
  for (const auto& id : odd_ids) {
    const std::string never = id + "!";
    const auto found = storage.read_records(user, {{"messages", id}, {"messages", never}});
    ASSERT_TRUE(found[0]);
    EXPECT_EQ(found[0]->conversation_id, id);
    EXPECT_FALSE(found[1]);
    const auto of_conversation = storage.live_records_of_conversation(user, id);
    ASSERT_EQ(of_conversation.size(), 1u);
    EXPECT_EQ(of_conversation[0].id, id);
  }
}

TEST_F(Postgres, ReadsAWholeLibraryOfKeysInAnyOrder) {
  PostgresStorage storage(url);
  const std::string user = user_in(storage);
  constexpr int kRecords = 40'000;  // several statements to write, the ordered pass to read
  static constexpr std::string_view kKinds[] = {"conversations", "messages", "parked"};
  std::vector<RecordWrite> rows;
  for (int i = 0; i < kRecords; ++i) {
    std::optional<std::string> conversation;
    if (i % 3) conversation = "c" + std::to_string(i % 97);
    rows.push_back(record(kKinds[i % 3], "r" + std::to_string(i), conversation, 1.7e12 + i + 0.1, i % 5 == 0));
  }
  // Ids whose stored form is escaped sort elsewhere in the index than as sent.
  for (const auto& id : {std::string("r1\0", 3), std::string("r\x01", 2), std::string("\0", 1), std::string("r1\x01\x02", 4)}) {
    rows.push_back(record("messages", id, id, 1.8e12));
  }
  ASSERT_EQ(storage.write_records(user, "phone", 0, rows), 1);
  EXPECT_EQ(count("sync_records"), std::to_string(rows.size()));

  std::vector<std::string> missing_ids;
  for (int i = 0; i < 500; ++i) missing_ids.push_back("gone-" + std::to_string(i));
  std::vector<RecordKey> keys;
  for (const auto& row : rows) keys.push_back({row.collection, row.id});
  for (const auto& id : missing_ids) keys.push_back({"messages", id});
  keys.push_back({"settings", "r1"});  // an id stored under another collection only
  keys.push_back({"messages", "r1"});   // asked twice
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));

  std::map<std::pair<std::string_view, std::string_view>, const RecordWrite*> expected;
  for (const auto& row : rows) expected[{row.collection, row.id}] = &row;
  auto check = [&](const std::vector<RecordKey>& asked) {
    const auto found = storage.read_records(user, asked);
    ASSERT_EQ(found.size(), asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
      const auto it = expected.find({asked[i].collection, asked[i].id});
      if (it == expected.end()) {
        EXPECT_FALSE(found[i]) << asked[i].id;
        continue;
      }
      ASSERT_TRUE(found[i]) << asked[i].id;
      EXPECT_EQ(found[i]->updated_at, it->second->updated_at) << asked[i].id;  // the same double, bit for bit
      EXPECT_EQ(found[i]->deleted, it->second->deleted) << asked[i].id;
      EXPECT_EQ(found[i]->conversation_id, it->second->conversation_id) << asked[i].id;
    }
  };
  check(keys);
  std::vector<RecordKey> in_key_order = keys;  // as a whole-library push usually arrives
  std::sort(in_key_order.begin(), in_key_order.end(), [](const RecordKey& a, const RecordKey& b) {
    return a.collection != b.collection ? a.collection < b.collection : a.id < b.id;
  });
  check(in_key_order);
  check({keys.begin(), keys.begin() + 5});
  check({});
  // Another user's keys are not this user's.
  const std::string other = user_in(storage, "13900139000");
  EXPECT_FALSE(storage.read_records(other, {{"messages", "r1"}})[0]);
}

TEST_F(Postgres, ChangesComeGroupedByCollectionFromOneSnapshot) {
  PostgresStorage storage(url, 1);  // one connection, so a spoiled one must be replaced
  PostgresStorage other(url);
  const std::string user = user_in(storage);
  auto body = [](const char* id, int at) { return "{\"id\":\"" + std::string(id) + "\",\"n\":" + std::to_string(at) + "}"; };
  auto write = [&](std::int64_t expected, std::vector<std::tuple<const char*, const char*, int>> items) {
    std::vector<RecordWrite> rows;
    for (const auto& [collection, id, at] : items) {
      rows.push_back({collection, id, std::nullopt, static_cast<double>(at), false, {}, body(id, at)});
    }
    return other.write_records(user, "phone", expected, rows);
  };
  write(0, {{"settings", "s1", 1}, {"messages", "m1", 1}, {"conversations", "c1", 1}});
  write(1, {{"fixedContents", "x1", 2}, {"parked", "p1", 2}, {"conversations", "c2", 2}, {"favorites", "f1", 2}});
  write(2, {{"messages", "m1", 3}});

  auto changes = [&](std::int64_t since, const std::function<void()>& midway = {}) {
    std::vector<std::pair<std::string, std::string>> seen;
    const std::int64_t version = storage.read_changes(user, since, [&](std::string_view collection, std::string_view text) {
      if (seen.empty() && midway) midway();
      seen.emplace_back(collection, text);
    });
    return std::make_pair(version, seen);
  };
  auto [version, all] = changes(0);
  EXPECT_EQ(version, 3);
  ASSERT_EQ(all.size(), 7u);
  std::vector<std::string> order;
  for (const auto& [collection, text] : all)
    if (order.empty() || order.back() != collection) order.push_back(collection);
  EXPECT_EQ(order, (std::vector<std::string>{"conversations", "messages", "parked", "favorites", "fixedContents",
                                             "settings"}));
  EXPECT_EQ(all[2].second, body("m1", 3));
  EXPECT_EQ(changes(2), std::make_pair(std::int64_t{3}, std::vector<std::pair<std::string, std::string>>{
                                                            {"messages", body("m1", 3)}}));
  EXPECT_EQ(changes(3).second.size(), 0u);
  EXPECT_EQ(storage.read_changes("nobody", 0, [](auto, auto) { ADD_FAILURE(); }), 0);

  // A write that lands while the rows stream is not part of the answer.
  const auto during = changes(0, [&] { write(3, {{"conversations", "c3", 4}}); });
  EXPECT_EQ(during.first, 3);
  EXPECT_EQ(during.second.size(), 7u);
  EXPECT_EQ(changes(3).second.size(), 1u);

  // A reader that stops midway leaves the storage working.
  EXPECT_THROW(storage.read_changes(user, 0, [](auto, auto) { throw std::length_error("enough"); }), std::length_error);
  EXPECT_EQ(storage.version_of(user), 4);
}

TEST_F(Postgres, MigratesOnceEvenWhenInstancesStartTogether) {
  std::string user;
  {
    PostgresStorage first(url);
    EXPECT_EQ(first.schema_version(), PostgresStorage::kSchemaVersion);
    user = user_in(first);
    first.write_records(user, "phone", 0, {record("conversations", "a", std::nullopt, 1)});
  }
  PostgresStorage again(url);
  EXPECT_EQ(again.version_of(user), 1);
  EXPECT_EQ(count("kesto_sync_schema"), "1");

  // On an empty schema, one instance migrates while the others wait for it and find it done.
  const std::string fresh = server->fresh_url();
  std::vector<std::string> failures(8);
  std::vector<std::thread> starting;
  for (std::size_t i = 0; i < failures.size(); ++i) {
    starting.emplace_back([&, i] {
      try {
        PostgresStorage instance(fresh, 1);
      } catch (const std::exception& failure) {
        failures[i] = failure.what();
      }
    });
  }
  for (auto& thread : starting) thread.join();
  for (const auto& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(server->query(fresh, "SELECT count(*) FROM kesto_sync_schema"), "1");

  server->query(url, "INSERT INTO kesto_sync_schema (version) VALUES (99)");
  try {
    PostgresStorage newer(url);
    ADD_FAILURE() << "opened a database of a newer schema";
  } catch (const StorageUnavailable& failure) {
    ADD_FAILURE() << "a newer schema is no outage: " << failure.what();
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find("newer"), std::string::npos) << failure.what();
  }
}

TEST_F(Postgres, InstancesWritingOneUserAtOnceNeverShareOrSkipAVersion) {
  PostgresStorage a(url, 2);
  PostgresStorage b(url, 2);
  const std::string user = user_in(a);
  constexpr int kEach = 60;
  std::vector<std::int64_t> versions[2];
  auto writer = [&](PostgresStorage& storage, std::string name, std::vector<std::int64_t>& out) {
    for (int i = 0; i < kEach; ++i) {
      const std::vector<RecordWrite> rows{record("messages", name + std::to_string(i), "c", i)};
      for (int attempt = 0; attempt < 1000; ++attempt) {
        try {
          out.push_back(storage.write_records(user, name, storage.version_of(user), rows));
          break;
        } catch (const VersionMoved&) {
        } catch (const std::exception& failure) {
          ADD_FAILURE() << "writer " << name << ": " << failure.what();
          return;
        }
      }
    }
  };
  std::thread first(writer, std::ref(a), "a", std::ref(versions[0]));
  std::thread second(writer, std::ref(b), "b", std::ref(versions[1]));
  first.join();
  second.join();
  std::vector<std::int64_t> all = versions[0];
  all.insert(all.end(), versions[1].begin(), versions[1].end());
  std::sort(all.begin(), all.end());
  std::vector<std::int64_t> steps(2 * kEach);
  std::iota(steps.begin(), steps.end(), 1);
  EXPECT_EQ(all, steps);
  EXPECT_EQ(a.version_of(user), 2 * kEach);
  EXPECT_EQ(count("sync_records"), std::to_string(2 * kEach));
  EXPECT_EQ(server->query(url, "SELECT count(DISTINCT ver) FROM sync_versions"), std::to_string(2 * kEach));
}

TEST_F(Postgres, UnavailableWhileTheServerIsDownAndBackWithoutARestart) {
  PostgresStorage storage(url, 2);
  const std::string user = user_in(storage);
  struct StartedAgain {
    PostgresCluster* server;
    ~StartedAgain() {
      try {
        server->start();
      } catch (...) {  // it was running already
      }
    }
  } started_again{server};

  // Connections left idle across a restart are found closed and replaced: the first call works.
  EXPECT_EQ(storage.version_of(user), 0);
  server->stop();
  server->start();
  EXPECT_EQ(storage.version_of(user), 0);

  server->stop();
  const std::vector<RecordWrite> rows{record("conversations", "a", std::nullopt, 1)};
  EXPECT_THROW(storage.version_of(user), StorageUnavailable);
  EXPECT_THROW(storage.write_records(user, "phone", 0, rows), StorageUnavailable);
  EXPECT_THROW(storage.read_changes(user, 0, [](auto, auto) {}), StorageUnavailable);
  EXPECT_THROW(PostgresStorage{url}, StorageUnavailable);
  ReopeningStorage reopening([&] { return std::make_unique<PostgresStorage>(url); }, [](const std::string&) {},
                             std::chrono::milliseconds(0));
  EXPECT_FALSE(reopening.is_open());
  EXPECT_THROW(reopening.version_of(user), StorageUnavailable);

  server->start();
  EXPECT_EQ(storage.write_records(user, "phone", 0, rows), 1);
  EXPECT_EQ(reopening.version_of(user), 1);
  EXPECT_TRUE(reopening.is_open());
}

ParsedOptions parse(std::vector<const char*> args, std::map<std::string, std::string> env = {}) {
  args.insert(args.begin(), "kesto-sync");
  return parse_options(static_cast<int>(args.size()), args.data(), [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(DatabaseOption, ChoosesPostgresqlAndShowsItsAddressWithoutThePassword) {
  EXPECT_EQ(parse({}, {{"HOME", "/h"}}).options->database, "");  // SQLite unless asked
  const auto from_env = parse({}, {{"KESTO_SYNC_DATABASE", "postgresql://a@db/k"},
                                   {"KESTO_SYNC_DATABASE_CONNECTIONS", "16"}});
  EXPECT_EQ(from_env.options->database, "postgresql://a@db/k");
  EXPECT_EQ(from_env.options->database_connections, 16u);
  const auto flags = parse({"--database", "postgresql://b@db/k", "--database-connections=4"},
                           {{"KESTO_SYNC_DATABASE", "postgresql://a@db/k"}});
  EXPECT_EQ(flags.options->database, "postgresql://b@db/k");
  EXPECT_EQ(flags.options->database_connections, 4u);
  for (const char* bad : {"0", "257", "many"}) EXPECT_EQ(parse({"--database-connections", bad}).exit_code, 2) << bad;

  EXPECT_EQ(PostgresStorage::describe("postgresql://kesto:secret@db.internal:6543/corpus?sslmode=require"),
            "postgresql://kesto@db.internal:6543/corpus");
  EXPECT_NO_THROW(PostgresStorage::check_url("host=/run/postgresql dbname=kesto"));
  EXPECT_THROW(PostgresStorage::check_url("host=db port"), std::invalid_argument);
  EXPECT_THROW(PostgresStorage::check_url("postgresql://db/k?nonsense=1"), std::invalid_argument);
}

}  // namespace
}  // namespace kesto::sync
