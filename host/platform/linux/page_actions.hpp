// Requests from outside the page (a later `kesto --new`, `--picker`, `--search TEXT`) handed to
// the page as the window event "kesto-remote-action" with {action, text}, or, while the page's
// script has not started listening yet, left in its mailbox `window.kestoRemoteActions`. They
// wait here until the page has loaded; the page itself holds them until its workbench is ready.
#pragma once

#include <webkit/webkit.h>

#include <string>
#include <utility>
#include <vector>

namespace kesto {

class PageActions {
 public:
  // Queues one action for the page.
  void add(std::string action, std::string text);
  // Hands every queued action to the page in `view`, in order, when the view shows the app.
  void deliver(WebKitWebView* view);

 private:
  std::vector<std::pair<std::string, std::string>> pending_;
};

}  // namespace kesto
