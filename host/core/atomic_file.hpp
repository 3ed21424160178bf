// Replacing a file so that a crash or a full disk leaves the old file or the new one, never half.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kesto {

// Writes `content` to a new file beside `target` (named `temp_prefix` + random + ".tmp"),
// flushes it to the disk and renames it over `target`. On failure the temporary file is
// removed, `target` is left as it was, and `reason` holds the system's description.
bool write_file_atomically(const std::filesystem::path& target, std::string_view content,
                           std::string_view temp_prefix, std::string& reason);

// The system's description of an errno value.
std::string system_reason(int err);

}  // namespace kesto
