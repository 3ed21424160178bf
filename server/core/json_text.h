// Writing JSON text by hand, for answers that are mostly stored record texts spliced together.
#pragma once

#include <string>
#include <string_view>

namespace kesto::sync {

// Appends `text` as a JSON string; invalid UTF-8 becomes U+FFFD so the answer stays valid JSON.
void append_json_string(std::string& out, std::string_view text);
std::string json_string(std::string_view text);
// Appends a finite number as JSON: integers as integers, others in their shortest round-trip form.
void append_json_number(std::string& out, double value);

bool is_valid_utf8(std::string_view text);
// The length a JavaScript string of this UTF-8 text would have (UTF-16 code units).
std::size_t utf16_length(std::string_view text);
// At most `limit` code points of `text`, with "…" when cut.
std::string shortened(std::string_view text, std::size_t limit);

}  // namespace kesto::sync
