/*
 * Builds analytics hits for events and screen views and sends them through the default tracker.
 * Both kinds take the same path: a builder is made, VLAnalyticsApplyCustomDimensions adds account,
 * tenant and profile values, VLAnalyticsConfigureTracker sets the tracker's own fields, and the
 * built hit is sent. VLAnalyticsSetupClient installs the default tracker and has to run first,
 * since a hit without a tracker is dropped silently.
 */
#include "API/VLAnalytics.h"

#include "API/VLAccount.h"
#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "Model/ProfileManager.h"
#include "services/Analytics.h"

namespace {

constexpr const char* kSessionStart = "start";
constexpr const char* kVoucherValue = "none";

// The names the tracker keeps for dimensions 1 to 6; a hit's own values take their place.
constexpr const char* kDimensionNames[] = {"User ID",           "Region", "Family Mode", "Account Status",
                                           "Subscription Type", "Voucher"};

std::shared_ptr<svc::Tracker> defaultTracker() {
    // Looked up for each hit, so a default tracker installed later is picked up without further
    // wiring.
    return svc::Analytics::sharedInstance()->defaultTracker();
}

}  // namespace

void VLAnalyticsSetupClient(svc::Analytics& analytics) {
    analytics.setTrackUncaughtExceptions(true);
    analytics.setDispatchInterval(kVLAnalyticsDispatchInterval);
    analytics.setDefaultTracker(analytics.trackerWithTrackingId(kVLAnalyticsTrackingId));
}

// ---- Public functions ----

void VLAnalyticsTrackEvent(const std::string& category, const std::string& action,
                           const std::optional<std::string>& label, std::optional<std::int64_t> value) {
    VLAnalyticsSendEvent(category, action, label, value, false);
}

void VLAnalyticsTrackSessionStartEvent(const std::string& category, const std::string& action,
                                       const std::optional<std::string>& label,
                                       std::optional<std::int64_t> value) {
    // The final true marks this one hit as the start of a session; plain events and screen views
    // pass false.
    VLAnalyticsSendEvent(category, action, label, value, true);
}

void VLAnalyticsTrackScreenView(const std::optional<std::string>& screenName) {
    // Without a name the tracker would keep its previous one, and the view would be counted for
    // the wrong screen.
    if (!screenName || screenName->empty()) return;
    auto builder = svc::HitBuilder::createScreenView();
    VLAnalyticsApplyCustomDimensions(builder, false);
    auto tracker = defaultTracker();
    if (!tracker) return;
    // The screen name travels as a tracker field, so it must be set before the hit is sent.
    VLAnalyticsConfigureTracker(*tracker, screenName);
    tracker->send(builder.build());
}

// ---- Internal functions ----

void VLAnalyticsSendEvent(const std::string& category, const std::string& action,
                          const std::optional<std::string>& label, std::optional<std::int64_t> value,
                          bool startSession) {
    auto builder = svc::HitBuilder::createEventWithCategory(category, action, label, value);
    VLAnalyticsApplyCustomDimensions(builder, startSession);
    auto tracker = defaultTracker();
    if (!tracker) return;
    // No screen name: the tracker keeps the last screen view's.
    VLAnalyticsConfigureTracker(*tracker, std::nullopt);
    tracker->send(builder.build());
}

void VLAnalyticsApplyCustomDimensions(svc::HitBuilder& builder, bool startSession) {
    if (startSession) builder.set(std::string(kSessionStart), svc::kFieldSessionControl);
    // Signed out there is no account: its fields stay off the hit.
    const auto account = VLAccount::cachedAccount();
    // Signed out, this is nullopt, and the same goes for the account state and affiliate code
    // below.
    const auto accountNumber = account ? account->accountNumber() : std::nullopt;
    // The account number goes out twice, as the user id field and as dimension 1. On the hit it
    // takes the place of the account GUID that VLAnalyticsConfigureTracker sets on the tracker.
    builder.set(accountNumber, svc::kFieldUserId);
    builder.set(accountNumber, svc::customDimensionForIndex(1));
    builder.set(VLDiscriminator::analyticsStringForCurrentTenant(), svc::customDimensionForIndex(2));
    builder.set(ProfileManager::analyticsStringForActiveProfile(), svc::customDimensionForIndex(3));
    builder.set(account ? account->accountState() : std::nullopt, svc::customDimensionForIndex(4));
    builder.set(account ? account->affiliateCode() : std::nullopt, svc::customDimensionForIndex(5));
    builder.set(std::string(kVoucherValue), svc::customDimensionForIndex(6));
}

void VLAnalyticsConfigureTracker(svc::Tracker& tracker, const std::optional<std::string>& screenName) {
    // A missing or empty name leaves the tracker's current one, which is how events stay tied to
    // the last screen viewed.
    if (screenName && !screenName->empty()) tracker.set(svc::kFieldScreenName, screenName);
    auto client = VLHTTPClient::sharedClient();
    // Refreshed with each hit, so a change of account reaches the next one; without a client the
    // value is nullopt.
    tracker.set(svc::kFieldUserId, client ? client->accountGuid() : std::nullopt);
    // Dimensions count from 1 and the array from 0: index 1 takes "User ID" from slot 0, index 6
    // takes "Voucher" from slot 5.
    for (unsigned index = 1; index <= std::size(kDimensionNames); ++index) {
        tracker.set(svc::customDimensionForIndex(index), std::string(kDimensionNames[index - 1]));
    }
}
