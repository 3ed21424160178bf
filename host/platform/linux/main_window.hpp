// The main window on GTK 4 with a WebKitGTK 6.0 web view.
#pragma once

#include <webkit/webkit.h>

#include "platform/data_folder.hpp"
#include "platform/window.hpp"

namespace kesto {

// Hooks for test builds (KESTO_AUTOMATION); a release build never sets any of them.
struct TestHooks {
  bool automation = false;  // let WebKitWebDriver drive the window
  // Once the page has loaded: run this async function body in the page with the app's real,
  // persistent storage (WebDriver sessions get ephemeral storage), print its JSON result on
  // stdout and close.
  std::string eval_and_quit;
  // Print "[bench] dom-content-loaded" on stdout when the page's DOMContentLoaded reaches the
  // native side through the bridge's isolated world, then close.
  bool report_ready = false;
};

class GtkMainWindow final : public MainWindow {
 public:
  GtkMainWindow(DataFolder& data, TestHooks hooks) : data_(data), hooks_(std::move(hooks)), automation_(hooks_.automation) {}
  ~GtkMainWindow() override;
  bool open(const AppContext& context, BridgeHandler handler, std::string& error) override;
  int run() override;

  // Signal handlers, public only for the C callbacks.
  void serve(WebKitURISchemeRequest* request);
  gboolean on_bridge_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void on_link_clicked(JSCValue* value);
  gboolean on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  gboolean on_load_failed(const char* uri, const GError* error);
  void on_web_process_terminated(WebKitWebProcessTerminationReason reason);
  void on_load_finished();
  void on_committed(const char* uri);
  void on_window_destroyed();
  void on_test_result(const std::string& json);
  void on_ready_reported();
  WebKitWebView* view() const { return view_; }

 private:
  DataFolder& data_;
  TestHooks hooks_;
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
