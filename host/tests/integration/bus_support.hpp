// Shared by the vault integration tests: the command dispatcher over the real libsecret store,
// with the event loop turned until the store answers.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>

#include "core/commands.hpp"
#include "platform/linux/desktop_services.hpp"
#include "platform/linux/secret_store.hpp"

namespace kesto::test {

struct NoClipboard final : Clipboard {
  bool write_text(std::string_view, std::string& e) override {
    e = "unused";
    return false;
  }
};

struct RealServices {
  LibsecretStore vault;
  NoClipboard clipboard;
  XdgDataFolder data;
  Services services{vault, clipboard, data};

  // Runs one command and waits on the event loop for its answer.
  Reply call(std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    std::optional<Reply> reply;
    dispatch(command, args, services, [&reply](Reply r) {
      EXPECT_FALSE(reply.has_value()) << "answered twice";
      reply = std::move(r);
    });
    while (!reply) g_main_context_iteration(nullptr, TRUE);
    return *reply;
  }
};

}  // namespace kesto::test
