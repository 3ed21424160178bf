// Compiled into test builds only (KESTO_AUTOMATION).
#include "platform/linux/test_hooks.hpp"

#include <cstdio>
#include <string_view>

#include "core/identity.hpp"
#include "platform/linux/bridge_scripts.hpp"
#include "platform/linux/download_saver.hpp"

namespace kesto {

namespace {

// The handler name is spelled out again inside kReadyScript, so a rename has to change both, or
// the script posts to a handler that isn't registered.
constexpr const char* kReadyHandlerName = "kestoReady";
constexpr const char* kReadyScript = R"JS(document.addEventListener('DOMContentLoaded', () => {
  window.webkit.messageHandlers.kestoReady.postMessage('dom-content-loaded');
}, { once: true });)JS";

// Success and failure both end in on_eval_result. "null" stays when the conversion yields no text,
// as for a body that returns undefined. `self` is a bare pointer, so the hooks have to outlive the
// call in flight.
void eval_cb(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  std::string json = "null";
  if (value) {
    char* text = jsc_value_to_json(value, 0);
    if (text) json = text;
    g_free(text);
    g_object_unref(value);
  } else {
    json = std::string("{\"error\":\"") + (error ? error->message : "unknown") + "\"}";
    g_clear_error(&error);
  }
  static_cast<TestHooks*>(self)->on_eval_result(json);
}

void ready_cb(WebKitUserContentManager*, JSCValue*, gpointer self) {
  static_cast<TestHooks*>(self)->on_ready_reported();
}

// Hands the driver whatever view the function given to prepare() answers, instead of creating a
// new one.
WebKitWebView* automation_view_cb(WebKitAutomationSession*, gpointer self) {
  return static_cast<TestHooks*>(self)->view();
}

void automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(kIdentifier).c_str());
  webkit_application_info_set_version(info, 0, 30, 2);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view_cb), self);
}

}  // namespace

TestOptions parse_test_options(int argc, char** argv) {
  TestOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--automation") options.automation = true;
    if (arg == "--report-ready") options.report_ready = true;
    // Neither prefix matches the other's arguments: after "--eval" one goes on with "-", the other
    // with "=". For "--eval=return 1", eval becomes "return 1" and quit_after_eval false. A later
    // option of either kind overwrites both fields.
    for (const std::string_view option : {"--eval-and-quit=", "--eval="}) {
      if (!arg.starts_with(option)) continue;
      options.eval = std::string(arg.substr(option.size()));
      options.quit_after_eval = option == "--eval-and-quit=";
    }
  }
  return options;
}

void TestHooks::prepare(WebKitWebContext* web_context, WebKitUserContentManager* content,
                        std::function<WebKitWebView*()> view, std::function<void()> close) {
  view_ = std::move(view);
  close_ = std::move(close);
  if (options_.report_ready) {
    // Handler and script share the world kBridgeWorldName, because a handler is visible only in
    // the world it was registered for. Injection at document start adds the listener before
    // DOMContentLoaded can fire.
    webkit_user_content_manager_register_script_message_handler(content, kReadyHandlerName, kBridgeWorldName);
    const std::string signal = std::string("script-message-received::") + kReadyHandlerName;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(ready_cb), this);
    const char* const allow_list[] = {"kesto://app/*", nullptr};
    WebKitUserScript* ready = webkit_user_script_new_for_world(kReadyScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                               kBridgeWorldName, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, ready);
    webkit_user_script_unref(ready);
  }
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    // Views driven by WebDriver live in WebKit's own automation session.
    if (WebKitNetworkSession* session = webkit_web_context_get_network_session_for_automation(web_context))
      save_downloads_to_downloads_folder(session);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(automation_started_cb), this);
  }
}

// Does nothing without an eval option. The body runs once per call, so a second page load runs it
// again; -1 tells WebKit that the text ends at its NUL.
void TestHooks::on_page_loaded(WebKitWebView* view) {
  if (options_.eval.empty() || !view) return;
  webkit_web_view_call_async_javascript_function(view, options_.eval.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                 eval_cb, this);
}

void TestHooks::on_eval_result(const std::string& json) {
  std::printf("%s\n", json.c_str());
  // Stdout is block-buffered when it goes to a pipe, so without the flush a reader would wait for
  // the result while the program keeps running.
  std::fflush(stdout);
  if (options_.quit_after_eval && close_) close_();
}

// Closes whatever quit_after_eval says, so this option ends the run even next to "--eval=".
void TestHooks::on_ready_reported() {
  std::printf("[bench] dom-content-loaded\n");
  std::fflush(stdout);
  if (close_) close_();
}

}  // namespace kesto
