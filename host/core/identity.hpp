// Compiled-in identity and window configuration of the desktop host.
#pragma once

#include <string_view>

namespace kesto {

inline constexpr std::string_view kIdentifier = "com.kesto.corpus";
inline constexpr std::string_view kProductName = "墨栈";
inline constexpr std::string_view kVersion = "0.30.2";
// Product name, a blank, "v", version. The page sets its document title to the same text.
inline constexpr std::string_view kWindowTitle = "墨栈 v0.30.2";
inline constexpr std::string_view kWindowLabel = "main";

inline constexpr int kWindowWidth = 1200;
inline constexpr int kWindowHeight = 800;
inline constexpr int kWindowMinWidth = 800;
inline constexpr int kWindowMinHeight = 600;

// The page origin must never change between versions: the web view keys IndexedDB and
// localStorage by it, so a new origin would hide the user's whole library.
inline constexpr std::string_view kPageScheme = "kesto";
inline constexpr std::string_view kPageHost = "app";
inline constexpr std::string_view kPageOrigin = "kesto://app";
inline constexpr std::string_view kPageEntryUrl = "kesto://app/index.html";

// Credential vault: one service, one account name per secret.
inline constexpr std::string_view kVaultService = "kesto-corpus";
inline constexpr std::string_view kVaultAccountToken = "account-session";
inline constexpr std::string_view kVaultAccountAiKey = "ai-api-key";

// Sub-folder of the application data folder that holds the conversation mirror files.
inline constexpr std::string_view kMirrorFolderName = "conversations";

}  // namespace kesto

namespace kesto {

// True for URLs of the app's own page origin ("kesto://app/…").
inline bool is_app_url(std::string_view url) { return url.starts_with("kesto://app/"); }

}  // namespace kesto
