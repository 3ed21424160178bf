// UTF-8 helpers shared by the command and mirror rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// Decodes UTF-8; every ill-formed sequence becomes one U+FFFD (so decoding never fails).
std::vector<char32_t> decode_utf8(std::string_view text);
std::string encode_utf8(const std::vector<char32_t>& scalars);
void append_utf8(std::string& out, char32_t scalar);
bool is_valid_utf8(std::string_view text);

// Characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// The text with A-Z turned into a-z; every other byte as it is.
std::string ascii_lower(std::string_view text);

// Characters a file name may not hold: U+0000-U+001F and " * / : < > ? \ |.
bool is_file_name_forbidden(char32_t c);

}  // namespace kesto
