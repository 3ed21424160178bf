// The main window with its embedded web view.
#pragma once

#include <functional>
#include <string>

#include "core/app_context.hpp"

namespace kesto {

// Answers one bridge request (a JSON text) with one encoded reply (a JSON text), by calling
// `answer` exactly once: at once, or later on the event loop.
using BridgeAnswer = std::function<void(const std::string& reply)>;
using BridgeHandler = std::function<void(const std::string& request, BridgeAnswer answer)>;

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // Creates the window and its web view, points it at the page entry and shows it.
  // On failure returns false and sets `error`.
  virtual bool open(const AppContext& context, BridgeHandler handler, std::string& error) = 0;
  // Runs the event loop until the window is closed; returns the process exit status.
  virtual int run() = 0;
};

}  // namespace kesto
