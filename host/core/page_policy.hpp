// The content security policy of each document the host serves: the compiled-in policy, with
// the AI service origins the user allowed added to connect-src.
#pragma once

#include <string>
#include <vector>

#include "core/ai_origins.hpp"
#include "core/csp.hpp"

namespace kesto {

class PagePolicy {
 public:
  PagePolicy(CspOptions base, DataFolder& data);

  // The policy for the HTML document about to be served, composed from the allowed-origins file
  // as it is now. A file that cannot be read adds nothing: the page then reaches the presets
  // alone, never more than the user allowed.
  std::string document_csp();

  // The connect-src sources of the last document served (before any: of the compiled-in policy).
  // A document keeps the policy it was served with, so an origin allowed since then is not among
  // them until the page reloads.
  const std::vector<std::string>& admitted() const { return admitted_; }

  AllowedAiOrigins& allowed() { return allowed_; }

 private:
  CspOptions base_;
  AllowedAiOrigins allowed_;
  std::vector<std::string> admitted_;
};

}  // namespace kesto
