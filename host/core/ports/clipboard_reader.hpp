// The system clipboard, plain-text read. The system answers later, on the event loop.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kesto {

struct ClipboardText {
  bool ok = false;
  std::optional<std::string> text;  // nullopt: the clipboard holds no text
  std::string error;                // set when !ok
};

class ClipboardReader {
 public:
  virtual ~ClipboardReader() = default;
  // Reads the clipboard's text and calls `done` exactly once, possibly after returning.
  virtual void read_text(std::function<void(ClipboardText)> done) = 0;
};

}  // namespace kesto
