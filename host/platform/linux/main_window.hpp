// The main window on GTK 4 with a WebKitGTK 6.0 web view.
#pragma once

#include <webkit/webkit.h>

#include <memory>
#include <vector>

#include "core/ports/data_folder.hpp"
#include "core/ports/window.hpp"
#include "platform/linux/page_actions.hpp"
#include "platform/linux/page_flush_close.hpp"
#include "platform/linux/test_hooks.hpp"

namespace kesto {

class PageBridge;

class GtkMainWindow final : public MainWindow {
 public:
  GtkMainWindow(DataFolder& data, TestOptions test_options);
  ~GtkMainWindow() override;
  bool open(const AppContext& context, BridgeHandler handler, std::string& error) override;
  int run() override;

  // A later start of the program: the window comes to the front (`startup_id`, when not empty,
  // is the later start's startup-notification id or activation token). False when there is no
  // window to show any more, because it is closing.
  bool bring_to_front(const std::string& startup_id);
  // Hands `action` with `text` to the page, at once or as soon as it has loaded.
  void perform(std::string action, std::string text);

  // Signal handlers, public only for the C callbacks.
  void on_web_process_terminated(WebKitWebProcessTerminationReason reason);
  void on_load_started();
  void on_load_finished();
  void on_committed(const char* uri);
  void on_window_destroyed();
  // The window manager's close request, the close button, a terminate signal, the page's own
  // window.close(): the page writes what is pending first.
  void close();

 private:

  DataFolder& data_;
  TestHooks tests_;
  PageFlushClose flush_close_;
  PageActions actions_;
  std::unique_ptr<PageBridge> bridge_;
  const AppContext* context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitNetworkSession* session_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool loaded_ = false;       // the page has loaded once
  bool page_showing_ = false;  // the current load of the page has finished
  bool closing_ = false;
  int exit_status_ = 0;
  std::vector<guint> signal_sources_;
};

}  // namespace kesto
