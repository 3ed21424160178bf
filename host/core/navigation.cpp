/*
 * Sorts URLs by scheme alone, apart from the app's own origin, which is matched by its full
 * prefix.
 */
#include "core/navigation.hpp"

#include <cctype>

#include "core/identity.hpp"

namespace kesto {

std::string url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

bool is_external_link(std::string_view url) {
  const std::string scheme = url_scheme(url);
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

NavigationVerdict navigation_verdict(std::string_view url) {
  // Must come before the scheme tests, which do not list "kesto": another host under that scheme
  // ends in refuse.
  if (is_app_url(url)) return NavigationVerdict::allow;
  const std::string scheme = url_scheme(url);
  if (scheme == "about" || scheme == "data" || scheme == "blob") return NavigationVerdict::allow;
  if (scheme == "http" || scheme == "https") return NavigationVerdict::frame_only;
  if (scheme == "mailto") return NavigationVerdict::open_external;
  return NavigationVerdict::refuse;
}

NavigationVerdict new_window_verdict(std::string_view url) {
  return is_external_link(url) ? NavigationVerdict::open_external : NavigationVerdict::refuse;
}

}  // namespace kesto
