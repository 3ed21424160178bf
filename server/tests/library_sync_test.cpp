#include "core/library_sync.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "postgres_cluster.h"
#include "test_support.h"

namespace kesto::sync {
namespace {

using nlohmann::json;
using testing::ManualClock;
using testing::TempFolder;

class Library : public ::testing::Test {
 protected:
  Library() : owned(testing::core_test_storage(folder.path)), storage(*owned), library(storage, clock) {
    user = storage.open_session("13800138000", {"token-digest", 1, 1LL << 50, "user-1", "central-1"}).id;
  }

  PushAnswer push(std::string_view writer, json data, std::int64_t base = -1) {
    std::string body = json{{"data", data}, {"baseVer", base < 0 ? latest : base}}.dump();
    PushAnswer answer = library.push(user, writer, read_push_body(body));
    if (!answer.stale) latest = answer.version;
    return answer;
  }

  json pull(double since = 0) {
    std::string text;
    for (const auto& piece : library.pull(user, since)) text += piece;
    return json::parse(text);
  }

  // The stored copy of one record, or null.
  json stored(const std::string& collection, const std::string& id) {
    for (const auto& record : pull()["data"].value(collection, json::array()))
      if (record["id"] == id) return record;
    return nullptr;
  }

  TempFolder folder;
  ManualClock clock;
  std::unique_ptr<Storage> owned;  // SQLite, or PostgreSQL in the run on PostgreSQL
  Storage& storage;
  LibrarySync library;
  std::string user;
  std::int64_t latest = 0;
};

struct Step {
  json data;
};

struct RuleCase {
  const char* name;
  std::vector<json> pushes;  // each a `data` object, pushed by one device in order
  std::string collection;
  std::string id;
  json expected;  // the stored record's fields that matter, or null for none stored
};

void PrintTo(const RuleCase& value, std::ostream* out) { *out << value.name; }

class MergeRules : public Library, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(MergeRules, KeepTheExpectedCopy) {
  for (const auto& data : GetParam().pushes) push("device", data);
  const json found = stored(GetParam().collection, GetParam().id);
  if (GetParam().expected.is_null()) {
    EXPECT_TRUE(found.is_null()) << found.dump();
    return;
  }
  ASSERT_FALSE(found.is_null());
  for (const auto& [key, value] : GetParam().expected.items()) EXPECT_EQ(found[key], value) << key << " in " << found.dump();
  if (!GetParam().expected.contains("deleted")) EXPECT_FALSE(found.contains("deleted")) << found.dump();
}

const json conversation(int at, const char* title = "t") { return {{"id", "c"}, {"updatedAt", at}, {"title", title}}; }
const json gone(const char* id, int at) { return {{"id", id}, {"updatedAt", at}, {"deleted", true}}; }
const json message(int at, const char* text = "m") {
  return {{"id", "m"}, {"conversationId", "c"}, {"updatedAt", at}, {"text", text}};
}

INSTANTIATE_TEST_SUITE_P(
    Table, MergeRules,
    ::testing::Values(
        RuleCase{"newer_wins", {{{"conversations", {conversation(1, "old")}}}, {{"conversations", {conversation(2, "new")}}}},
                 "conversations", "c", {{"title", "new"}, {"updatedAt", 2}}},
        RuleCase{"older_and_equal_lose",
                 {{{"conversations", {conversation(5, "kept")}}},
                  {{"conversations", {conversation(4, "older")}}},
                  {{"conversations", {conversation(5, "same time")}}}},
                 "conversations", "c", {{"title", "kept"}}},
        RuleCase{"conversation_deletion_is_final",
                 {{{"conversations", {conversation(1)}}}, {{"conversations", {gone("c", 2)}}},
                  {{"conversations", {conversation(9, "back")}}}},
                 "conversations", "c", {{"deleted", true}, {"updatedAt", 2}}},
        RuleCase{"older_deletion_of_a_conversation_still_wins",
                 {{{"conversations", {conversation(5)}}}, {{"conversations", {gone("c", 1)}}}},
                 "conversations", "c", {{"deleted", true}, {"updatedAt", 1}}},
        RuleCase{"favourite_deletion_is_not_final",
                 {{{"favorites", {{{"id", "f"}, {"updatedAt", 1}}}}},
                  {{"favorites", {gone("f", 2)}}},
                  {{"favorites", {{{"id", "f"}, {"updatedAt", 3}, {"body", "again"}}}}}},
                 "favorites", "f", {{"body", "again"}, {"updatedAt", 3}}},
        RuleCase{"older_favourite_deletion_loses",
                 {{{"favorites", {{{"id", "f"}, {"updatedAt", 5}}}}}, {{"favorites", {gone("f", 4)}}}}, "favorites", "f",
                 {{"updatedAt", 5}}},
        RuleCase{"message_for_a_deleted_conversation_is_kept_deleted",
                 {{{"conversations", {gone("c", 7)}}}, {{"messages", {message(3)}}}}, "messages", "m",
                 {{"deleted", true}, {"updatedAt", 7}}},
        RuleCase{"conversation_deleted_in_the_same_push",
                 {{{"messages", {message(9)}}, {"conversations", {gone("c", 7)}}}}, "messages", "m",
                 {{"deleted", true}, {"updatedAt", 9}}},
        RuleCase{"deletion_of_a_record_never_seen_is_kept",
                 {{{"parked", {gone("p", 4)}}}}, "parked", "p", {{"deleted", true}, {"updatedAt", 4}}},
        RuleCase{"later_duplicate_in_one_push_wins",
                 {{{"messages", {message(1, "first"), message(2, "second")}}}}, "messages", "m", {{"text", "second"}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Library, StaleOnlyWhenAnotherSessionChangedSomethingAfterTheBase) {
  EXPECT_FALSE(push("phone", {{"conversations", {conversation(1)}}}, 0).stale);
  // The same device pushing again from its old base is not sent round a pull.
  EXPECT_FALSE(push("phone", {{"conversations", {conversation(2)}}}, 0).stale);
  const PushAnswer other = push("laptop", {{"conversations", {conversation(3)}}}, 0);
  EXPECT_TRUE(other.stale);
  EXPECT_EQ(other.applied, 0u);
  EXPECT_EQ(other.version, 2);
  EXPECT_EQ(stored("conversations", "c")["updatedAt"], 2);
  EXPECT_FALSE(push("laptop", {{"conversations", {conversation(3)}}}, 2).stale);
}

TEST_F(Library, IdenticalPushWritesNothingAndKeepsTheVersion) {
  const json data = {{"conversations", {conversation(1)}}, {"messages", {message(1)}}};
  const PushAnswer first = push("phone", data);
  EXPECT_EQ(first.applied, 2u);
  const PushAnswer again = push("phone", data);
  EXPECT_EQ(again.applied, 0u);
  EXPECT_EQ(again.version, first.version);
}

TEST_F(Library, PullAnswersWhatChangedAfterAVersionAndEverythingForAnUnknownOne) {
  push("phone", {{"conversations", {conversation(1)}}});
  push("phone", {{"messages", {message(1)}}});
  const json after_first = pull(1);
  EXPECT_EQ(after_first["version"], 2);
  EXPECT_FALSE(after_first["data"].contains("conversations"));
  EXPECT_EQ(after_first["data"]["messages"].size(), 1u);
  EXPECT_EQ(pull(2)["data"], json::object());
  // A version the store never reached: the caller was synced with another store.
  const json beyond = pull(99);
  EXPECT_EQ(beyond["data"]["conversations"].size(), 1u);
  EXPECT_EQ(beyond["data"]["messages"].size(), 1u);
}

TEST_F(Library, DeletingConversationsTakesTheirMessagesAndParkedDraftsAlong) {
  clock.now = 1000;
  push("phone", {{"conversations", {conversation(1), {{"id", "other"}, {"updatedAt", 1}}}},
                 {"messages", {message(2000), {{"id", "m2"}, {"conversationId", "other"}, {"updatedAt", 1}}}},
                 {"parked", {{{"id", "p"}, {"conversationId", "c"}, {"updatedAt", 1}}}}});
  const std::int64_t before = latest;
  EXPECT_EQ(library.delete_conversations(user, "phone", {"c", "c", "never-seen"}), 2u);
  EXPECT_EQ(stored("conversations", "c"), json({{"id", "c"}, {"updatedAt", 1000}, {"deleted", true}}));
  // A message newer than the deletion keeps its own time.
  EXPECT_EQ(stored("messages", "m"), json({{"id", "m"}, {"updatedAt", 2000}, {"deleted", true}}));
  EXPECT_EQ(stored("parked", "p")["deleted"], true);
  EXPECT_EQ(stored("conversations", "never-seen")["deleted"], true);
  EXPECT_FALSE(stored("messages", "m2").contains("deleted"));
  EXPECT_FALSE(stored("conversations", "other").contains("deleted"));
  EXPECT_EQ(pull(0)["version"], before + 1);
  // Deleting again changes nothing.
  library.delete_conversations(user, "phone", {"c"});
  EXPECT_EQ(pull(0)["version"], before + 1);
}

TEST_F(Library, VersionsOfAUserOnlyGrowAndUsersDoNotSeeEachOther) {
  const std::string other = storage.open_session("13900139000", {"other-digest", 1, 1LL << 50, "user-2", "central-2"}).id;
  std::int64_t previous = 0;
  for (int at = 1; at <= 5; ++at) {
    const PushAnswer answer = push("phone", {{"conversations", {conversation(at)}}});
    EXPECT_EQ(answer.version, previous + 1);
    previous = answer.version;
  }
  std::string text;
  for (const auto& piece : library.pull(other, 0)) text += piece;
  EXPECT_EQ(json::parse(text), json({{"data", json::object()}, {"version", 0}}));
}

}  // namespace
}  // namespace kesto::sync
