// Host commands over the allowed AI service origins: list, allow, remove.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace kesto {

struct Reply;
struct Services;

// `ai_origins_list` (no arguments), `ai_origin_allow` and `ai_origin_remove` (argument `origin`,
// text). Each answers {"allowed": [origins in the file], "admitted": [connect-src sources of the
// document the page was served]}, so the page can tell a refused origin from a failing service.
// nullopt when `command` is none of them.
std::optional<Reply> ai_origin_command(std::string_view command, const nlohmann::json& args, Services& services);

}  // namespace kesto
