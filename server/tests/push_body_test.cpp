/*
 * Feeds hand-written JSON bodies to read_push_body and checks both outcomes: a ServiceError that
 * refuses the body, or a PushBody whose records keep the text they arrived with. The refusal cases
 * run from a table through one parameterized test. The other tests look at record order, at
 * stored_form, which gives the text to store when it must differ from the one sent, and at
 * is_record_id, the length rule for ids.
 */
#include "core/push_body.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace kesto::sync {
namespace {

// The innermost number counts as a level, so nested(1) is "1" and nested(3) is "[[1]]".
std::string nested(int levels) {
  std::string inner = "1";
  for (int i = 1; i < levels; ++i) inner = "[" + inner + "]";
  return inner;
}

struct Refusal {
  const char* name;
  std::string body;
  std::string code;
  std::string message_part;  // empty: no message expected
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Refusal.
// Printing just the name keeps the megabyte-sized bodies out of the test output.
void PrintTo(const Refusal& value, std::ostream* out) { *out << value.name; }

class PushBodyRefusals : public ::testing::TestWithParam<Refusal> {};

// Exceptions other than ServiceError are not caught here, so GoogleTest reports them as failures
// too.
TEST_P(PushBodyRefusals, RefusesTheWholeBodyNamingTheFirstBadRecord) {
  std::string body = GetParam().body;
  try {
    read_push_body(body);
    // Reached only when nothing was thrown; FAIL() records the failure and returns from the test.
    FAIL() << "accepted";
  } catch (const ServiceError& error) {
    EXPECT_EQ(error.status, 400);
    EXPECT_EQ(error.code, GetParam().code);
    // An empty part needs its own check, because find("") succeeds at position 0 in every string
    // and would let an unexpected message pass.
    if (GetParam().message_part.empty()) {
      EXPECT_TRUE(error.message.empty()) << error.message;
    } else {
      EXPECT_NE(error.message.find(GetParam().message_part), std::string::npos) << error.message;
    }
  }
}

// Several rows sit just past a limit. In nested_65_levels the record object is level 1, nested(64)
// adds 63 arrays and the number is level 65. In over_a_mebibyte the field "t" alone fills
// 1,048,576 bytes, so the rest of the record takes it over. The 201-character id is reported by
// its first 40 characters and an ellipsis. In invalid_utf8 the first record is good, so the
// message must name the second. The lambda turns each name into part of a test name, so names must
// be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PushBodyRefusals,
    ::testing::Values(
        Refusal{"not_json", "{\"data\":", "invalid_json", ""},
        Refusal{"not_an_object", "[1,2]", "invalid_body", ""},
        Refusal{"data_missing", "{\"baseVer\":0}", "invalid_payload", ""},
        Refusal{"data_not_object", "{\"data\":[],\"baseVer\":0}", "invalid_payload", ""},
        Refusal{"base_version_text", "{\"data\":{},\"baseVer\":\"1\"}", "invalid_base_version", ""},
        Refusal{"base_version_negative", "{\"data\":{},\"baseVer\":-1}", "invalid_base_version", ""},
        Refusal{"id_empty", "{\"data\":{\"messages\":[{\"id\":\"\",\"updatedAt\":1}]},\"baseVer\":0}",
                "invalid_record", "messages / (无 id)"},
        Refusal{"id_number", "{\"data\":{\"parked\":[{\"id\":7}]},\"baseVer\":0}", "invalid_record", "parked"},
        Refusal{"id_201_characters",
                "{\"data\":{\"conversations\":[{\"id\":\"" + std::string(201, 'a') + "\"}]},\"baseVer\":0}",
                "invalid_record", "conversations / " + std::string(40, 'a') + "…"},
        Refusal{"record_not_object", "{\"data\":{\"favorites\":[\"x\"]},\"baseVer\":0}", "invalid_record",
                "favorites"},
        Refusal{"nested_65_levels",
                "{\"data\":{\"settings\":[{\"id\":\"s\",\"v\":" + nested(64) + "}]},\"baseVer\":0}",
                "invalid_record", "settings / s）：嵌套超过 64 层"},
        Refusal{"nested_a_million_levels",
                "{\"data\":{\"messages\":[{\"id\":\"deep\",\"v\":" + std::string(1000000, '[') +
                    std::string(1000000, ']') + "}]},\"baseVer\":0}",
                "invalid_record", "messages / deep"},
        Refusal{"invalid_utf8",
                "{\"data\":{\"messages\":[{\"id\":\"ok\",\"updatedAt\":1},{\"id\":\"bad\",\"t\":\"\xC3\x28\"}]},"
                "\"baseVer\":0}",
                "invalid_record", "messages / bad）：文本不是有效的 UTF-8"},
        Refusal{"over_a_mebibyte",
                "{\"data\":{\"messages\":[{\"id\":\"big\",\"t\":\"" + std::string(1024 * 1024, 'x') +
                    "\"}]},\"baseVer\":0}",
                "invalid_record", "messages / big）：单条记录超过 1 MiB"},
        Refusal{"bad_escape_inside_a_record", "{\"data\":{\"messages\":[{\"id\":\"e\",\"t\":\"\\q\"}]},\"baseVer\":0}",
                "invalid_json", ""}),
    [](const auto& info) { return info.param.name; });

// The body lists messages before conversations, yet conversations must come out first. An unknown
// collection is skipped even though its id is a number, and a known one that is not an array is
// skipped instead of refusing the body.
TEST(PushBody, ReadsRecordsInMergeOrderKeepingTheirTexts) {
  std::string body =
      R"({"baseVer":3,"data":{"messages":[{"id":"m1","conversationId":"c1","updatedAt":5,"t":"你好"}],)"
      R"("conversations":[{"id":"c1","updatedAt":4,"deleted":true}],"unknown":[{"id":1}],"settings":"ignored",)"
      R"("favorites":[{"id":"f","updatedAt":"soon"}]}})";
  const PushBody push = read_push_body(body);
  EXPECT_EQ(push.base_version, 3);
  // Stops the test here on a wrong count, since the lines below index the records.
  ASSERT_EQ(push.records.size(), 3u);
  EXPECT_EQ(push.records[0].collection, "conversations");
  EXPECT_TRUE(push.records[0].deleted);
  EXPECT_FALSE(push.records[0].text_is_stored_form);
  EXPECT_EQ(push.records[1].collection, "messages");
  EXPECT_EQ(push.records[1].conversation_id, "c1");
  EXPECT_EQ(push.records[1].text, R"({"id":"m1","conversationId":"c1","updatedAt":5,"t":"你好"})");
  EXPECT_TRUE(push.records[1].text_is_stored_form);
  // An empty result means that the record's own text is already the form to store.
  EXPECT_EQ(stored_form(push.records[1]), "");  // served as it arrived
  // An unreadable time counts as 0 and is written into the stored text.
  EXPECT_EQ(push.records[2].updated_at, 0);
  EXPECT_EQ(stored_form(push.records[2]), R"({"id":"f","updatedAt":0})");
}

// Keys that stay keep their order and the missing time is appended last. "__proto__" has to
// survive as an ordinary key.
TEST(PushBody, StoredFormDropsTheDeletedFlagAndAddsAMissingTime) {
  std::string body = R"({"baseVer":0,"data":{"parked":[{"id":"p","deleted":false,"__proto__":{"x":1}}]}})";
  const PushBody push = read_push_body(body);
  ASSERT_EQ(push.records.size(), 1u);
  EXPECT_FALSE(push.records[0].deleted);
  EXPECT_EQ(stored_form(push.records[0]), R"({"id":"p","__proto__":{"x":1},"updatedAt":0})");
}

TEST(PushBody, IdLengthCountsUtf16UnitsAsThePageDoes) {
  // 100 characters outside the Basic Multilingual Plane are 200 UTF-16 units: still allowed.
  std::string emoji;
  // Each character takes four UTF-8 bytes but two UTF-16 units, so a limit counted in bytes would
  // refuse this 400-byte id.
  for (int i = 0; i < 100; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_TRUE(is_record_id(emoji));
  EXPECT_FALSE(is_record_id(emoji + "a"));
  EXPECT_TRUE(is_record_id(std::string(200, 'a')));
  EXPECT_FALSE(is_record_id(""));
}

}  // namespace
}  // namespace kesto::sync

namespace kesto::sync {
namespace {

TEST(PushBody, KeepsTextsWithHalfASurrogatePairAsSent) {
  // What JSON.stringify writes for a text cut inside an emoji; the page reads it back as it was.
  std::string body =
      R"({"baseVer":0,"data":{"favorites":[{"id":"f","updatedAt":1,"t":"cut \ud83d","pair":"\ud83d\ude00","low":"\ude00x"}]}})";
  const PushBody push = read_push_body(body);
  ASSERT_EQ(push.records.size(), 1u);
  EXPECT_EQ(push.records[0].text,
            R"({"id":"f","updatedAt":1,"t":"cut \ud83d","pair":"\ud83d\ude00","low":"\ude00x"})");
  // Accepting a lone half must not loosen the check on what follows it: \q is still no JSON
  // escape.
  std::string broken = R"({"baseVer":0,"data":{"favorites":[{"id":"f","t":"\ud83d\q"}]}})";
  EXPECT_THROW(read_push_body(broken), ServiceError);
}

}  // namespace
}  // namespace kesto::sync
