/*
 * Builds the policy text in two stages: connect_src_sources gathers the origins that requests may
 * go to, and content_security_policy sets them beside the sources of the other directives and
 * joins everything into one string. origin_of_url stands apart from that path and reduces a URL to
 * its origin. Sources are copied into the policy unescaped, so the options must already hold plain
 * origins.
 */
#include "core/csp.hpp"

#include <algorithm>
#include <cctype>

namespace kesto {

const std::vector<std::string_view>& preset_api_origins() {
  // Built on the first call; the views point at string literals, so they stay valid for the whole
  // run.
  static const std::vector<std::string_view> origins = {
      "https://api.deepseek.com",          "https://api.openai.com",
      "https://api.anthropic.com",         "https://generativelanguage.googleapis.com",
      "https://api.mistral.ai",            "https://api.cohere.ai",
      "https://api.moonshot.cn",           "https://qianfan.baidubce.com",
      "https://dashscope.aliyuncs.com",    "https://spark-api-open.xf-yun.com",
      "https://open.bigmodel.cn",          "https://api.sensenova.cn",
  };
  return origins;
}

std::optional<std::string> origin_of_url(std::string_view url) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
  };
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string scheme = lower(url.substr(0, sep));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(sep + 3);
  // The authority ends at the first /, ? or #, or at the end of the text when there is none.
  // Box:80/v1 gives box:80, as a port is kept even when it is the scheme's default.
  const auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // Credentials never belong in a policy source; a URL carrying them is rejected outright.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  for (unsigned char c : authority) {
    // In a policy, blanks separate sources, a semicolon ends a directive and a comma ends the
    // policy, so a host holding one would change its meaning. The range test also refuses
    // non-ASCII bytes, so an international host must come in its ASCII form.
    if (c <= 0x20 || c >= 0x7f || c == '\\' || c == ';' || c == ',' || c == '\'' || c == '"')
      return std::nullopt;
  }
  return scheme + "://" + lower(authority);
}

std::vector<std::string> connect_src_sources(const CspOptions& options) {
  std::vector<std::string> connect = {"'self'"};
  // The host bridge travels over the web view's own script-message channel, not over a URL,
  // so no command-channel origin needs to be admitted here.
  if (options.dev_server_origin) {
    const std::string& dev = *options.dev_server_origin;
    const auto sep = dev.find("://");
    const std::string hostport = sep == std::string::npos ? dev : dev.substr(sep + 3);
    connect.push_back("http://" + hostport);
    connect.push_back("ws://" + hostport);
  }
  for (auto origin : preset_api_origins()) connect.emplace_back(origin);
  connect.push_back(options.account_origin);
  if (options.test_ai_origin) connect.push_back(*options.test_ai_origin);
  // Compared as exact text, so an origin already listed is not added twice, but one differing only
  // in case would be.
  for (const auto& origin : options.allowed_ai_origins)
    if (std::find(connect.begin(), connect.end(), origin) == connect.end()) connect.push_back(origin);
  return connect;
}

std::string content_security_policy(const CspOptions& options) {
  const std::vector<std::string> connect = connect_src_sources(options);

  auto join = [](const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
      if (!out.empty()) out += ' ';
      out += p;
    }
    return out;
  };

  // A vector of pairs keeps the directives in the order written here.
  const std::vector<std::pair<std::string, std::string>> directives = {
      {"default-src", "'self'"},
      {"connect-src", join(connect)},
      // Pictures come from the page itself (the custom scheme is 'self'); no local-file origin
      // is served, so none is listed.
      {"img-src", "'self' data: blob:"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"font-src", "'self' data:"},
      {"script-src", "'self'"},
      {"frame-src", options.account_origin + " " + std::string(kWeChatLoginOrigin)},
      {"object-src", "'none'"},
      {"base-uri", "'none'"},
      {"form-action", "'none'"},
      {"frame-ancestors", "'none'"},
  };
  std::string policy;
  for (const auto& [name, sources] : directives) {
    if (!policy.empty()) policy += "; ";
    policy += name + " " + sources;
  }
  return policy;
}

}  // namespace kesto
