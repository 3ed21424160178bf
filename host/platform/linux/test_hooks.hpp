// Hooks for test builds (KESTO_AUTOMATION). A release build compiles none of them in: there the
// hooks below are empty and its command line refuses their options.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kesto {

struct TestOptions {
  bool automation = false;  // "--automation": let WebKitWebDriver drive the window
  // "--eval-and-quit=BODY": once the page has loaded, run this async function body in the page
  // with the app's real, persistent storage (WebDriver sessions get ephemeral storage), print
  // its JSON result on stdout and close. "--eval=BODY": the same, and the program keeps running.
  std::string eval;
  bool quit_after_eval = false;
  // "--report-ready": print "[bench] dom-content-loaded" on stdout when the page's
  // DOMContentLoaded reaches the native side through the bridge's isolated world, then close.
  bool report_ready = false;
};

#ifdef KESTO_AUTOMATION

// The options above, as the program's command line accepts them ("=": a value follows).
inline constexpr std::string_view kTestOptionNames[] = {"--automation", "--report-ready", "--eval=",
                                                        "--eval-and-quit="};
inline std::span<const std::string_view> test_option_names() { return kTestOptionNames; }

TestOptions parse_test_options(int argc, char** argv);

class TestHooks {
 public:
  explicit TestHooks(TestOptions options) : options_(std::move(options)) {}
  TestHooks(const TestHooks&) = delete;
  TestHooks& operator=(const TestHooks&) = delete;

  bool automation() const { return options_.automation; }
  // Before the view is created. `view` answers the main view for WebDriver's sessions; `close`
  // closes the window once a one-shot hook is done.
  void prepare(WebKitWebContext* web_context, WebKitUserContentManager* content,
               std::function<WebKitWebView*()> view, std::function<void()> close);
  // The page entry has finished loading in `view`.
  void on_page_loaded(WebKitWebView* view);

  // Callbacks, public only for the C signal handlers.
  void on_eval_result(const std::string& json);
  void on_ready_reported();
  WebKitWebView* view() const { return view_ ? view_() : nullptr; }

 private:
  TestOptions options_;
  std::function<WebKitWebView*()> view_;
  std::function<void()> close_;
};

#else

inline std::span<const std::string_view> test_option_names() { return {}; }
inline TestOptions parse_test_options(int, char**) { return {}; }

class TestHooks {
 public:
  explicit TestHooks(TestOptions) {}
  bool automation() const { return false; }
  void prepare(WebKitWebContext*, WebKitUserContentManager*, std::function<WebKitWebView*()>,
               std::function<void()>) {}
  void on_page_loaded(WebKitWebView*) {}
};

#endif

}  // namespace kesto
