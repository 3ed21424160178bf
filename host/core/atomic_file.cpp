/*
 * Writes the content to a fresh temporary file, pushes it down to the disk and only then renames
 * it over the target, so the rename is the single step that changes what readers of the target
 * see.
 */
#include "core/atomic_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#if defined(__unix__)
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kesto {

namespace {

std::string temp_file_name(std::string_view prefix) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%08x%08x-%u.tmp", rd(), rd(), counter++);
  return std::string(prefix) + buf;
}

}  // namespace

std::string system_reason(int err) { return std::error_code(err, std::system_category()).message(); }

bool write_file_atomically(const fs::path& target, std::string_view content, std::string_view temp_prefix,
                           std::string& reason) {
  const fs::path temp = target.parent_path() / temp_file_name(temp_prefix);
  // The x mode makes fopen fail when the name already exists, so an existing file is neither
  // overwritten here nor removed by the cleanup below.
  std::FILE* f = std::fopen(temp.c_str(), "wbx");
  if (!f) {
    reason = system_reason(errno);
    return false;
  }
  bool ok = content.empty() || std::fwrite(content.data(), 1, content.size(), f) == content.size();
  int err = ok ? 0 : errno;
  if (ok && std::fflush(f) != 0) ok = false, err = errno;
#if defined(__unix__)
  if (ok && ::fsync(fileno(f)) != 0) ok = false, err = errno;
#endif
  // fclose stands first in the condition, so the stream is closed even after a failed write, and
  // the error of that earlier failure is kept.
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

}  // namespace kesto
