// Conversation mirror files: one Markdown file per conversation in the mirror folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/ports/data_folder.hpp"

namespace kesto {

inline constexpr std::string_view kErrIdRequired = "id_required";
inline constexpr std::string_view kDefaultMirrorTitle = "对话";
inline constexpr std::size_t kSafeTitleMaxScalars = 80;
// Longest file name, in bytes, the file systems we write to accept (ext4, btrfs, xfs, tmpfs).
inline constexpr std::size_t kMaxFileNameBytes = 255;

// Forbidden characters → "_", trim white space, trim dots, trim white space, first 80 scalar
// values, "对话" when nothing is left.
std::string safe_title(std::string_view title);

// A usable id is not blank and holds no character that the safe title would replace, so the
// file always lies directly in the mirror folder.
bool is_valid_mirror_id(std::string_view id);

// "<safe title>__<id>.md". When that is longer than the file system allows, the title is cut
// further, by whole characters, so the file can still be created.
std::string mirror_file_name(std::string_view title, std::string_view id,
                             std::size_t max_name_bytes = kMaxFileNameBytes);

// True when `name` is a mirror file of conversation `id`: it ends with "__" + id + ".md".
bool is_mirror_file_of(std::string_view name, std::string_view id);

struct MirrorOutcome {
  bool ok = false;
  std::string value;  // conversation_mirror_dir: the folder's path
  std::string error;
};

class MirrorFiles {
 public:
  explicit MirrorFiles(DataFolder& data) : data_(data) {}
  MirrorOutcome write(std::string_view id, std::string_view title, std::string_view content);
  MirrorOutcome remove(std::string_view id);
  MirrorOutcome folder();

 private:
  bool ensure_folder(std::filesystem::path& folder, std::string& error);
  DataFolder& data_;
};

}  // namespace kesto
