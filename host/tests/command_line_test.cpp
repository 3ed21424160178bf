/*
 * Checks how command-line arguments become a Launch and how a Launch becomes arguments again. One
 * table covers the requests and the refusals, and a second test covers the options that a test
 * build adds. The round-trip test matters for a later start, whose request is handed to the
 * running program as arguments and must mean the same there. Usage and version texts come last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_line.hpp"
#include "core/identity.hpp"

using kesto::Launch;
using kesto::LaunchAction;

namespace {

// A trailing "=" marks an option that takes a value in the same argument; the others are plain
// flags.
constexpr std::string_view kTestOptions[] = {"--automation", "--report-ready", "--eval=", "--eval-and-quit="};

// With `test_build` false the parser gets an empty list of test options, so it treats them like
// any unknown option.
Launch parse(const std::vector<std::string>& args, bool test_build = true) {
  std::vector<std::string_view> views(args.begin(), args.end());
  return kesto::parse_launch(views, test_build ? std::span<const std::string_view>(kTestOptions)
                                               : std::span<const std::string_view>());
}

}  // namespace

// "--search" takes the next argument as its text even when that looks like an option, so "--search
// --new" searches for "--new". Help wins over an action given before it. On a usage error the
// action stays none, also when a valid "--new" came first, so a half-understood line starts
// nothing.
TEST(CommandLine, ReadsEachRequestAndRefusesWhatItDoesNotKnow) {
  using Mode = Launch::Mode;
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    LaunchAction action;
    std::string text;
    std::string error;  // a part of the message
  } cases[] = {
      {{}, Mode::run, LaunchAction::none, "", ""},
      {{"--new"}, Mode::run, LaunchAction::new_conversation, "", ""},
      {{"--picker"}, Mode::run, LaunchAction::picker, "", ""},
      {{"--search", "登录 页"}, Mode::run, LaunchAction::search, "登录 页", ""},
      {{"--search=a=b"}, Mode::run, LaunchAction::search, "a=b", ""},
      {{"--search", "--new"}, Mode::run, LaunchAction::search, "--new", ""},
      {{"--search", ""}, Mode::run, LaunchAction::search, "", ""},
      {{"--help"}, Mode::help, LaunchAction::none, "", ""},
      {{"-h"}, Mode::help, LaunchAction::none, "", ""},
      {{"--new", "--help"}, Mode::help, LaunchAction::none, "", ""},
      {{"--version"}, Mode::version, LaunchAction::none, "", ""},
      {{"--bogus"}, Mode::usage_error, LaunchAction::none, "", "unknown option '--bogus'"},
      {{"-n"}, Mode::usage_error, LaunchAction::none, "", "unknown option '-n'"},
      {{"--new=1"}, Mode::usage_error, LaunchAction::none, "", "unknown option '--new=1'"},
      {{"notes.md"}, Mode::usage_error, LaunchAction::none, "", "unexpected argument 'notes.md'"},
      {{"--search"}, Mode::usage_error, LaunchAction::none, "", "'--search' needs the text"},
      {{"--new", "--picker"}, Mode::usage_error, LaunchAction::none, "", "'--new' and '--picker' cannot be combined"},
      {{"--search=a", "--new"}, Mode::usage_error, LaunchAction::none, "", "'--search' and '--new'"},
      {{"--new", "--new"}, Mode::usage_error, LaunchAction::none, "", "'--new' given more than once"},
      {{"--search", "\xff\xfe"}, Mode::usage_error, LaunchAction::none, "", "not valid UTF-8"},
      {{"--search", std::string(4097, 'x')}, Mode::usage_error, LaunchAction::none, "", "longer than 4096 bytes"},
  };
  for (const auto& c : cases) {
    // Names the row by its first argument alone, which keeps the invalid UTF-8 and the 4097-byte
    // text out of the failure messages.
    const std::string shown = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " …" : "");
    const Launch launch = parse(c.args);
    EXPECT_EQ(launch.mode, c.mode) << shown;
    EXPECT_EQ(launch.action, c.action) << shown;
    EXPECT_EQ(launch.search_text, c.text) << shown;
    // An empty expectation needs its own branch: find("") matches at position 0 of any string, so
    // the check below would accept every message.
    if (c.error.empty()) {
      EXPECT_EQ(launch.error, "") << shown;
    } else {
      EXPECT_NE(launch.error.find(c.error), std::string::npos) << shown << ": " << launch.error;
    }
  }
  // The limit is inclusive and counts bytes: 4096 pass here, while the table refuses 4097.
  EXPECT_EQ(parse({"--search", std::string(4096, 'x')}).search_text.size(), 4096u);
}

TEST(CommandLine, TestOptionsPassOnlyInATestBuild) {
  // Test options are collected in the order given, with their values still attached, and "--new"
  // between them still sets the action.
  const Launch test_build = parse({"--automation", "--eval=return 1", "--new", "--report-ready"});
  EXPECT_EQ(test_build.mode, Launch::Mode::run);
  EXPECT_EQ(test_build.action, LaunchAction::new_conversation);
  EXPECT_EQ(test_build.test_options,
            (std::vector<std::string>{"--automation", "--eval=return 1", "--report-ready"}));
  // The value belongs glued to its option; a flag takes none.
  EXPECT_EQ(parse({"--eval", "x"}).mode, Launch::Mode::usage_error);
  EXPECT_EQ(parse({"--automation=1"}).mode, Launch::Mode::usage_error);

  for (const char* option : {"--automation", "--eval=return 1", "--report-ready"}) {
    const Launch release = parse({option}, false);
    EXPECT_EQ(release.mode, Launch::Mode::usage_error) << option;
    EXPECT_TRUE(release.test_options.empty()) << option;
  }
}

// The texts are those most easily misread on the way: one that looks like an option, a lone dash,
// an empty one, and one with a line break and an equals sign. An empty search must come back as a
// search and not as a plain start.
TEST(CommandLine, ARequestSurvivesBeingHandedToTheRunningWindow) {
  const std::pair<LaunchAction, std::string> requests[] = {
      {LaunchAction::none, ""},
      {LaunchAction::new_conversation, ""},
      {LaunchAction::picker, ""},
      {LaunchAction::search, "--picker"},
      {LaunchAction::search, "-"},
      {LaunchAction::search, ""},
      {LaunchAction::search, "a b\nc=d 标签"},
  };
  for (const auto& [action, text] : requests) {
    const auto args = kesto::launch_arguments(action, text);
    // Parsed without the test options, so the arguments must be ones that a release build accepts
    // too.
    const Launch again = parse(args, false);
    EXPECT_EQ(again.mode, Launch::Mode::run) << text;
    EXPECT_EQ(again.action, action) << text;
    EXPECT_EQ(again.search_text, text) << text;
  }
  // These names are not the option spellings: they have no dashes, and a start without a request
  // has an empty name.
  EXPECT_EQ(kesto::action_name(LaunchAction::new_conversation), "new");
  EXPECT_EQ(kesto::action_name(LaunchAction::picker), "picker");
  EXPECT_EQ(kesto::action_name(LaunchAction::search), "search");
  EXPECT_EQ(kesto::action_name(LaunchAction::none), "");
}

TEST(CommandLine, UsageNamesEveryOptionAndVersionTheRelease) {
  const std::string usage = kesto::usage_text();
  for (const char* option : {"--new", "--picker", "--search TEXT", "--help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_EQ(kesto::version_text(), "kesto " + std::string(kesto::kVersion) + "\n");
}
