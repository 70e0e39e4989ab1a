#pragma once
// The cast screens' views, built in code as their nibs have them, one function a screen: the phone's
// device sheet (a blurred screen with the session panel, the receiver list, "Disconnect" and
// "Cancel" stacked at the bottom), the tablet's device popover (the session panel over the list in a
// bordered 300-point panel) and the cast introduction's text and "OK". The screens keep the views
// and wire them to their model; what follows the cast state stays with them.
//
//   views_ = VLCastViewBuilder::buildSheet();
//   setView(views_.root);
//   VLCastViewBuilder::layOutSheet(views_, orientation);

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Device.h"
#include "graphics/AttributedString.h"
#include "ui/LayoutConstraint.h"

namespace ui {
class Button;
class ImageView;
class Label;
class Slider;
class TableView;
class TapGestureRecognizer;
class View;
}  // namespace ui
class VLBlurView;
class VLItem;

struct VLCastSheetViews {
    std::shared_ptr<ui::View> root;  // the main screen's size
    std::shared_ptr<VLBlurView> blurView;
    std::shared_ptr<ui::View> tableContainerView;
    std::shared_ptr<ui::TableView> tableView;
    ui::LayoutConstraintPtr tableHeightConstraint;
    std::shared_ptr<ui::Button> cancelButton;
    std::shared_ptr<ui::Button> disconnectButton;
    ui::LayoutConstraintPtr disconnectButtonHeight;
    ui::LayoutConstraintPtr disconnectSpacing;
    ui::LayoutConstraintPtr titleLabelTopConstraint;
    ui::LayoutConstraintPtr titleWidthConstraint;
    ui::LayoutConstraintPtr imageHeightConstraint;
    ui::LayoutConstraintPtr imageWidthConstraint;
    ui::LayoutConstraintPtr castHeaderHeight;
    std::shared_ptr<ui::View> castHeaderContainer;  // the session panel
    std::shared_ptr<ui::Label> readyToCastLabel;
    std::shared_ptr<ui::Label> castDeviceLabel;
    std::shared_ptr<ui::ImageView> chromecastImageView;
    std::shared_ptr<ui::Slider> castVolumeSlider;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> playPauseButton;
    std::shared_ptr<ui::ImageView> itemImageView;  // the poster; takes touches
    // The poster and the title: stacked and centred in portrait, side by side in landscape.
    std::vector<ui::LayoutConstraintPtr> portraitAnchors;
    std::vector<ui::LayoutConstraintPtr> landscapeAnchors;
    bool landscapeAnchored = false;
};

struct VLCastPopoverViews {
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<VLBlurView> blurView;
    ui::LayoutConstraintPtr tableViewHeight;
    ui::LayoutConstraintPtr playbackContainerHeight;
    std::shared_ptr<ui::View> castHeaderContainer;  // the session panel
    std::shared_ptr<ui::Label> deviceNameLabel;
    std::shared_ptr<ui::Label> readyToCastLabel;
    std::shared_ptr<ui::Button> playPauseButton;
    std::shared_ptr<ui::Label> titleLabel;  // takes touches, through showPlayerGestureRecognizer
    std::shared_ptr<ui::Slider> volumeSlider;
    std::shared_ptr<ui::Button> disconnectButton;
    std::shared_ptr<ui::TapGestureRecognizer> showPlayerGestureRecognizer;  // no target yet
};

struct VLCastIntroductionViews {
    std::shared_ptr<ui::Label> castLabel;
    std::shared_ptr<ui::Button> okButton;
};

// The now-playing text of the sheet and the popover: the series on the first line (18 pt light) and
// "Season n / Episode m" under it (12 pt), or the title alone. `maxWidth` shortens the first line
// when given.
gfx::AttributedString VLCastNowPlayingText(const std::shared_ptr<VLItem>& item,
                                           std::optional<double> maxWidth, bool titleWhenEmpty);

namespace VLCastViewBuilder {

// The row height of both receiver lists, and the popover's width.
inline constexpr double kRowHeight = 57;
inline constexpr double kPopoverWidth = 300;

// The height of a receiver list of `rows` rows under its header.
double listHeight(std::size_t rows);

// The sheet, styled; the list has no data source yet.
VLCastSheetViews buildSheet();
// The sheet's layout constants for an orientation: the poster and title stacked in portrait, side by
// side (and smaller) in landscape, narrower still on a 568-point screen.
void layOutSheet(VLCastSheetViews& views, fnd::InterfaceOrientation orientation);

// The popover's parts, added to `popover` and styled with it; the list has no data source yet.
VLCastPopoverViews buildPopover(ui::View& popover);

// The introduction's text and button over `root` (20 pt text on a phone, 28 on a tablet).
VLCastIntroductionViews buildIntroduction(ui::View& root);

}  // namespace VLCastViewBuilder
