// A refusal the service answers in its envelope: an HTTP status, a short error code and, where the
// client shows it to a person, a message.
#pragma once

#include <stdexcept>
#include <string>

namespace kesto::sync {

class ServiceError : public std::runtime_error {
 public:
  ServiceError(int status, std::string code, std::string message = {})
      : std::runtime_error(code), status(status), code(std::move(code)), message(std::move(message)) {}
  int status;
  std::string code;
  std::string message;
};

}  // namespace kesto::sync
