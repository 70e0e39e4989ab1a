/*
 * Turns an item, the HTTP client and the region data into a flat set of text tags, and runs one
 * analytics session around a playback with them. A session is opened first without a player; the
 * player is attached later through a small wrapper that does not keep it alive. Ending the session
 * empties the stored pointers before the analytics client cleans up, so a repeated call finds
 * nothing to do. The tag builder is static and uses no session state, so it also works when no
 * session is open.
 */
#include "Playback/VLConvivaController.h"

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLMediaRating.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Json.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "media/Player.h"
#include "net/Reachability.h"
#include "services/VideoAnalytics.h"

// What the analytics client holds of the player: the player itself, weakly.
class VLConvivaController::Streamer : public fnd::Object {
  public:
    explicit Streamer(std::weak_ptr<media::Player> player) : player_(std::move(player)) {}
    // Gives the platform player's class name instead of the wrapper's own.
    std::string className() const override { return "AVPlayer"; }
    std::shared_ptr<media::Player> player() const { return player_.lock(); }

  private:
    std::weak_ptr<media::Player> player_;
};

namespace {

// An empty value leaves its key out altogether, so whoever reads the tags sees a missing key and
// not an empty text.
void setIfPresent(fnd::Dictionary& tags, const char* key, const std::string& value) {
    if (!value.empty()) tags.set(key, value);
}

}  // namespace

// The client and the discriminator may be null; the tags that depend on them are then left out,
// except "Operator", which falls back to its default.
fnd::Dictionary VLConvivaController::convivaMetadataFromAsset(
    const VLItem& item, const std::shared_ptr<VLHTTPClient>& client,
    const std::shared_ptr<VLDiscriminator>& discriminator, bool requiresChromecastKeys) {
    fnd::Dictionary tags;
    if (client) {
        setIfPresent(tags, "AccountId", client->accountGuid().value_or(""));
        setIfPresent(tags, "DeviceId", client->deviceId());
    }
    setIfPresent(tags, "EpisodeName", item.episode());
    if (auto number = item.episodeInSeason()) tags.set("EpisodeNumber", std::to_string(*number));
    if (discriminator) setIfPresent(tags, "CountryName", discriminator->countryCode().value_or(""));

    auto content = VLItemClassification::movieMediaContentForType(item, VLMediaContentType::HLSFairPlay);
    // An item without matching content counts as no trailer and gets no "Profile".
    const bool trailer = content && fnd::equalsCaseInsensitive(content->expression(), "sample");
    tags.set("IsTrailer", trailer ? "true" : "false");
    if (content) setIfPresent(tags, "Profile", content->profile());

    if (client) {
        // Any status other than these two leaves "NetStatus" out.
        const auto status = client->reachabilityManager().networkReachabilityStatus();
        if (status == net::ReachabilityStatus::ReachableViaWWAN) tags.set("NetStatus", "Cellular");
        if (status == net::ReachabilityStatus::ReachableViaWiFi) tags.set("NetStatus", "WIFI");
    }
    // Without a discriminator this is false, so the default operator name is used.
    const bool spain = discriminator && discriminator->homeTenant() == VLRegionTenant::Solara;
    tags.set("Operator", spain ? "Vantor Spain" : "Vantor Lumeno");

    auto ratings = item.ratings();
    // Only the first rating counts, and the list may hold a null entry there.
    if (!ratings.empty() && ratings.front()) setIfPresent(tags, "Rating", ratings.front()->ratingValue());
    setIfPresent(tags, "Season", item.season());

    // The first two comma-separated keywords become the genres: "Drama,Crime,Thriller" gives
    // "Genre" Drama and "SecondaryGenre" Crime, and Thriller is dropped. With no comma the whole
    // text is the genre.
    const std::string keywords = item.keywords();
    if (!keywords.empty()) {
        const auto comma = keywords.find(',');
        setIfPresent(tags, "Genre", keywords.substr(0, comma));
        if (comma != std::string::npos) {
            const auto rest = keywords.substr(comma + 1);
            setIfPresent(tags, "SecondaryGenre", rest.substr(0, rest.find(',')));
        }
    }

    // A non-zero number within the series marks an episode, whose show is the series name, but
    // only if it also has a season; otherwise "Show" is left out. With no number, or 0, the item's
    // own title is used.
    std::string show;
    if (auto inSeries = item.episodeInSeries(); inSeries && *inSeries != 0) {
        if (!item.season().empty()) show = item.series();
    } else {
        show = item.title();
    }
    setIfPresent(tags, "Show", show);
    setIfPresent(tags, "HouseId", item.houseId());

    // An on-device session needs neither key as a tag, because startSessionWithAssetItem passes
    // the viewer id and the label as fields of the content information.
    if (requiresChromecastKeys) {
        if (client) setIfPresent(tags, "ViewerId", client->identityGuid().value_or(""));
        setIfPresent(tags, "AnalyticsLabel", item.analyticsLabel());
    }
    return tags;
}

std::string VLConvivaController::convivaMetadataJSON(const VLItem& item,
                                                     const std::shared_ptr<VLHTTPClient>& client,
                                                     const std::shared_ptr<VLDiscriminator>& discriminator,
                                                     bool requiresChromecastKeys) {
    return fnd::toJSON(
        fnd::Value(convivaMetadataFromAsset(item, client, discriminator, requiresChromecastKeys)));
}

VLConvivaController::VLConvivaController() = default;

VLConvivaController::~VLConvivaController() = default;

void VLConvivaController::startSessionWithAssetItem(const std::shared_ptr<VLItem>& item) {
    if (!item) return;
    auto client = VLHTTPClient::sharedClient();
    auto info = svc::VideoContentInfo::createWithAssetName(item->analyticsLabel());
    info.cdnName = kCDNName;
    info.isLive = false;
    info.playerName = kPlayerName;
    info.viewerId = client ? client->identityGuid().value_or("") : "";
    info.tags = convivaMetadataFromAsset(*item, client, VLAppEnvironment::current().discriminator(), false);
    // No player is given yet; attachPlayerToSession adds it later. The information is moved away
    // here, so it must be complete by now.
    convivaSession_ = svc::VideoAnalytics::sharedInstance()->createSession(nullptr, std::move(info));
}

void VLConvivaController::attachPlayerToSession(const std::shared_ptr<media::Player>& player) {
    if (!player || !convivaSession_) return;
    if (player->isExternalPlaybackActive()) sendAirplayIsEnabledEvent(true);
    // The wrapper is held here for as long as the session, but it refers to the player weakly, so
    // the session does not prolong the player's life.
    streamer_ = std::make_shared<Streamer>(player);
    svc::VideoAnalytics::sharedInstance()->attachStreamer(convivaSession_, streamer_);
}

void VLConvivaController::sendAirplayIsEnabledEvent(bool enabled) {
    svc::VideoAnalytics::sharedInstance()->sendEvent(
        convivaSession_, "AirPlay", fnd::Dictionary{{"enabled", enabled ? "true" : "false"}});
}

void VLConvivaController::tearDownSessionWithError(const std::string& message) {
    if (!convivaSession_) return;
    // The error has to go out first, because tearDownSession gives up the session it is reported
    // on.
    svc::VideoAnalytics::sharedInstance()->reportError(convivaSession_, message);
    tearDownSession();
}

void VLConvivaController::tearDownSession() {
    // The session moves into a local variable so that the fields are already empty if clean-up
    // throws or leads back into this method.
    auto session = std::move(convivaSession_);
    convivaSession_.reset();
    streamer_.reset();
    if (!session) return;
    // A failed clean-up is logged and goes no further, so ending playback carries on; the session
    // counts as ended either way.
    try {
        svc::VideoAnalytics::sharedInstance()->cleanupSession(session);
    } catch (const std::exception& e) {
        VLOG_WARNING("video analytics clean-up failed: ", e.what());
    }
}
