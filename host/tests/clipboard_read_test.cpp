/*
 * Checks the read_clipboard_text command, whose answer arrives later than the call. The test holds
 * the reader's callback, confirms that no reply exists yet, then runs the callback and compares
 * the reply. Bad arguments and a missing reader are answered without any read.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/clipboard_read.hpp"
#include "core/commands.hpp"
#include "test_support.hpp"

namespace {

using json = nlohmann::json;

// A clipboard whose read answers only when the test says so, as the system's does.
struct HeldReader final : kesto::ClipboardReader {
  void read_text(std::function<void(kesto::ClipboardText)> done) override { pending.push_back(std::move(done)); }
  std::vector<std::function<void(kesto::ClipboardText)>> pending;
};

struct Host {
  kesto::test::MemoryVault vault;
  kesto::test::MemoryClipboard clipboard;
  kesto::test::TempDataFolder data;
  HeldReader reader;
  kesto::Services services{vault, clipboard, data, nullptr, &reader};
  std::vector<kesto::Reply> replies;

  // The callback captures `this`, so the Host must stay in place and alive until the held read has
  // been answered.
  void call(json args = json::object()) {
    kesto::dispatch("read_clipboard_text", args, services, [this](kesto::Reply r) { replies.push_back(std::move(r)); });
  }
};

TEST(ClipboardRead, AnswersWhenTheSystemDoesWithTheTextOrNull) {
  struct Case {
    kesto::ClipboardText read;
    bool ok;
    json value;
    std::string error;
  };
  const std::string big(kesto::kClipboardReadLimit + 1, 'x');
  // An empty clipboard text and no text are different successes: "" and null. The size limit is
  // inclusive, so exactly kClipboardReadLimit bytes pass and one more is an error. A failed read
  // passes on its own message, or a general one when it gives none.
  const std::vector<Case> cases = {
      {{true, std::string("剪贴板 text\n"), {}}, true, "剪贴板 text\n", ""},
      {{true, std::string(), {}}, true, "", ""},
      {{true, std::nullopt, {}}, true, nullptr, ""},
      {{true, std::string(kesto::kClipboardReadLimit, 'x'), {}}, true, std::string(kesto::kClipboardReadLimit, 'x'), ""},
      {{true, big, {}}, false, nullptr, "clipboard: text too large"},
      {{false, std::nullopt, "clipboard: no display"}, false, nullptr, "clipboard: no display"},
      {{false, std::nullopt, ""}, false, nullptr, "clipboard: read refused"},
  };
  for (const auto& c : cases) {
    Host h;
    h.call();
    ASSERT_EQ(h.replies.size(), 0u) << "answered before the system did";
    ASSERT_EQ(h.reader.pending.size(), 1u);
    h.reader.pending[0](c.read);
    ASSERT_EQ(h.replies.size(), 1u);
    EXPECT_EQ(h.replies[0].ok, c.ok) << c.error;
    EXPECT_EQ(h.replies[0].value, c.value);
    EXPECT_EQ(h.replies[0].error, c.error);
  }
}

TEST(ClipboardRead, RefusesArgumentsAndAMissingReaderWithoutReading) {
  // Even an empty array is refused; an empty object, the default of `call`, and null count as no
  // arguments.
  for (const json& args : {json{{"text", "x"}}, json::array(), json("x"), json(1)}) {
    Host h;
    h.call(args);
    ASSERT_EQ(h.replies.size(), 1u) << args.dump();
    EXPECT_FALSE(h.replies[0].ok);
    EXPECT_EQ(h.replies[0].error, "read_clipboard_text: takes no arguments");
    EXPECT_TRUE(h.reader.pending.empty());
  }
  Host h;
  h.call(nullptr);
  EXPECT_EQ(h.reader.pending.size(), 1u);  // null arguments are none

  kesto::test::MemoryVault vault;
  kesto::test::MemoryClipboard clipboard;
  kesto::test::TempDataFolder data;
  // The reader is left out here, and the command then answers with an error of its own instead of
  // waiting.
  kesto::Services without{vault, clipboard, data};
  const kesto::Reply reply = kesto::test::answered_now("read_clipboard_text", json::object(), without);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "clipboard: reading is not available");
}

}  // namespace
