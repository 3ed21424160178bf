/*
 * Carries messages from the app's page to native code and answers back to the page. install()
 * registers two message handlers and injects two scripts; attach() supplies the view whose address
 * is checked for each message. A request goes as text to the command handler, which answers
 * through a callback, now or later. A clicked link has no reply and goes to the system's default
 * handler if it qualifies as external.
 */
#include "platform/linux/page_bridge.hpp"

#include <string>

#include "core/identity.hpp"
#include "core/navigation.hpp"
#include "platform/linux/bridge_scripts.hpp"
#include "platform/linux/navigation_guard.hpp"

namespace kesto {

namespace {

gboolean request_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<PageBridge*>(self)->on_request(value, reply);
  // TRUE tells WebKit the reply is taken care of, even if the answer is sent after this callback
  // returns.
  return TRUE;
}

void link_cb(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  static_cast<PageBridge*>(self)->on_link_clicked(value);
}

}  // namespace

// The handlers get a raw pointer to this object, so it must be alive whenever content can deliver
// a message.
void PageBridge::install(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandlerName,
                                                                        kBridgeWorldName);
  // The handler name is the signal's detail, so it has to equal the registered name or the
  // callback would not fire.
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(request_cb), this);
  webkit_user_content_manager_register_script_message_handler(content, kLinkHandlerName, kBridgeWorldName);
  const std::string link_signal = std::string("script-message-received::") + kLinkHandlerName;
  g_signal_connect(content, link_signal.c_str(), G_CALLBACK(link_cb), this);

  const char* const allow_list[] = {"kesto://app/*", nullptr};
  // This script runs in the named world, the one where the message handlers are registered; the
  // other runs in the page's own world. Both start before the page's scripts.
  WebKitUserScript* isolated = webkit_user_script_new_for_world(
      kBridgeIsolatedScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kBridgeWorldName, allow_list, nullptr);
  WebKitUserScript* page = webkit_user_script_new(kBridgePageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, isolated);
  webkit_user_content_manager_add_script(content, page);
  webkit_user_script_unref(isolated);
  webkit_user_script_unref(page);
}

bool PageBridge::from_app_page() const {
  // The handlers live in an isolated world that is only injected into the app's top frame;
  // checking the view's address as well closes the gap while a navigation is under way.
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri && is_app_url(uri);
}

void PageBridge::on_request(JSCValue* value, WebKitScriptMessageReply* reply) {
  if (!from_app_page()) {
    webkit_script_message_reply_return_error_message(reply, "refused: not the app's page");
    return;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "invalid request: not text");
    return;
  }
  char* request = jsc_value_to_string(value);
  const std::string text = request ? request : "";
  g_free(request);
  // The answer may come later (the vault waits on the keyring): hold the reply and the value's
  // context until it does.
  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  // The handler has to call back exactly once: the callback releases the references taken above,
  // so a missing call would leak them and a second would release them twice.
  handler_(text, [reply, context](const std::string& answer) {
    JSCValue* result = jsc_value_new_string(context, answer.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    g_object_unref(context);
    webkit_script_message_reply_unref(reply);
  });
}

// The link is tested here on the native side too, so a message with another kind of address opens
// nothing. g_free accepts null.
void PageBridge::on_link_clicked(JSCValue* value) {
  if (!from_app_page() || !jsc_value_is_string(value)) return;
  char* link = jsc_value_to_string(value);
  if (link && is_external_link(link)) open_with_system(link);
  g_free(link);
}

}  // namespace kesto
