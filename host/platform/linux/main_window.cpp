#include "platform/linux/main_window.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "core/identity.hpp"
#include "platform/linux/desktop_services.hpp"
#include "platform/linux/download_saver.hpp"
#include "platform/linux/font_tokens.hpp"
#include "platform/linux/navigation_guard.hpp"
#include "platform/linux/page_bridge.hpp"
#include "platform/linux/page_server.hpp"
#include "platform/linux/render_mode.hpp"

namespace kesto {

namespace {

void load_changed_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) window->on_load_started();
  if (event == WEBKIT_LOAD_COMMITTED) window->on_committed(webkit_web_view_get_uri(view));
  if (event == WEBKIT_LOAD_FINISHED) window->on_load_finished();
}

void terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  static_cast<GtkMainWindow*>(self)->on_web_process_terminated(reason);
}

void view_close_cb(WebKitWebView*, gpointer self) { static_cast<GtkMainWindow*>(self)->close(); }

gboolean close_request_cb(GtkWindow*, gpointer self) {
  static_cast<GtkMainWindow*>(self)->close();
  return TRUE;  // the window goes once the page has written what is pending
}

// The desktop session ending (SIGTERM), a hang-up (SIGHUP) or Ctrl+C (SIGINT): a close request.
gboolean terminate_cb(gpointer self) {
  std::fprintf(stderr, "[host] asked to end; closing\n");
  static_cast<GtkMainWindow*>(self)->close();
  return G_SOURCE_CONTINUE;
}

void destroyed_cb(GtkWidget*, gpointer self) { static_cast<GtkMainWindow*>(self)->on_window_destroyed(); }

}  // namespace

GtkMainWindow::GtkMainWindow(DataFolder& data, TestOptions test_options)
    : data_(data), tests_(std::move(test_options)) {}

// The signal sources go first because they hold a raw pointer to this object. The members tested
// for null stay null when open() failed early.
GtkMainWindow::~GtkMainWindow() {
  for (guint source : signal_sources_) g_source_remove(source);
  if (loop_) g_main_loop_unref(loop_);
  if (session_) g_object_unref(session_);
  if (web_context_) g_object_unref(web_context_);
}

bool GtkMainWindow::open(const AppContext& context, BridgeHandler handler, std::string& error) {
  // Only the address is kept, and the scheme handler holds it as well, so the context must outlive
  // this window and its web context.
  context_ = &context;
  bridge_ = std::make_unique<PageBridge>(std::move(handler));

  // The identifier names the program to the desktop (WM_CLASS, Wayland app id).
  g_set_prgname(std::string(kIdentifier).c_str());
  // Unlike gtk_init, this returns false instead of ending the process, so the caller gets an error
  // text.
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

  // One context per process; a second start of the program hands its request to this one.
  web_context_ = webkit_web_context_new();
  // The scheme has to be known before the first load, since the entry page itself is fetched
  // through it.
  serve_page_scheme(web_context_, context);

  // IndexedDB and localStorage live below the data folder and survive restarts.
  const std::string storage = (data_dir / "webview").string();
  const std::string cache = (xdg_cache_folder() / "webview").string();
  session_ = webkit_network_session_new(storage.c_str(), cache.c_str());
  save_downloads_to_downloads_folder(session_);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The view does not exist yet, so the hooks receive a function that reads view_ when called
  // rather than its present null value.
  tests_.prepare(
      web_context_, content, [this] { return view_; }, [this] { close(); });
  bridge_->install(content);
  add_font_token_sheet(content);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, tests_.automation());
  // Page console lines ("[mdMirror] …") land on the terminal for diagnosis.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  choose_render_mode(settings);

  // The context, session and content manager can be given only at construction, which is why they
  // are all prepared above. The view holds its own references to content and settings, so ours are
  // dropped right after.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "network-session",
                                       session_, "user-content-manager", content, "settings", settings,
                                       "is-controlled-by-automation", tests_.automation() ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  if (!view_) {
    error = "cannot create the web view";
    return false;
  }
  // Until this call the bridge has no view to check addresses against and refuses every message.
  bridge_->attach(view_);

  window_ = gtk_window_new();
  if (!window_) {
    error = "cannot create the window";
    return false;
  }
  gtk_window_set_title(GTK_WINDOW(window_), context.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), context.width, context.height);
  // The minimum applies to the web view, the window's whole client area.
  gtk_widget_set_size_request(GTK_WIDGET(view_), context.min_width, context.min_height);
  // The new view carries a floating reference, which the window takes over here; from then on the
  // view lives and dies with the window.
  gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(view_));

  // The guard and the handlers are connected before the load below starts, so that the first
  // navigation already passes through them.
  guard_navigation(view_);
  g_signal_connect(view_, "load-changed", G_CALLBACK(load_changed_cb), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(terminated_cb), this);
  g_signal_connect(view_, "close", G_CALLBACK(view_close_cb), this);
  g_signal_connect(window_, "close-request", G_CALLBACK(close_request_cb), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(destroyed_cb), this);
  // GLib runs these callbacks from the main loop, not inside the signal handler, so they may call
  // GTK. The source ids are kept for removal in the destructor.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) signal_sources_.push_back(g_unix_signal_add(signal, terminate_cb, this));

  loop_ = g_main_loop_new(nullptr, FALSE);
  webkit_web_view_load_uri(view_, context.entry_url.c_str());
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return true;
}

// Returns at once if there is no window. The status is 0 unless the web process ended before the
// first load finished, which sets it to 1.
int GtkMainWindow::run() {
  if (window_) g_main_loop_run(loop_);
  return exit_status_;
}

void GtkMainWindow::close() {
  if (!window_) return;
  closing_ = true;
  flush_close_.request(view_, [this] {
    if (window_) gtk_window_destroy(GTK_WINDOW(window_));
  });
}

bool GtkMainWindow::bring_to_front(const std::string& startup_id) {
  if (!window_ || closing_) return false;
  // The id carries the later start's user action, which lets the window manager raise this
  // window rather than only flag it.
  if (!startup_id.empty()) gtk_window_set_startup_id(GTK_WINDOW(window_), startup_id.c_str());
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return true;
}

void GtkMainWindow::perform(std::string action, std::string text) {
  actions_.add(std::move(action), std::move(text));
  if (page_showing_) actions_.deliver(view_);
}

void GtkMainWindow::on_load_started() { page_showing_ = false; }

void GtkMainWindow::on_load_finished() {
  loaded_ = true;
  page_showing_ = true;
  actions_.deliver(view_);
  tests_.on_page_loaded(view_);
}

// A null address counts as having left the app. Loading the entry address commits again, and that
// commit passes the first test, so the return does not loop.
void GtkMainWindow::on_committed(const char* uri) {
  if (uri && is_app_url(uri)) return;
  // Documents that need no network (about:blank, a blob: of the page) are let through at the
  // navigation stage because frames use them too; the main view itself goes back to the app.
  std::fprintf(stderr, "[host] the main view left the app for %s; returning\n", uri ? uri : "(none)");
  webkit_web_view_load_uri(view_, context_->entry_url.c_str());
}

// The pointers are cleared before the loop quits, so a late close() returns early and the bridge
// turns down late messages.
void GtkMainWindow::on_window_destroyed() {
  window_ = nullptr;
  view_ = nullptr;
  bridge_->attach(nullptr);
  if (loop_) g_main_loop_quit(loop_);
}

// Before the first finished load a reload could fail the same way forever, so the loop ends with
// status 1. Afterwards loaded_ stays true and the entry page is loaded anew, however often the
// process ends.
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
