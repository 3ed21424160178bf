// The page's two font tokens fitted to the fonts this machine has.
//
// The page names fonts of several desktops ("Segoe UI", "PingFang SC", -apple-system, …). A web
// engine looks each name up until one is found, and WebKitGTK pays a fontconfig match for every
// missing name, for every size and weight the page uses: on a first screen that was a few hundred
// milliseconds. Handing the page the same stacks without the names that cannot be found here
// draws the same fonts without those lookups.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// The theme's `--font-sans` and `--font-mono`, exactly as the page's theme sheet declares them.
inline constexpr std::string_view kPageSansStack =
    R"(-apple-system, BlinkMacSystemFont, "Segoe UI", system-ui, "PingFang SC", "Microsoft YaHei", Roboto, sans-serif)";
inline constexpr std::string_view kPageMonoStack = R"(ui-monospace, "SF Mono", "JetBrains Mono", Consolas, monospace)";

struct InstalledFonts {
  // Whether a font family of this name is installed (any case).
  std::function<bool(std::string_view family)> has;
  // The desktop's interface font family, as its settings name it (a comma list is allowed);
  // empty when unknown.
  std::string interface_family;
};

// The family names of a CSS font-family value, unquoted, in order.
std::vector<std::string> font_family_names(std::string_view list);

// `stack` keeping only what can be found here: the generic families, installed families, and in
// place of the system interface names (-apple-system, BlinkMacSystemFont, system-ui) the
// desktop's interface font when it is installed. Each family once; concrete names quoted.
std::string fit_font_stack(std::string_view stack, const InstalledFonts& fonts);

// A style sheet that sets both tokens on the root, outranking the theme's own declaration.
std::string font_token_sheet(const InstalledFonts& fonts);

}  // namespace kesto
