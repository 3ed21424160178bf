#pragma once

#include <string_view>

namespace kesto::sync {

class SmsSender {
 public:
  virtual ~SmsSender() = default;
  // Delivers a sign-in code; false when it could not be handed over.
  virtual bool send(std::string_view phone, std::string_view code) = 0;
};

}  // namespace kesto::sync
