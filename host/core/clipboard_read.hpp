// The clipboard read command: the page asks for the clipboard's text when a template uses it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

#include "core/commands.hpp"

namespace kesto {

inline constexpr std::string_view kClipboardReadCommand = "read_clipboard_text";

// A larger clipboard text is refused rather than pushed through the bridge into the page.
inline constexpr std::size_t kClipboardReadLimit = 8 * 1024 * 1024;

// Answers `read_clipboard_text` through `done` (the text, or null when the clipboard holds none)
// and returns true; returns false, touching nothing, for any other command.
bool clipboard_read_command(std::string_view command, const nlohmann::json& args, ClipboardReader* reader,
                            ReplyDone& done);

}  // namespace kesto
