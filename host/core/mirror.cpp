/*
 * Keeps conversations as Markdown files whose names end in the conversation id, so the id finds a
 * file again after its title has changed. A write checks the id, builds the name from the cleaned
 * title, removes files of that id under other names, then writes the content atomically. Removal
 * uses the same scan without sparing a name. The folder is looked up and created on demand in each
 * operation, and the object keeps no list of files, so the directory itself is the only record.
 */
#include "core/mirror.hpp"

#include <system_error>

#include "core/atomic_file.hpp"
#include "core/identity.hpp"
#include "core/text.hpp"

namespace fs = std::filesystem;

namespace kesto {

namespace {

std::vector<char32_t> trim_white_space(std::vector<char32_t> s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && is_unicode_white_space(s[b])) ++b;
  while (e > b && is_unicode_white_space(s[e - 1])) --e;
  return {s.begin() + static_cast<std::ptrdiff_t>(b), s.begin() + static_cast<std::ptrdiff_t>(e)};
}

std::vector<char32_t> trim_dots(std::vector<char32_t> s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && s[b] == U'.') ++b;
  while (e > b && s[e - 1] == U'.') --e;
  return {s.begin() + static_cast<std::ptrdiff_t>(b), s.begin() + static_cast<std::ptrdiff_t>(e)};
}

void remove_files_of(const fs::path& folder, std::string_view id, std::string_view keep) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  // The error_code form of increment reports failure through ec instead of throwing, so a folder
  // that cannot be read further ends the scan quietly.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    // The match looks at the end of the name, so a file written under an earlier title is found
    // too. Names that are not valid UTF-8 are left alone.
    if (!is_valid_utf8(name) || name == keep || !is_mirror_file_of(name, id)) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

}  // namespace

std::string safe_title(std::string_view title) {
  std::vector<char32_t> s = decode_utf8(title);
  for (auto& c : s)
    if (is_file_name_forbidden(c)) c = U'_';
  // The second white space pass is needed because removing dots can expose blanks: " .. a. "
  // becomes ".. a.", then " a", then "a". Control characters such as a tab are already "_" here,
  // so they are not trimmed.
  s = trim_white_space(trim_dots(trim_white_space(std::move(s))));
  if (s.size() > kSafeTitleMaxScalars) s.resize(kSafeTitleMaxScalars);
  if (s.empty()) return std::string(kDefaultMirrorTitle);
  return encode_utf8(s);
}

bool is_valid_mirror_id(std::string_view id) {
  const std::vector<char32_t> s = decode_utf8(id);
  // Stays true for an empty id, which is therefore refused like one made of blanks.
  bool blank = true;
  for (char32_t c : s) {
    if (is_file_name_forbidden(c)) return false;
    if (!is_unicode_white_space(c)) blank = false;
  }
  return !blank;
}

std::string mirror_file_name(std::string_view title, std::string_view id, std::size_t max_name_bytes) {
  const std::string suffix = "__" + std::string(id) + ".md";
  std::string name = safe_title(title) + suffix;
  // When the suffix alone fills the limit, no shorter title could help, so the full name is
  // returned as it is.
  if (name.size() <= max_name_bytes || suffix.size() >= max_name_bytes) return name;
  std::vector<char32_t> t = decode_utf8(safe_title(title));
  std::string cut;
  for (char32_t c : t) {
    std::string next = cut;
    append_utf8(next, c);
    // Tested before the character is kept, so the cut falls between whole characters. With a
    // 36-byte id the suffix takes 41 bytes; of 80 three-byte characters 71 fit, as 213 + 41 = 254,
    // while one more would give 257.
    if (next.size() + suffix.size() > max_name_bytes) break;
    cut = std::move(next);
  }
  return cut + suffix;
}

bool is_mirror_file_of(std::string_view name, std::string_view id) {
  const std::string suffix = "__" + std::string(id) + ".md";
  return name.size() >= suffix.size() && name.ends_with(suffix);
}

bool MirrorFiles::ensure_folder(fs::path& folder, std::string& error) {
  fs::path base;
  std::string reason;
  if (!data_.app_data_dir(base, reason)) {
    error = "app_data_dir: " + reason;
    return false;
  }
  folder = base / std::string(kMirrorFolderName);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    error = "create_dir_all: " + ec.message();
    return false;
  }
  return true;
}

MirrorOutcome MirrorFiles::write(std::string_view id, std::string_view title, std::string_view content) {
  MirrorOutcome out;
  fs::path folder;
  if (!ensure_folder(folder, out.error)) return out;
  if (!is_valid_mirror_id(id)) {
    out.error = std::string(kErrIdRequired);
    return out;
  }
  if (!ensure_folder(folder, out.error)) return out;
  const std::string name = mirror_file_name(title, id);
  // A file under the same name is replaced by the rename below instead of being removed
  // first, so an unchanged title never leaves a moment without a file.
  remove_files_of(folder, id, name);
  std::string reason;
  if (!write_file_atomically(folder / name, content, ".kesto-mirror-", reason)) {
    out.error = "write: " + reason;
    return out;
  }
  out.ok = true;
  return out;
}

MirrorOutcome MirrorFiles::remove(std::string_view id) {
  MirrorOutcome out;
  if (!is_valid_mirror_id(id)) {
    out.error = std::string(kErrIdRequired);
    return out;
  }
  fs::path folder;
  if (!ensure_folder(folder, out.error)) return out;
  // An empty name to keep equals no file name, so files of this id go whatever their title.
  remove_files_of(folder, id, {});
  out.ok = true;
  return out;
}

MirrorOutcome MirrorFiles::folder() {
  MirrorOutcome out;
  fs::path folder;
  if (!ensure_folder(folder, out.error)) return out;
  // Decoding and encoding again turns ill-formed bytes in the path into U+FFFD, so the reply is
  // valid UTF-8.
  out.value = encode_utf8(decode_utf8(folder.string()));
  out.ok = true;
  return out;
}

}  // namespace kesto
