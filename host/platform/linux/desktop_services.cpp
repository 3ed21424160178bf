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
  // Offered as bytes of the full length, not as a C string: a text holding a NUL character
  // reaches the clipboard whole instead of cut short at the NUL. The clipboard keeps serving
  // its own copy while the program runs.
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GdkContentProvider* provider = gdk_content_provider_new_for_bytes("text/plain;charset=utf-8", bytes);
  g_bytes_unref(bytes);
  const gboolean taken = gdk_clipboard_set_content(gdk_display_get_clipboard(display), provider);
  g_object_unref(provider);
  if (!taken) {
    error = "clipboard: the system refused the text";
    return false;
  }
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
