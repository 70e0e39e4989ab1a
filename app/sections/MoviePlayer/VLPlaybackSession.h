#pragma once
// One title's playback session with the back end, without a screen. It opens with a GET of the title's
// HLS session URL (renewed before playing on after a pause of more than 30 s), keeps the resume
// bookmark (every 30 s while playing, at pause, at each cue point and as the application leaves the
// foreground), fires the cue points that hand the next title on (each once per player: a renewal's
// new cue-point objects are known by title, time and kind), and closes with a DELETE carrying the last
// position, under a background task so that a program on its way out waits for it.
//
// The engines are the engine switch's; the session reads their position and, closing, lets the
// on-device one go. What the user is told is its listener's.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/URL.h"
#include "ui/Application.h"

namespace fnd {
class Object;
class Timer;
}  // namespace fnd
class VLConvivaController;
class VLCuePoint;
class VLItem;
class VLPlaybackEngineSwitch;

// Why a session could not be opened.
enum class VLPlaybackSessionFailure {
    Unavailable,             // no stream, no reply document, or an unexplained refusal
    TimedOut,                // the request timed out
    AuthenticationRequired,  // the reply asks for a new sign-in (already announced)
    SignInRefused,           // a 401: the sign-in window's to handle
    ServerMessage,           // a reply with a status and a message for the user
    PaymentRequired,         // the subscription needs new payment information
    RefusedWithMessage,      // an error document with a message for the user
};

class VLPlaybackSessionListener {
  public:
    virtual ~VLPlaybackSessionListener() = default;
    // `message` is the text for the user (ServerMessage, PaymentRequired, RefusedWithMessage).
    virtual void playbackSessionFailed(VLPlaybackSessionFailure failure, const std::string& message) = 0;
    // A cue point was passed: the next title (its guid, "" for none) may be offered with `countdown`.
    virtual void playbackSessionReachedCuePoint(const std::string& nextGuid, double countdown) = 0;
};

class VLPlaybackSession : public std::enable_shared_from_this<VLPlaybackSession> {
  public:
    static constexpr double kBookmarkInterval = 30.0;
    static constexpr double kCuePointInterval = 1.0;
    static constexpr double kRenewalPause = 30.0;
    static constexpr double kCloseSettleDelay = 2.0;
    static constexpr int kDefaultCountdownSeconds = 15;
    // Longer than anyone waits at the credits.
    static constexpr int kLongestCountdownSeconds = 10 * 60;
    // A countdown from outside (the session's reply, the receiver) in whole seconds: a negative one is
    // none, a longer one is held to kLongestCountdownSeconds, and one that is no number is the default.
    static int heldCountdown(double seconds);

    static std::shared_ptr<VLPlaybackSession> create(std::shared_ptr<VLPlaybackEngineSwitch> engines);
    ~VLPlaybackSession();

    void setListener(const std::shared_ptr<VLPlaybackSessionListener>& listener) { listener_ = listener; }

    const std::shared_ptr<VLItem>& item() const { return item_; }
    void setItem(std::shared_ptr<VLItem> item) { item_ = std::move(item); }
    bool startFromBeginning() const { return startFromBeginning_; }
    void setStartFromBeginning(bool value) { startFromBeginning_ = value; }
    // The player is going: nothing more opens, renews or reports.
    void end() { ended_ = true; }
    bool ended() const { return ended_; }

    // ---- Opening ----
    // Opens the analytics session and GETs the session; `completion` gets the stream URL of a
    // "success" reply only (which may carry none). A reply that comes after the engine switch has moved
    // on (to the receiver, another title or another session) starts nothing; one that comes after that
    // or after the player ended has the session it set up ended again with a DELETE, unless the device,
    // or any player since, plays or asks for that same session.
    void open(std::function<void(const std::optional<fnd::URL>& url)> completion);
    // The latest request's reply is still out.
    bool requestRunning() const { return requestRunning_; }
    // Before playing on on the device: after a pause of more than 30 s the session is renewed first and
    // `playOn` runs once it is (a failed renewal ends the analytics). Answers false when nothing needs
    // renewing and the caller plays at once; true while a renewal runs.
    bool renewBeforePlaying(std::function<void()> playOn);
    // The resume position of the next engine set-up: 0 when chained or almost completed, else the
    // bookmark cache's. Clears startFromBeginning.
    double resumePosition();
    const std::optional<std::vector<std::shared_ptr<VLCuePoint>>>& cuePoints() const { return cuePoints_; }
    int countdownSeconds() const { return countdownSeconds_; }
    const std::shared_ptr<VLItem>& chainPlayItem() const { return chainPlayItem_; }

    // ---- Analytics ----
    const std::shared_ptr<VLConvivaController>& convivaController() const { return conviva_; }
    // A fresh analytics session for the screen's title.
    void newAnalytics();
    void endAnalyticsWithError(const std::string& message);
    // Playing again on the device after the analytics session ended (a resign): a new one for the
    // on-device engine.
    void restartAnalyticsIfNeeded();
    void endAnalytics();

    // ---- Playing and pausing ----
    // The engine plays: the bookmark timer, and on the device the cue-point timer.
    void playing();
    // The user paused: the pause time (for renewal), a bookmark, no timers.
    void paused();
    // Set-up completed on the current engine: the analytics and cue points on the device, bookmarks on
    // both.
    void engineSetUp();
    void stopTimers();
    // The first bookmark is stored at once.
    void startBookmarkTimer();
    void stopBookmarkTimer();
    void startCuePointTimer();
    void stopCuePointTimer();

    // ---- Bookmarks ----
    // Keeps the current position in the bookmark cache and, on the device, posts it; answers whether a
    // post went out.
    bool saveBookmark();
    // The seek bar's position while the user drags, kept for the next resume.
    void noteSeekPosition(double seconds);
    // The title played to its end: its resume point is its length.
    void noteReachedEnd();
    // The application leaves the foreground: a bookmark under a background task that ends with the
    // post's reply (or when the system's time is up).
    void saveBookmarkForBackground();
    ui::BackgroundTaskIdentifier bookmarkBackgroundTask() const { return bookmarkBackgroundTask_; }
    const std::shared_ptr<fnd::Timer>& bookmarkTimer() const { return bookmarkTimer_; }
    const std::shared_ptr<fnd::Timer>& cuePointTimer() const { return cuePointTimer_; }

    // ---- Cue points ----
    void checkCuePoints();

    // ---- Closing ----
    // Ends the on-device session with its last position: the engine goes at once, and `completion`
    // runs 2 s after the DELETE's reply (at once without an engine or a session URL).
    void close(std::function<void()> completion);

  private:
    explicit VLPlaybackSession(std::shared_ptr<VLPlaybackEngineSwitch> engines)
        : engines_(std::move(engines)) {}
    void handleReply(fnd::ErrorPtr error, const std::shared_ptr<fnd::Object>& document,
                     const std::function<void(const std::optional<fnd::URL>&)>& completion);
    void fail(VLPlaybackSessionFailure failure, const std::string& message = {});
    // The on-device engine of the current generation plays the back-end session at `sessionURL`, or its
    // request for it is out: its own close ends it.
    bool deviceHoldsSession(const std::string& sessionURL) const;

    std::shared_ptr<VLPlaybackEngineSwitch> engines_;
    std::weak_ptr<VLPlaybackSessionListener> listener_;
    std::shared_ptr<VLItem> item_;
    bool startFromBeginning_ = false;
    bool ended_ = false;
    bool requestRunning_ = false;
    // The latest request, and the engine switch's generation it was made for.
    std::uint64_t requests_ = 0;
    std::uint64_t requestGeneration_ = 0;
    std::optional<double> lastPauseTime_;
    std::shared_ptr<VLConvivaController> conviva_;
    ui::BackgroundTaskIdentifier bookmarkBackgroundTask_ = ui::kBackgroundTaskInvalid;
    std::shared_ptr<fnd::Timer> bookmarkTimer_;
    std::shared_ptr<fnd::Timer> cuePointTimer_;
    std::optional<std::vector<std::shared_ptr<VLCuePoint>>> cuePoints_;
    // A cue point fires once per player. Every reply, a renewal too, brings new cue-point objects, so a
    // fired one is remembered by its title, time and kind.
    struct FiredCuePoint {
        std::string title;
        std::int64_t position = 0;
        std::string kind;
        bool operator==(const FiredCuePoint&) const = default;
    };
    std::vector<FiredCuePoint> firedCuePoints_;
    int countdownSeconds_ = kDefaultCountdownSeconds;
    std::shared_ptr<VLItem> chainPlayItem_;
};
