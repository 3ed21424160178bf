/*
 * Checks the values set by the build and fills an AppContext from them and the compiled-in
 * constants. document_csp is not set here: main adds it afterwards, from the csp_options stored
 * here.
 */
#include "core/app_context.hpp"

#include "core/csp.hpp"
#include "core/identity.hpp"

namespace kesto {

bool build_app_context(std::string_view account_base_url, std::string_view test_ai_origin,
                       const AssetTable& assets, AppContext& out, std::string& error) {
  const auto account_origin = origin_of_url(account_base_url);
  if (!account_origin) {
    error = "account service base URL is not an http(s) URL: " + std::string(account_base_url);
    return false;
  }
  std::optional<std::string> ai_origin;
  if (!test_ai_origin.empty()) {
    ai_origin = origin_of_url(test_ai_origin);
    if (!ai_origin) {
      error = "test AI origin is not an http(s) URL: " + std::string(test_ai_origin);
      return false;
    }
  }
  if (!assets.find("/index.html")) {
    error = "the compiled-in page has no /index.html";
    return false;
  }
  // Every check comes before this first write, so a failed call leaves `out` as it was.
  out.identifier = std::string(kIdentifier);
  out.title = std::string(kWindowTitle);
  out.width = kWindowWidth;
  out.height = kWindowHeight;
  out.min_width = kWindowMinWidth;
  out.min_height = kWindowMinHeight;
  out.entry_url = std::string(kPageEntryUrl);
  out.csp_options = CspOptions{*account_origin, std::nullopt, ai_origin, {}};
  out.csp = content_security_policy(out.csp_options);
  // Copies a view, not the entries; the array behind the table must outlive the context.
  out.assets = assets;
  return true;
}

}  // namespace kesto
