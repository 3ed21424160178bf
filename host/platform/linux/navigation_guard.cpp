#include "platform/linux/navigation_guard.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <string>

#include "core/identity.hpp"
#include "core/navigation.hpp"

namespace kesto {

namespace {

gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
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

gboolean load_failed_cb(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  if (!uri || is_app_url(uri)) return FALSE;
  // A main-frame web address that could not even be fetched is still the user's link to
  // follow, and no error page replaces the app. Loads we stopped ourselves were handed over
  // already.
  const bool stopped_by_us = error && (error->domain == WEBKIT_POLICY_ERROR ||
                                       g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED));
  if (!stopped_by_us && is_external_link(uri)) open_with_system(uri);
  return TRUE;
}

// The page never gets a second view: new windows are handled in the policy decision.
GtkWidget* create_cb(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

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

void guard_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy_cb), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(load_failed_cb), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(create_cb), nullptr);
}

}  // namespace kesto
