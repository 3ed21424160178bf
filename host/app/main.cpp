// 墨栈 desktop host: one window, the compiled-in page, the host commands.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_context.hpp"
#include "core/command_line.hpp"
#include "core/commands.hpp"
#include "core/identity.hpp"
#include "core/page_assets.hpp"
#include "core/page_policy.hpp"
#include "core/vault_read_ahead.hpp"
#include "platform/linux/clipboard_reader.hpp"
#include "platform/linux/data_folder_lock.hpp"
#include "platform/linux/desktop_services.hpp"
#include "platform/linux/main_window.hpp"
#include "platform/linux/secret_store.hpp"
#include "platform/linux/single_instance.hpp"

#if !defined(KESTO_ACCOUNT_BASE_URL) || !defined(KESTO_TEST_AI_ORIGIN)
#error "KESTO_ACCOUNT_BASE_URL and KESTO_TEST_AI_ORIGIN must be set by the build"
#endif

int main(int argc, char** argv) {
  // The program's few options (a test build also understands those of TestOptions).
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const kesto::Launch launch = kesto::parse_launch(args, kesto::test_option_names());
  switch (launch.mode) {
    case kesto::Launch::Mode::help:
      std::fputs(kesto::usage_text().c_str(), stdout);
      return 0;
    case kesto::Launch::Mode::version:
      std::fputs(kesto::version_text().c_str(), stdout);
      return 0;
    case kesto::Launch::Mode::usage_error:
      std::fprintf(stderr, "kesto: %s\n%s", launch.error.c_str(), kesto::usage_text().c_str());
      return 2;
    case kesto::Launch::Mode::run:
      break;
  }
  kesto::TestOptions test_options = kesto::parse_test_options(argc, argv);

  // 0. One program per desktop session: a start while it runs hands its request to the window
  // already open and ends.
  kesto::SingleInstance instance(!test_options.automation);
  std::string warning;
  if (instance.is_later_start(warning)) {
    if (!launch.test_options.empty()) {
      std::fprintf(stderr, "[host] already running; test options apply only to the first start\n");
      return 1;
    }
    return instance.hand_on(kesto::launch_arguments(launch.action, launch.search_text));
  }
  if (!warning.empty()) std::fprintf(stderr, "[host] %s\n", warning.c_str());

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
  // Each document's policy adds the AI service origins the user allowed (a file in the data folder).
  kesto::PagePolicy page_policy(context.csp_options, data);
  context.document_csp = [&page_policy] { return page_policy.document_csp(); };
  kesto::GdkClipboardReader clipboard_reader;
  kesto::Services services{vault, clipboard, data, &page_policy, &clipboard_reader};

  // The library is this process's alone while it runs, even where the session bus cannot tell
  // (no bus, or a second session of the same user). A window driven by WebDriver keeps its web
  // storage in WebKit's ephemeral automation session and leaves the folder to real starts.
  kesto::DataFolderLock lock;
  if (!test_options.automation) {
    std::filesystem::path data_dir;
    std::string reason;
    if (!data.app_data_dir(data_dir, reason)) {
      std::fprintf(stderr, "[host] cannot find the data folder: %s\n", reason.c_str());
      return 1;
    }
    if (!lock.acquire(data_dir, error)) {
      std::fprintf(stderr, "[host] %s; not opening a second window on it\n", error.c_str());
      return 1;
    }
  }
  auto handler = [&services](const std::string& request, kesto::BridgeAnswer answer) {
    kesto::dispatch_request(request, services,
                            [answer = std::move(answer)](const kesto::Reply& reply) { answer(kesto::encode_reply(reply)); });
  };

  // 3. The main window with its web view on the page entry, and what later starts ask of it.
  kesto::GtkMainWindow window(data, std::move(test_options));
  if (!window.open(context, handler, error)) {
    std::fprintf(stderr, "[host] %s\n", error.c_str());
    return 1;
  }
  if (launch.action != kesto::LaunchAction::none)
    window.perform(std::string(kesto::action_name(launch.action)), launch.search_text);
  // Answered from the event loop on; a later start that came before waits for it on the bus.
  instance.on_later_start([&window](const kesto::LaterStart& start) {
    if (!window.bring_to_front(start.startup_id)) {
      start.print_error("[host] the running window is closing; start the program again once it has gone");
      return 1;
    }
    if (start.request.action != kesto::LaunchAction::none)
      window.perform(std::string(kesto::action_name(start.request.action)), start.request.search_text);
    return 0;
  });

  // 4. The event loop, until the window closes.
  return window.run();
}
