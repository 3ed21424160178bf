// The main window on GTK 4 with a WebKitGTK 6.0 web view.
#pragma once

#include <webkit/webkit.h>

#include "platform/data_folder.hpp"
#include "platform/window.hpp"

namespace kesto {

class GtkMainWindow final : public MainWindow {
 public:
  // `automation`: let WebKitWebDriver drive this window (test builds only).
  GtkMainWindow(DataFolder& data, bool automation) : data_(data), automation_(automation) {}
  ~GtkMainWindow() override;
  bool open(const AppContext& context, BridgeHandler handler, std::string& error) override;
  int run() override;

  // Signal handlers, public only for the C callbacks.
  void serve(WebKitURISchemeRequest* request);
  gboolean on_bridge_message(JSCValue* value, WebKitScriptMessageReply* reply);
  gboolean on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  gboolean on_load_failed(const char* uri, const GError* error);
  void on_web_process_terminated(WebKitWebProcessTerminationReason reason);
  void on_load_finished() { loaded_ = true; }
  void on_window_destroyed();
  WebKitWebView* view() const { return view_; }

 private:
  DataFolder& data_;
  bool automation_;
  const AppContext* context_ = nullptr;
  BridgeHandler handler_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitNetworkSession* session_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool loaded_ = false;
  int exit_status_ = 0;
};

}  // namespace kesto
