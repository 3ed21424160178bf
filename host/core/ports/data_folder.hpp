// The per-user application data folder (it need not exist yet).
#pragma once

#include <filesystem>
#include <string>

namespace kesto {

class DataFolder {
 public:
  virtual ~DataFolder() = default;
  // On failure returns false and sets `reason` to the system's description.
  virtual bool app_data_dir(std::filesystem::path& out, std::string& reason) = 0;
};

}  // namespace kesto
