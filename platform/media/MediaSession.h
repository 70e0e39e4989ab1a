#pragma once
// The desktop's media session: MPRIS (org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player) on the
// session bus. The now-playing dictionary becomes the player's Metadata, PlaybackStatus, Rate and
// Position; Play, Pause, PlayPause, Stop, Seek and SetPosition called on the bus arrive as the remote
// commands of `RemoteCommandCenter`, on the main thread, and a command that no handler carries out
// answers the D-Bus error "org.mpris.MediaPlayer2.Player.Error.CommandFailed".
//
//   auto session = media::MediaSession::connect();  // at start-up; empty without a session bus
//
// Without a bus the centres keep recording as before, and the program says once that no media session
// is available. The artwork is written as a PNG into the caches folder ("now_playing") and published
// as a file URL.

#include <memory>
#include <optional>
#include <string>

namespace media {

class MediaSession {
  public:
    static constexpr const char* kDefaultBusName = "org.mpris.MediaPlayer2.vantor";

    // Owns the bus name and the MPRIS object until destroyed; `address` names a bus other than the
    // session bus (tests start their own). Empty when the bus cannot be reached.
    static std::shared_ptr<MediaSession> connect(const std::string& busName = kDefaultBusName,
                                                 const std::optional<std::string>& address = std::nullopt);
    ~MediaSession();
    MediaSession(const MediaSession&) = delete;
    MediaSession& operator=(const MediaSession&) = delete;

    const std::string& busName() const;
    // Where the artwork of the current title was written, if any.
    std::optional<std::string> artworkPath() const;

    struct Impl;

  private:
    MediaSession();
    std::shared_ptr<Impl> impl_;
};

}  // namespace media
