/*
 * Builds each document's policy from a fresh copy of the base options, so origins no longer listed
 * drop out.
 */
#include "core/page_policy.hpp"

#include <utility>

namespace kesto {

PagePolicy::PagePolicy(CspOptions base, DataFolder& data)
    : base_(std::move(base)), allowed_(data), admitted_(connect_src_sources(base_)) {}

std::string PagePolicy::document_csp() {
  CspOptions options = base_;
  const AiOriginsOutcome listed = allowed_.list();
  if (listed.ok) options.allowed_ai_origins = listed.origins;
  // Taken from the same options as the returned policy, so the two agree.
  admitted_ = connect_src_sources(options);
  return content_security_policy(options);
}

}  // namespace kesto
