// The main window on GTK 4 with a WebKitGTK 6.0 web view.
#pragma once

#include <webkit/webkit.h>

#include <memory>
#include <vector>

#include "core/ports/data_folder.hpp"
#include "core/ports/window.hpp"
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

  // Signal handlers, public only for the C callbacks.
  void on_web_process_terminated(WebKitWebProcessTerminationReason reason);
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
  std::unique_ptr<PageBridge> bridge_;
  const AppContext* context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitNetworkSession* session_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool loaded_ = false;
  int exit_status_ = 0;
  std::vector<guint> signal_sources_;
};

}  // namespace kesto
