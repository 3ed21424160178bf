/*
 * Answers the page's three requests about allowed AI origins. The command name is matched first,
 * so a foreign command gets nullopt before any service or argument is looked at. The work goes to
 * the policy's AllowedAiOrigins.
 */
#include "core/ai_origin_commands.hpp"

#include <string>

#include "core/commands.hpp"
#include "core/page_policy.hpp"

namespace kesto {

namespace {

using json = nlohmann::json;

// All three commands answer through here, so a change returns the list as it stands afterwards; a
// failed outcome sends only its error text.
Reply answer(const AiOriginsOutcome& outcome, const PagePolicy& policy) {
  if (!outcome.ok) return Reply::failure(outcome.error);
  return Reply::success(json{{"allowed", outcome.origins}, {"admitted", policy.admitted()}});
}

}  // namespace

std::optional<Reply> ai_origin_command(std::string_view command, const json& args, Services& services) {
  const bool list = command == "ai_origins_list";
  const bool allow = command == "ai_origin_allow";
  const bool remove = command == "ai_origin_remove";
  if (!list && !allow && !remove) return std::nullopt;
  if (!services.page_policy) return Reply::failure(std::string(command) + ": unavailable");
  PagePolicy& policy = *services.page_policy;
  // Handled before the argument check, because listing takes no origin.
  if (list) return answer(policy.allowed().list(), policy);

  const json* origin = nullptr;
  if (args.is_object()) {
    auto it = args.find("origin");
    if (it != args.end() && it->is_string()) origin = &*it;
  }
  if (!origin) return Reply::failure(std::string(command) + ": argument \"origin\" is missing or not text");
  const auto& text = origin->get_ref<const std::string&>();
  return answer(allow ? policy.allowed().add(text) : policy.allowed().remove(text), policy);
}

}  // namespace kesto
