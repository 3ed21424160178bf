// Fakes of the platform services for core tests.
#pragma once

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/ports/clipboard.hpp"
#include "core/ports/data_folder.hpp"
#include "core/ports/vault.hpp"

namespace kesto::test {

class MemoryVault final : public SecretStore {
 public:
  VaultStatus read(const VaultEntry& e, std::string& secret) override {
    ++calls;
    if (broken) return VaultStatus::unavailable;
    auto it = items.find(key(e));
    if (it == items.end()) return VaultStatus::not_found;
    secret = it->second;
    return VaultStatus::ok;
  }
  VaultStatus write(const VaultEntry& e, std::string_view secret) override {
    ++calls;
    if (broken) return VaultStatus::unavailable;
    items[key(e)] = std::string(secret);
    return VaultStatus::ok;
  }
  VaultStatus remove(const VaultEntry& e) override {
    ++calls;
    if (broken) return VaultStatus::unavailable;
    return items.erase(key(e)) ? VaultStatus::ok : VaultStatus::not_found;
  }
  static std::pair<std::string, std::string> key(const VaultEntry& e) {
    return {std::string(e.service), std::string(e.account)};
  }

  std::map<std::pair<std::string, std::string>, std::string> items;
  bool broken = false;
  int calls = 0;
};

class MemoryClipboard final : public Clipboard {
 public:
  bool write_text(std::string_view text, std::string& error) override {
    if (refuse) {
      error = "clipboard: refused";
      return false;
    }
    this->text = std::string(text);
    return true;
  }
  std::string text;
  bool refuse = false;
};

// A fresh folder below the system temp folder, removed again at the end.
class TempDataFolder final : public DataFolder {
 public:
  TempDataFolder() {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("kesto-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(root);
  }
  ~TempDataFolder() override {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  bool app_data_dir(std::filesystem::path& out, std::string& reason) override {
    if (!fail_reason.empty()) {
      reason = fail_reason;
      return false;
    }
    out = root / "com.kesto.corpus";
    return true;
  }
  std::filesystem::path mirror() const { return root / "com.kesto.corpus" / "conversations"; }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(mirror(), ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path root;
  std::string fail_reason;
};

}  // namespace kesto::test
