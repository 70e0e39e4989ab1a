#pragma once
// The diagnostics overlay the player screen can lay over the on-device engine's picture: the player's
// rate, the item's tracks with their estimated data rates, the latest access-log event and the full
// access and error logs. It follows one player through observation, the access-log notification and
// two repeating timers (1 s: rate, tracks and latest event; 10 s: full logs). Touches go through to the
// player beneath except on its button and its log views.

#include <memory>
#include <string>
#include <vector>

#include "foundation/Subscription.h"
#include "ui/View.h"

namespace fnd {
class Timer;
}
namespace media {
class Player;
struct AccessLogEvent;
}  // namespace media
namespace ui {
class Button;
class Label;
class LayoutConstraint;
class TextView;
}  // namespace ui

class VLVideoPlayerInfoOverlay : public ui::View {
  public:
    static constexpr const char* kNibName = "VLVideoPlayerInfoOverlay";
    static constexpr double kItemsInterval = 1.0;
    static constexpr double kFullLogsInterval = 10.0;
    // The nib: two panes (figures on the left, logs on the right) over a dimmed background.
    static void registerNib();

    ~VLVideoPlayerInfoOverlay() override;
    std::string className() const override { return "VLVideoPlayerInfoOverlay"; }
    void awakeFromNib() override;
    void initWithFrame(const gfx::Rect& frame) override;

    const std::shared_ptr<media::Player>& player() const { return player_; }
    // Stops following the old player and follows this one; nothing stops all refreshes.
    void setPlayer(std::shared_ptr<media::Player> player);

    void updateLogTapped();
    void registerPlayerObservers();
    void removePlayerObservers();
    void playerRateChanged();
    void playerItemTracksChanged();
    // Shows the latest access-log event, on the main queue, later.
    void accessLogChanged();
    void updateItems();
    void updateFullLogs();

    // The text of one access-log event, as the overlay shows it.
    static std::string describeAccessLogEvent(const media::AccessLogEvent& event);

    std::shared_ptr<ui::View> hitTest(gfx::Point point, const ui::Event* event = nullptr) override;
    void layoutSubviews() override;

    // Outlets.
    std::shared_ptr<ui::Label> bitRateLabel;
    std::shared_ptr<ui::Label> tracksLabel;
    std::shared_ptr<ui::Label> networkInfoLabel;
    std::shared_ptr<ui::TextView> accessLogTextView;
    std::shared_ptr<ui::TextView> errorLogTextView;
    std::shared_ptr<ui::Button> updateLogButton;
    std::shared_ptr<ui::LayoutConstraint> leftPaneWidth;
    std::shared_ptr<ui::LayoutConstraint> rightPaneWidth;
    std::shared_ptr<ui::View> leftPane;
    std::shared_ptr<ui::View> rightPane;

    const std::shared_ptr<fnd::Timer>& logTimer() const { return logTimer_; }
    const std::shared_ptr<fnd::Timer>& fullLogTimer() const { return fullLogTimer_; }

  private:
    void setup();
    void showLatestEvent();

    std::shared_ptr<media::Player> player_;
    std::shared_ptr<fnd::Timer> logTimer_;
    std::shared_ptr<fnd::Timer> fullLogTimer_;
    std::vector<fnd::Subscription> observations_;
    fnd::Subscription accessLogObservation_;
};
