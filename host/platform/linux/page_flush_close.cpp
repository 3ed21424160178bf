/*
 * Delays a close until the page has written its pending data or a time limit runs out. request()
 * starts a timer and an asynchronous script call; whichever ends first reaches finish(), which
 * stops the other and runs the close callback. Both flags stay set, so one object serves one
 * close.
 */
#include "platform/linux/page_flush_close.hpp"

#include <cstdio>

namespace kesto {

namespace {

// The page registers `window.kestoFlushPending(): Promise<void>`; a page that has not (yet)
// has nothing to write.
constexpr const char* kFlushScript = R"JS(const flush = window.kestoFlushPending;
if (typeof flush === 'function') await flush();
return true;)JS";

// A script error still closes the window, since waiting longer would gain nothing. After a
// cancellation self is not touched, because finish() has already run.
void flushed_cb(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    // Cancelled: the time limit closed the window already.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      std::fprintf(stderr, "[host] the page could not write what was pending: %s\n", error->message);
      static_cast<PageFlushClose*>(self)->finish();
    }
    g_error_free(error);
    return;
  }
  static_cast<PageFlushClose*>(self)->finish();
}

gboolean limit_cb(gpointer self) {
  std::fprintf(stderr, "[host] the page did not finish writing within %u ms; closing\n", kPageFlushLimitMs);
  static_cast<PageFlushClose*>(self)->time_up();
  return G_SOURCE_REMOVE;
}

}  // namespace

PageFlushClose::~PageFlushClose() {
  if (timer_) g_source_remove(timer_);
  if (cancellable_) g_object_unref(cancellable_);
}

void PageFlushClose::request(WebKitWebView* view, std::function<void()> close) {
  if (started_) return;
  started_ = true;
  close_ = std::move(close);
  // With no view there is nothing to wait for, so the callback runs before request() returns.
  if (!view) return finish();
  cancellable_ = g_cancellable_new();
  timer_ = g_timeout_add(kPageFlushLimitMs, limit_cb, this);
  webkit_web_view_call_async_javascript_function(view, kFlushScript, -1, nullptr, nullptr, nullptr, cancellable_,
                                                 flushed_cb, this);
}

// Clearing the id first keeps finish() from removing a source that limit_cb ends itself through
// its return value.
void PageFlushClose::time_up() {
  timer_ = 0;  // this source is ending
  finish();
}

// If the page is done after 300 ms, the timer is removed with 1700 ms left. The flag is set before
// the cancel and the callback, so a nested or later call does nothing.
void PageFlushClose::finish() {
  if (finished_) return;
  finished_ = true;
  if (timer_) {
    g_source_remove(timer_);
    timer_ = 0;
  }
  if (cancellable_) g_cancellable_cancel(cancellable_);
  if (close_) close_();
}

}  // namespace kesto
