/*
 * Keeps conversations as Markdown files whose names carry both title and id. A file belongs to a
 * conversation only through its name's ending, "__" + id + ".md", so there is no index to keep in
 * step. Writing builds the name from the cleaned title, deletes files with the same ending but
 * another title, and then puts the content in place through a temporary file and a rename.
 * Removing deletes by that ending alone. Failures come back as text in the outcome's error, with
 * ok left false.
 */
#include "core/mirror.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#if defined(__unix__)
#include <unistd.h>
#endif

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

std::string system_reason(int err) { return std::error_code(err, std::system_category()).message(); }

// The name combines 64 random bits with a per-process counter, so neither two calls nor two
// processes are likely to meet. It ends in ".tmp", so is_mirror_file_of does not take a leftover
// for a conversation's file.
std::string temp_file_name() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  char buf[64];
  std::snprintf(buf, sizeof buf, ".kesto-mirror-%08x%08x-%u.tmp", rd(), rd(), counter++);
  return buf;
}

// Writes `content` to a new file beside `target` and renames it over the target, so a crash
// leaves either the old file or the new one, never half of one.
bool write_atomically(const fs::path& target, std::string_view content, std::string& reason) {
  // The temporary file sits in the target's own folder because a rename cannot cross file systems.
  const fs::path temp = target.parent_path() / temp_file_name();
  // The "x" makes the open fail if the name already exists, so a file that is already there is not
  // overwritten.
  std::FILE* f = std::fopen(temp.c_str(), "wbx");
  if (!f) {
    reason = system_reason(errno);
    return false;
  }
  bool ok = content.empty() || std::fwrite(content.data(), 1, content.size(), f) == content.size();
  // errno is copied at the step that fails, since the later fclose may change it.
  int err = ok ? 0 : errno;
  if (ok && std::fflush(f) != 0) ok = false, err = errno;
#if defined(__unix__)
  // The data must reach the disk before the rename; otherwise a power loss could leave the new
  // name pointing at an empty or partial file.
  if (ok && ::fsync(fileno(f)) != 0) ok = false, err = errno;
#endif
  // The close runs even after a failure, to release the handle, but its own error counts only when
  // no earlier step failed.
  if (std::fclose(f) != 0 && ok) ok = false, err = errno;
  std::error_code ec;
  if (ok) {
    fs::rename(temp, target, ec);
    if (!ec) return true;
    reason = ec.message();
  } else {
    reason = system_reason(err ? err : EIO);
  }
  fs::remove(temp, ec);
  return false;
}

// Deletes the files of `id` in the folder except the one named `keep`; an empty `keep` matches no
// file, so all of them go. Errors are not reported: an unreadable folder ends the scan, and a file
// that cannot be deleted is passed over.
void remove_files_of(const fs::path& folder, std::string_view id, std::string_view keep) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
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
  // The second white space trim is needed because removing dots can expose blanks: ". a ." becomes
  // " a " and then "a".
  s = trim_white_space(trim_dots(trim_white_space(std::move(s))));
  if (s.size() > kSafeTitleMaxScalars) s.resize(kSafeTitleMaxScalars);
  if (s.empty()) return std::string(kDefaultMirrorTitle);
  return encode_utf8(s);
}

// An empty id is refused too, as `blank` starts true and only a character that is not white space
// clears it. "a b" passes, while "a/b" and "  " do not.
bool is_valid_mirror_id(std::string_view id) {
  const std::vector<char32_t> s = decode_utf8(id);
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
  // If the suffix alone reaches the limit, cutting the title is not tried and the over-long name
  // is returned as it is.
  if (name.size() <= max_name_bytes || suffix.size() >= max_name_bytes) return name;
  std::vector<char32_t> t = decode_utf8(safe_title(title));
  std::string cut;
  // Adds whole characters while title and suffix still fit. With a 36-byte id the suffix takes 41
  // bytes, leaving 214 of 255, so a title of 80 three-byte characters is cut to 71 (213 bytes).
  for (char32_t c : t) {
    std::string next = cut;
    append_utf8(next, c);
    if (next.size() + suffix.size() > max_name_bytes) break;
    cut = std::move(next);
  }
  return cut + suffix;
}

bool is_mirror_file_of(std::string_view name, std::string_view id) {
  const std::string suffix = "__" + std::string(id) + ".md";
  return name.size() >= suffix.size() && name.ends_with(suffix);
}

// Runs on each operation, so a folder deleted while the host runs is created again; one that
// already exists is no error.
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
  if (!write_atomically(folder / name, content, reason)) {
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
  remove_files_of(folder, id, {});
  out.ok = true;
  return out;
}

MirrorOutcome MirrorFiles::folder() {
  MirrorOutcome out;
  fs::path folder;
  if (!ensure_folder(folder, out.error)) return out;
  // The round trip turns path bytes that are not UTF-8 into U+FFFD, so the value is valid text
  // even when the path is not.
  out.value = encode_utf8(decode_utf8(folder.string()));
  out.ok = true;
  return out;
}

}  // namespace kesto
