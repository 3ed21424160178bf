// 墨栈 desktop host: one window, the compiled-in page, the host commands.
#include <cstdio>
#include <utility>
#include <string>

#include "core/app_context.hpp"
#include "core/commands.hpp"
#include "core/identity.hpp"
#include "core/page_assets.hpp"
#include "core/vault_read_ahead.hpp"
#include "platform/linux/clipboard_reader.hpp"
#include "platform/linux/desktop_services.hpp"
#include "platform/linux/main_window.hpp"
#include "platform/linux/secret_store.hpp"

#if !defined(KESTO_ACCOUNT_BASE_URL) || !defined(KESTO_TEST_AI_ORIGIN)
#error "KESTO_ACCOUNT_BASE_URL and KESTO_TEST_AI_ORIGIN must be set by the build"
#endif

int main(int argc, char** argv) {
  // The program takes no arguments; a test build alone understands the options of TestOptions.
  kesto::TestOptions test_options = kesto::parse_test_options(argc, argv);

  // 1. The compiled-in context: identity, window, security policy, page files.
  kesto::AppContext context;
  std::string error;
  const kesto::AssetTable assets({kesto::kPageAssets, kesto::kPageAssetCount});
  if (!kesto::build_app_context(KESTO_ACCOUNT_BASE_URL, KESTO_TEST_AI_ORIGIN, assets, context, error)) {
    std::fprintf(stderr, "[host] %s\n", error.c_str());
    return 1;
  }

  // 2. The clipboard write and the host commands, answered on the event loop.
  kesto::LibsecretStore secret_service;
  // The page reads its AI key as it loads; the read starts now, while the window is made.
  kesto::ReadAheadVault vault(secret_service);
  vault.read_ahead({kesto::kVaultService, kesto::kVaultAccountAiKey});
  kesto::GdkClipboardWriter clipboard;
  kesto::XdgDataFolder data;
  kesto::GdkClipboardReader clipboard_reader;
  kesto::Services services{vault, clipboard, data, &clipboard_reader};
  auto handler = [&services](const std::string& request, kesto::BridgeAnswer answer) {
    kesto::dispatch_request(request, services,
                            [answer = std::move(answer)](const kesto::Reply& reply) { answer(kesto::encode_reply(reply)); });
  };

  // 3. The main window with its web view on the page entry.
  kesto::GtkMainWindow window(data, std::move(test_options));
  if (!window.open(context, handler, error)) {
    std::fprintf(stderr, "[host] %s\n", error.c_str());
    return 1;
  }

  // 4. The event loop, until the window closes.
  return window.run();
}
