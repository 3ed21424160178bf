#include "platform/linux/page_actions.hpp"

#include <cstdio>

#include "core/identity.hpp"

namespace kesto {

namespace {

// The action and its text travel as arguments, never spliced into the script's text. The load
// may count as finished before the page's module script has run and started listening: until the
// page says it listens, the action waits in the mailbox it empties when it starts.
constexpr const char* kDispatchScript = R"JS(
const box = (window.kestoRemoteActions ??= { listening: false, pending: [] });
const detail = { action, text };
if (box.listening) window.dispatchEvent(new CustomEvent('kesto-remote-action', { detail }));
else box.pending.push(detail);)JS";

void dispatched_cb(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    std::fprintf(stderr, "[host] could not hand an action to the page: %s\n", error->message);
    g_error_free(error);
  }
}

}  // namespace

void PageActions::add(std::string action, std::string text) { pending_.emplace_back(std::move(action), std::move(text)); }

void PageActions::deliver(WebKitWebView* view) {
  if (!view || pending_.empty()) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || !is_app_url(uri)) return;
  for (const auto& [action, text] : pending_) {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "action", "s", action.c_str());
    g_variant_dict_insert(&arguments, "text", "s", text.c_str());
    // The page's own world, where its listener is; null world means exactly that.
    webkit_web_view_call_async_javascript_function(view, kDispatchScript, -1, g_variant_dict_end(&arguments), nullptr,
                                                   nullptr, nullptr, dispatched_cb, nullptr);
  }
  pending_.clear();
}

}  // namespace kesto
