#include "media/MediaSession.h"

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "media/RemoteCommands.h"

namespace media {

namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kCommandFailed = "org.mpris.MediaPlayer2.Player.Error.CommandFailed";
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// A published position this far from where the last one said playback would be is a jump (a seek),
// not the drift of a player reporting its own clock.
constexpr double kJumpSeconds = 1.0;

using Metadata = std::map<std::string, sdbus::Variant>;

std::int64_t microseconds(double seconds) {
    if (!std::isfinite(seconds)) return 0;
    return std::llround(std::clamp(seconds, -9.2e12, 9.2e12) * 1e6);
}

std::string fileURL(const std::string& path) {
    std::string url = "file://";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

}  // namespace

struct MediaSession::Impl : std::enable_shared_from_this<MediaSession::Impl> {
    std::string busName;
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IObject> object;

    // What the bus reads, from its own thread.
    mutable std::mutex mutex;
    Metadata metadata;
    std::string status = "Stopped";
    double rate = 0;
    double elapsed = 0;
    double publishedAt = 0;
    std::optional<std::string> artworkPath;
    std::string trackPath = kNoTrack;
    // What CanPlay, CanPause and CanSeek last said on the bus (false at start, as nothing plays).
    bool commandsAnnounced = false;
    // A seek asked for on the bus was carried out: the next position published is where it went.
    bool seekAsked = false;

    // Publishing state, one publish at a time (the main thread, in practice).
    std::mutex publishMutex;
    std::string trackKey;
    std::uint64_t track = 0;
    std::shared_ptr<fnd::Object> artwork;
    std::uint64_t artworkCount = 0;

    ~Impl() {
        if (connection) connection->leaveEventLoop();
        object.reset();
        connection.reset();
        if (artworkPath) (void)fnd::files::removeRecursively(*artworkPath);
    }

    std::int64_t position() const {
        std::lock_guard lock(mutex);
        return microseconds(expectedSecondsLocked());
    }
    // Where playback is by the last publication: its position, moved on at its rate since.
    double expectedSecondsLocked() const {
        double seconds = elapsed;
        if (rate > 0) seconds += rate * std::max(0.0, fnd::currentClock().now() - publishedAt);
        return seconds;
    }

    // Whether Play, Pause and the seeks may be asked for: while a title is on.
    bool commandsLocked() const { return status != "Stopped"; }

    void publish(const fnd::Dictionary& info);
    void registerObject();
    void command(sdbus::Result<>&& result, RemoteCommand& (RemoteCommandCenter::*which)(),
                 std::optional<double> position = std::nullopt, std::optional<double> offset = std::nullopt);
};

void MediaSession::Impl::publish(const fnd::Dictionary& info) {
    std::lock_guard publishing(publishMutex);
    const std::string title = info[kMediaItemPropertyTitle].stringValue();
    const std::string album = info[kMediaItemPropertyAlbumTitle].stringValue();
    const auto duration = info[kMediaItemPropertyPlaybackDuration].asDouble();
    const auto number = info[kMediaItemPropertyAlbumTrackNumber].asInteger();
    // Another title, another track id: clients drop what they showed for the last one.
    const std::string key = title + '\n' + album + '\n' + std::to_string(number.value_or(0)) + '\n' +
                            std::to_string(duration.value_or(-1));
    const bool newTrack = key != trackKey;
    if (newTrack) {
        trackKey = key;
        ++track;
    }

    std::optional<std::string> newArtwork;
    bool artworkChanged = false;
    auto image = info[kMediaItemPropertyArtwork].object<gfx::Image>();
    if (image != artwork) {
        artwork = image;
        artworkChanged = true;
        if (image) {
            const std::string folder = fnd::files::join(fnd::files::cachesFolder(), "now_playing");
            const std::string path =
                fnd::files::join(folder, "artwork-" + std::to_string(++artworkCount) + ".png");
            auto png = image->pngData();
            if (png && fnd::files::createDirectories(folder) &&
                fnd::files::writeAtomically(
                    path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size())))
                newArtwork = path;
        }
    }

    const std::string path =
        info.empty() ? kNoTrack : "/org/mpris/MediaPlayer2/Track/" + std::to_string(track);
    Metadata m;
    if (!info.empty()) {
        m["mpris:trackid"] = sdbus::Variant(sdbus::ObjectPath(path));
        if (duration && std::isfinite(*duration) && *duration > 0)
            m["mpris:length"] = sdbus::Variant(std::int64_t(microseconds(*duration)));
        if (!title.empty()) m["xesam:title"] = sdbus::Variant(title);
        if (!album.empty()) m["xesam:album"] = sdbus::Variant(album);
        if (number)
            m["xesam:trackNumber"] =
                sdbus::Variant(std::int32_t(std::clamp<std::int64_t>(*number, 0, INT32_MAX)));
    }

    const double newElapsed = info[kNowPlayingInfoPropertyElapsedPlaybackTime].doubleValue();
    const double newRate = std::max(0.0, info[kNowPlayingInfoPropertyPlaybackRate].doubleValue());
    std::vector<std::string> changed;
    std::optional<std::int64_t> seeked;
    {
        std::lock_guard lock(mutex);
        // A dictionary published again for another key (the artwork) says nothing new of the position:
        // playback goes on from where the last one put it.
        const bool positionAgain = !newTrack && newElapsed == elapsed && newRate == rate;
        // Within the same title, a position that is not where playback was heading is a seek: clients
        // that move their own position on at the rate hear where it went.
        if (!newTrack && status != "Stopped" && !info.empty() &&
            (seekAsked || (!positionAgain && std::fabs(newElapsed - expectedSecondsLocked()) > kJumpSeconds)))
            seeked = microseconds(newElapsed);
        seekAsked = false;
        trackPath = path;
        if (artworkChanged) {
            if (artworkPath) (void)fnd::files::removeRecursively(*artworkPath);
            artworkPath = newArtwork;
        }
        if (artworkPath) m["mpris:artUrl"] = sdbus::Variant(fileURL(*artworkPath));
        // Variants do not compare: compare the signature-free parts that change.
        metadata = std::move(m);
        changed.push_back("Metadata");
        const std::string s = info.empty() ? "Stopped" : newRate > 0 ? "Playing" : "Paused";
        if (s != status) changed.push_back("PlaybackStatus");
        if (newRate != rate && newRate > 0) changed.push_back("Rate");
        status = s;
        // Clients that follow the signal rather than read again learn that the commands went or came.
        if (const bool commands = commandsLocked(); commands != commandsAnnounced) {
            changed.insert(changed.end(), {"CanPlay", "CanPause", "CanSeek"});
            commandsAnnounced = commands;
        }
        if (!positionAgain) {
            rate = newRate;
            elapsed = newElapsed;
            publishedAt = fnd::currentClock().now();
        }
    }
    try {
        object->emitPropertiesChangedSignal(kPlayer, changed);
        if (seeked) object->emitSignal("Seeked").onInterface(kPlayer).withArguments(*seeked);
    } catch (const sdbus::Error& e) {
        VLOG_WARNING("media session: ", e.getMessage());
    }
}

void MediaSession::Impl::command(sdbus::Result<>&& result, RemoteCommand& (RemoteCommandCenter::*which)(),
                                 std::optional<double> position, std::optional<double> offset) {
    auto reply = std::make_shared<sdbus::Result<>>(std::move(result));
    const double now = double(this->position()) / 1e6;
    std::weak_ptr<Impl> weak = weak_from_this();
    fnd::dispatchMain([reply, which, position, offset, now, weak] {
        RemoteCommandEvent event;
        if (position) event.positionTime = *position;
        if (offset) event.positionTime = std::max(0.0, now + *offset);
        const bool seek = position || offset;
        // Before the handler: a player may publish where it went before it answers.
        if (auto self = weak.lock(); self && seek) {
            std::lock_guard lock(self->mutex);
            self->seekAsked = true;
        }
        const auto status = (RemoteCommandCenter::shared().*which)().send(event);
        if (status == RemoteCommandHandlerStatus::Success) {
            reply->returnResults();
            return;
        }
        if (auto self = weak.lock(); self && seek) {
            std::lock_guard lock(self->mutex);
            self->seekAsked = false;
        }
        reply->returnError(sdbus::Error(kCommandFailed, "command failed"));
    });
}

void MediaSession::Impl::registerObject() {
    object = sdbus::createObject(*connection, kObjectPath);
    auto& o = *object;
    Impl* self = this;  // the object dies before the rest of Impl; its callbacks run on the bus thread

    o.registerMethod("Raise").onInterface(kRoot).implementedAs([] {});
    o.registerMethod("Quit").onInterface(kRoot).implementedAs([] {});
    o.registerProperty("CanQuit").onInterface(kRoot).withGetter([] { return false; });
    o.registerProperty("CanRaise").onInterface(kRoot).withGetter([] { return false; });
    o.registerProperty("HasTrackList").onInterface(kRoot).withGetter([] { return false; });
    o.registerProperty("Identity").onInterface(kRoot).withGetter([] { return std::string("Vantor"); });
    o.registerProperty("DesktopEntry").onInterface(kRoot).withGetter([] { return std::string("vantor"); });
    o.registerProperty("SupportedUriSchemes").onInterface(kRoot).withGetter([] {
        return std::vector<std::string>{};
    });
    o.registerProperty("SupportedMimeTypes").onInterface(kRoot).withGetter([] {
        return std::vector<std::string>{};
    });

    using Center = RemoteCommandCenter;
    o.registerMethod("Play").onInterface(kPlayer).implementedAs(
        [self](sdbus::Result<>&& r) { self->command(std::move(r), &Center::playCommand); });
    o.registerMethod("Pause").onInterface(kPlayer).implementedAs(
        [self](sdbus::Result<>&& r) { self->command(std::move(r), &Center::pauseCommand); });
    o.registerMethod("Stop").onInterface(kPlayer).implementedAs(
        [self](sdbus::Result<>&& r) { self->command(std::move(r), &Center::pauseCommand); });
    o.registerMethod("PlayPause").onInterface(kPlayer).implementedAs([self](sdbus::Result<>&& r) {
        self->command(std::move(r), &Center::togglePlayPauseCommand);
    });
    o.registerMethod("Next").onInterface(kPlayer).implementedAs([] {});
    o.registerMethod("Previous").onInterface(kPlayer).implementedAs([] {});
    o.registerMethod("OpenUri").onInterface(kPlayer).withInputParamNames("Uri").implementedAs(
        [](const std::string&) { throw sdbus::Error(kCommandFailed, "not supported"); });
    o.registerMethod("Seek").onInterface(kPlayer).withInputParamNames("Offset").implementedAs(
        [self](sdbus::Result<>&& r, std::int64_t offset) {
            self->command(std::move(r), &Center::changePlaybackPositionCommand, std::nullopt,
                          double(offset) / 1e6);
        });
    o.registerMethod("SetPosition")
        .onInterface(kPlayer)
        .withInputParamNames("TrackId", "Position")
        .implementedAs([self](sdbus::Result<>&& r, const sdbus::ObjectPath& trackId, std::int64_t position) {
            if (position < 0) {
                r.returnError(sdbus::Error(kCommandFailed, "negative position"));
                return;
            }
            // A position in another title than the one playing is stale: ignored, as MPRIS says.
            bool current = false;
            {
                std::lock_guard lock(self->mutex);
                current = self->trackPath != kNoTrack && self->trackPath == trackId;
            }
            if (!current) {
                r.returnResults();
                return;
            }
            self->command(std::move(r), &Center::changePlaybackPositionCommand, double(position) / 1e6);
        });
    o.registerSignal("Seeked").onInterface(kPlayer).withParameters<std::int64_t>("Position");

    o.registerProperty("PlaybackStatus").onInterface(kPlayer).withGetter([self] {
        std::lock_guard lock(self->mutex);
        return self->status;
    });
    // Clients may set the rate and the volume. The rate stays the normal one (MinimumRate and
    // MaximumRate say so): a rate of 0 asks for a pause, as MPRIS says, any other is ignored. The
    // volume is fixed: a new one is taken without effect rather than refused. No LoopStatus or Shuffle:
    // there is no list of titles to repeat or mix.
    o.registerProperty("Rate")
        .onInterface(kPlayer)
        .withGetter([self] {
            std::lock_guard lock(self->mutex);
            return self->rate > 0 ? self->rate : 1.0;
        })
        .withSetter([](const double& rate) {
            if (rate == 0)
                fnd::dispatchMain([] { (void)RemoteCommandCenter::shared().pauseCommand().send(); });
        });
    o.registerProperty("Metadata").onInterface(kPlayer).withGetter([self] {
        std::lock_guard lock(self->mutex);
        return self->metadata;
    });
    o.registerProperty("Volume")
        .onInterface(kPlayer)
        .withGetter([] { return 1.0; })
        .withSetter([](const double&) {});
    // It moves on with playback: clients read it, or follow "Seeked", and are told of no change of it.
    o.registerProperty("Position")
        .onInterface(kPlayer)
        .withGetter([self] { return self->position(); })
        .withUpdateBehavior(sdbus::Flags::EMITS_NO_SIGNAL);
    o.registerProperty("MinimumRate").onInterface(kPlayer).withGetter([] { return 1.0; });
    o.registerProperty("MaximumRate").onInterface(kPlayer).withGetter([] { return 1.0; });
    for (const char* name : {"CanPlay", "CanPause", "CanSeek"})
        o.registerProperty(name).onInterface(kPlayer).withGetter([self] {
            std::lock_guard lock(self->mutex);
            return self->commandsLocked();
        });
    // What the session can do, not what it can do now: it takes the remote commands for its whole life
    // (whether one may be asked for now is CanPlay's, CanPause's and CanSeek's to say), so the value never
    // changes and is never signalled.
    o.registerProperty("CanControl")
        .onInterface(kPlayer)
        .withGetter([] { return true; })
        .withUpdateBehavior(sdbus::Flags::CONST_PROPERTY_VALUE);
    o.registerProperty("CanGoNext").onInterface(kPlayer).withGetter([] { return false; });
    o.registerProperty("CanGoPrevious").onInterface(kPlayer).withGetter([] { return false; });
    o.finishRegistration();
}

MediaSession::MediaSession() = default;

MediaSession::~MediaSession() {
    NowPlayingInfoCenter::shared().setObserver(nullptr);
}

std::shared_ptr<MediaSession> MediaSession::connect(const std::string& busName,
                                                    const std::optional<std::string>& address) {
    auto impl = std::make_shared<Impl>();
    impl->busName = busName;
    try {
        impl->connection = address ? sdbus::createSessionBusConnectionWithAddress(*address)
                                   : sdbus::createSessionBusConnection();
        impl->registerObject();
        impl->connection->requestName(busName);
        impl->connection->enterEventLoopAsync();
    } catch (const sdbus::Error& e) {
        static std::once_flag said;
        std::call_once(said, [&] {
            VLOG_WARNING("No media session is available (", e.getMessage(),
                         "): the lock-screen information and remote commands are recorded only");
        });
        impl->object.reset();
        impl->connection.reset();
        return nullptr;
    }
    std::shared_ptr<MediaSession> session(new MediaSession());
    session->impl_ = impl;
    std::weak_ptr<Impl> weak = impl;
    auto& center = NowPlayingInfoCenter::shared();
    center.setObserver([weak](const fnd::Dictionary& info) {
        if (auto strong = weak.lock()) strong->publish(info);
    });
    impl->publish(center.nowPlayingInfo());
    return session;
}

const std::string& MediaSession::busName() const {
    return impl_->busName;
}

std::optional<std::string> MediaSession::artworkPath() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->artworkPath;
}

}  // namespace media
