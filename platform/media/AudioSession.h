#pragma once
// The audio session and the output routes. There is no audio output here: the route service is a
// settable model of the device's outputs (port type and name), of wireless routes (AirPlay-like
// receivers) and of an external screen, so that tests and the demo can unplug headphones or start
// external playback. Changes post the platform's notifications on the changing thread.
//
//   media::RouteService::shared()->setCurrentRoute({{media::kAudioSessionPortHeadphones, "Headphones"}},
//                                                  media::RouteChangeReason::NewDeviceAvailable);

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Result.h"
#include "foundation/Subscription.h"
#include "media/Observers.h"

namespace media {

inline constexpr const char* kAudioSessionRouteChangeNotification = "AudioSessionRouteChangeNotification";
inline constexpr const char* kAudioSessionRouteChangeReasonKey = "AudioSessionRouteChangeReasonKey";
inline constexpr const char* kVolumeViewWirelessRoutesAvailableDidChangeNotification =
    "WirelessRoutesAvailableDidChangeNotification";

inline constexpr const char* kAudioSessionCategoryAmbient = "AudioSessionCategoryAmbient";
inline constexpr const char* kAudioSessionCategorySoloAmbient = "AudioSessionCategorySoloAmbient";
inline constexpr const char* kAudioSessionCategoryPlayback = "AudioSessionCategoryPlayback";

inline constexpr const char* kAudioSessionPortBuiltInSpeaker = "Speaker";
inline constexpr const char* kAudioSessionPortHeadphones = "Headphones";
inline constexpr const char* kAudioSessionPortAirPlay = "AirPlay";
inline constexpr const char* kAudioSessionPortHDMI = "HDMIOutput";

enum class RouteChangeReason : int {
    Unknown = 0,
    NewDeviceAvailable = 1,
    OldDeviceUnavailable = 2,
    CategoryChange = 3,
    Override = 4,
};

struct AudioSessionPortDescription {
    std::string portType;
    std::string portName;
    bool operator==(const AudioSessionPortDescription&) const = default;
};

struct AudioSessionRouteDescription {
    std::vector<AudioSessionPortDescription> outputs;
};

// Safe from any thread; observers of the external screen run on the thread that changed it (players
// follow it on the main thread).
class RouteService {
  public:
    static std::shared_ptr<RouteService> shared();
    // Replaces the process-wide service (tests); nullptr restores a new default one. Players made
    // earlier keep following the service they were made with.
    static void setShared(std::shared_ptr<RouteService> service);

    RouteService();  // the built-in speaker, no wireless routes, no external screen

    AudioSessionRouteDescription currentRoute() const;
    void setCurrentRoute(std::vector<AudioSessionPortDescription> outputs, RouteChangeReason reason);

    bool wirelessRoutesAvailable() const;
    void setWirelessRoutesAvailable(bool available);

    bool isExternalScreenActive() const;
    void setExternalScreenActive(bool active);
    [[nodiscard]] fnd::Subscription observeExternalScreenActive(std::function<void(bool active)> observer);

  private:
    mutable std::mutex mutex_;
    AudioSessionRouteDescription route_;
    bool wireless_ = false;
    bool externalScreen_ = false;
    ObserverList<bool> externalScreenObservers_;
};

class AudioSession {
  public:
    static AudioSession& sharedInstance();

    std::string category() const;
    // Known categories only; an error otherwise. A change posts a route change (category change).
    fnd::Result<void> setCategory(const std::string& category);
    fnd::Result<void> setActive(bool active);
    bool isActive() const;
    AudioSessionRouteDescription currentRoute() const { return RouteService::shared()->currentRoute(); }

  private:
    AudioSession() = default;
    mutable std::mutex mutex_;
    std::string category_ = kAudioSessionCategorySoloAmbient;
    bool active_ = false;
};

}  // namespace media
