// Keeps the main view on the app: web and mail links go to the system's default handler,
// everything else that would leave the app is refused.
#pragma once

#include <webkit/webkit.h>

namespace kesto {

// Hands `uri` to the system's default handler for its scheme (the browser, the mail program).
void open_with_system(const char* uri);

// Decides every navigation, new-window request and main-frame response of `view`.
void guard_navigation(WebKitWebView* view);

}  // namespace kesto
