// One program per desktop session. The first start owns the identifier on the session bus; a
// later start hands its command line to it (GApplication's command-line forwarding) and ends
// with the status the first one answers, so `kesto --new` acts on the window already open.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "core/command_line.hpp"

namespace kesto {

// What a later start asked the running program for, and how to answer it.
struct LaterStart {
  Launch request;
  // The later start's startup-notification id or activation token (empty when none): the window
  // manager lets the running window come to the front on the strength of it.
  std::string startup_id;
  // Prints one line on the later start's standard error.
  std::function<void(const std::string& line)> print_error;
};

class SingleInstance {
 public:
  // `unique` false: the program neither claims the identifier nor hands anything on (a window
  // driven by WebDriver in a test build).
  explicit SingleInstance(bool unique);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  // Registers with the session bus. True when another start runs and this one should hand its
  // request on. Without a reachable session bus this start counts as the first one (`warning`
  // says why); the data-folder lock then keeps a second one off the library.
  bool is_later_start(std::string& warning);

  // In a later start: sends `args` (the program's own options) to the first start and returns
  // the exit status it answered.
  int hand_on(const std::vector<std::string>& args);

  // In the first start: what later starts ask for, answered on the event loop. The handler's
  // result is the later start's exit status.
  void on_later_start(std::function<int(const LaterStart&)> handler);

  // Callback, public only for the C signal handler.
  int on_command_line(GApplicationCommandLine* command_line);

 private:
  GApplication* app_ = nullptr;
  std::function<int(const LaterStart&)> handler_;
};

}  // namespace kesto
