#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "PrivateSessionBus.h"
#include "TestSupport.h"
#include "foundation/Files.h"
#include "graphics/Image.h"
#include "media/MediaSession.h"
#include "media/RemoteCommands.h"

namespace {

using media::RemoteCommandHandlerStatus;
using Status = RemoteCommandHandlerStatus;

// ---- Remote commands: a set keyed by target and action ----

TEST(RemoteCommandTest, ATargetAndActionAreRegisteredOnceAndEndRemovesThem) {
    media::RemoteCommand command;
    command.setEnabled(true);
    auto screen = std::make_shared<int>(0);
    auto other = std::make_shared<int>(0);
    std::weak_ptr<int> weak = screen;
    for (int i = 0; i < 3; ++i)  // appearance, session set-up, foreground: the same registration
        command.addTarget(weak, "play", [](int& s, const media::RemoteCommandEvent&) {
            ++s;
            return Status::Success;
        });
    command.addTarget(std::weak_ptr<int>(other), "play", [](int& s, const media::RemoteCommandEvent&) {
        s += 10;
        return Status::CommandFailed;
    });
    EXPECT_EQ(command.targetCount(), 2u);
    EXPECT_EQ(command.send(), Status::Success) << "newest first, on to the next when it fails";
    EXPECT_EQ(*screen, 1);
    EXPECT_EQ(*other, 10);

    command.removeTarget(std::weak_ptr<int>(other), "play");
    EXPECT_EQ(command.send(), Status::Success);
    EXPECT_EQ(*screen, 2) << "one handler ran, not three";

    command.removeTarget(weak, "other action");
    EXPECT_EQ(command.targetCount(), 1u);
    screen.reset();
    EXPECT_EQ(command.send(), Status::CommandFailed) << "a gone target cannot act";
    command.removeTarget(weak, "play");
    EXPECT_EQ(command.targetCount(), 0u) << "found by its owner even after it is gone";
    EXPECT_EQ(command.send(), std::nullopt);
}

// ---- MPRIS on a private session bus ----

class MediaSessionTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        media::RemoteCommandCenter::shared().resetForTesting();
        media::NowPlayingInfoCenter::shared().resetForTesting();
        ASSERT_TRUE(bus_.isRunning()) << "dbus-daemon did not start";
        session_ = media::MediaSession::connect(media::MediaSession::kDefaultBusName, bus_.address());
        ASSERT_TRUE(session_);
        client_ = std::make_unique<vtest::MprisClient>(bus_.address());
    }
    void TearDown() override {
        client_.reset();
        session_.reset();
        media::RemoteCommandCenter::shared().resetForTesting();
        media::NowPlayingInfoCenter::shared().resetForTesting();
        Fixture::TearDown();
    }
    static fnd::Dictionary episode(double rate) {
        fnd::Dictionary info;
        info.set(media::kMediaItemPropertyPlaybackDuration, 1500.0);
        info.set(media::kNowPlayingInfoPropertyElapsedPlaybackTime, 12.0);
        info.set(media::kMediaItemPropertyTitle, std::string("The Lighthouse"));
        info.set(media::kMediaItemPropertyAlbumTitle, std::string("Northern Coast"));
        info.set(media::kMediaItemPropertyAlbumTrackNumber, std::int64_t(3));
        info.set(media::kNowPlayingInfoPropertyPlaybackRate, rate);
        return info;
    }

    // What the object says of the property `name` in its introspection: its element, with the
    // annotations inside it; empty when it has none.
    std::string introspected(const std::string& name) {
        std::string introspection;
        EXPECT_EQ(client_->call(loop(),
                                [&](sdbus::IProxy& p) {
                                    p.callMethod("Introspect")
                                        .onInterface("org.freedesktop.DBus.Introspectable")
                                        .storeResultsTo(introspection);
                                }),
                  "");
        const auto at = introspection.find("<property name=\"" + name + "\"");
        if (at == std::string::npos) return "";
        const auto end = introspection.find('>', at);
        if (introspection[end - 1] == '/') return introspection.substr(at, end + 1 - at);
        return introspection.substr(at, introspection.find("</property>", at) - at);
    }

    vtest::PrivateSessionBus bus_;
    std::shared_ptr<media::MediaSession> session_;
    std::unique_ptr<vtest::MprisClient> client_;
};

TEST_F(MediaSessionTest, TheNowPlayingDictionaryIsTheMetadataStatusAndPosition) {
    EXPECT_EQ(client_->property<std::string>("Identity", "org.mpris.MediaPlayer2"), "Vantor");
    EXPECT_EQ(client_->property<std::string>("PlaybackStatus"), "Stopped");
    EXPECT_FALSE(client_->property<bool>("CanPlay"));

    auto info = episode(1.0);
    info.set(media::kMediaItemPropertyArtwork, gfx::Image::withColor(gfx::Color::green(), {40, 60}));
    media::NowPlayingInfoCenter::shared().setNowPlayingInfo(info);
    auto m = client_->metadata();
    EXPECT_EQ(m["xesam:title"].get<std::string>(), "The Lighthouse");
    EXPECT_EQ(m["xesam:album"].get<std::string>(), "Northern Coast");
    EXPECT_EQ(m["xesam:trackNumber"].get<std::int32_t>(), 3);
    EXPECT_EQ(m["mpris:length"].get<std::int64_t>(), 1500'000'000);
    const auto trackId = m["mpris:trackid"].get<sdbus::ObjectPath>();
    ASSERT_TRUE(session_->artworkPath());
    EXPECT_EQ(m["mpris:artUrl"].get<std::string>(), "file://" + *session_->artworkPath());
    EXPECT_TRUE(std::filesystem::exists(*session_->artworkPath()));
    EXPECT_EQ(session_->artworkPath()->rfind(fnd::files::cachesFolder(), 0), 0u) << "in the cache folder";
    EXPECT_EQ(client_->property<std::string>("PlaybackStatus"), "Playing");
    EXPECT_TRUE(client_->property<bool>("CanSeek"));
    EXPECT_EQ(client_->property<std::int64_t>("Position"), 12'000'000);
    clock().advance(5);
    EXPECT_EQ(client_->property<std::int64_t>("Position"), 17'000'000) << "moves on while playing";

    // Paused at 20 s: the position stands; the same title keeps its track id.
    info = episode(0.0);
    info.set(media::kNowPlayingInfoPropertyElapsedPlaybackTime, 20.0);
    media::NowPlayingInfoCenter::shared().setNowPlayingInfo(info);
    EXPECT_EQ(client_->property<std::string>("PlaybackStatus"), "Paused");
    clock().advance(5);
    EXPECT_EQ(client_->property<std::int64_t>("Position"), 20'000'000);
    m = client_->metadata();
    EXPECT_EQ(m["mpris:trackid"].get<sdbus::ObjectPath>(), trackId);
    EXPECT_EQ(m.count("mpris:artUrl"), 0u) << "no artwork in this dictionary";

    // Another title: a new track id and nothing of the last one.
    fnd::Dictionary movie;
    movie.set(media::kMediaItemPropertyTitle, std::string("Harbour Lights"));
    media::NowPlayingInfoCenter::shared().setNowPlayingInfo(movie);
    m = client_->metadata();
    EXPECT_NE(m["mpris:trackid"].get<sdbus::ObjectPath>(), trackId);
    EXPECT_EQ(m.count("xesam:album"), 0u);
    EXPECT_EQ(m.count("mpris:length"), 0u);
}

TEST_F(MediaSessionTest, CallsFromTheBusAreTheRemoteCommandsOnTheMainThread) {
    auto& center = media::RemoteCommandCenter::shared();
    struct Player {
        std::vector<std::string> calls;
        bool onMain = true;
    };
    auto player = std::make_shared<Player>();
    std::weak_ptr<Player> weak = player;
    auto record = [](const std::string& what) {
        return [what](Player& p, const media::RemoteCommandEvent& e) {
            p.onMain = p.onMain && fnd::isMainThread();
            p.calls.push_back(what == "position" ? what + " " + std::to_string(e.positionTime) : what);
            return Status::Success;
        };
    };
    center.playCommand().addTarget(weak, "play", record("play"));
    center.pauseCommand().addTarget(weak, "pause", record("pause"));
    center.togglePlayPauseCommand().addTarget(weak, "toggle", record("toggle"));
    center.changePlaybackPositionCommand().addTarget(weak, "position", record("position"));
    for (auto* c : {&center.playCommand(), &center.pauseCommand(), &center.togglePlayPauseCommand(),
                    &center.changePlaybackPositionCommand()})
        c->setEnabled(true);
    media::NowPlayingInfoCenter::shared().setNowPlayingInfo(episode(0.0));  // at 12 s
    const auto track = client_->metadata()["mpris:trackid"].get<sdbus::ObjectPath>();

    EXPECT_EQ(client_->callMethod(loop(), "PlayPause"), "");
    EXPECT_EQ(client_->callMethod(loop(), "Play"), "");
    EXPECT_EQ(client_->callMethod(loop(), "Pause"), "");
    EXPECT_EQ(client_->call(loop(),
                            [&](sdbus::IProxy& p) {
                                p.callMethod("SetPosition")
                                    .onInterface(vtest::MprisClient::kPlayer)
                                    .withArguments(track, std::int64_t(42'500'000));
                            }),
              "");
    EXPECT_EQ(client_->call(loop(),
                            [](sdbus::IProxy& p) {
                                p.callMethod("Seek")
                                    .onInterface(vtest::MprisClient::kPlayer)
                                    .withArguments(std::int64_t(-30'000'000));
                            }),
              "")
        << "12 s back 30 s: the start";
    EXPECT_EQ(player->calls, (std::vector<std::string>{"toggle", "play", "pause", "position 42.500000",
                                                       "position 0.000000"}));
    EXPECT_TRUE(player->onMain);

    // Nobody to carry it out, or a handler that fails: the caller hears so.
    const std::string failed = "org.mpris.MediaPlayer2.Player.Error.CommandFailed";
    center.changePlaybackPositionCommand().addTarget(
        weak, "position", [](Player&, const media::RemoteCommandEvent&) { return Status::CommandFailed; });
    EXPECT_EQ(client_->call(loop(),
                            [&](sdbus::IProxy& p) {
                                p.callMethod("SetPosition")
                                    .onInterface(vtest::MprisClient::kPlayer)
                                    .withArguments(track, std::int64_t(1));
                            }),
              failed);
    player.reset();
    EXPECT_EQ(client_->callMethod(loop(), "PlayPause"), failed);
    center.resetForTesting();
    EXPECT_EQ(client_->callMethod(loop(), "Play"), failed);
}

// Clients move the position on at the rate by themselves; "Seeked" tells them when it jumps: after
// every seek asked for on the bus, and whenever a published position is not where playback was
// heading (the player's own seek bar). A SetPosition for another title than the current one is stale.
TEST_F(MediaSessionTest, SeeksAreSignalledAndASetPositionForAnotherTitleIsIgnored) {
    vtest::SeekedListener seeked(bus_.address());
    auto& center = media::RemoteCommandCenter::shared();
    auto& nowPlaying = media::NowPlayingInfoCenter::shared();
    // A player that goes where it is told, then publishes its position, as the player screen does.
    auto moves = std::make_shared<std::vector<double>>();
    center.changePlaybackPositionCommand().addTarget(
        std::weak_ptr<std::vector<double>>(moves), "position",
        [](std::vector<double>& m, const media::RemoteCommandEvent& e) {
            m.push_back(e.positionTime);
            auto info = episode(1.0);
            info.set(media::kNowPlayingInfoPropertyElapsedPlaybackTime, e.positionTime);
            media::NowPlayingInfoCenter::shared().setNowPlayingInfo(info);
            return Status::Success;
        });
    center.changePlaybackPositionCommand().setEnabled(true);
    nowPlaying.setNowPlayingInfo(episode(1.0));  // playing from 12 s
    const auto track = client_->metadata()["mpris:trackid"].get<sdbus::ObjectPath>();
    auto setPosition = [&](const sdbus::ObjectPath& id, std::int64_t microseconds) {
        return client_->call(loop(), [&](sdbus::IProxy& p) {
            p.callMethod("SetPosition")
                .onInterface(vtest::MprisClient::kPlayer)
                .withArguments(id, microseconds);
        });
    };
    auto heard = [&](std::size_t count) {
        return loop().runUntil([&] { return seeked.heard().size() >= count; }, 10);
    };

    EXPECT_EQ(setPosition(track, 42'500'000), "");
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(client_->call(loop(),
                            [](sdbus::IProxy& p) {
                                p.callMethod("Seek")
                                    .onInterface(vtest::MprisClient::kPlayer)
                                    .withArguments(std::int64_t(10'000'000));
                            }),
              "");
    ASSERT_TRUE(heard(2));
    EXPECT_EQ(setPosition(track, 52'800'000), "") << "a seek of less than a second is a seek too";
    ASSERT_TRUE(heard(3));

    // Stale: no move, no error, no signal.
    EXPECT_EQ(setPosition(sdbus::ObjectPath("/org/mpris/MediaPlayer2/Track/999"), 100'000'000), "");
    EXPECT_EQ(*moves, (std::vector<double>{42.5, 52.5, 52.8}));

    // Playing on, pausing where playback had come to, and the artwork arriving later: no jump, and the
    // position moves on from the last one that was published.
    clock().advance(4);
    auto info = episode(0.0);
    info.set(media::kNowPlayingInfoPropertyElapsedPlaybackTime, 56.8);
    nowPlaying.setNowPlayingInfo(info);
    info.set(media::kNowPlayingInfoPropertyPlaybackRate, 1.0);
    nowPlaying.setNowPlayingInfo(info);
    clock().advance(3);
    info.set(media::kMediaItemPropertyArtwork, gfx::Image::withColor(gfx::Color::green(), {4, 6}));
    nowPlaying.setNowPlayingInfo(info);
    EXPECT_EQ(client_->property<std::int64_t>("Position"), 59'800'000);

    // The player's own seek bar: the position it publishes is a jump.
    info.set(media::kNowPlayingInfoPropertyElapsedPlaybackTime, 200.0);
    nowPlaying.setNowPlayingInfo(info);
    ASSERT_TRUE(heard(4));
    // The signals come in order: none came for the pause, the play or the artwork.
    EXPECT_EQ(seeked.heard(), (std::vector<std::int64_t>{42'500'000, 52'500'000, 52'800'000, 200'000'000}));
    EXPECT_EQ(client_->property<std::int64_t>("Position"), 200'000'000);
}

// Play, Pause and the seeks may be asked for only while a title is on. Clients that follow
// PropertiesChanged instead of reading the properties again hear each change of that, and only changes:
// once the title goes, they no longer offer commands that would fail.
TEST_F(MediaSessionTest, TheCommandsComingAndGoingAreAnnounced) {
    vtest::PropertiesChangedListener changes(bus_.address());
    auto& nowPlaying = media::NowPlayingInfoCenter::shared();
    auto heardStatus = [&](const std::string& status) {
        return loop().runUntil([&] { return changes.last("PlaybackStatus") == "PlaybackStatus=" + status; },
                               10);
    };
    auto commands = [&] {
        std::vector<std::string> announced;
        for (const auto& change : changes.heard())
            if (change.rfind("Can", 0) == 0) announced.push_back(change);
        return announced;
    };

    nowPlaying.setNowPlayingInfo(episode(1.0));
    ASSERT_TRUE(heardStatus("Playing"));
    EXPECT_EQ(commands(), (std::vector<std::string>{"CanPause=true", "CanPlay=true", "CanSeek=true"}));
    nowPlaying.setNowPlayingInfo(episode(0.0));
    ASSERT_TRUE(heardStatus("Paused"));
    EXPECT_EQ(commands().size(), 3u) << "paused, the commands stay";

    nowPlaying.setNowPlayingInfo({});
    ASSERT_TRUE(heardStatus("Stopped"));
    EXPECT_EQ(commands(), (std::vector<std::string>{"CanPause=true", "CanPlay=true", "CanSeek=true",
                                                    "CanPause=false", "CanPlay=false", "CanSeek=false"}));
    EXPECT_FALSE(client_->property<bool>("CanPlay")) << "as the signal said";

    // Stopped again says nothing of them; the next title brings them back.
    nowPlaying.setNowPlayingInfo({});
    nowPlaying.setNowPlayingInfo(episode(0.0));
    ASSERT_TRUE(heardStatus("Paused"));
    const auto announced = commands();
    ASSERT_EQ(announced.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(announced.begin() + 6, announced.end()),
              (std::vector<std::string>{"CanPause=true", "CanPlay=true", "CanSeek=true"}));
}

// CanControl tells what the session is, not what plays: it takes the remote commands for its whole life,
// so it reads true before, during and after a title, is never in a PropertiesChanged signal, and the
// introspection says it is constant. The commands that may be asked for now still follow the title.
TEST_F(MediaSessionTest, CanControlNeverChangesWhileTheCommandsFollowTheTitle) {
    vtest::PropertiesChangedListener changes(bus_.address());
    auto& nowPlaying = media::NowPlayingInfoCenter::shared();
    struct Case {
        const char* status;
        std::optional<fnd::Dictionary> info;  // nothing: as the session starts
        bool commands;
    };
    const std::vector<Case> cases{
        {"Stopped", std::nullopt, false},
        {"Playing", episode(1.0), true},
        {"Paused", episode(0.0), true},
        {"Stopped", fnd::Dictionary{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        if (c.info) {
            nowPlaying.setNowPlayingInfo(*c.info);
            ASSERT_TRUE(loop().runUntil(
                [&] { return changes.last("PlaybackStatus") == "PlaybackStatus=" + std::string(c.status); },
                10));
        }
        EXPECT_EQ(client_->property<std::string>("PlaybackStatus"), c.status);
        EXPECT_TRUE(client_->property<bool>("CanControl"));
        for (const char* command : {"CanPlay", "CanPause", "CanSeek"})
            EXPECT_EQ(client_->property<bool>(command), c.commands) << command;
    }
    EXPECT_EQ(changes.last("CanPlay"), "CanPlay=false") << "the commands' changes are signalled";
    for (const auto& change : changes.heard()) EXPECT_EQ(change.rfind("CanControl", 0), std::string::npos);
    EXPECT_TRUE(changes.invalidated().empty());

    const std::string property = introspected("CanControl");
    EXPECT_NE(property.find("EmitsChangedSignal\" value=\"const\""), std::string::npos) << property;
}

// The rate and the volume may be set, as MPRIS has them: the rate stays the normal one (a write of 0
// is a pause, one beyond MinimumRate and MaximumRate is ignored) and the volume is fixed, but no write
// fails. The position moves on with playback and its changes are never signalled: the introspection
// says so. There is no LoopStatus or Shuffle to set.
TEST_F(MediaSessionTest, RateAndVolumeTakeWritesAndThePositionIsNeverSignalled) {
    auto player = std::make_shared<int>(0);  // the pauses asked for
    auto& pause = media::RemoteCommandCenter::shared().pauseCommand();
    pause.addTarget(std::weak_ptr<int>(player), "pause", [](int& pauses, const media::RemoteCommandEvent&) {
        ++pauses;
        return Status::Success;
    });
    pause.setEnabled(true);
    media::NowPlayingInfoCenter::shared().setNowPlayingInfo(episode(1.0));
    struct Case {
        const char* property;
        double value;
        int pauses;  // after it
    };
    for (const Case& c : {Case{"Rate", 1.0, 0}, Case{"Rate", 2.0, 0}, Case{"Rate", -1.0, 0},
                          Case{"Volume", 0.5, 0}, Case{"Volume", -1.0, 0}, Case{"Rate", 0.0, 1}}) {
        SCOPED_TRACE(std::string(c.property) + " " + std::to_string(c.value));
        EXPECT_EQ(client_->call(
                      loop(),
                      [&c](sdbus::IProxy& p) {
                          p.setProperty(c.property).onInterface(vtest::MprisClient::kPlayer).toValue(c.value);
                      }),
                  "");
        loop().runUntilIdle();
        EXPECT_EQ(client_->property<double>("Rate"), 1.0);
        EXPECT_EQ(client_->property<double>("Volume"), 1.0);
        EXPECT_EQ(*player, c.pauses);
    }

    for (const char* name : {"Rate", "Volume"})
        EXPECT_NE(introspected(name).find("access=\"readwrite\""), std::string::npos) << introspected(name);
    const std::string position = introspected("Position");
    EXPECT_NE(position.find("access=\"read\""), std::string::npos) << position;
    EXPECT_NE(position.find("name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"false\""),
              std::string::npos)
        << position;
    EXPECT_EQ(introspected("LoopStatus"), "");
    EXPECT_EQ(introspected("Shuffle"), "");
}

TEST_F(MediaSessionTest, WithoutABusTheCentresKeepRecording) {
    session_.reset();
    EXPECT_FALSE(media::MediaSession::connect(media::MediaSession::kDefaultBusName,
                                              "unix:path=" + home() + "/no-bus"));
    EXPECT_FALSE(
        media::MediaSession::connect(media::MediaSession::kDefaultBusName, "unix:path=" + home() + "/no-bus"))
        << "said once, refused every time";
    media::NowPlayingInfoCenter::shared().setNowPlayingInfo(episode(1.0));
    EXPECT_EQ(media::NowPlayingInfoCenter::shared().nowPlayingInfo(), episode(1.0));
}

}  // namespace
