// Host command dispatch: one command name, one argument object, one JSON value or one error text.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "core/ports/clipboard.hpp"
#include "core/ports/clipboard_reader.hpp"
#include "core/ports/data_folder.hpp"
#include "core/ports/vault.hpp"

namespace kesto {

inline constexpr std::string_view kClipboardWriteCommand = "plugin:clipboard-manager|write_text";

class PagePolicy;

struct Services {
  SecretStore& vault;
  Clipboard& clipboard;
  DataFolder& data;
  // The policy of the documents the page is served with; the AI origin commands need it.
  PagePolicy* page_policy = nullptr;
  // Absent where the platform offers no clipboard read; the command then answers an error.
  ClipboardReader* clipboard_reader = nullptr;
};

struct Reply {
  bool ok = false;
  nlohmann::json value;  // null for commands without a result
  std::string error;     // always a plain text

  static Reply success(nlohmann::json v = nullptr) { return {true, std::move(v), {}}; }
  static Reply failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

using ReplyDone = std::function<void(Reply)>;

// Runs one command and answers through `done` exactly once: at once, or later on the event loop
// when the command waits on the system (the vault). `args` may be anything JSON can hold;
// nothing here throws or crashes.
void dispatch(std::string_view command, const nlohmann::json& args, Services& services, ReplyDone done);

// Runs one bridge request {"command": text, "args": object} given as JSON text.
void dispatch_request(std::string_view request_json, Services& services, ReplyDone done);

// {"ok":true,"value":…} or {"ok":false,"error":"…"}; always valid JSON.
std::string encode_reply(const Reply& reply);

}  // namespace kesto
