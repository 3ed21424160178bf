// The content security policy attached to every HTML document the host serves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// API origins of the AI provider presets, in the order the page's preset table lists them.
const std::vector<std::string_view>& preset_api_origins();

// Origin of the WeChat open platform's web login pages, shown inside the account frame.
inline constexpr std::string_view kWeChatLoginOrigin = "https://open.weixin.qq.com";

// "scheme://host[:port]" of an absolute http(s) URL, lower-cased scheme and host; nullopt when
// the text is not such a URL. The account service base URL is configured as a URL with a path.
std::optional<std::string> origin_of_url(std::string_view url);

struct CspOptions {
  std::string account_origin;
  // Origin of a local development server ("http://127.0.0.1:5173"); adds its http: and ws: forms.
  std::optional<std::string> dev_server_origin;
  // Test builds only: one more origin for connect-src (a loopback fake AI service), listed last.
  std::optional<std::string> test_ai_origin;
  // Origins the user allowed for a local or self-hosted AI service (canonical, see
  // ai_origins.hpp), listed after everything else.
  std::vector<std::string> allowed_ai_origins;
};

// The sources of connect-src, in order.
std::vector<std::string> connect_src_sources(const CspOptions& options);

// Directives in their fixed order, joined by "; ", sources joined by single blanks.
std::string content_security_policy(const CspOptions& options);

}  // namespace kesto
