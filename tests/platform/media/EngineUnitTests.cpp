// Time values, observer lists, the key request envelope, segment decryption and WebVTT.
#include <gtest/gtest.h>

#include <cmath>

#include <fstream>
#include <iterator>
#include <thread>

#include "MediaTestSupport.h"
#include "VantorBuildConfig.h"
#include "foundation/Device.h"
#include "foundation/NotificationCenter.h"
#include "foundation/ThreadChecker.h"
#include "media/AudioSession.h"
#include "media/ContentKey.h"
#include "media/Observers.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/PlayerLayer.h"
#include "media/Time.h"

namespace {

std::string certificate() {
    std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/resources/vantorlumeno.der", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(TimeTest, ComparesAcrossTimescalesAndKeepsMarkers) {
    EXPECT_EQ(media::Time::withSeconds(1.5, 600), (media::Time{3, 2, false}));
    EXPECT_LT(media::Time::withSeconds(1.0, 1), media::Time::withSeconds(1.001, 1000));
    EXPECT_TRUE(media::Time::indefiniteTime().isIndefinite());
    EXPECT_FALSE(media::Time::indefiniteTime().isNumeric());
    EXPECT_FALSE(media::Time::invalid().isValid());
    EXPECT_TRUE(std::isnan(media::Time::indefiniteTime().seconds()));
    EXPECT_FALSE(media::Time::withSeconds(std::nan(""), 600).isValid());
    // Beyond what the value can hold it saturates rather than wrapping to a negative time.
    EXPECT_GT(media::Time::withSeconds(1e30, 600).seconds(), 1e9);
    EXPECT_LT(media::Time::withSeconds(-1e30, 600).seconds(), -1e9);
    auto range = media::TimeRange::fromSeconds(12, 18, 1000);
    EXPECT_DOUBLE_EQ(range.end().seconds(), 30.0);
    EXPECT_TRUE(range.containsSeconds(12));
    EXPECT_FALSE(range.containsSeconds(30));
}

TEST(ObserverListTest, ObserversAreToldTheValueUntilTheirTokenEnds) {
    media::ObserverList<int, std::string> list;
    std::vector<std::string> seen;
    auto first =
        list.add([&seen](int n, const std::string& s) { seen.push_back("a" + std::to_string(n) + s); });
    fnd::Subscription second;
    // An observer that ends another's token in the same round: the other is not called any more.
    auto third = list.add([&seen, &second](int n, const std::string&) {
        seen.push_back("c" + std::to_string(n));
        second.reset();
    });
    second = list.add([&seen](int n, const std::string&) { seen.push_back("b" + std::to_string(n)); });
    list.notify(1, "x");
    EXPECT_EQ(seen, (std::vector<std::string>{"a1x", "c1"}));
    EXPECT_EQ(list.size(), 2u);
    { fnd::Subscription moved = std::move(first); }
    list.notify(2, "y");
    EXPECT_EQ(seen, (std::vector<std::string>{"a1x", "c1", "c2"}));
    EXPECT_EQ(list.size(), 1u);
}

TEST(ObserverListTest, ATokenOutlivingItsListIsHarmless) {
    fnd::Subscription token;
    {
        media::ObserverList<bool> list;
        token = list.add([](bool) {});
        EXPECT_TRUE(token.isActive());
    }
    token.reset();
    EXPECT_FALSE(token.isActive());
}

TEST(KeyRequestEnvelopeTest, CarriesTagCertificateDigestContentIdAndNonce) {
    const std::string cert = certificate();
    ASSERT_FALSE(cert.empty());
    const std::string contentId = "VA-100001 \xC3\xA5";  // non-ASCII bytes pass through
    auto a = media::makeKeyRequestEnvelope(cert, contentId);
    auto b = media::makeKeyRequestEnvelope(cert, contentId);
    ASSERT_TRUE(a) << a.error()->localizedDescription();
    ASSERT_TRUE(b) << b.error()->localizedDescription();
    EXPECT_EQ(a->substr(0, 4), "VSPC");
    EXPECT_EQ((*a)[4], 1);
    EXPECT_EQ(a->substr(5, 32), media::sha256(cert));
    EXPECT_EQ(std::size_t(static_cast<unsigned char>((*a)[37]) << 8 | static_cast<unsigned char>((*a)[38])),
              contentId.size());
    EXPECT_EQ(a->substr(39, contentId.size()), contentId);
    EXPECT_EQ(a->size(), 39 + contentId.size() + 16);
    EXPECT_NE(a->substr(a->size() - 16), b->substr(b->size() - 16));  // a fresh nonce each time
}

TEST(KeyRequestEnvelopeTest, RefusesEmptyOrUnreadableCertificates) {
    const std::string cert = certificate();
    for (const std::string& bad : {std::string(), std::string("not a certificate"),
                                   cert.substr(0, cert.size() / 2), cert + "trailing"}) {
        auto envelope = media::makeKeyRequestEnvelope(bad, "VA-1");
        ASSERT_FALSE(envelope);
        EXPECT_EQ(envelope.error()->code(), media::MediaError::ApplicationCertificateInvalid);
    }
    EXPECT_FALSE(media::makeKeyRequestEnvelope(cert, ""));
}

using mtest::encrypt;

TEST(SegmentDecryptionTest, RightKeyGivesTransportStreamWrongKeyNever) {
    std::string ts;
    for (int i = 0; i < 20; ++i) {
        std::string packet(188, char(i));
        packet[0] = 0x47;
        ts += packet;
    }
    const std::string key = "0123456789abcdef";
    const auto iv = media::ivForSequenceNumber(258);
    EXPECT_EQ(iv[14], 1);
    EXPECT_EQ(iv[15], 2);
    EXPECT_EQ(iv[0], 0);
    const std::string sealed = encrypt(ts, key, iv);
    auto clear = media::decryptAES128(sealed, key, iv);
    ASSERT_TRUE(clear);
    EXPECT_TRUE(media::isTransportStream(*clear));
    // A wrong key either fails the padding or gives bytes that are not a transport stream. (A wrong
    // IV spoils only the first block's bytes at the IV's differing positions, which is why the IV comes
    // from the playlist and is not guessed.)
    for (const std::string k : {"fedcba9876543210", "0123456789abcdeF", "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"}) {
        auto wrong = media::decryptAES128(sealed, std::string(k.data(), 16), iv);
        EXPECT_TRUE(!wrong || !media::isTransportStream(*wrong));
    }
    EXPECT_FALSE(media::decryptAES128(sealed, "short", iv));
    EXPECT_FALSE(media::decryptAES128(sealed.substr(1), key, iv));
    EXPECT_FALSE(media::isTransportStream(ts.substr(1)));
    EXPECT_FALSE(media::isTransportStream(""));
}

// A received segment is decrypted in its own buffer: the same answers as from a copy, for clear text
// whose padding fills a whole block or a part of one, and for every way to fail.
TEST(SegmentDecryptionTest, InPlaceAnswersAsFromACopy) {
    const std::string key = "0123456789abcdef";
    const auto iv = media::ivForSequenceNumber(7);
    const std::string whole(188 * 8, 'G');  // a multiple of 16: a whole block of padding
    const std::string part(188 * 3, 'H');   // not: the last block holds 12 bytes of padding
    struct Case {
        const char* name;
        std::string data;
        std::string key;
        std::optional<std::string> clear;
    };
    const Case cases[] = {
        {"whole padding block", encrypt(whole, key, iv), key, whole},
        {"partial padding block", encrypt(part, key, iv), key, part},
        {"wrong key", encrypt(part, key, iv), "fedcba9876543210", std::nullopt},
        {"short key", encrypt(part, key, iv), "short", std::nullopt},
        {"cut mid-block", encrypt(part, key, iv).substr(5), key, std::nullopt},
        {"empty", "", key, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto copied = media::decryptAES128(std::string_view(c.data), c.key, iv);
        std::string received = c.data;
        auto inPlace = media::decryptAES128(std::move(received), c.key, iv);
        EXPECT_EQ(inPlace, copied);
        // A wrong key may happen to leave valid padding: then it must not give the clear text back.
        if (c.clear)
            EXPECT_EQ(inPlace, c.clear);
        else
            EXPECT_NE(inPlace, std::optional<std::string>(part));
    }
}

TEST(WebVTTTest, ReadsCuesAndRefusesOtherText) {
    auto cues = media::parseWebVTT(
        "WEBVTT\n\n00:00:01.000 --> 00:00:04.000\nLine 1\n\n01:02:03.500 --> 01:02:05.000 "
        "align:start\nTwo\nlines\n");
    ASSERT_TRUE(cues);
    ASSERT_EQ(cues->size(), 2u);
    EXPECT_DOUBLE_EQ((*cues)[0].start, 1.0);
    EXPECT_EQ((*cues)[0].text, "Line 1");
    EXPECT_DOUBLE_EQ((*cues)[1].start, 3723.5);
    EXPECT_EQ((*cues)[1].text, "Two\nlines");
    EXPECT_FALSE(media::parseWebVTT("<html>"));
    EXPECT_FALSE(media::parseWebVTT("WEBVTTX\n"));
    // A timing line that does not parse costs its own block only.
    auto rest =
        media::parseWebVTT("WEBVTT\n\n00:xx:05.000 --> 00:00:01.000\nbad\n\n00:07.000 --> 00:08.000\nok\n");
    ASSERT_TRUE(rest);
    ASSERT_EQ(rest->size(), 1u);
    EXPECT_EQ((*rest)[0].text, "ok");
}

}  // namespace

namespace {

TEST(AudioSessionTest, CategoryAndRouteChangesPostWithTheirReason) {
    auto routes = std::make_shared<media::RouteService>();
    media::RouteService::setShared(routes);
    std::vector<long long> reasons;
    int wireless = 0;
    auto routeToken = fnd::NotificationCenter::defaultCenter().addObserver(
        media::kAudioSessionRouteChangeNotification, nullptr, [&reasons](const fnd::Notification& n) {
            reasons.push_back(n.userInfo.get(media::kAudioSessionRouteChangeReasonKey).integerValue());
        });
    auto wirelessToken = fnd::NotificationCenter::defaultCenter().addObserver(
        media::kVolumeViewWirelessRoutesAvailableDidChangeNotification, nullptr,
        [&wireless](const fnd::Notification&) { ++wireless; });
    auto& session = media::AudioSession::sharedInstance();
    EXPECT_TRUE(session.setCategory(media::kAudioSessionCategoryPlayback));
    EXPECT_EQ(session.category(), media::kAudioSessionCategoryPlayback);
    auto loud = session.setCategory("loud");
    ASSERT_FALSE(loud);
    EXPECT_EQ(loud.error()->domain(), media::kMediaErrorDomain);
    EXPECT_EQ(session.currentRoute().outputs[0].portType, media::kAudioSessionPortBuiltInSpeaker);
    routes->setCurrentRoute({{media::kAudioSessionPortHeadphones, "Headphones"}},
                            media::RouteChangeReason::NewDeviceAvailable);
    EXPECT_EQ(session.currentRoute().outputs[0].portName, "Headphones");
    routes->setCurrentRoute({{media::kAudioSessionPortBuiltInSpeaker, "Speaker"}},
                            media::RouteChangeReason::OldDeviceUnavailable);
    routes->setWirelessRoutesAvailable(true);
    routes->setWirelessRoutesAvailable(true);  // no change, no post
    EXPECT_TRUE(routes->wirelessRoutesAvailable());
    EXPECT_EQ(wireless, 1);
    EXPECT_EQ(reasons, (std::vector<long long>{3, 1, 2}));
    EXPECT_TRUE(session.setCategory(media::kAudioSessionCategorySoloAmbient));
    media::RouteService::setShared(nullptr);
}

TEST(PlayerLayerTest, KeepsFrameGravityAndLeavesItsHostOnce) {
    auto player = media::Player::create(nullptr);
    auto layer = media::PlayerLayer::create(player);
    EXPECT_EQ(layer->player(), player);
    EXPECT_EQ(layer->videoGravity(), media::kVideoGravityResizeAspect);
    layer->setVideoGravity(media::kVideoGravityResizeAspectFill);
    layer->setVideoGravity("sideways");
    EXPECT_EQ(layer->videoGravity(), media::kVideoGravityResizeAspectFill);
    layer->setFrame({0, 0, 320, 180});
    EXPECT_EQ(layer->frame(), (media::LayerRect{0, 0, 320, 180}));
    EXPECT_FALSE(layer->isReadyForDisplay());  // nothing is decoded
    // The shown layer takes the frame when hosted and every frame after.
    int removed = 0;
    std::vector<media::LayerRect> frames;
    layer->setHost(
        {[&frames](const media::LayerRect& frame) { frames.push_back(frame); }, [&removed] { ++removed; }});
    layer->setFrame({0, 0, 180, 320});
    EXPECT_EQ(frames, (std::vector<media::LayerRect>{{0, 0, 320, 180}, {0, 0, 180, 320}}));
    EXPECT_TRUE(layer->hasSuperlayer());
    layer->removeFromSuperlayer();
    layer->removeFromSuperlayer();
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(layer->hasSuperlayer());
    layer->setFrame({0, 0, 1, 1});
    EXPECT_EQ(frames.size(), 2u) << "no host any more";
}

// Each layer tells its player its size in pixels (frame times scale, the screen's scale unless set);
// the player keeps the largest of those still showing its pictures.
TEST(PlayerLayerTest, TellsItsPlayerItsPixelsAndThePlayerKeepsTheLargest) {
    auto player = media::Player::create(nullptr);
    EXPECT_EQ(player->videoLayerPixelSize(), (media::Resolution{}));
    auto phone = media::PlayerLayer::create(player);
    EXPECT_DOUBLE_EQ(phone->contentsScale(), fnd::Device::current().mainScreenScale());
    phone->setContentsScale(2);
    phone->setFrame({0, 0, 375, 211});
    EXPECT_EQ(player->videoLayerPixelSize(), (media::Resolution{750, 422}));
    auto wall = media::PlayerLayer::create(player);
    wall->setContentsScale(1);
    wall->setFrame({0, 0, 1920, 1080});
    auto small = media::PlayerLayer::create(player);
    small->setContentsScale(2);
    small->setFrame({0, 0, 160, 90});
    EXPECT_EQ(player->videoLayerPixelSize(), (media::Resolution{1920, 1080}));
    wall->setPlayer(nullptr);
    EXPECT_EQ(player->videoLayerPixelSize(), (media::Resolution{750, 422}));
    phone.reset();
    EXPECT_EQ(player->videoLayerPixelSize(), (media::Resolution{320, 180}));
    small->setFrame({});  // not showing
    EXPECT_EQ(player->videoLayerPixelSize(), (media::Resolution{}));
}

TEST(PlayerTest, RateIsObservedAndNeverNegative) {
    auto player = media::Player::create(nullptr);
    std::vector<float> rates;
    auto token = player->observeRate([&rates](float rate) { rates.push_back(rate); });
    player->play();
    player->play();  // unchanged: no report
    player->setRate(-1);
    player->pause();
    EXPECT_EQ(rates, (std::vector<float>{1, 0}));
    bool called = false, finished = true;
    player->seekToTime(media::Time::withSeconds(5, 1), [&](bool ok) {
        called = true;
        finished = ok;
    });
    EXPECT_TRUE(called);  // no item: finished at once with NO
    EXPECT_FALSE(finished);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 0.0);
}

// The player and its items belong to the main thread: workers hand their results over, and a caller
// on another thread is a programming error.
TEST(PlayerTest, PlayersAndItemsRefuseOtherThreads) {
    fnd::setThreadChecksEnabled(true);
    auto item = media::PlayerItem::create(media::URLAsset::create("https://127.0.0.1:1/none.m3u8"));
    auto player = media::Player::create(nullptr);
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(std::thread([&] { player->play(); }).join(), "wrong thread: media::Player::setRate");
    EXPECT_DEATH(std::thread([&] { (void)item->currentTime(); }).join(),
                 "wrong thread: media::PlayerItem::currentTime");
    EXPECT_DEATH(
        std::thread([&] { auto token = item->observeStatus([](media::PlayerItemStatus) {}); }).join(),
        "wrong thread: media::PlayerItem::observeStatus");
}

}  // namespace
