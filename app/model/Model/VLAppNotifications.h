#pragma once
// The application-wide notice names. The application's delegate posts them; the back-end client, the
// cast manager and the screens observe them, so the names live below all of them.

// Posted when the main window is shown and after a sign-in. No object, no user information.
inline constexpr const char* kVLNotificationLogIn = "VLNotificationLogIn";
// Posted when the user logs out (no object) and when a start-up load fails (user info "error").
inline constexpr const char* kVLNotificationLogOut = "VLNotificationLogOut";
// Posted (object nil) after every successful load of a browsing screen, not after further pages; the
// drawer container lifts its loading cover at the first.
inline constexpr const char* kVLNotificationLandingPageLoaded = "VLNotificationLandingPageLoaded";
// Posted by the root menu when it registers a recently-watched folder (user info "Recently Watched":
// the item); the landing page follows it.
inline constexpr const char* kVLRecentlyWatchedUpdated = "VLRecentlyWatchedUpdated";
