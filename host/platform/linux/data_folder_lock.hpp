// Holds the data folder for this process alone. Two hosts on one folder would both write the web
// view's IndexedDB and the mirror files from their own copy of the library, each overwriting the
// other's changes; the D-Bus single instance cannot rule that out on its own (no session bus, or
// two sessions of one user sharing a home folder).
#pragma once

#include <filesystem>
#include <string>

namespace kesto {

class DataFolderLock {
 public:
  DataFolderLock() = default;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();

  // Takes the lock file in `folder` (created when missing) without waiting. False with `error`
  // set when another process holds it (naming that process when it can) or the file cannot be
  // opened. The lock goes with the process, however it ends, so a crash leaves none behind.
  bool acquire(const std::filesystem::path& folder, std::string& error);

 private:
  int fd_ = -1;
};

}  // namespace kesto
