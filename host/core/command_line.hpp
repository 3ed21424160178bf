// The program's command line: what one start of `kesto` asks for. A start while the program
// already runs hands its request to the running window, so a request must survive being turned
// back into arguments (`launch_arguments`) and parsed again there.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// What the window does once it is in front.
enum class LaunchAction { none, new_conversation, picker, search };

struct Launch {
  enum class Mode { run, help, version, usage_error };
  Mode mode = Mode::run;
  LaunchAction action = LaunchAction::none;
  std::string search_text;  // with LaunchAction::search
  std::string error;        // with Mode::usage_error: one line naming the offending argument
  // Options of a test build that appeared, in order; they are read by the test hooks.
  std::vector<std::string> test_options;
};

// The longest search text accepted, in UTF-8 bytes: a query, not a document.
inline constexpr std::size_t kMaxSearchTextBytes = 4096;

// Reads the arguments after the program name. `test_options` lists the options a test build
// accepts besides the program's own: an entry ending in "=" takes a value glued to it
// ("--eval=BODY"), any other entry is a flag. A release build passes none.
Launch parse_launch(std::span<const std::string_view> args, std::span<const std::string_view> test_options = {});

// The arguments that ask for `action` (and its text): what a second start sends to the running one.
std::vector<std::string> launch_arguments(LaunchAction action, std::string_view search_text);

// The name the page knows the action by ("new", "picker", "search"); empty for none.
std::string_view action_name(LaunchAction action);

// The short usage printed with --help (on stdout) and after a usage error (on stderr).
std::string usage_text();
// The line printed with --version.
std::string version_text();

}  // namespace kesto
