// Fakes of the platform services for core tests.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands.hpp"
#include "core/ports/clipboard.hpp"
#include "core/ports/data_folder.hpp"
#include "core/ports/vault.hpp"

namespace kesto::test {

// Answers at once, or, with `deferred` set, only when settle() is called (a store that waits on
// the user).
class MemoryVault final : public SecretStore {
 public:
  void read(const VaultEntry& e, ReadDone done) override {
    answer([this, k = key(e), done = std::move(done)] {
      if (broken) return done(VaultStatus::unavailable, {});
      auto it = items.find(k);
      if (it == items.end()) return done(VaultStatus::not_found, {});
      done(VaultStatus::ok, it->second);
    });
  }
  void write(const VaultEntry& e, std::string_view secret, Done done) override {
    answer([this, k = key(e), value = std::string(secret), done = std::move(done)] {
      if (broken) return done(VaultStatus::unavailable);
      items[k] = value;
      done(VaultStatus::ok);
    });
  }
  void remove(const VaultEntry& e, Done done) override {
    answer([this, k = key(e), done = std::move(done)] {
      if (broken) return done(VaultStatus::unavailable);
      done(items.erase(k) ? VaultStatus::ok : VaultStatus::not_found);
    });
  }
  // Runs the operations held back so far, in the order they were asked for.
  void settle() {
    auto held = std::move(waiting);
    waiting.clear();
    for (auto& run : held) run();
  }
  static std::pair<std::string, std::string> key(const VaultEntry& e) {
    return {std::string(e.service), std::string(e.account)};
  }

  std::map<std::pair<std::string, std::string>, std::string> items;
  bool broken = false;
  bool deferred = false;
  int calls = 0;

 private:
  void answer(std::function<void()> run) {
    ++calls;
    if (deferred)
      waiting.push_back(std::move(run));
    else
      run();
  }
  std::vector<std::function<void()>> waiting;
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

// The reply of a command that answers before the dispatcher returns; fails the test otherwise.
inline Reply answered_now(std::string_view command, const nlohmann::json& args, Services& services) {
  int answers = 0;
  Reply reply = Reply::failure("no answer");
  dispatch(command, args, services, [&](Reply r) {
    ++answers;
    reply = std::move(r);
  });
  EXPECT_EQ(answers, 1) << command;
  return reply;
}

}  // namespace kesto::test
