/*
 * Builds a style sheet from the fonts on this machine and adds it to the web view's content
 * manager. The set of family names fontconfig lists and GTK's interface font are gathered first,
 * then handed to font_token_sheet, which turns them into CSS. GTK must be initialised before this
 * runs if the interface font is to be found.
 */
#include "platform/linux/font_tokens.hpp"

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <pango/pango.h>

#include <memory>
#include <set>
#include <string>

#include "core/font_stack.hpp"
#include "core/text.hpp"

namespace kesto {

namespace {


// Every family name of every installed font, in all the languages the fonts give.
std::set<std::string> installed_families() {
  std::set<std::string> families;
  // An empty pattern matches every font, and the object set limits the result to the family
  // property.
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FAMILY, nullptr),
                                                                      FcObjectSetDestroy);
  if (!pattern || !objects) return families;
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(nullptr, pattern.get(), objects.get()), FcFontSetDestroy);
  if (!fonts) return families;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // One font can carry several family names, so n counts up until fontconfig reports no further
    // value. The string belongs to the pattern and is copied, not freed.
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      families.insert(ascii_lower(reinterpret_cast<const char*>(family)));
    }
  }
  return families;
}

// The family of GTK's interface font ("Cantarell 11" → "Cantarell").
std::string interface_family() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return {};
  gchar* name = nullptr;
  g_object_get(settings, "gtk-font-name", &name, nullptr);
  if (!name) return {};
  std::string family;
  if (PangoFontDescription* description = pango_font_description_from_string(name)) {
    if (const char* f = pango_font_description_get_family(description)) family = f;
    pango_font_description_free(description);
  }
  g_free(name);
  return family;
}

}  // namespace

void add_font_token_sheet(WebKitUserContentManager* content) {
  const std::set<std::string> families = installed_families();
  // Without fontconfig's list nothing is known to be missing: the page keeps its own stacks.
  if (families.empty()) return;
  // The lookup folds case just as the set was filled, so "DejaVu Sans" finds "dejavu sans". The
  // lambda refers to the local set, so fonts must not outlive this call.
  const InstalledFonts fonts{[&families](std::string_view name) { return families.contains(ascii_lower(name)); },
                             interface_family()};
  const std::string css = font_token_sheet(fonts);
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_AUTHOR, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

}  // namespace kesto
