// The host bridge on the native side: `window.kestoHost.invoke` in the app's top frame, answered
// by the command handler; plain clicks on web and mail links handed to the system.
#pragma once

#include <webkit/webkit.h>

#include "core/ports/window.hpp"

namespace kesto {

class PageBridge {
 public:
  explicit PageBridge(BridgeHandler handler) : handler_(std::move(handler)) {}
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Injects the bridge scripts and registers the native message handlers on `content`.
  void install(WebKitUserContentManager* content);
  // The view whose address every message is checked against; null once the view is gone.
  void attach(WebKitWebView* view) { view_ = view; }

  // Signal handlers, public only for the C callbacks.
  void on_request(JSCValue* value, WebKitScriptMessageReply* reply);
  void on_link_clicked(JSCValue* value);

 private:
  bool from_app_page() const;

  BridgeHandler handler_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace kesto
