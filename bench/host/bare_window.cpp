// The physical limit for the start-up benchmark: a bare GTK 4 + WebKitGTK 6.0 window of the same
// size loading an empty page, reporting DOMContentLoaded through a script message exactly as the
// host's test build does, then closing.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>

static GMainLoop* loop;

static void on_ready(WebKitUserContentManager*, JSCValue*, gpointer window) {
  std::printf("[bench] dom-content-loaded\n");
  std::fflush(stdout);
  gtk_window_destroy(GTK_WINDOW(window));
}

int main() {
  if (!gtk_init_check()) {
    std::fprintf(stderr, "[bench] no display\n");
    return 1;
  }
  loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "ready", "bench");
  g_signal_connect(content, "script-message-received::ready", G_CALLBACK(on_ready), window);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      "document.addEventListener('DOMContentLoaded', () => window.webkit.messageHandlers.ready.postMessage('x'));",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, "bench", nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  g_object_unref(content);
  gtk_window_set_child(GTK_WINDOW(window), view);
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><title></title>", "about:blank");
  gtk_window_present(GTK_WINDOW(window));
  g_main_loop_run(loop);
  return 0;
}
