// Input rules the service shares with the page's account client.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kesto::sync {

// Mainland China mobile numbers: 11 digits, "1", then 3 to 9, then nine digits.
bool is_phone(std::string_view text);
bool is_code(std::string_view text);

struct NameRefused {
  std::string message;
};
// The trimmed display name, or the message of the rule it breaks.
std::variant<std::string, NameRefused> check_display_name(std::string_view value);

}  // namespace kesto::sync
