// A Secret Service that never answers (as a keyring waiting for the user to unlock it): the vault
// commands wait for it without holding up the event loop or the other commands.
#include <gtest/gtest.h>

#include "bus_support.hpp"

namespace {

// Owns the Secret Service's name on a connection of its own and drops every call it receives.
class SilentSecretService {
 public:
  SilentSecretService() {
    GError* error = nullptr;
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    connection_ = address ? g_dbus_connection_new_for_address_sync(
                                address,
                                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                nullptr, nullptr, &error)
                          : nullptr;
    g_free(address);
    if (!connection_) {
      ADD_FAILURE() << (error ? error->message : "no session bus");
      g_clear_error(&error);
      return;
    }
    g_dbus_connection_add_filter(connection_, drop_calls, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 result = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
    }
    EXPECT_EQ(result, 1u) << "primary owner of org.freedesktop.secrets " << (error ? error->message : "");
    g_clear_error(&error);
  }
  ~SilentSecretService() {
    if (connection_) g_object_unref(connection_);
  }

 private:
  static GDBusMessage* drop_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      g_object_unref(message);
      return nullptr;
    }
    return message;
  }
  GDBusConnection* connection_ = nullptr;
};

TEST(SilentSecretService, VaultCommandsWaitWithoutHoldingUpTheLoopOrOtherCommands) {
  SilentSecretService service;
  kesto::test::RealServices host;
  int vault_answers = 0;
  for (const char* command : {"account_token_read", "ai_key_delete"})
    kesto::dispatch(command, nlohmann::json::object(), host.services, [&](kesto::Reply) { ++vault_answers; });
  kesto::dispatch("account_token_write", {{"token", "tok"}}, host.services, [&](kesto::Reply) { ++vault_answers; });
  EXPECT_EQ(vault_answers, 0);

  // The loop keeps turning while the store is silent, and the other commands answer.
  bool ticked = false;
  g_timeout_add(
      200,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &ticked);
  while (!ticked) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(host.call("conversation_mirror_dir").ok);
  EXPECT_EQ(host.call("write_conversation_md", {{"id", "a/b"}, {"title", "t"}, {"content", ""}}).error,
            "id_required");
  EXPECT_EQ(vault_answers, 0);
}

}  // namespace
