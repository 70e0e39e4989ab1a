/*
 * Builds the diagnostics overlay in code and keeps its text in step with one player. setPlayer
 * starts the flow: it drops the old player's observers and timers, then attaches new ones, which
 * trigger the refresh steps on the main thread. Each step rereads the player and its current item
 * when it runs, so a late or repeated trigger only rewrites the current state. Fresh track and
 * event text also asks for a layout pass, because labels and log views are placed by hand inside
 * two constrained panes.
 */
#include "MoviePlayer/VLVideoPlayerInfoOverlay.h"

#include <ctime>

#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Weak.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"
#include "ui/TextView.h"

namespace {

constexpr double kPhoneLeftPane = 220;
constexpr double kPhoneRightPane = 260;
constexpr double kPadLeftPane = 300;
constexpr double kPadRightPane = 400;
constexpr double kMargin = 8;

// gmtime_r breaks the time down in UTC, so the fixed +0000 in the format holds in whatever time
// zone the device is. Fractions of a second are dropped: 86400.9 gives "1970-01-02 00:00:00
// +0000", 25 characters, which the buffer holds with its terminator.
std::string dateText(double secondsSince1970) {
    const std::time_t time = static_cast<std::time_t>(secondsSince1970);
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// Zero lines means no limit, which lets layoutSubviews measure the label at the full height of its
// text.
std::shared_ptr<ui::Label> makeLabel(double size) {
    auto label = ui::View::createFromNib<ui::Label>();
    label->setNumberOfLines(0);
    label->setFont(gfx::Font::system(size));
    label->setTextColor(gfx::Color::white());
    return label;
}

std::shared_ptr<ui::TextView> makeLogView(const char* identifier) {
    auto view = ui::View::createFromNib<ui::TextView>();
    view->setAccessibilityIdentifier(identifier);
    view->setFont(gfx::Font::system(9));
    view->setTextColor(gfx::Color::white());
    view->setBackgroundColor(gfx::Color::fromWhite(0, 0.35));
    return view;
}

}  // namespace

// The outlets are all assigned before the closing awakeFromNib call, because setup reaches the
// width constraints through them and skips the ones that are null.
void VLVideoPlayerInfoOverlay::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto overlay = ui::View::createFromNib<VLVideoPlayerInfoOverlay>();
        overlay->setFrame({0, 0, 480, 320});
        overlay->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                     ui::AutoresizingMask::FlexibleHeight);
        overlay->setBackgroundColor(gfx::Color::fromWhite(0, 0.3));

        auto left = ui::View::createFromNib();
        auto right = ui::View::createFromNib();
        for (const auto& pane : {left, right}) {
            // The panes are positioned by the constraints below, and constraints made from an
            // autoresizing mask would conflict with those. The labels and log views inside the
            // panes get plain frames instead, set in layoutSubviews.
            pane->setTranslatesAutoresizingMaskIntoConstraints(false);
            overlay->addSubview(pane);
        }
        overlay->bitRateLabel = makeLabel(12);
        overlay->bitRateLabel->setAccessibilityIdentifier("bitRateLabel");
        overlay->tracksLabel = makeLabel(10);
        overlay->tracksLabel->setAccessibilityIdentifier("tracksLabel");
        overlay->networkInfoLabel = makeLabel(9);
        overlay->networkInfoLabel->setAccessibilityIdentifier("networkInfoLabel");
        for (const auto& label : {overlay->bitRateLabel, overlay->tracksLabel, overlay->networkInfoLabel})
            left->addSubview(label);

        auto button = ui::Button::buttonWithType(ui::ButtonType::System);
        button->setTitle("Update Log", ui::ControlState::Normal);
        button->setTitleColor(gfx::Color::white(), ui::ControlState::Normal);
        button->setAccessibilityIdentifier("updateLogButton");
        overlay->updateLogButton = button;
        overlay->accessLogTextView = makeLogView("accessLogTextView");
        overlay->errorLogTextView = makeLogView("errorLogTextView");
        right->addSubview(button);
        right->addSubview(overlay->accessLogTextView);
        right->addSubview(overlay->errorLogTextView);

        using A = ui::LayoutAttribute;
        // Ties the same edge of two views with an offset. Offsets grow downwards and towards the
        // trailing side, so bottom and trailing take a negative margin to stay inside: in an
        // overlay 320 high, a pane runs from 8 to 312.
        auto pin = [](const std::shared_ptr<ui::View>& a, A attribute, const std::shared_ptr<ui::View>& b,
                      double constant) {
            return ui::LayoutConstraint::constraintWithItem(a, attribute, ui::LayoutRelation::Equal, b,
                                                            attribute, 1, constant);
        };
        auto width = [](const std::shared_ptr<ui::View>& v, double constant) {
            return ui::LayoutConstraint::constraintWithItem(v, A::Width, ui::LayoutRelation::Equal, nullptr,
                                                            A::NotAnAttribute, 1, constant);
        };
        // The phone widths are the starting values; the constraints are kept as outlets so that
        // setup can change their constants in place.
        overlay->leftPaneWidth = width(left, kPhoneLeftPane);
        overlay->rightPaneWidth = width(right, kPhoneRightPane);
        overlay->addConstraints({pin(left, A::Top, overlay, kMargin), pin(left, A::Leading, overlay, kMargin),
                                 pin(left, A::Bottom, overlay, -kMargin), overlay->leftPaneWidth,
                                 pin(right, A::Top, overlay, kMargin),
                                 pin(right, A::Trailing, overlay, -kMargin),
                                 pin(right, A::Bottom, overlay, -kMargin), overlay->rightPaneWidth});
        overlay->leftPane = left;
        overlay->rightPane = right;
        button->addTarget(overlay, &VLVideoPlayerInfoOverlay::updateLogTapped,
                          ui::ControlEvents::TouchUpInside);
        overlay->awakeFromNib();
        return std::static_pointer_cast<ui::View>(overlay);
    });
}

VLVideoPlayerInfoOverlay::~VLVideoPlayerInfoOverlay() {
    removePlayerObservers();
}

void VLVideoPlayerInfoOverlay::awakeFromNib() {
    ui::View::awakeFromNib();
    setup();
}

void VLVideoPlayerInfoOverlay::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    setup();
}

// Widens the panes on a pad and leaves the phone widths alone elsewhere. It sets absolute values,
// so running it twice changes nothing, and the null checks cover a view made through
// initWithFrame, which has no outlets yet.
void VLVideoPlayerInfoOverlay::setup() {
    if (!isPad()) return;
    if (leftPaneWidth) leftPaneWidth->setConstant(kPadLeftPane);
    if (rightPaneWidth) rightPaneWidth->setConstant(kPadRightPane);
}

void VLVideoPlayerInfoOverlay::layoutSubviews() {
    ui::View::layoutSubviews();
    // The labels size themselves to their text, one under the other.
    if (leftPane) {
        const double width = leftPane->bounds().size.width;
        double y = 0;
        for (const auto& label : {bitRateLabel, tracksLabel, networkInfoLabel}) {
            if (!label) continue;
            label->setPreferredMaxLayoutWidth(width);
            // The offered height is practically unlimited, so only the pane's width decides where
            // the text wraps.
            const auto size = label->sizeThatFits({width, 1e7});
            label->setFrame({0, y, width, size.height});
            y += size.height + kMargin;
        }
    }
    if (rightPane && updateLogButton && accessLogTextView && errorLogTextView) {
        const auto bounds = rightPane->bounds();
        const double buttonHeight = 30;
        updateLogButton->setFrame({0, 0, bounds.size.width, buttonHeight});
        // The two logs share what the button and two gaps leave over. In a pane 304 high that is
        // (304 - 30 - 16) / 2 = 129 each, at 38 and 175, ending exactly at 304. A pane lower than
        // 46 gives zero instead of a negative height.
        const double logHeight = std::max(0.0, (bounds.size.height - buttonHeight - 2 * kMargin) / 2);
        accessLogTextView->setFrame({0, buttonHeight + kMargin, bounds.size.width, logHeight});
        errorLogTextView->setFrame({0, buttonHeight + 2 * kMargin + logHeight, bounds.size.width, logHeight});
    }
}

// The old observers must go before player_ is replaced by the new player. With null nothing is
// registered again, and this method leaves the text already shown in place.
void VLVideoPlayerInfoOverlay::setPlayer(std::shared_ptr<media::Player> player) {
    if (player_) removePlayerObservers();
    player_ = std::move(player);
    registerPlayerObservers();
}

// Expects earlier observers to have been removed, as setPlayer does: observations_ is only
// appended to here, so a repeated call would add a second set.
void VLVideoPlayerInfoOverlay::registerPlayerObservers() {
    if (!player_) return;
    auto weak = fnd::weakSelf(this);
    // Observers run on the main thread while the player changes; the refresh is queued behind the change.
    auto onMain = [weak](void (VLVideoPlayerInfoOverlay::*step)()) {
        // Takes and ignores whatever arguments the observer passes, so one wrapper fits both the
        // rate and the tracks.
        return [weak, step](const auto&...) { fnd::dispatchMain(fnd::weakBind(weak, step)); };
    };
    observations_.push_back(player_->observeRate(onMain(&VLVideoPlayerInfoOverlay::playerRateChanged)));
    // This follows the item that is current now. If the player moves to another item, the
    // repeating timer picks up the new tracks, since it asks for the current item each time.
    if (auto item = player_->currentItem())
        observations_.push_back(
            item->observeTracks(onMain(&VLVideoPlayerInfoOverlay::playerItemTracksChanged)));
    logTimer_ =
        fnd::Timer::scheduled(kItemsInterval, true, weak,
                              [](VLVideoPlayerInfoOverlay& overlay, fnd::Timer&) { overlay.updateItems(); });
    fullLogTimer_ = fnd::Timer::scheduled(
        kFullLogsInterval, true, weak,
        [](VLVideoPlayerInfoOverlay& overlay, fnd::Timer&) { overlay.updateFullLogs(); });
    // Fills the rate and tracks without waiting for a first change. The latest event and the full
    // logs wait for their timers, the notification or the button.
    playerRateChanged();
    playerItemTracksChanged();
    // No sender is given, so another player's item can trigger this too. That costs only a
    // refresh, because showLatestEvent reads the log of this overlay's own item.
    accessLogObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        media::kPlayerItemNewAccessLogEntryNotification, nullptr, [weak](const fnd::Notification&) {
            fnd::dispatchMain(fnd::weakBind(weak, &VLVideoPlayerInfoOverlay::accessLogChanged));
        });
}

// Also run by the destructor. A second call finds null timers and empty subscriptions and does
// nothing; player_ itself is kept.
void VLVideoPlayerInfoOverlay::removePlayerObservers() {
    if (logTimer_) logTimer_->invalidate();
    if (fullLogTimer_) fullLogTimer_->invalidate();
    logTimer_.reset();
    fullLogTimer_.reset();
    accessLogObservation_.reset();
    observations_.clear();
}

// Asks for no layout itself; at registration the tracks refresh that follows does so for all three
// labels.
void VLVideoPlayerInfoOverlay::playerRateChanged() {
    if (bitRateLabel && player_) bitRateLabel->setText(std::to_string(player_->rate()));
}

// Without a current item the text stays empty and clears the label. The layout request is needed
// because a different number of tracks moves the label below.
void VLVideoPlayerInfoOverlay::playerItemTracksChanged() {
    if (!tracksLabel) return;
    std::string text;
    if (auto item = player_ ? player_->currentItem() : nullptr)
        for (const auto& track : item->tracks())
            text += "ID: " + std::to_string(track.assetTrack.trackID) +
                    " Type: " + track.assetTrack.mediaType +
                    " Estimated Rate: " + std::to_string(track.assetTrack.estimatedDataRate) + "\n";
    tracksLabel->setText(text);
    setNeedsLayout();
}

// Figures are printed raw, without units or rounding: std::to_string gives doubles six decimals,
// so 2.5 reads "2.500000".
std::string VLVideoPlayerInfoOverlay::describeAccessLogEvent(const media::AccessLogEvent& e) {
    auto f = [](double value) { return std::to_string(value); };
    auto d = [](long long value) { return std::to_string(value); };
    std::string text;
    text += "URI: " + e.URI + "\n";
    text += "Server Address: " + e.serverAddress + "\n";
    text += "Number of server changes: " + d(e.numberOfServerAddressChanges) + "\n\n";
    text += "Number Media Requests: " + d(e.numberOfMediaRequests) + "\n";
    text += "Playback Start Date: " + dateText(e.playbackStartDate) + "\n";
    text += "Playback Start Offset: " + f(e.playbackStartOffset) + "\n";
    text += "Playback Session ID: " + e.playbackSessionID + "\n";
    text += "Segments downloaded duration: " + f(e.segmentsDownloadedDuration) + "\n\n";
    text += "Duration watched: " + f(e.durationWatched) + "\n";
    text += "Number of stalls: " + d(e.numberOfStalls) + "\n";
    text += "Number of bytes transferred: " + d(e.numberOfBytesTransferred) + "\n";
    text += "Indicated bitrate: " + f(e.indicatedBitrate) + "\n";
    text += "Observed bitrate: " + f(e.observedBitrate) + "\n";
    text += "Observed min bitrate: " + f(e.observedMinBitrate) + "\n";
    text += "Observed max bitrate: " + f(e.observedMaxBitrate) + "\n";
    text += "Observed bitrate std. dev. " + f(e.observedBitrateStandardDeviation) + "\n";
    text += "Startup Time: " + f(e.startupTime) + "\n";
    text += "Switch bitrate: " + f(e.switchBitrate) + "\n";
    text += "Number of dropped video frames " + d(e.numberOfDroppedVideoFrames) + "\n";
    return text;
}

void VLVideoPlayerInfoOverlay::accessLogChanged() {
    auto weak = fnd::weakSelf(this);
    fnd::dispatchMain(fnd::weakBind(weak, &VLVideoPlayerInfoOverlay::showLatestEvent));
}

// The newest event is the last in the log. With no item or an empty log the label is cleared, so
// figures from an earlier item do not linger.
void VLVideoPlayerInfoOverlay::showLatestEvent() {
    if (!networkInfoLabel) return;
    std::string text;
    if (auto item = player_ ? player_->currentItem() : nullptr) {
        auto log = item->accessLog();
        if (!log.events.empty()) text = describeAccessLogEvent(log.events.back());
    }
    networkInfoLabel->setText(text);
    setNeedsLayout();
}

// Leaves the rate out: that label is written by the rate observer and once at registration.
void VLVideoPlayerInfoOverlay::updateItems() {
    accessLogChanged();
    playerItemTracksChanged();
}

void VLVideoPlayerInfoOverlay::updateFullLogs() {
    updateLogTapped();
}

// Serves both the button and the slower timer, so both logs also go to the app's error log at
// every tick while an item is present. Without an item it returns early and the log views keep
// their last text.
void VLVideoPlayerInfoOverlay::updateLogTapped() {
    auto item = player_ ? player_->currentItem() : nullptr;
    if (!item) return;
    const auto errorLog = item->errorLog().description();
    const auto accessLog = item->accessLog().description();
    VLOG_ERROR("Player item error log ", errorLog);
    VLOG_ERROR("Player item access log ", accessLog);
    if (errorLogTextView) errorLogTextView->setText(errorLog);
    if (accessLogTextView) accessLogTextView->setText(accessLog);
    accessLogChanged();
}

// Climbs from the view that was hit up to, but not including, the overlay. A touch on a figure
// label passes the label and its pane, finds no button or text view, and returns null, which lets
// the views beneath have it.
std::shared_ptr<ui::View> VLVideoPlayerInfoOverlay::hitTest(gfx::Point point, const ui::Event* event) {
    auto hit = ui::View::hitTest(point, event);
    // The log views and the button take their touches (a text view's own label counts as the view).
    for (auto view = hit; view && view.get() != this; view = view->superview())
        if (std::dynamic_pointer_cast<ui::Button>(view) || std::dynamic_pointer_cast<ui::TextView>(view))
            return view;
    return nullptr;
}
