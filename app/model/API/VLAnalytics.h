#pragma once
// The usage-analytics functions of every screen: events, session-start events and screen views, each
// sent through the analytics client's default tracker with the user id and six custom dimensions
// (account number, tenant, profile, account state, subscription type, voucher).
//
//   VLAnalyticsTrackEvent("Menu", "Menu_" + item->analyticsLabel(), std::nullopt, std::nullopt);
//   VLAnalyticsTrackSessionStartEvent("SignIn", "SignIn_Success", std::nullopt, std::nullopt);
//   VLAnalyticsTrackScreenView("Home");
//
// The values are read at each hit: the cached account, the current tenant and the stored profile.
// Nothing is sent before the client has a default tracker (VLAnalyticsSetupClient). Main thread.

#include <cstdint>
#include <optional>
#include <string>

namespace svc {
class Analytics;
class HitBuilder;
class Tracker;
}  // namespace svc

// The client's settings at start-up.
inline constexpr const char* kVLAnalyticsTrackingId = "UA-51729146-2";
inline constexpr double kVLAnalyticsDispatchInterval = 20.0;

// Tracks uncaught exceptions, dispatches every 20 s and makes the tracker of the built-in tracking id
// the default tracker (the application delegate's analytics set-up).
void VLAnalyticsSetupClient(svc::Analytics& analytics);

// ---- Public functions ----
// One event hit.
void VLAnalyticsTrackEvent(const std::string& category, const std::string& action,
                           const std::optional<std::string>& label, std::optional<std::int64_t> value);
// One event hit that starts a new session ("&sc" "start").
void VLAnalyticsTrackSessionStartEvent(const std::string& category, const std::string& action,
                                       const std::optional<std::string>& label,
                                       std::optional<std::int64_t> value);
// One screen-view hit; the name becomes the tracker's screen name for later hits. Nothing at all
// happens for an empty name.
void VLAnalyticsTrackScreenView(const std::optional<std::string>& screenName);

// ---- Internal functions ----
void VLAnalyticsSendEvent(const std::string& category, const std::string& action,
                          const std::optional<std::string>& label, std::optional<std::int64_t> value,
                          bool startSession);
// The hit's fields: "&sc" (when starting a session), "&uid" and custom dimensions 1 to 6.
void VLAnalyticsApplyCustomDimensions(svc::HitBuilder& builder, bool startSession);
// The tracker's standing fields: the screen name (when one is given and not empty), "&uid" (the
// back-end client's account guid) and the names of the six dimensions.
void VLAnalyticsConfigureTracker(svc::Tracker& tracker, const std::optional<std::string>& screenName);
