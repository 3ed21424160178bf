#pragma once

#include <cstdint>

namespace kesto::sync {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch.
  virtual std::int64_t now_ms() = 0;
};

}  // namespace kesto::sync
