// Where the main view may go: it stays on the app's own origin; web and mail links go to the
// system's default handler; everything else is refused.
#pragma once

#include <string>
#include <string_view>

namespace kesto {

enum class NavigationVerdict {
  allow,         // the app's own page, or a frame document (about:, data:, blob:)
  frame_only,    // http(s): fine for an iframe (frame-src limits which), never for the main view
  open_external, // hand to the system's default handler instead
  refuse,
};

// Lower-cased scheme of an absolute URL, empty when there is none.
std::string url_scheme(std::string_view url);

// True for the schemes the system's default handler may receive: http, https, mailto.
bool is_external_link(std::string_view url);

// A navigation inside the view (main frame or a frame; WebKit does not say which).
NavigationVerdict navigation_verdict(std::string_view url);

// A request for a new window (target=_blank, window.open): never a window of our own.
NavigationVerdict new_window_verdict(std::string_view url);

}  // namespace kesto
