/*
 * Saves the web view's downloads without asking where. One handler on the session sees each
 * download start and attaches the handlers that pick a free path, report the end and log a
 * failure. When the view shows the app's own page, that page is told the saved path through a
 * script.
 */
#include "platform/linux/download_saver.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/downloads.hpp"
#include "core/identity.hpp"

namespace kesto {

namespace {

gboolean decide_destination_cb(WebKitDownload* download, gchar* suggested, gpointer) {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // Falls back to the home folder when the desktop defines no download folder.
  const std::filesystem::path dir = folder ? folder : g_get_home_dir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const auto path = unique_download_path(dir, download_file_name(suggested ? suggested : ""),
                                         [](const std::filesystem::path& p) {
                                           std::error_code e;
                                           // Looks at the link itself rather than its target, so a
                                           // dangling symbolic link also counts as a taken name.
                                           return std::filesystem::exists(std::filesystem::symlink_status(p, e));
                                         });
  // The name was free when checked, but another program may create it since; the download then
  // fails instead of replacing that file.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, path.c_str());
  return TRUE;
}

void download_finished_cb(WebKitDownload* download, gpointer) {
  const char* destination = webkit_download_get_destination(download);
  std::fprintf(stderr, "[host] saved %s\n", destination ? destination : "(a download)");
  // The page names the file and folder to the user; only our own page is told.
  WebKitWebView* view = webkit_download_get_web_view(download);
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!destination || !uri || !is_app_url(uri)) return;
  g_autofree char* path = g_filename_from_uri(destination, nullptr, nullptr);
  // Conversion gives null when the destination is a plain path rather than a file URI; the
  // destination is then used directly.
  const std::string script = download_saved_script(path ? path : destination);
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void download_failed_cb(WebKitDownload*, GError* error, gpointer) {
  std::fprintf(stderr, "[host] a download failed: %s\n", error ? error->message : "unknown");
}

void download_started_cb(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination_cb), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(download_finished_cb), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(download_failed_cb), nullptr);
}

}  // namespace

void save_downloads_to_downloads_folder(WebKitNetworkSession* session) {
  g_signal_connect(session, "download-started", G_CALLBACK(download_started_cb), nullptr);
}

}  // namespace kesto
