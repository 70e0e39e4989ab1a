// The video-analytics bridge: the tag dictionary of an item (also the cast receiver's
// "convivaMetadata"), and one session from start to its single end.
#include <gtest/gtest.h>

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "Playback/VLConvivaController.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "foundation/Json.h"
#include "media/Player.h"
#include "net/Reachability.h"
#include "services/VideoAnalytics.h"

namespace {

using classtest::archived;
using classtest::group;

// Gives each test its own client and discriminator with fixed identities, so the bridge's tags can
// be compared with literal values. "ACC-1" comes back as the AccountId tag, "ID-1" as the viewer
// and the country "SE" as CountryName. The tests then vary what is left: the item, the
// reachability and the home tenant.
class AnalyticsBridgeTest : public classtest::Fixture {
  protected:
    void SetUp() override {
        classtest::Fixture::SetUp();
        client_ = VLHTTPClient::create(std::string("https://api.example.com"));
        client_->setAccountGuid(std::string("ACC-1"));
        client_->setIdentityGuid(std::string("ID-1"));
        discriminator_ =
            std::make_shared<VLDiscriminator>(fnd::Value::dictionary({{"cc", fnd::Array{"SE"}}}));
    }

    // A "media:content" HLS video with this expression and profile (absent: left out).
    static fnd::Value hls(const fnd::Value& expression, const fnd::Value& profile = {}) {
        fnd::Dictionary d{{"url", "https://x/master.m3u8"}, {"medium", "video"}};
        // An absent value must leave its key out altogether: the SAMPLE row below passes no
        // profile and expects no Profile tag.
        if (!expression.isAbsent()) d.set("expression", expression);
        if (!profile.isAbsent()) d.set("profile", profile);
        return fnd::Value(std::move(d));
    }

    std::shared_ptr<VLHTTPClient> client_;
    std::shared_ptr<VLDiscriminator> discriminator_;
};

TEST_F(AnalyticsBridgeTest, TagsOfAFilmAndAnEpisode) {
    // Connectivity is set on the shared manager and on the client's, so the "WIFI" expected below
    // does not depend on the machine running the test.
    net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
    client_->reachabilityManager().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
    auto film = makeItem({{"title", "Heat"},
                          {"keywords", "Drama, Crime"},
                          {"houseId", "VA-1"},
                          {"analyticsLabel", "heat"},
                          {"groupData", archived(group({hls("full", "VTLM-HLS-FPS")}))},
                          {"ratingsData", archived(fnd::Value(fnd::Array{fnd::Value::dictionary(
                                              {{"scheme", "urn:vantor:age"}, {"ratingValue", "15"}})}))}});
    auto tags = VLConvivaController::convivaMetadataFromAsset(*film, client_, discriminator_, false);
    // The whole dictionary is compared, so an extra tag fails as surely as a missing one; with the
    // last argument false, ViewerId and AnalyticsLabel must not appear. "Drama, Crime" is split at
    // the comma without trimming, which is why SecondaryGenre keeps its leading space. Show is the
    // title, as the item has no series.
    const fnd::Dictionary expected{{"AccountId", "ACC-1"},
                                   {"DeviceId", client_->deviceId()},
                                   {"CountryName", "SE"},
                                   {"IsTrailer", "false"},
                                   {"Profile", "VTLM-HLS-FPS"},
                                   {"NetStatus", "WIFI"},
                                   {"Operator", "Vantor Lumeno"},
                                   {"Rating", "15"},
                                   {"Genre", "Drama"},
                                   {"SecondaryGenre", " Crime"},
                                   {"Show", "Heat"},
                                   {"HouseId", "VA-1"}};
    EXPECT_EQ(tags, expected) << fnd::toJSON(fnd::Value(tags));
    // Pins the position of AccountId as well as its value.
    EXPECT_EQ(tags.keys().front(), "AccountId");

    // With the cast keys, as JSON: the same tags plus the viewer and the label, escaped by the library.
    auto json =
        fnd::parseJSON(VLConvivaController::convivaMetadataJSON(*film, client_, discriminator_, true));
    // Stops here if the text does not parse, as the lines below dereference the result.
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["ViewerId"].stringValue(), "ID-1");
    EXPECT_EQ((*json)["AnalyticsLabel"].stringValue(), "heat");
    EXPECT_EQ((*json)["SecondaryGenre"].stringValue(), " Crime");
}

TEST_F(AnalyticsBridgeTest, TagRules) {
    // One row of the table: tags in "present" must have exactly that value, keys in "absent" must
    // be missing, and other tags go unchecked.
    struct Case {
        const char* name;
        fnd::Dictionary attributes;
        VLRegionTenant tenant;
        std::vector<std::pair<std::string, std::string>> present;
        std::vector<std::string> absent;
    };
    // The last three rows separate films from episodes. With episodeInSeries 3 and no season, Show
    // and Season are both left out although the series is "S", and EpisodeNumber is "2", taken
    // from episodeInSeason. Adding season "1" brings Show "S" back. An episodeInSeries of 0 counts
    // as a film, so Show is the title "F" and not the series.
    const Case cases[] = {
        {"no HLS content",
         {{"title", "T"}},
         VLRegionTenant::Unknown,
         {{"IsTrailer", "false"}, {"Operator", "Vantor Lumeno"}},
         {"Profile", "NetStatus", "Genre"}},
        {"a SAMPLE is a trailer",
         {{"groupData", archived(group({hls("SAMPLE")}))}},
         VLRegionTenant::Solara,
         {{"IsTrailer", "true"}, {"Operator", "Vantor Spain"}},
         {"Profile"}},
        {"one keyword",
         {{"keywords", "Drama"}},
         VLRegionTenant::Lumeno,
         {{"Genre", "Drama"}},
         {"SecondaryGenre"}},
        {"episode without season",
         {{"title", "Ep"}, {"series", "S"}, {"episodeInSeries", 3}, {"episodeInSeason", 2}},
         VLRegionTenant::Unknown,
         {{"EpisodeNumber", "2"}},
         {"Show", "Season"}},
        {"episode with season",
         {{"title", "Ep"}, {"series", "S"}, {"season", "1"}, {"episodeInSeries", 3}, {"episode", "Pilot"}},
         VLRegionTenant::Unknown,
         {{"Show", "S"}, {"Season", "1"}, {"EpisodeName", "Pilot"}},
         {}},
        {"film with 0",
         {{"title", "F"}, {"series", "S"}, {"episodeInSeries", 0}},
         VLRegionTenant::Unknown,
         {{"Show", "F"}},
         {}},
    };
    // Holds for the whole table; the first row expects no NetStatus tag.
    client_->reachabilityManager().setStatusForTesting(net::ReachabilityStatus::NotReachable);
    for (const auto& c : cases) {
        // The rows share one discriminator, so the tenant is set each time; otherwise Solara would
        // stay in force for the rows after it.
        discriminator_->setHomeTenant(c.tenant);
        auto tags = VLConvivaController::convivaMetadataFromAsset(*makeItem(c.attributes), client_,
                                                                  discriminator_, false);
        for (const auto& [key, value] : c.present)
            EXPECT_EQ(tags.get(key).stringValue(), value) << c.name << " " << key;
        for (const auto& key : c.absent) EXPECT_FALSE(tags.contains(key)) << c.name << " " << key;
        // Checked for every row, because the viewer belongs only to the cast form of the tags.
        EXPECT_FALSE(tags.contains("ViewerId")) << c.name;
    }
}

TEST_F(AnalyticsBridgeTest, ASessionEndsOnceWithItsError) {
    svc::VideoAnalytics::sharedInstance()->initWithCustomerKey("key");
    // startSessionWithAssetItem takes no client, so the bridge has to find this one through the
    // environment; the viewerId "ID-1" below shows that it did.
    VLAppEnvironment::current().exchangeHTTPClient(client_);
    svc::VideoAnalyticsRecorder recorder;
    auto item = makeItem({{"title", "Heat"}, {"analyticsLabel", "heat"}});
    auto player = media::Player::create(nullptr);

    VLConvivaController bridge;
    // With no session open, an error and an AirPlay event must both be dropped without a record.
    bridge.tearDownSessionWithError("nothing open");
    bridge.sendAirplayIsEnabledEvent(true);
    EXPECT_TRUE(recorder.records().empty());

    bridge.startSessionWithAssetItem(item);
    EXPECT_TRUE(bridge.sessionActive());
    const auto& info = bridge.convivaSession()->contentInfo();
    // The asset name is the analytics label "heat", while the Show tag is the title "Heat"; the
    // differing case tells the two apart.
    EXPECT_EQ(info.assetName, "heat");
    EXPECT_EQ(info.cdnName, "LEVEL3");
    EXPECT_EQ(info.playerName, "Vantor-Lumeno iOS");
    EXPECT_EQ(info.viewerId, "ID-1");
    EXPECT_FALSE(info.isLive);
    EXPECT_EQ(info.tags.get("Show").stringValue(), "Heat");
    bridge.attachPlayerToSession(player);
    EXPECT_TRUE(bridge.convivaSession()->streamer());
    bridge.sendAirplayIsEnabledEvent(false);
    // This first call closes the session, recording the error and then the end. The two calls
    // after it find nothing open, so neither a second "session_end" nor the message "again" may be
    // recorded.
    bridge.tearDownSessionWithError("Playback failed.");
    bridge.tearDownSession();
    bridge.tearDownSessionWithError("again");
    EXPECT_FALSE(bridge.sessionActive());

    const std::vector<std::string> expected{"session_start", "attach", "event", "error", "session_end"};
    EXPECT_EQ(recorder.types(), expected);
    auto records = recorder.records();
    // Indexes follow the order checked above: 2 is the AirPlay event, 3 the error. The flag is
    // recorded as the text "false", not as a boolean.
    EXPECT_EQ(records[2]["name"].stringValue(), "AirPlay");
    EXPECT_EQ(records[2]["attributes"]["enabled"].stringValue(), "false");
    EXPECT_EQ(records[3]["message"].stringValue(), "Playback failed.");
    // The analytics instance is shared by the whole process, so its customer key must not reach
    // later tests. The checks above are all EXPECTs, so a failed one still gets here.
    svc::VideoAnalytics::sharedInstance()->resetForTesting();
}

}  // namespace
