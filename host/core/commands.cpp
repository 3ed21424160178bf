/*
 * Routes a page request to the code that carries it out and turns the outcome into a reply.
 * dispatch_request parses the JSON and calls dispatch, which offers the command to the vault, AI
 * origin and clipboard read handlers in turn; what they decline goes to immediate_command, whose
 * last line refuses unknown names. A handler that takes the reply callback by reference may move
 * from it only when it returns true, because dispatch goes on using it after a false.
 */
#include "core/commands.hpp"

#include <functional>
#include <optional>

#include "core/ai_origin_commands.hpp"
#include "core/clipboard_read.hpp"
#include "core/identity.hpp"
#include "core/mirror.hpp"
#include "core/vault_rules.hpp"

namespace kesto {

namespace {

using json = nlohmann::json;

// A required text argument, or the refusal that names the command and the argument.
struct ArgReader {
  std::string_view command;
  const json& args;
  // The first failure stays: later calls return without replacing it, so a caller can read several
  // arguments in a row and test this once at the end.
  std::optional<std::string> error;

  // The pointer leads into args, so it is valid only while that object lives unchanged. It is null
  // exactly when error is set.
  const std::string* text(const char* name) {
    if (error) return nullptr;
    if (args.is_object()) {
      auto it = args.find(name);
      if (it != args.end() && it->is_string()) return it->get_ptr<const std::string*>();
    }
    error = std::string(command) + ": argument \"" + name + "\" is missing or not text";
    return nullptr;
  }

  // Optional text: absent or null is fine, anything else but text is refused.
  void optional_text(const char* name) {
    if (error || !args.is_object()) return;
    auto it = args.find(name);
    if (it == args.end() || it->is_null() || it->is_string()) return;
    error = std::string(command) + ": argument \"" + name + "\" is not text";
  }
};

// A success without a value becomes JSON null with ok still true, so the page can tell it from a
// failure.
Reply from(const VaultOutcome& o) {
  if (!o.ok) return Reply::failure(o.error);
  return Reply::success(o.value ? json(*o.value) : json(nullptr));
}

Reply from(const MirrorOutcome& o, bool with_value) {
  if (!o.ok) return Reply::failure(o.error);
  return Reply::success(with_value ? json(o.value) : json(nullptr));
}

// The vault commands are the only ones that wait on the system: the store answers later.
bool vault_command(std::string_view command, const json& args, Services& s, ReplyDone& done) {
  enum class Op { read, write, remove };
  struct Kind {
    std::string_view name;
    std::string_view account;
    Op op;
  };
  static constexpr Kind kinds[] = {
      {"account_token_read", kVaultAccountToken, Op::read},     {"account_token_write", kVaultAccountToken, Op::write},
      {"account_token_delete", kVaultAccountToken, Op::remove}, {"ai_key_read", kVaultAccountAiKey, Op::read},
      {"ai_key_write", kVaultAccountAiKey, Op::write},          {"ai_key_delete", kVaultAccountAiKey, Op::remove},
  };
  const Kind* kind = nullptr;
  for (const auto& k : kinds)
    if (k.name == command) kind = &k;
  // Declining before the callback is moved leaves it intact for the next handler in dispatch.
  if (!kind) return false;

  const VaultEntry entry{kVaultService, kind->account};
  auto answer = [done = std::move(done)](const VaultOutcome& outcome) { done(from(outcome)); };
  if (kind->op == Op::read) {
    vault_read(s.vault, entry, std::move(answer));
  } else if (kind->op == Op::remove) {
    vault_delete(s.vault, entry, std::move(answer));
  } else {
    ArgReader r{command, args, std::nullopt};
    // Both secrets are written the same way, with the argument "token".
    const std::string* token = r.text("token");
    // The refusal goes out through answer as well, since done has already moved into it.
    if (r.error)
      answer(VaultOutcome{false, std::nullopt, *r.error});
    else
      vault_write(s.vault, entry, *token, std::move(answer));
  }
  return true;
}

// The commands that answer at once.
Reply immediate_command(std::string_view command, const json& args, Services& s) {
  if (command == "write_conversation_md") {
    ArgReader r{command, args, std::nullopt};
    const std::string* id = r.text("id");
    const std::string* title = r.text("title");
    const std::string* content = r.text("content");
    if (r.error) return Reply::failure(*r.error);
    // The false keeps the outcome's value out of the reply, so the page gets null;
    // conversation_mirror_dir passes true because its value is the result.
    return from(MirrorFiles(s.data).write(*id, *title, *content), false);
  }
  if (command == "delete_conversation_md") {
    ArgReader r{command, args, std::nullopt};
    const std::string* id = r.text("id");
    if (r.error) return Reply::failure(*r.error);
    return from(MirrorFiles(s.data).remove(*id), false);
  }
  if (command == "conversation_mirror_dir") return from(MirrorFiles(s.data).folder(), true);

  if (command == kClipboardWriteCommand) {
    ArgReader r{command, args, std::nullopt};
    const std::string* text = r.text("text");
    // The label is only checked for its type; write_text does not receive it.
    r.optional_text("label");
    if (r.error) return Reply::failure(*r.error);
    std::string error;
    if (!s.clipboard.write_text(*text, error)) return Reply::failure(error.empty() ? "clipboard: write refused" : error);
    return Reply::success();
  }

  return Reply::failure("unknown command: " + std::string(command));
}

}  // namespace

void dispatch(std::string_view command, const json& args, Services& s, ReplyDone done) {
  if (vault_command(command, args, s, done)) return;
  // An empty optional means the command was not one of these, and the search goes on.
  if (auto reply = ai_origin_command(command, args, s)) return done(std::move(*reply));
  if (clipboard_read_command(command, args, s.clipboard_reader, done)) return;
  done(immediate_command(command, args, s));
}

void dispatch_request(std::string_view request_json, Services& s, ReplyDone done) {
  json request = json::parse(request_json, nullptr, /*allow_exceptions=*/false);
  if (request.is_discarded() || !request.is_object())
    return done(Reply::failure("invalid request: not a JSON object"));
  auto cmd = request.find("command");
  if (cmd == request.end() || !cmd->is_string())
    return done(Reply::failure("invalid request: \"command\" is missing or not text"));
  // A missing "args" counts as an empty object, while an explicit null is passed on as null.
  static const json kNoArgs = json::object();
  auto args = request.find("args");
  // The command name and the arguments refer into request, which ends with this function, so a
  // handler that answers later must not keep references to them.
  dispatch(cmd->get_ref<const std::string&>(), args == request.end() ? kNoArgs : *args, s, std::move(done));
}

std::string encode_reply(const Reply& reply) {
  json out = json::object();
  out["ok"] = reply.ok;
  if (reply.ok)
    out["value"] = reply.value;
  else
    out["error"] = reply.error;
  // Replacement keeps the reply valid JSON even if some text were not valid UTF-8.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace kesto
