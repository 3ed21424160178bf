/*
 * Turns arguments into one Launch value, and a launch action back into arguments. The parser walks
 * the list once from left to right and returns at the first help, version or error it meets;
 * otherwise it collects test options and at most one action. A bad argument comes back as a Launch
 * in usage_error mode, not as an exception. launch_arguments writes spellings that parse_launch
 * accepts, so the two must change together.
 */
#include "core/command_line.hpp"

#include <algorithm>

#include "core/identity.hpp"
#include "core/text.hpp"

namespace kesto {

namespace {

constexpr std::string_view kSearch = "--search";

Launch usage_error(std::string message) {
  Launch launch;
  launch.mode = Launch::Mode::usage_error;
  launch.error = std::move(message);
  return launch;
}

bool is_test_option(std::string_view arg, std::span<const std::string_view> test_options) {
  return std::any_of(test_options.begin(), test_options.end(), [arg](std::string_view option) {
    // An entry ending in = matches by prefix, so --eval= accepts --eval=1 and also --eval= with
    // nothing after it; a flag has to match whole.
    return option.ends_with('=') ? arg.starts_with(option) : arg == option;
  });
}

std::string quoted(std::string_view arg) { return "'" + std::string(arg) + "'"; }

}  // namespace

Launch parse_launch(std::span<const std::string_view> args, std::span<const std::string_view> test_options) {
  Launch launch;
  std::string_view chosen;  // the option that set the action, for the "only one" error
  // Refuses a second action and leaves the first in place, so chosen still names the earlier
  // option when the error text is built.
  auto choose = [&](LaunchAction action, std::string_view option) -> bool {
    if (launch.action != LaunchAction::none) return false;
    launch.action = action;
    chosen = option;
    return true;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // A fresh Launch drops what was collected so far: --new --help is plain help. An unknown
      // option placed before --help still fails first.
      Launch help;
      help.mode = Launch::Mode::help;
      return help;
    }
    if (arg == "--version") {
      Launch version;
      version.mode = Launch::Mode::version;
      return version;
    }
    // Test options are matched before the program's own actions, so an entry spelled like one of
    // them would win here.
    if (is_test_option(arg, test_options)) {
      launch.test_options.emplace_back(arg);
      continue;
    }
    LaunchAction action = LaunchAction::none;
    std::string_view text;
    if (arg == "--new") {
      action = LaunchAction::new_conversation;
    } else if (arg == "--picker") {
      action = LaunchAction::picker;
    } else if (arg == kSearch) {
      if (i + 1 == args.size()) return usage_error("option '--search' needs the text to search for");
      action = LaunchAction::search;
      // The next argument is taken whatever it looks like: --search --new searches for "--new".
      // Advancing i keeps the loop from reading the text again as an option.
      text = args[++i];
    } else if (arg.starts_with("--search=")) {
      action = LaunchAction::search;
      text = arg.substr(kSearch.size() + 1);
    } else if (arg.starts_with('-')) {
      return usage_error("unknown option " + quoted(arg));
    } else {
      return usage_error("unexpected argument " + quoted(arg));
    }
    // Cuts at the first =, so --search=a=b is reported as --search while its text stays "a=b".
    // Without an = the find gives npos and the whole argument is kept.
    const std::string_view option = arg.substr(0, arg.find('='));
    if (!choose(action, option)) {
      if (option == chosen) return usage_error("option " + quoted(option) + " given more than once");
      return usage_error("options " + quoted(chosen) + " and " + quoted(option) + " cannot be combined");
    }
    if (action == LaunchAction::search) {
      // The text reaches the page as a string; it must be text, and a query rather than a file.
      if (!is_valid_utf8(text)) return usage_error("the search text is not valid UTF-8");
      if (text.size() > kMaxSearchTextBytes)
        return usage_error("the search text is longer than " + std::to_string(kMaxSearchTextBytes) + " bytes");
      launch.search_text = std::string(text);
    }
  }
  return launch;
}

std::vector<std::string> launch_arguments(LaunchAction action, std::string_view search_text) {
  switch (action) {
    case LaunchAction::none:
      return {};
    case LaunchAction::new_conversation:
      return {"--new"};
    case LaunchAction::picker:
      return {"--picker"};
    case LaunchAction::search:
      // Glued to its option, so a text that looks like an option stays the text.
      return {std::string(kSearch) + "=" + std::string(search_text)};
  }
  return {};
}

std::string_view action_name(LaunchAction action) {
  switch (action) {
    case LaunchAction::none:
      return "";
    case LaunchAction::new_conversation:
      return "new";
    case LaunchAction::picker:
      return "picker";
    case LaunchAction::search:
      return "search";
  }
  return "";
}

std::string usage_text() {
  return "Usage: kesto [--new | --picker | --search TEXT]\n"
         "Opens the " +
         std::string(kProductName) +
         " window, or brings the running one to the front.\n"
         "  --new          start a new conversation, ready to type in\n"
         "  --picker       open the quick picker\n"
         "  --search TEXT  search all conversations for TEXT\n"
         "  --help         show this help and exit\n"
         "  --version      show the version and exit\n";
}

std::string version_text() { return "kesto " + std::string(kVersion) + "\n"; }

}  // namespace kesto
