#pragma once

#include <webkit/webkit.h>

namespace kesto {

// Chooses how the web view draws. Without a GPU (no DRM render node: a virtual machine, a remote
// or headless display) WebKit's compositing runs on a software GL and each frame of a long draft
// costs about a hundred milliseconds; drawing without compositing is several times faster there.
// With a GPU the engine's own default stays.
void choose_render_mode(WebKitSettings* settings);

}  // namespace kesto
