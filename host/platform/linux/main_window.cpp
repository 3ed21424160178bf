#include "platform/linux/main_window.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <string>

#include "core/downloads.hpp"
#include "core/identity.hpp"
#include "core/navigation.hpp"
#include "platform/linux/bridge_scripts.hpp"
#include "platform/linux/desktop_services.hpp"

namespace kesto {

namespace {

void open_with_system(const char* uri) {
  std::fprintf(stderr, "[host] opening in the default handler: %s\n", uri);
  g_app_info_launch_default_for_uri_async(
      uri, nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          std::fprintf(stderr, "[host] no default handler for %s: %s\n", static_cast<char*>(data),
                       error ? error->message : "unknown");
          g_clear_error(&error);
        }
        g_free(data);
      },
      g_strdup(uri));
}

// A file the page saves (a backup export) goes to the downloads folder under the name the page
// suggested, never over an existing file.
gboolean decide_destination_cb(WebKitDownload* download, gchar* suggested, gpointer) {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::filesystem::path dir = folder ? folder : g_get_home_dir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const auto path = unique_download_path(dir, download_file_name(suggested ? suggested : ""),
                                         [](const std::filesystem::path& p) {
                                           std::error_code e;
                                           return std::filesystem::exists(std::filesystem::symlink_status(p, e));
                                         });
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, path.c_str());
  return TRUE;
}

void download_finished_cb(WebKitDownload* download, gpointer) {
  const char* destination = webkit_download_get_destination(download);
  std::fprintf(stderr, "[host] saved %s\n", destination ? destination : "(a download)");
}

void download_failed_cb(WebKitDownload*, GError* error, gpointer) {
  std::fprintf(stderr, "[host] a download failed: %s\n", error ? error->message : "unknown");
}

void download_started_cb(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination_cb), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(download_finished_cb), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(download_failed_cb), nullptr);
}

void serve_cb(WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkMainWindow*>(self)->serve(request); }

gboolean bridge_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) {
  return static_cast<GtkMainWindow*>(self)->on_bridge_message(value, reply);
}

void link_cb(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  static_cast<GtkMainWindow*>(self)->on_link_clicked(value);
}

gboolean policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self) {
  return static_cast<GtkMainWindow*>(self)->on_decide_policy(decision, type);
}

gboolean load_failed_cb(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
  return static_cast<GtkMainWindow*>(self)->on_load_failed(uri, error);
}

void load_changed_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) window->on_committed(webkit_web_view_get_uri(view));
  if (event == WEBKIT_LOAD_FINISHED) window->on_load_finished();
}

#ifdef KESTO_AUTOMATION
void test_eval_cb(GObject* view, GAsyncResult* result, gpointer self) {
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
  static_cast<GtkMainWindow*>(self)->on_test_result(json);
}

void ready_cb(WebKitUserContentManager*, JSCValue*, gpointer self) {
  static_cast<GtkMainWindow*>(self)->on_ready_reported();
}

constexpr const char* kReadyScript = R"JS(document.addEventListener('DOMContentLoaded', () => {
  window.webkit.messageHandlers.kestoReady.postMessage('dom-content-loaded');
}, { once: true });)JS";
#endif

void terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  static_cast<GtkMainWindow*>(self)->on_web_process_terminated(reason);
}

// The page never gets a second view: new windows are handled in the policy decision.
GtkWidget* create_cb(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void close_cb(WebKitWebView*, gpointer window) { gtk_window_destroy(GTK_WINDOW(window)); }

void destroyed_cb(GtkWidget*, gpointer self) { static_cast<GtkMainWindow*>(self)->on_window_destroyed(); }

#ifdef KESTO_AUTOMATION
WebKitWebView* automation_view_cb(WebKitAutomationSession*, gpointer self) {
  return static_cast<GtkMainWindow*>(self)->view();
}

void automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(kIdentifier).c_str());
  webkit_application_info_set_version(info, 0, 30, 2);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view_cb), self);
}
#endif

}  // namespace

GtkMainWindow::~GtkMainWindow() {
  if (loop_) g_main_loop_unref(loop_);
  if (session_) g_object_unref(session_);
  if (web_context_) g_object_unref(web_context_);
}

bool GtkMainWindow::open(const AppContext& context, BridgeHandler handler, std::string& error) {
  context_ = &context;
  handler_ = std::move(handler);

  // The identifier names the program to the desktop (WM_CLASS, Wayland app id).
  g_set_prgname(std::string(kIdentifier).c_str());
  if (!gtk_init_check()) {
    error = "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY reaches a display server)";
    return false;
  }
  g_set_application_name(std::string(kProductName).c_str());

  std::filesystem::path data_dir;
  std::string reason;
  if (!data_.app_data_dir(data_dir, reason)) {
    error = "cannot find the data folder: " + reason;
    return false;
  }

  // One context per process: a second start of the program is a second, independent window.
  web_context_ = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(web_context_, std::string(kPageScheme).c_str(), serve_cb, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kPageScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kPageScheme).c_str());

  // IndexedDB and localStorage live below the data folder and survive restarts.
  const std::string storage = (data_dir / "webview").string();
  const std::string cache = (xdg_cache_folder() / "webview").string();
  session_ = webkit_network_session_new(storage.c_str(), cache.c_str());
  g_signal_connect(session_, "download-started", G_CALLBACK(download_started_cb), nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandlerName,
                                                                        kBridgeWorldName);
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(bridge_cb), this);
  webkit_user_content_manager_register_script_message_handler(content, kLinkHandlerName, kBridgeWorldName);
  const std::string link_signal = std::string("script-message-received::") + kLinkHandlerName;
  g_signal_connect(content, link_signal.c_str(), G_CALLBACK(link_cb), this);
  const char* const allow_list[] = {"kesto://app/*", nullptr};
  WebKitUserScript* isolated = webkit_user_script_new_for_world(
      kBridgeIsolatedScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kBridgeWorldName, allow_list, nullptr);
  WebKitUserScript* page = webkit_user_script_new(kBridgePageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
#ifdef KESTO_AUTOMATION
  if (hooks_.report_ready) {
    webkit_user_content_manager_register_script_message_handler(content, "kestoReady", kBridgeWorldName);
    g_signal_connect(content, "script-message-received::kestoReady", G_CALLBACK(ready_cb), this);
    WebKitUserScript* ready = webkit_user_script_new_for_world(kReadyScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                               kBridgeWorldName, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, ready);
    webkit_user_script_unref(ready);
  }
#endif
  webkit_user_content_manager_add_script(content, isolated);
  webkit_user_content_manager_add_script(content, page);
  webkit_user_script_unref(isolated);
  webkit_user_script_unref(page);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, automation_);
  // Page console lines ("[mdMirror] …") land on the terminal for diagnosis.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

#ifdef KESTO_AUTOMATION
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    // Views driven by WebDriver live in WebKit's own automation session.
    if (WebKitNetworkSession* automation_session = webkit_web_context_get_network_session_for_automation(web_context_))
      g_signal_connect(automation_session, "download-started", G_CALLBACK(download_started_cb), nullptr);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(automation_started_cb), this);
  }
#endif

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "network-session",
                                       session_, "user-content-manager", content, "settings", settings,
                                       "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  if (!view_) {
    error = "cannot create the web view";
    return false;
  }

  window_ = gtk_window_new();
  if (!window_) {
    error = "cannot create the window";
    return false;
  }
  gtk_window_set_title(GTK_WINDOW(window_), context.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), context.width, context.height);
  // The minimum applies to the web view, the window's whole client area.
  gtk_widget_set_size_request(GTK_WIDGET(view_), context.min_width, context.min_height);
  gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(view_));

  g_signal_connect(view_, "decide-policy", G_CALLBACK(policy_cb), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(load_failed_cb), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(load_changed_cb), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(terminated_cb), this);
  g_signal_connect(view_, "create", G_CALLBACK(create_cb), this);
  g_signal_connect(view_, "close", G_CALLBACK(close_cb), window_);
  g_signal_connect(window_, "destroy", G_CALLBACK(destroyed_cb), this);

  loop_ = g_main_loop_new(nullptr, FALSE);
  webkit_web_view_load_uri(view_, context.entry_url.c_str());
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return true;
}

int GtkMainWindow::run() {
  if (window_) g_main_loop_run(loop_);
  return exit_status_;
}

void GtkMainWindow::on_load_finished() {
  loaded_ = true;
#ifdef KESTO_AUTOMATION
  if (!hooks_.eval_and_quit.empty() && view_) {
    webkit_web_view_call_async_javascript_function(view_, hooks_.eval_and_quit.c_str(), -1, nullptr, nullptr,
                                                   nullptr, nullptr, test_eval_cb, this);
  }
#endif
}

void GtkMainWindow::on_committed(const char* uri) {
  if (uri && is_app_url(uri)) return;
  // Documents that need no network (about:blank, a blob: of the page) are let through at the
  // navigation stage because frames use them too; the main view itself goes back to the app.
  std::fprintf(stderr, "[host] the main view left the app for %s; returning\n", uri ? uri : "(none)");
  webkit_web_view_load_uri(view_, context_->entry_url.c_str());
}

void GtkMainWindow::on_test_result(const std::string& json) {
  std::printf("%s\n", json.c_str());
  std::fflush(stdout);
  if (window_) gtk_window_destroy(GTK_WINDOW(window_));
}

void GtkMainWindow::on_ready_reported() {
  std::printf("[bench] dom-content-loaded\n");
  std::fflush(stdout);
  if (window_) gtk_window_destroy(GTK_WINDOW(window_));
}

void GtkMainWindow::on_window_destroyed() {
  window_ = nullptr;
  view_ = nullptr;
  if (loop_) g_main_loop_quit(loop_);
}

void GtkMainWindow::serve(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || !is_app_url(uri)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown kesto: address");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // Keep the path percent-encoded here: the asset lookup decodes it exactly once.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  const std::string path = parsed ? g_uri_get_path(parsed) : "/";
  if (parsed) g_uri_unref(parsed);

  auto served = serve_asset(context_->assets, path);
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "page asset unreadable");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = served->body.size();
  auto* body = new std::string(std::move(served->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); },
                                             body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (served->html) soup_message_headers_append(headers, "Content-Security-Policy", context_->csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

gboolean GtkMainWindow::on_bridge_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  // The handler lives in an isolated world that is only injected into the app's top frame;
  // checking the view's address as well closes the gap while a navigation is under way.
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (!uri || !is_app_url(uri)) {
    webkit_script_message_reply_return_error_message(reply, "refused: not the app's page");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "invalid request: not text");
    return TRUE;
  }
  char* request = jsc_value_to_string(value);
  const std::string answer = handler_(request ? request : "");
  g_free(request);
  JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
  return TRUE;
}

void GtkMainWindow::on_link_clicked(JSCValue* value) {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (!uri || !is_app_url(uri) || !jsc_value_is_string(value)) return;
  char* link = jsc_value_to_string(value);
  if (link && is_external_link(link)) open_with_system(link);
  g_free(link);
}

gboolean GtkMainWindow::on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri ? uri : "";
    const NavigationVerdict verdict = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                                          ? new_window_verdict(target)
                                          : navigation_verdict(target);
    switch (verdict) {
      case NavigationVerdict::allow:
      case NavigationVerdict::frame_only:  // a main-frame load is stopped at its response below
        webkit_policy_decision_use(decision);
        break;
      case NavigationVerdict::open_external:
        webkit_policy_decision_ignore(decision);
        open_with_system(target.c_str());
        break;
      case NavigationVerdict::refuse:
        std::fprintf(stderr, "[host] navigation refused: %s\n", target.c_str());
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (uri && is_app_url(uri)) return FALSE;
    // The main view never leaves the app: a web page goes to the system's browser instead.
    webkit_policy_decision_ignore(decision);
    if (uri && is_external_link(uri)) open_with_system(uri);
    return TRUE;
  }
  return FALSE;
}

gboolean GtkMainWindow::on_load_failed(const char* uri, const GError* error) {
  if (!uri || is_app_url(uri)) return FALSE;
  // A main-frame web address that could not even be fetched is still the user's link to
  // follow, and no error page replaces the app. Loads we stopped ourselves were handed over
  // already.
  const bool stopped_by_us = error && (error->domain == WEBKIT_POLICY_ERROR ||
                                       g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED));
  if (!stopped_by_us && is_external_link(uri)) open_with_system(uri);
  return TRUE;
}

void GtkMainWindow::on_web_process_terminated(WebKitWebProcessTerminationReason reason) {
  std::fprintf(stderr, "[host] the web process ended (%s)\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "exceeded its memory limit");
  if (!loaded_) {
    std::fprintf(stderr, "[host] the page could not be shown; giving up\n");
    exit_status_ = 1;
    if (loop_) g_main_loop_quit(loop_);
    return;
  }
  webkit_web_view_load_uri(view_, context_->entry_url.c_str());
}

}  // namespace kesto
