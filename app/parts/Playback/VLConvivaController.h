#pragma once
// The bridge between one on-device playback and the video-analytics client: opens the session with
// the item's content information and tags, attaches the player once set-up is complete, reports
// AirPlay and errors, and ends the session once. It also builds the tag dictionary that the cast
// manager sends to the receiver as "convivaMetadata", so it sits beside the engine interface in the
// parts library. Main thread only.

#include <memory>
#include <string>

#include "foundation/Value.h"

namespace media {
class Player;
}
namespace svc {
class VideoSession;
}
class VLDiscriminator;
class VLHTTPClient;
class VLItem;

class VLConvivaController {
  public:
    static constexpr const char* kCDNName = "LEVEL3";
    static constexpr const char* kPlayerName = "Vantor-Lumeno iOS";

    // The tags of an item; with the cast keys also "ViewerId" and "AnalyticsLabel". Missing values
    // only shorten it; "IsTrailer" and "Operator" are always there.
    static fnd::Dictionary convivaMetadataFromAsset(const VLItem& item,
                                                    const std::shared_ptr<VLHTTPClient>& client,
                                                    const std::shared_ptr<VLDiscriminator>& discriminator,
                                                    bool requiresChromecastKeys);
    // The same as a JSON object, for what sends it as text.
    static std::string convivaMetadataJSON(const VLItem& item, const std::shared_ptr<VLHTTPClient>& client,
                                           const std::shared_ptr<VLDiscriminator>& discriminator,
                                           bool requiresChromecastKeys);

    VLConvivaController();
    ~VLConvivaController();
    VLConvivaController(const VLConvivaController&) = delete;
    VLConvivaController& operator=(const VLConvivaController&) = delete;

    // Opens a session without a player, from the shared client and discriminator.
    void startSessionWithAssetItem(const std::shared_ptr<VLItem>& item);
    // Reports AirPlay first when the player already plays elsewhere; then attaches it.
    void attachPlayerToSession(const std::shared_ptr<media::Player>& player);
    void sendAirplayIsEnabledEvent(bool enabled);
    // Reports the message on the open session and ends it; nothing without a session.
    void tearDownSessionWithError(const std::string& message);
    // Ends the open session; nothing without one, so a session ends once.
    void tearDownSession();
    bool sessionActive() const { return static_cast<bool>(convivaSession_); }
    const std::shared_ptr<svc::VideoSession>& convivaSession() const { return convivaSession_; }

  private:
    class Streamer;
    std::shared_ptr<svc::VideoSession> convivaSession_;
    std::shared_ptr<Streamer> streamer_;
};
