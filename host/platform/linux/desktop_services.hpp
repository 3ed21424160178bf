// Clipboard and data folder on a Linux desktop (GDK, XDG base directories).
#pragma once

#include "core/ports/clipboard.hpp"
#include "core/ports/data_folder.hpp"

namespace kesto {

class GdkClipboardWriter final : public Clipboard {
 public:
  bool write_text(std::string_view text, std::string& error) override;
};

// $XDG_DATA_HOME/com.kesto.corpus, by default ~/.local/share/com.kesto.corpus.
class XdgDataFolder final : public DataFolder {
 public:
  bool app_data_dir(std::filesystem::path& out, std::string& reason) override;
};

// $XDG_CACHE_HOME/com.kesto.corpus: the web view's caches, which may be thrown away.
std::filesystem::path xdg_cache_folder();

}  // namespace kesto
