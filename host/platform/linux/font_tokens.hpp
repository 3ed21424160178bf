// Fits the page's font tokens to the fonts fontconfig knows on this machine (see core/font_stack).
#pragma once

#include <webkit/webkit.h>

namespace kesto {

// Adds a style sheet with the fitted tokens to every page of `content`.
void add_font_token_sheet(WebKitUserContentManager* content);

}  // namespace kesto
