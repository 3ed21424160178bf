// Closing never loses typing: before the window goes, the page is asked to write everything it
// still holds back (the draft save and the other debounced writes), and the window closes when
// the page says it is done, or after two seconds at most.
#pragma once

#include <webkit/webkit.h>

#include <functional>

namespace kesto {

inline constexpr unsigned kPageFlushLimitMs = 2000;

class PageFlushClose {
 public:
  PageFlushClose() = default;
  PageFlushClose(const PageFlushClose&) = delete;
  PageFlushClose& operator=(const PageFlushClose&) = delete;
  ~PageFlushClose();

  // Asks the page in `view` (null: no page) to flush, then calls `close` once. Later requests
  // while one is under way change nothing.
  void request(WebKitWebView* view, std::function<void()> close);

  // Callbacks, public only for the C handlers.
  void finish();
  void time_up();

 private:
  std::function<void()> close_;
  GCancellable* cancellable_ = nullptr;
  guint timer_ = 0;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace kesto
