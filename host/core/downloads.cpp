/*
 * Settles the name and place of a saved file and builds the script that reports it. The name is
 * first reduced to a bare one, then numbered until a free path is found.
 */
#include "core/downloads.hpp"

#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace kesto {

std::string download_file_name(std::string_view suggested) {
  // Either slash counts, so a/b\c.txt gives c.txt; a name ending in a slash is left empty and
  // becomes "download" below.
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  std::string name;
  for (char32_t c : decode_utf8(suggested)) append_utf8(name, c < 0x20 || c == 0x7f ? U'_' : c);
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::filesystem::path unique_download_path(const std::filesystem::path& folder, std::string_view name,
                                           const std::function<bool(const std::filesystem::path&)>& exists) {
  const std::string file(name);
  std::filesystem::path candidate = folder / file;
  if (!exists(candidate)) return candidate;
  // Split at the last dot that is not the first character ("kesto.json" → "kesto" + ".json").
  const auto dot = file.rfind('.');
  // ".profile" has no extension here and becomes ".profile (1)", while "a.tar.gz" becomes "a.tar
  // (1).gz".
  const bool has_ext = dot != std::string::npos && dot > 0;
  const std::string stem = has_ext ? file.substr(0, dot) : file;
  const std::string ext = has_ext ? file.substr(dot) : std::string();
  for (int i = 1;; ++i) {
    candidate = folder / (stem + " (" + std::to_string(i) + ")" + ext);
    if (!exists(candidate)) return candidate;
  }
}

std::string download_saved_script(std::string_view path) {
  // JSON text also reads as a script expression, so quotes and backslashes in the path arrive
  // escaped.
  const nlohmann::json detail = {{"path", std::string(path)}};
  return "window.dispatchEvent(new CustomEvent(\"kesto:download-saved\",{detail:" +
         detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}));";
}

}  // namespace kesto
