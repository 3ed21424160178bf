#include "platform/linux/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kesto {

namespace {

constexpr const char* kLockFileName = "instance.lock";

// The process id the holder wrote into the file, as text; empty when unreadable.
std::string holder_of(int fd) {
  char buffer[32] = {};
  const ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
  std::string text = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.find_first_not_of("0123456789") == std::string::npos ? text : std::string();
}

}  // namespace

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) close(fd_);
}

bool DataFolderLock::acquire(const std::filesystem::path& folder, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot create the data folder " + folder.string() + ": " + ec.message();
    return false;
  }
  const std::filesystem::path file = folder / kLockFileName;
  // Close-on-exec: processes the host starts (links opened in the browser) must not keep it.
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot open " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    if (reason == EWOULDBLOCK) {
      const std::string holder = holder_of(fd);
      error = "the data folder " + folder.string() + " is already in use by another 墨栈" +
              (holder.empty() ? std::string() : " (process " + holder + ")");
    } else {
      error = "cannot lock " + file.string() + ": " + std::strerror(reason);
    }
    close(fd);
    return false;
  }
  // Only for the message a refused start prints; the lock itself is the flock.
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, pid.data(), pid.size(), 0);
  fd_ = fd;
  return true;
}

}  // namespace kesto
