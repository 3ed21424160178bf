// The clipboard's text on a Linux desktop (GDK), read asynchronously on the event loop.
#pragma once

#include "core/ports/clipboard_reader.hpp"

namespace kesto {

class GdkClipboardReader final : public ClipboardReader {
 public:
  void read_text(std::function<void(ClipboardText)> done) override;
};

}  // namespace kesto
