/*
 * Checks the rules that decide what happens to a URL, and the fixed names those rules rest on. The
 * same URL gets one verdict when a view navigates to it and another when it asks for a new window:
 * web links may load inside a frame, but as new windows they go to the system. Schemes that are
 * not listed are refused in both cases.
 */
#include <gtest/gtest.h>

#include "core/identity.hpp"
#include "core/navigation.hpp"

using kesto::NavigationVerdict;

TEST(Navigation, MainViewStaysOnTheAppAndLinksGoToTheSystem) {
  struct Case {
    const char* url;
    NavigationVerdict in_view;
    NavigationVerdict new_window;
  } cases[] = {
      {"kesto://app/index.html", NavigationVerdict::allow, NavigationVerdict::refuse},
      {"kesto://app/", NavigationVerdict::allow, NavigationVerdict::refuse},
      {"kesto://other/index.html", NavigationVerdict::refuse, NavigationVerdict::refuse},
      {"kesto://app.evil/x", NavigationVerdict::refuse, NavigationVerdict::refuse},
      {"https://example.com/", NavigationVerdict::frame_only, NavigationVerdict::open_external},
      {"HTTP://example.com/", NavigationVerdict::frame_only, NavigationVerdict::open_external},
      {"mailto:someone@example.com", NavigationVerdict::open_external, NavigationVerdict::open_external},
      {"about:blank", NavigationVerdict::allow, NavigationVerdict::refuse},
      {"file:///etc/passwd", NavigationVerdict::refuse, NavigationVerdict::refuse},
      {"javascript:alert(1)", NavigationVerdict::refuse, NavigationVerdict::refuse},
      {"ftp://example.com/", NavigationVerdict::refuse, NavigationVerdict::refuse},
      {"", NavigationVerdict::refuse, NavigationVerdict::refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kesto::navigation_verdict(c.url), c.in_view) << c.url;
    EXPECT_EQ(kesto::new_window_verdict(c.url), c.new_window) << c.url;
  }
}

TEST(Identity, WindowAndOriginAreFixed) {
  // The version is spelled out here on purpose of comparison: a new version needs this literal
  // changed along with the constants.
  EXPECT_EQ(kesto::kWindowTitle, "墨栈 v0.30.2");
  EXPECT_EQ(std::string(kesto::kProductName) + " v" + std::string(kesto::kVersion), kesto::kWindowTitle);
  EXPECT_EQ(kesto::kPageEntryUrl, "kesto://app/index.html");
  EXPECT_TRUE(kesto::is_app_url(kesto::kPageEntryUrl));
  // The slash after the host is required.
  EXPECT_FALSE(kesto::is_app_url("kesto://app"));
  EXPECT_FALSE(kesto::is_app_url("https://app/index.html"));
}
