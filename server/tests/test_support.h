// Shared pieces for the core tests: a clock the test moves, a sender that keeps the codes, and a
// database in a fresh temporary folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "ports/clock.h"
#include "ports/sms_sender.h"

namespace kesto::sync::testing {

class ManualClock final : public Clock {
 public:
  std::int64_t now_ms() override { return now; }
  std::int64_t now = 1'700'000'000'000;
};

class KeptCodes final : public SmsSender {
 public:
  bool send(std::string_view phone, std::string_view code) override {
    codes[std::string(phone)] = std::string(code);
    return working;
  }
  std::map<std::string, std::string> codes;
  bool working = true;
};

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesto-sync-unit-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

}  // namespace kesto::sync::testing
