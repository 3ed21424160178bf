#include "platform/linux/clipboard_reader.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace kesto {

namespace {

using Done = std::function<void(ClipboardText)>;

void text_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  GError* error = nullptr;
  char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
  if (text) {
    ClipboardText read{true, std::string(text), {}};
    g_free(text);
    return (*done)(std::move(read));
  }
  // GDK reports an empty clipboard, or one holding no text (an image), as an error: to the page
  // that is simply no text, which a template's default stands in for.
  const bool no_text = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
  std::string reason = error ? std::string("clipboard: ") + error->message : "clipboard: read refused";
  if (error) g_error_free(error);
  if (no_text) return (*done)(ClipboardText{true, std::nullopt, {}});
  (*done)(ClipboardText{false, std::nullopt, std::move(reason)});
}

}  // namespace

void GdkClipboardReader::read_text(std::function<void(ClipboardText)> done) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return done(ClipboardText{false, std::nullopt, "clipboard: no display"});
  gdk_clipboard_read_text_async(gdk_display_get_clipboard(display), nullptr, text_read, new Done(std::move(done)));
}

}  // namespace kesto
