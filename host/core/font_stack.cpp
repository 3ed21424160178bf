#include "core/font_stack.hpp"

#include <algorithm>
#include <initializer_list>

#include "core/text.hpp"

namespace kesto {

namespace {


std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  const std::string key = ascii_lower(name);
  return std::ranges::any_of(names, [&](std::string_view n) { return key == n; });
}

bool is_generic(std::string_view name) {
  return one_of(name, {"serif", "sans-serif", "monospace", "cursive", "fantasy", "math", "emoji", "fangsong"});
}

// Names that stand for a platform's own interface font.
bool is_system_interface(std::string_view name) {
  return one_of(name, {"-apple-system", "blinkmacsystemfont", "system-ui"});
}

// The ui-* keywords have no font of their own in this engine: they are looked up and missed.
bool is_ui_keyword(std::string_view name) {
  return one_of(name, {"ui-monospace", "ui-sans-serif", "ui-serif", "ui-rounded"});
}

// A CSS string: the family's name cannot end the string or the declaration early.
std::string quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n' || c == '\r' || c == '\f') {
      out += "\\a ";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// A desktop setting's family list ("Cantarell" or "Ubuntu, Noto Sans"): plain names, no CSS quoting.
std::vector<std::string> split_commas(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view name = trim(list.substr(0, comma));
    if (!name.empty()) names.emplace_back(name);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return names;
}

}  // namespace

std::vector<std::string> font_family_names(std::string_view list) {
  std::vector<std::string> names;
  std::string current;
  char quote = 0;
  bool escaped = false;
  for (char c : list) {
    if (escaped) {
      current += c;
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        current += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ',') {
      names.emplace_back(trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  names.emplace_back(trim(current));
  std::erase_if(names, [](const std::string& n) { return n.empty(); });
  return names;
}

std::string fit_font_stack(std::string_view stack, const InstalledFonts& fonts) {
  std::vector<std::string> kept;
  std::vector<std::string> seen;
  const auto add = [&](const std::string& name, bool generic) {
    const std::string key = ascii_lower(name);
    if (std::ranges::find(seen, key) != seen.end()) return;
    seen.push_back(key);
    kept.push_back(generic ? key : quoted(name));
  };
  const auto installed = [&](std::string_view name) { return fonts.has && fonts.has(name); };
  for (const std::string& name : font_family_names(stack)) {
    if (is_generic(name)) {
      add(name, true);
    } else if (is_system_interface(name)) {
      for (const std::string& family : split_commas(fonts.interface_family)) {
        if (installed(family)) {
          add(family, false);
          break;
        }
      }
    } else if (!is_ui_keyword(name) && installed(name)) {
      add(name, false);
    }
  }
  // Nothing left would leave the token empty and every text in the engine's default font.
  if (kept.empty()) return std::string(trim(stack));
  std::string out;
  for (const std::string& name : kept) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::string font_token_sheet(const InstalledFonts& fonts) {
  // Two root selectors outrank the theme's single `:root`, whichever sheet comes first.
  return ":root:root { --font-sans: " + fit_font_stack(kPageSansStack, fonts) +
         "; --font-mono: " + fit_font_stack(kPageMonoStack, fonts) + "; }\n";
}

}  // namespace kesto
