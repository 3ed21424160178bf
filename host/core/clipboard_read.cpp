/*
 * Answers one command by checking its name, arguments and reader in turn, then leaves the reply to
 * a callback given to the reader.
 */
#include "core/clipboard_read.hpp"

#include <string>

namespace kesto {

bool clipboard_read_command(std::string_view command, const nlohmann::json& args, ClipboardReader* reader,
                            ReplyDone& done) {
  if (command != kClipboardReadCommand) return false;
  // Nothing to pass: an argument would mean a caller that expects something this does not do.
  const bool no_args = args.is_null() || (args.is_object() && args.empty());
  if (!no_args) {
    done(Reply::failure(std::string(command) + ": takes no arguments"));
    return true;
  }
  if (!reader) {
    done(Reply::failure("clipboard: reading is not available"));
    return true;
  }
  // The reply callback moves into the lambda here, so the caller must not use it after this
  // returns true.
  reader->read_text([done = std::move(done)](const ClipboardText& read) {
    if (!read.ok) return done(Reply::failure(read.error.empty() ? "clipboard: read refused" : read.error));
    // No text is answered with null, while an empty text goes out as "".
    if (!read.text) return done(Reply::success(nullptr));
    // Exactly 8388608 bytes still pass.
    if (read.text->size() > kClipboardReadLimit) return done(Reply::failure("clipboard: text too large"));
    done(Reply::success(*read.text));
  });
  return true;
}

}  // namespace kesto
