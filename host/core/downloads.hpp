// Where a file the page saves (a backup export) goes: the downloads folder, never over an
// existing file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kesto {

// A bare file name from the name the page suggested: no folders, no control characters, never
// empty or a dot name.
std::string download_file_name(std::string_view suggested);

// `folder/name`, or "stem (1).ext", "stem (2).ext", … when that already exists.
std::filesystem::path unique_download_path(const std::filesystem::path& folder, std::string_view name,
                                           const std::function<bool(const std::filesystem::path&)>& exists);

// The script that tells the page where a download went: a "kesto:download-saved" window event
// whose detail holds the saved path as JSON text (bytes that are not UTF-8 become U+FFFD).
std::string download_saved_script(std::string_view path);

}  // namespace kesto
