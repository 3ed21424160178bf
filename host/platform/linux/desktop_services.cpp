#include "platform/linux/desktop_services.hpp"

#include <gtk/gtk.h>

#include "core/identity.hpp"

namespace kesto {

bool GdkClipboardWriter::write_text(std::string_view text, std::string& error) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) {
    error = "clipboard: no display";
    return false;
  }
  // GDK copies the text; the clipboard keeps serving it while the program runs.
  const std::string copy(text);
  GdkClipboard* clipboard = gdk_display_get_clipboard(display);
  gdk_clipboard_set_text(clipboard, copy.c_str());
  return true;
}

bool XdgDataFolder::app_data_dir(std::filesystem::path& out, std::string& reason) {
  const char* base = g_get_user_data_dir();
  if (!base || !*base) {
    reason = "no per-user data folder (neither XDG_DATA_HOME nor HOME is set)";
    return false;
  }
  out = std::filesystem::path(base) / std::string(kIdentifier);
  return true;
}

std::filesystem::path xdg_cache_folder() {
  return std::filesystem::path(g_get_user_cache_dir()) / std::string(kIdentifier);
}

}  // namespace kesto
