/*
 * Checks text typed by a user: phone numbers and codes byte by byte, display names by code point.
 * check_display_name decodes the name with code_points, tests and trims the decoded form, then
 * maps the trimmed span back to bytes so that the result is cut from the original UTF-8. The
 * functions keep no state.
 */
#include "core/rules.h"

#include <cstdint>
#include <vector>

namespace kesto::sync {
namespace {

// True for empty text, so callers check the length themselves.
bool all_digits(std::string_view text) {
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Decodes valid UTF-8 into code points; the caller has checked validity.
std::vector<std::uint32_t> code_points(std::string_view text) {
  std::vector<std::uint32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: E4 BD A0 starts with 1110, so three bytes are read and give
    // U+4F60.
    std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    std::uint32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(cp);
    i += length;
  }
  return points;
}

// What JavaScript's String.prototype.trim removes.
bool is_js_space(std::uint32_t cp) {
  return cp == 0x09 || cp == 0x0A || cp == 0x0B || cp == 0x0C || cp == 0x0D || cp == 0x20 || cp == 0xA0 ||
         cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

bool is_control(std::uint32_t cp) {
  return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

bool is_phone(std::string_view text) {
  // The length test must stay first: it makes text[0] and text[1] valid to read.
  return text.size() == 11 && text[0] == '1' && text[1] >= '3' && text[1] <= '9' && all_digits(text);
}

bool is_code(std::string_view text) { return text.size() == 6 && all_digits(text); }

std::variant<std::string, NameRefused> check_display_name(std::string_view value) {
  const auto points = code_points(value);
  // Runs before trimming, so a tab or line break at either end is refused, not trimmed away.
  for (const auto cp : points)
    if (is_control(cp)) return NameRefused{"用户名不能包含控制字符"};
  std::size_t first = 0;
  std::size_t last = points.size();
  while (first < last && is_js_space(points[first])) ++first;
  while (last > first && is_js_space(points[last - 1])) --last;
  if (first == last) return NameRefused{"用户名不能为空"};
  // Counts code points, not bytes: 32 Chinese characters pass although they take 96 bytes.
  if (last - first > 32) return NameRefused{"用户名长度不能超过 32 个字符"};
  // Cut the same span out of the UTF-8 text.
  std::size_t begin = 0;
  // Stays at the end of the text when nothing is trimmed there, because index then never reaches
  // last inside the loop.
  std::size_t end = value.size();
  std::size_t index = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Continuation bytes do not start a code point. For two spaces, "Ann" and one space, first is
    // 2 and last is 5, which gives bytes 2 to 5.
    if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
    if (index == first) begin = i;
    if (index == last) {
      end = i;
      break;
    }
    ++index;
  }
  return std::string(value.substr(begin, end - begin));
}

}  // namespace kesto::sync
