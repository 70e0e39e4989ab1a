// The track chooser without a screen: on the real on-device engine playing the local back end's stream
// (two audio renditions and two subtitle renditions, Swedish and English), and on a receiver from the
// title's own records.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "AppTestSupport.h"
#include "Backend.h"
#include "BackendTestServer.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Model/VLMediaAudioTrack.h"
#include "MoviePlayer/AVMediaSelectionOption+VLHelper.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLTrackChooser.h"
#include "SignedInBackendFixture.h"
#include "Utilities/NSLocale+ISO639_2.h"
#include "app/model/API/ApiTestSupport.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "foundation/Locale.h"
#include "foundation/UserDefaults.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "security/PasswordStore.h"
#include "ui/Application.h"
#include "ui/View.h"

namespace {

constexpr const char* kChooserGuid = "movie-cartographers-daughter";

// Waits for the engine's set-up; the rest of its reports are not this test's.
class ChooserSetUpDelegate : public VLVideoPlayerDelegate {
  public:
    bool setUp = false;
    void playerSetupComplete(double) override { setUp = true; }
};

class TrackChooserTest : public vtest::SignedInBackendFixture<TrackChooserTest> {
  public:
    static constexpr const char* kBackendName = "chooser";
    static constexpr const char* kDevice = "DEVICE-CHOOSER";

  protected:
    void SetUp() override {
        SignedInBackendFixture::SetUp();
        for (const char* key : {kVLLastSelectedSubtitleDefaultsKey, kVLLastSelectedAudioTrackDefaultsKey,
                                kVLLastSelectedChromecastAudioTrackDefaultsKey})
            fnd::UserDefaults::standard().removeObjectForKey(key);
        fnd::Locale::setPreferredLanguagesForTesting({"sv-SE"});
        chooser_ = std::make_shared<VLTrackChooser>([this] { return target_; });  // capture: test-owned
    }
    void TearDown() override {
        if (engine_) engine_->tearDownSession();
        engine_.reset();
        fnd::Locale::setPreferredLanguagesForTesting({});
        SignedInBackendFixture::TearDown();
    }

    // The real engine, set up on the back end's stream and current on the device.
    void playOnDevice() {
        view_ = ui::View::create(gfx::Rect{0, 0, 320, 180});
        delegate_ = std::make_shared<ChooserSetUpDelegate>();
        engine_ = VLNativeVideoPlayer::create();
        engine_->setPlayerDelegate(delegate_);
        engine_->setPlayerLayerView(view_);
        ASSERT_TRUE(
            engine_->setupVideoSession(server_->baseURL() + "/streams/" + kChooserGuid + "/master.m3u8",
                                       kChooserGuid, "Title", "", "", 0, false, nullptr));
        // The renditions are known once the item has loaded, which may be after set-up.
        ASSERT_TRUE(waitForNetwork(
            [&] { return delegate_->setUp && engine_->subtitleGroup() && engine_->audioGroup(); }, 30));
        target_ = {true, engine_, nullptr, nullptr};
    }
    std::optional<std::string> stored(const char* key) const {
        return fnd::UserDefaults::standard().stringForKey(key);
    }
    // The subtitle code and audio title the engine's item plays with ("" for none).
    std::string selectedSubtitle() const {
        auto option = engine_->player()->currentItem()->selectedMediaOptionInMediaSelectionGroup(
            engine_->subtitleGroup());
        return option ? VLHelper::vtlm_languageCode(*option) : std::string();
    }
    std::string selectedAudio() const {
        auto option =
            engine_->player()->currentItem()->selectedMediaOptionInMediaSelectionGroup(engine_->audioGroup());
        return option ? VLHelper::title(*option) : std::string();
    }
    // The subtitle code of the stream's rendition in `language`.
    std::string subtitleCode(const std::string& language) const {
        for (const auto& option : engine_->subtitleGroup()->options())
            if (option && option->languageCode() == language) return VLHelper::vtlm_languageCode(*option);
        return {};
    }
    std::shared_ptr<VLItem> receiverItem() {
        auto item = VLItem::insertInManagedObjectContext(*service_->mainContext());
        item->setValue("guid", std::string(kChooserGuid));
        item->setValue(
            "subtitleData",
            classtest::archived(fnd::Value(fnd::Array{
                fnd::Value::dictionary({{"lang", "en_vtlm"}, {"url", "https://cast.example/en.vtt"}}),
                fnd::Value::dictionary({{"lang", "sv_vtlm"}, {"url", "https://cast.example/sv.vtt"}})})));
        item->setAudioTracks({VLMediaAudioTrack::modelWithDictionary(
                                  fnd::Value::dictionary({{"lang", "eng"}, {"name", "English"}})),
                              VLMediaAudioTrack::modelWithDictionary(
                                  fnd::Value::dictionary({{"lang", "swe"}, {"name", "Svenska"}}))});
        return item;
    }

    std::shared_ptr<ui::View> view_;
    std::shared_ptr<ChooserSetUpDelegate> delegate_;
    std::shared_ptr<VLNativeVideoPlayer> engine_;
    VLTrackChooser::Target target_;
    std::shared_ptr<VLTrackChooser> chooser_;
};

// What was remembered wins; without a remembered audio track the one in the device's language does.
TEST_F(TrackChooserTest, TheRememberedChoiceIsAppliedOnTheDevice) {
    playOnDevice();
    ASSERT_FALSE(HasFatalFailure());
    const std::string swedish = subtitleCode("sv");
    ASSERT_FALSE(swedish.empty());
    EXPECT_TRUE(chooser_->offersChoice(engine_->subtitleGroup(), engine_->audioGroup()));

    struct Case {
        std::optional<std::string> subtitle, audio;
        std::string language;
        std::string playsSubtitle, playsAudio;
        std::optional<std::string> storedAudio;
    };
    const std::vector<Case> cases{
        {swedish, "English", "sv-SE", swedish, "English", "English"},
        {std::nullopt, std::nullopt, "en-GB", "", "English", "English"},
        {std::nullopt, std::nullopt, "sv-SE", "", "Svenska", "Svenska"},
        {"", "", "sv-SE", "", "Svenska", "Svenska"},
        // A subtitle the stream does not carry changes nothing.
        {"fi_vtlm", "Suomi", "fi-FI", "", "English", "Suomi"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        engine_->selectMediaOption(nullptr, engine_->subtitleGroup());
        engine_->selectMediaOption(engine_->audioGroup()->options().back(), engine_->audioGroup());
        fnd::Locale::setPreferredLanguagesForTesting({c.language});
        for (auto [key, value] : {std::pair{kVLLastSelectedSubtitleDefaultsKey, c.subtitle},
                                  std::pair{kVLLastSelectedAudioTrackDefaultsKey, c.audio}})
            if (value)
                fnd::UserDefaults::standard().setString(key, *value);
            else
                fnd::UserDefaults::standard().removeObjectForKey(key);
        chooser_->applyRememberedOnDevice();
        EXPECT_EQ(selectedSubtitle(), c.playsSubtitle) << i;
        EXPECT_EQ(selectedAudio(), c.playsAudio) << i;
        EXPECT_EQ(stored(kVLLastSelectedAudioTrackDefaultsKey), c.storedAudio) << i;
    }

    // Not the current engine: nothing is touched.
    target_ = {};
    fnd::UserDefaults::standard().setString(kVLLastSelectedAudioTrackDefaultsKey, "Svenska");
    chooser_->applyRememberedOnDevice();
    EXPECT_EQ(selectedAudio(), "English");
}

// The picker's marks, then its choice on the engine, in the defaults and in the back end's settings.
TEST_F(TrackChooserTest, ThePickersChoiceReachesTheEngineTheDefaultsAndTheBackEnd) {
    playOnDevice();
    ASSERT_FALSE(HasFatalFailure());
    const std::string swedish = subtitleCode("sv");

    // Nothing remembered (or something the stream lacks): the renditions' defaults.
    fnd::UserDefaults::standard().setString(kVLLastSelectedSubtitleDefaultsKey, "fi_vtlm");
    auto marks = chooser_->deviceMarks();
    EXPECT_EQ(marks.subtitle, "");
    EXPECT_EQ(marks.audioTrack, "Svenska");
    fnd::UserDefaults::standard().setString(kVLLastSelectedSubtitleDefaultsKey, swedish);
    fnd::UserDefaults::standard().setString(kVLLastSelectedAudioTrackDefaultsKey, "English");
    marks = chooser_->deviceMarks();
    EXPECT_EQ(marks.subtitle, swedish);
    EXPECT_EQ(marks.audioTrack, "English");

    struct Case {
        std::string subtitle, audio;
        std::string playsSubtitle, playsAudio;
        std::string settingSubtitle, settingAudio;
    };
    const std::vector<Case> cases{
        {swedish, "Svenska", swedish, "Svenska", swedish, "Svenska"},
        // No choice is "none" at the back end; the engine switches subtitles off and keeps a sound.
        {"", "", "", "Svenska", "none", "none"},
        {"fi_vtlm", "English", "", "English", "fi_vtlm", "English"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        chooser_->chooseAndStore(c.subtitle, c.audio);
        ASSERT_TRUE(networkIdle()) << i;
        EXPECT_EQ(selectedSubtitle(), c.playsSubtitle) << i;
        EXPECT_EQ(selectedAudio(), c.playsAudio) << i;
        EXPECT_EQ(stored(kVLLastSelectedSubtitleDefaultsKey), c.subtitle) << i;
        EXPECT_EQ(stored(kVLLastSelectedAudioTrackDefaultsKey), c.audio) << i;
        const auto settings = server_->settings(kUser);
        EXPECT_EQ(settings.at("subtitle"), c.settingSubtitle) << i;
        EXPECT_EQ(settings.at("audioTrack"), c.settingAudio) << i;
    }
}

// On a receiver the choice is sent from the title's records, the dubbing kept by its name; no match
// switches the track off.
TEST_F(TrackChooserTest, OnAReceiverTheTitlesRecordsAreSent) {
    auto manager = VLCastManager::create();
    auto item = receiverItem();
    target_ = {false, nullptr, manager, item};
    EXPECT_TRUE(chooser_->offersChoice(nullptr, nullptr));

    struct Case {
        std::optional<std::string> subtitle, audio;
        std::optional<std::string> subtitleKey, audioKey, castAudio;
    };
    const std::vector<Case> cases{
        {"sv_vtlm", "Svenska", "sv_vtlm", "Svenska", "Svenska"},
        {"fi_vtlm", "Suomi", std::nullopt, std::nullopt, "Svenska"},
        {std::nullopt, "English", std::nullopt, "English", "English"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        chooser_->choose(c.subtitle, c.audio);
        EXPECT_EQ(manager->subtitleKey(), c.subtitleKey) << i;
        EXPECT_EQ(manager->audioTrackKey(), c.audioKey) << i;
        EXPECT_EQ(stored(kVLLastSelectedChromecastAudioTrackDefaultsKey), c.castAudio) << i;
    }

    // The remembered subtitle, and the dubbing in the device's language when none is remembered.
    manager->setSubtitleWithURL(std::nullopt, std::nullopt);
    fnd::UserDefaults::standard().setString(kVLLastSelectedSubtitleDefaultsKey, "en_vtlm");
    fnd::UserDefaults::standard().removeObjectForKey(kVLLastSelectedAudioTrackDefaultsKey);
    chooser_->applyRememberedOnReceiver();
    EXPECT_EQ(manager->subtitleKey(), "en_vtlm");
    EXPECT_EQ(manager->audioTrackKey(), "Svenska");
    EXPECT_EQ(stored(kVLLastSelectedChromecastAudioTrackDefaultsKey), "Svenska");

    // A title with one dubbing and no subtitles offers nothing.
    auto plain = VLItem::insertInManagedObjectContext(*service_->mainContext());
    target_ = {false, nullptr, nullptr, plain};
    EXPECT_FALSE(chooser_->offersChoice(nullptr, nullptr));
}

// A title's records may name a language bare ("sv") where the device's renditions and the back end's
// settings carry the tenant's suffix ("sv_vtlm"): the receiver is sent the record of that language (the
// one named exactly so, when there is one), and the choice is remembered, and kept at the back end, in
// the device's form.
TEST_F(TrackChooserTest, OnAReceiverARecordOfTheSameLanguageInAnotherFormIsSent) {
    auto manager = VLCastManager::create();
    struct Case {
        const char* tenant;  // as the discriminator names it
        std::vector<std::string> records;
        std::string code;  // from the picker (a record's), or the back end's settings
        std::optional<std::string> subtitleKey;
        std::string remembered, setting;
    };
    const std::vector<Case> cases{
        {"VTLM", {"en", "sv"}, "sv_vtlm", "sv", "sv_vtlm", "sv_vtlm"},
        {"VTLM", {"en", "sv"}, "en", "en", "en_vtlm", "en_vtlm"},
        {"VTLM", {"sv", "sv_vtlm"}, "sv_vtlm", "sv_vtlm", "sv_vtlm", "sv_vtlm"},
        {"VTLM", {"en", "sv"}, "fi_vtlm", std::nullopt, "fi_vtlm", "fi_vtlm"},
        {"VTLM", {"en", ""}, "", std::nullopt, "", "none"},
        {"VTLM", {"nb"}, "no_vtlm", "nb", "no_vtlm", "no_vtlm"},
        {"VTSL", {"en", "sv"}, "sv_vantorsolara", "sv", "sv_vantorsolara", "sv_vantorsolara"},
        {"", {"en", "sv_vtlm"}, "sv", "sv_vtlm", "sv", "sv"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        VLDiscriminator::initSharedDiscriminatorWithJSON(
            fnd::Value::dictionary({{"url", server_->hostAndPort()}, {"name", c.tenant}}));
        auto item = VLItem::insertInManagedObjectContext(*service_->mainContext());
        fnd::Array records;
        for (const auto& lang : c.records)
            records.push_back(
                fnd::Value::dictionary({{"lang", lang}, {"url", "https://cast.example/" + lang}}));
        item->setValue("subtitleData", classtest::archived(fnd::Value(std::move(records))));
        target_ = {false, nullptr, manager, item};

        manager->setSubtitleWithURL(std::nullopt, "stale");
        chooser_->chooseAndStore(c.code, "");
        ASSERT_TRUE(networkIdle()) << i;
        EXPECT_EQ(manager->subtitleKey(), c.subtitleKey) << i;
        EXPECT_EQ(stored(kVLLastSelectedSubtitleDefaultsKey), c.remembered) << i;
        EXPECT_EQ(server_->settings(kUser).at("subtitle"), c.setting) << i;

        // Remembered, it is what the receiver gets the next time.
        manager->setSubtitleWithURL(std::nullopt, std::nullopt);
        chooser_->applyRememberedOnReceiver();
        EXPECT_EQ(manager->subtitleKey(), c.subtitleKey) << i;
    }
}

}  // namespace
