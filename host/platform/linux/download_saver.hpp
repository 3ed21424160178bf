// Files the page saves (a backup export) go to the user's downloads folder.
#pragma once

#include <webkit/webkit.h>

namespace kesto {

// Every download of `session` lands in the downloads folder under the name the page suggested,
// never over an existing file.
void save_downloads_to_downloads_folder(WebKitNetworkSession* session);

}  // namespace kesto
