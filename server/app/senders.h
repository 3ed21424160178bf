// Ways to hand a sign-in code over: into the service's own log (a home server, tests), or to a
// program the operator names, run directly with the phone and code as its arguments.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "ports/sms_sender.h"

namespace kesto::sync {

class LogSender final : public SmsSender {
 public:
  LogSender(std::function<void(const std::string&)> log, std::string also_to_file)
      : log_(std::move(log)), file_(std::move(also_to_file)) {}
  bool send(std::string_view phone, std::string_view code) override;

 private:
  std::function<void(const std::string&)> log_;
  std::string file_;
  std::mutex file_guard_;
};

class CommandSender final : public SmsSender {
 public:
  CommandSender(std::string program, std::function<void(const std::string&)> log)
      : program_(std::move(program)), log_(std::move(log)) {}
  // Runs PROGRAM PHONE CODE without a shell; exit status 0 within 15 s means sent.
  bool send(std::string_view phone, std::string_view code) override;

 private:
  std::string program_;
  std::function<void(const std::string&)> log_;
};

}  // namespace kesto::sync
