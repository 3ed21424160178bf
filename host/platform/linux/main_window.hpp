// The main window on GTK 4 with a WebKitGTK 6.0 web view.
#pragma once

#include <webkit/webkit.h>

#include <memory>

#include "core/ports/data_folder.hpp"
#include "core/ports/window.hpp"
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

 private:
  void close();

  DataFolder& data_;
  TestHooks tests_;
  std::unique_ptr<PageBridge> bridge_;
  const AppContext* context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitNetworkSession* session_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool loaded_ = false;
  int exit_status_ = 0;
};

}  // namespace kesto
