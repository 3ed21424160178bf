// The system clipboard, plain-text write only.
#pragma once

#include <string>
#include <string_view>

namespace kesto {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content with `text`. On failure returns false and sets `error`.
  virtual bool write_text(std::string_view text, std::string& error) = 0;
};

}  // namespace kesto
