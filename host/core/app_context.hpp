// Everything the host is built from, compiled in: identity, window, security policy, page files.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/assets.hpp"
#include "core/csp.hpp"

namespace kesto {

struct AppContext {
  std::string identifier;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::string entry_url;
  // The compiled-in policy, and what it is composed of.
  std::string csp;
  CspOptions csp_options;
  // When set, gives the policy of each HTML document as it is served (the compiled-in one plus
  // the AI origins the user allowed); `csp` serves otherwise.
  std::function<std::string()> document_csp;
  AssetTable assets{{}};
};

// Fails (false, `error` set) only on broken build output: an account base URL (or a test
// build's extra AI origin, empty when none) that is not an http(s) URL, or a page without
// "/index.html".
bool build_app_context(std::string_view account_base_url, std::string_view test_ai_origin,
                       const AssetTable& assets, AppContext& out, std::string& error);

}  // namespace kesto
