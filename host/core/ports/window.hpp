// The main window with its embedded web view.
#pragma once

#include <functional>
#include <string>

#include "core/app_context.hpp"

namespace kesto {

// Answers one bridge request (a JSON text) with one encoded reply (a JSON text).
using BridgeHandler = std::function<std::string(const std::string& request)>;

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
