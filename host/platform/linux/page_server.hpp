// Serves the app's own origin (kesto://app/…) from the compiled-in page files.
#pragma once

#include <webkit/webkit.h>

#include "core/app_context.hpp"

namespace kesto {

// Registers the page scheme on `web_context` as secure and CORS-enabled (so IndexedDB and
// localStorage work) and answers its requests from `context`'s asset table, HTML documents
// under the content security policy. `context` must outlive the web context.
void serve_page_scheme(WebKitWebContext* web_context, const AppContext& context);

}  // namespace kesto
