#include <gtest/gtest.h>

#include "core/commands.hpp"
#include "test_support.hpp"

namespace {

using json = nlohmann::json;

// Each test makes its own, so nothing stored carries over. `services` has to stay the last member:
// it is built from the three before it and works on those same objects, which is why setting
// h.vault.broken affects later calls.
struct Host {
  kesto::test::MemoryVault vault;
  kesto::test::MemoryClipboard clipboard;
  kesto::test::TempDataFolder data;
  kesto::Services services{vault, clipboard, data};

  // Suits commands that are answered before the dispatch returns. With a deferred vault a test has
  // to pass its own callback, as the `ask` lambda below does.
  kesto::Reply call(std::string_view command, json args = json::object()) {
    return kesto::test::answered_now(command, args, services);
  }
};

// A token may be 1 to 8192 bytes long, both ends included. Reading or deleting an absent token is
// a success, and a refused write leaves the earlier token in place.
TEST(VaultCommands, TokenRoundTripAndSizeLimits) {
  Host h;
  EXPECT_EQ(h.call("account_token_read").value, nullptr);  // nothing stored: null, not an error
  EXPECT_TRUE(h.call("account_token_read").ok);

  const std::string exact(8192, 't');
  EXPECT_TRUE(h.call("account_token_write", {{"token", exact}}).ok);
  EXPECT_EQ(h.call("account_token_read").value, exact);

  const int before = h.vault.calls;
  // The last value has 8191 characters but 8190 + 3 = 8193 bytes, so it is refused only if the
  // limit counts bytes.
  for (const std::string& bad : {std::string(), std::string(8193, 't'), std::string(8190, 'x') + "墨"}) {
    const auto r = h.call("account_token_write", {{"token", bad}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "invalid_account_session") << bad.size();
  }
  EXPECT_EQ(h.vault.calls, before);  // refused before the store is touched
  EXPECT_EQ(h.call("account_token_read").value, exact);

  // 8192 bytes counted in UTF-8: 2730 × "墨" (3 bytes) + 2 = 8192.
  EXPECT_TRUE(h.call("account_token_write", {{"token", std::string(2, 'x') + [] {
                                                 std::string s;
                                                 for (int i = 0; i < 2730; ++i) s += "墨";
                                                 return s;
                                               }()}}).ok);

  EXPECT_TRUE(h.call("account_token_write", {{"token", " first "}}).ok);
  EXPECT_TRUE(h.call("account_token_write", {{"token", " second "}}).ok);
  EXPECT_EQ(h.call("account_token_read").value, " second ");  // kept exactly, no trimming
  EXPECT_TRUE(h.call("account_token_delete").ok);
  EXPECT_TRUE(h.call("account_token_delete").ok);  // nothing left: still fine
  EXPECT_EQ(h.call("account_token_read").value, nullptr);
}

// Both secrets share the service name and differ in the account, so deleting the key leaves the
// token alone. The key's size errors carry the same "invalid_account_session" code as the token's.
TEST(VaultCommands, AiKeyHasItsOwnEntryWithTheSameRules) {
  Host h;
  ASSERT_TRUE(h.call("account_token_write", {{"token", "tok"}}).ok);
  ASSERT_TRUE(h.call("ai_key_write", {{"token", "sk-123"}}).ok);
  EXPECT_EQ(h.call("ai_key_read").value, "sk-123");
  EXPECT_EQ(h.call("account_token_read").value, "tok");
  EXPECT_EQ((h.vault.items[{"kesto-corpus", "ai-api-key"}]), "sk-123");
  EXPECT_EQ((h.vault.items[{"kesto-corpus", "account-session"}]), "tok");
  EXPECT_EQ(h.call("ai_key_write", {{"token", ""}}).error, "invalid_account_session");
  EXPECT_EQ(h.call("ai_key_write", {{"token", std::string(8193, 'k')}}).error, "invalid_account_session");
  EXPECT_TRUE(h.call("ai_key_delete").ok);
  EXPECT_EQ(h.call("ai_key_read").value, nullptr);
  EXPECT_EQ(h.call("account_token_read").value, "tok");
}

TEST(VaultCommands, UnavailableStoreAndUnreadableSecret) {
  Host h;
  h.vault.broken = true;
  for (const char* cmd : {"account_token_read", "account_token_delete", "ai_key_read", "ai_key_delete"})
    EXPECT_EQ(h.call(cmd).error, "account_storage_unavailable") << cmd;
  EXPECT_EQ(h.call("account_token_write", {{"token", "t"}}).error, "account_storage_unavailable");
  EXPECT_EQ(h.call("ai_key_write", {{"token", "k"}}).error, "account_storage_unavailable");

  h.vault.broken = false;
  // The byte 0xff can't occur in UTF-8. Such a secret is reported like a store that can't be
  // reached, and not as null, which would mean that nothing is stored.
  h.vault.items[{"kesto-corpus", "account-session"}] = "\xff\xfe not text";
  EXPECT_EQ(h.call("account_token_read").error, "account_storage_unavailable");
}

// A store that waits on the user (a keyring asking to be unlocked) holds back only its own
// commands: each answers once, when the store does, and nothing else waits for it.
TEST(VaultCommands, AnswerWhenTheStoreAnswersWithoutHoldingUpOtherCommands) {
  Host h;
  h.vault.deferred = true;
  std::vector<std::pair<std::string, kesto::Reply>> replies;
  // Records replies in the order they arrive, which may differ from the order asked. `command` is
  // kept as a pointer until the reply comes, so it has to be a string literal or live as long.
  const auto ask = [&](const char* command, json args = json::object()) {
    kesto::dispatch(command, args, h.services, [&replies, command](kesto::Reply r) { replies.emplace_back(command, r); });
  };
  ask("account_token_write", {{"token", "tok"}});
  ask("ai_key_read");
  ask("account_token_write", {{"token", ""}});  // refused before the store is asked
  ask("conversation_mirror_dir");
  // Four commands asked, two answered: the empty token is refused by the size check and the folder
  // query needs no vault. The first two still wait for the store.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].second.error, "invalid_account_session");
  EXPECT_EQ(replies[1].first, "conversation_mirror_dir");
  EXPECT_TRUE(replies[1].second.ok);

  // Lets the store answer what it holds back, in the order it was asked: the write first, then the
  // key's read.
  h.vault.settle();
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[2].first, "account_token_write");
  EXPECT_TRUE(replies[2].second.ok);
  EXPECT_EQ(replies[3].first, "ai_key_read");
  EXPECT_EQ(replies[3].second.value, nullptr);
  EXPECT_EQ((h.vault.items[{"kesto-corpus", "account-session"}]), "tok");

  // A failure takes the same late path as a success: one more reply, after the store settles.
  h.vault.broken = true;
  ask("account_token_delete");
  h.vault.settle();
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_EQ(replies[4].second.error, "account_storage_unavailable");
}

// An argument of the wrong type gets the same message as a missing one, and JSON null counts as
// not text for a required argument. The optional "label" has a shorter message, since it may be
// left out. Arguments given as an array have no names, so "token" is missing there too.
TEST(Commands, RefusalsNameTheCommandAndTheArgument) {
  Host h;
  struct Case {
    const char* command;
    json args;
    const char* error;
  } cases[] = {
      {"open_shell", json::object(), "unknown command: open_shell"},
      {"", json::object(), "unknown command: "},
      {"account_token_write", json::object(), "account_token_write: argument \"token\" is missing or not text"},
      {"account_token_write", {{"token", 42}}, "account_token_write: argument \"token\" is missing or not text"},
      {"account_token_write", json::array({"t"}), "account_token_write: argument \"token\" is missing or not text"},
      {"ai_key_write", {{"key", "k"}}, "ai_key_write: argument \"token\" is missing or not text"},
      {"write_conversation_md", {{"id", "c1"}, {"title", nullptr}, {"content", ""}},
       "write_conversation_md: argument \"title\" is missing or not text"},
      {"write_conversation_md", {{"id", "c1"}, {"title", "t"}}, "write_conversation_md: argument \"content\" is missing or not text"},
      {"delete_conversation_md", {{"id", 7}}, "delete_conversation_md: argument \"id\" is missing or not text"},
      {"plugin:clipboard-manager|write_text", json::object(),
       "plugin:clipboard-manager|write_text: argument \"text\" is missing or not text"},
      {"plugin:clipboard-manager|write_text", {{"text", "x"}, {"label", 3}},
       "plugin:clipboard-manager|write_text: argument \"label\" is not text"},
  };
  for (const auto& c : cases) {
    const auto r = h.call(c.command, c.args);
    EXPECT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.error, c.error) << c.command << " " << c.args.dump();
  }
  // Not one of the refused writes above reached the vault.
  EXPECT_TRUE(h.vault.items.empty());
}

// The file name is the title without its outer dots, then "__" and the id: "..Plan.." with "c1"
// gives "Plan__c1.md". Ids that are blank or contain "/" or ":" are refused with "id_required".
// Deleting takes the id alone, so the title needn't be known.
TEST(Commands, MirrorCommandsThroughTheDispatcher) {
  Host h;
  EXPECT_TRUE(h.call("write_conversation_md", {{"id", "c1"}, {"title", "..Plan.."}, {"content", "# Plan\n"}}).ok);
  EXPECT_EQ(h.data.files(), std::vector<std::string>{"Plan__c1.md"});
  EXPECT_EQ(h.call("write_conversation_md", {{"id", " \t"}, {"title", "t"}, {"content", ""}}).error, "id_required");
  EXPECT_EQ(h.call("write_conversation_md", {{"id", "a/b"}, {"title", "t"}, {"content", ""}}).error, "id_required");
  EXPECT_EQ(h.call("delete_conversation_md", {{"id", "x:y"}}).error, "id_required");
  const auto dir = h.call("conversation_mirror_dir");
  ASSERT_TRUE(dir.ok);
  EXPECT_EQ(dir.value, h.data.mirror().string());
  EXPECT_TRUE(h.call("delete_conversation_md", {{"id", "c1"}}).ok);
  EXPECT_TRUE(h.data.files().empty());
}

// Empty text is a valid write, and a null label is treated like an absent one. A refusal by the
// clipboard reaches the page with the prefix "clipboard: ".
TEST(Commands, ClipboardWriteIgnoresTheLabelAndReportsRefusal) {
  Host h;
  EXPECT_EQ(h.call("plugin:clipboard-manager|write_text", {{"text", "墨栈 text"}, {"label", "x"}}).value, nullptr);
  EXPECT_EQ(h.clipboard.text, "墨栈 text");
  EXPECT_TRUE(h.call("plugin:clipboard-manager|write_text", {{"text", ""}, {"label", nullptr}}).ok);
  h.clipboard.refuse = true;
  EXPECT_EQ(h.call("plugin:clipboard-manager|write_text", {{"text", "y"}}).error, "clipboard: refused");
}

// The cases share one Host and depend on their order: the first two need an empty vault, the third
// stores a"b and the fourth reads it back. Absent or null "args" work for commands that need none.
// Broken JSON, empty text and an array all get the same error.
TEST(Commands, RequestsFromTheBridgeAndTheirEncodedReplies) {
  Host h;
  struct Case {
    const char* request;
    const char* reply;
  } cases[] = {
      {R"({"command":"account_token_read","args":{}})", R"({"ok":true,"value":null})"},
      {R"({"command":"account_token_read"})", R"({"ok":true,"value":null})"},
      {R"({"command":"account_token_write","args":{"token":"a\"b"}})", R"({"ok":true,"value":null})"},
      {R"({"command":"account_token_read","args":null})", R"({"ok":true,"value":"a\"b"})"},
      {R"({"command":"nope","args":{}})", R"({"ok":false,"error":"unknown command: nope"})"},
      {R"([1,2])", R"({"ok":false,"error":"invalid request: not a JSON object"})"},
      {R"({"command":1})", R"({"ok":false,"error":"invalid request: \"command\" is missing or not text"})"},
      {"{\"command\":", R"({"ok":false,"error":"invalid request: not a JSON object"})"},
      {"", R"({"ok":false,"error":"invalid request: not a JSON object"})"},
  };
  for (const auto& c : cases) {
    std::string reply;
    kesto::dispatch_request(c.request, h.services, [&](const kesto::Reply& r) { reply = kesto::encode_reply(r); });
    // Both sides are parsed first, so key order and spacing don't matter. The reply is already
    // filled in, because the vault isn't deferred here.
    EXPECT_EQ(json::parse(reply), json::parse(c.reply)) << c.request;
  }
  // Invalid UTF-8 in an error text still yields valid JSON.
  const std::string encoded = kesto::encode_reply(kesto::Reply::failure("bad \xff byte"));
  // With exceptions turned off, parse returns a discarded value for bad JSON, which is what this
  // checks for.
  EXPECT_FALSE(json::parse(encoded, nullptr, false).is_discarded());
}

}  // namespace
