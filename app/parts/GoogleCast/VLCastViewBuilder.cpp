/*
 * Builds the views for choosing a cast device and controlling a session, as a full-screen sheet, a
 * popover and an introduction, and formats the text that describes the playing item. Each builder
 * creates its views, adds them to their parent, constrains or frames them, then styles them and
 * returns a struct that shares ownership of them. The structs for the sheet and the popover also
 * carry the constraints whose constants change later, such as panel and list heights that start
 * collapsed. layOutSheet works on the struct from buildSheet and has to be given that same one,
 * because it swaps constraint sets stored there.
 */
#include "GoogleCast/VLCastViewBuilder.h"

#include "GoogleCast/VLCastLayout.h"
#include "GoogleCast/VLChromecastTableHeader.h"
#include "Model/VLItem.h"
#include "Theme/Theme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Utilities/NSString+Utilities.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLBlurView.h"
#include "foundation/Strings.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/NibLoading.h"
#include "ui/Slider.h"
#include "ui/TableView.h"

namespace {

// The list's header from its nib (or plain), `width` wide and following the list's width.
std::shared_ptr<VLChromecastTableHeader> makeTableHeader(double width) {
    // Here `width` reaches only the fallback header. One loaded from the nib keeps the nib's frame
    // until a caller sets another, as buildPopover does.
    auto header = ui::loadInstanceFromNib<VLChromecastTableHeader>(VLChromecastTableHeader::kNibName);
    if (!header) header = ui::View::create<VLChromecastTableHeader>(gfx::Rect{{0, 0}, {width, 57}});
    header->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
    return header;
}

// The blur is sized by frame and not by constraints, so `bounds` has to be the parent's bounds at
// the time of the call; the flexible mask then keeps it covering the parent through later size
// changes. Both callers add it before their other subviews, which places it behind them.
std::shared_ptr<VLBlurView> makeBlur(const gfx::Rect& bounds) {
    auto blur = ui::View::create<VLBlurView>(bounds);
    blur->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    return blur;
}

// The volume is a fraction, so 0.5 puts the thumb in the middle of the track; a value on another
// scale, such as a percentage, has to be converted first.
std::shared_ptr<ui::Slider> makeVolumeSlider() {
    auto slider = ui::View::create<ui::Slider>();
    slider->setMinimumValue(0);
    slider->setMaximumValue(1);
    return slider;
}

}  // namespace

// Gives two lines for an episode and one for other items. Series "Show", season "2" and episode 3
// become "Show", a line break and "Season 2 / Episode 3" with English strings. A null item gives
// empty text.
gfx::AttributedString VLCastNowPlayingText(const std::shared_ptr<VLItem>& item,
                                           std::optional<double> maxWidth, bool titleWhenEmpty) {
    gfx::AttributedString text;
    if (!item) return text;
    const gfx::Font large = LumenoTheme::lightFontWithSize(18);
    const gfx::Font small = LumenoTheme::lightFontWithSize(12);
    // Widths are measured in the large font because only the first line, which is drawn in that
    // font, is shortened. The season line is left at full length even when maxWidth is set.
    auto shorten = [&](const std::string& line) {
        return maxWidth ? Utilities::vantor_truncateToWidth(line, *maxWidth, large) : line;
    };
    // Both fields are needed for the two-line form: a series without a season falls through to the
    // plain title.
    if (!item->series().empty() && !item->season().empty()) {
        std::vector<std::string> parts;
        parts.push_back(fnd::formatTemplate("%@ %@", {localized("Season"), item->season()}));
        // The episode number is optional. Without it the list holds one part, and the join adds no
        // separator, leaving just "Season 2".
        if (auto episode = item->episodeInSeason())
            parts.push_back(fnd::formatTemplate("%@ %@", {localized("Episode"), std::to_string(*episode)}));
        const std::string second = fnd::join(parts, " / ");
        text.append(shorten(item->series()), {{gfx::kFontAttribute, large}});
        text.append("\n", {{gfx::kFontAttribute, small}});
        text.append(second, {{gfx::kFontAttribute, small}});
    } else if (!item->title().empty() || titleWhenEmpty) {
        text.append(shorten(item->title()), {{gfx::kFontAttribute, large}});
    }
    return text;
}

namespace VLCastViewBuilder {

// The header counts even when there are no rows, so listHeight(0) is the header's height alone and
// listHeight(3) is that plus three row heights.
double listHeight(std::size_t rows) {
    return double(rows) * kRowHeight + VLChromecastTableHeader::kHeight;
}

// Stacks four boxes upwards from the bottom edge: Cancel, Disconnect, the device list and the
// session panel. The sheet comes back in its collapsed state with portrait anchors; the heights
// are then opened through the constraints in the struct, and layOutSheet fits the panel to the
// orientation.
VLCastSheetViews buildSheet() {
    using namespace VLCastLayout;
    using A = ui::LayoutAttribute;
    VLCastSheetViews v;
    auto screen = fnd::Device::current().mainScreenBounds();
    auto root = ui::View::create(gfx::Rect{{0, 0}, {screen.width, screen.height}});
    // It fills its presentation as the device turns: laid out for the orientation it was presented in,
    // its list and Cancel lay below a window turned sideways, out of reach, while it took every tap.
    root->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    // Nothing here attaches root to a window or a parent, so the struct holds it until the caller
    // presents it.
    v.root = root;

    v.blurView = makeBlur(root->bounds());
    root->addSubview(v.blurView);

    v.castHeaderContainer = ui::View::create();
    v.castHeaderContainer->setBackgroundColor(gfx::Color::white());
    v.tableContainerView = ui::View::create();
    v.tableContainerView->setBackgroundColor(gfx::Color::white());
    v.disconnectButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    v.disconnectButton->setBackgroundColor(gfx::Color::white());
    v.cancelButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    v.cancelButton->setBackgroundColor(gfx::Color::white());
    addAll(root, {v.castHeaderContainer, v.tableContainerView, v.disconnectButton, v.cancelButton});

    v.castHeaderHeight = fixed(v.castHeaderContainer, A::Height, 0);
    // A phone held in landscape is lower than the casting panel and the buttons: the panel gives up
    // height rather than run off the top of the screen.
    v.castHeaderHeight->setPriority(999);
    // The list and Disconnect start with no height, and so does the panel above them, which leaves
    // Cancel as the only box with any size until these constants are raised.
    v.tableHeightConstraint = fixed(v.tableContainerView, A::Height, 0);
    v.disconnectButtonHeight = fixed(v.disconnectButton, A::Height, 0);
    // The gap has its own constraint so that it can close together with the button. A positive
    // constant moves Disconnect up from Cancel; with the height raised and this left at 0 the two
    // buttons touch.
    v.disconnectSpacing = pin(v.cancelButton, A::Top, v.disconnectButton, A::Bottom, 0);
    // Each box hangs on the one below it, so changing one height moves everything above. As an
    // example, take a root 320 high, Disconnect at 44 with a spacing of 8, and an empty list:
    // Cancel starts at 266, Disconnect at 214, and the panel's bottom lies at 198. Its top may not
    // rise above 10, so the panel gets at most 188, and a requested 200 is cut to that because its
    // height is the one constraint below required priority.
    ui::LayoutConstraints all{
        v.castHeaderHeight,
        v.tableHeightConstraint,
        v.disconnectButtonHeight,
        v.disconnectSpacing,
        fixed(v.cancelButton, A::Height, 44),
        pin(v.cancelButton, A::Bottom, root, A::Bottom, -10),
        pin(v.tableContainerView, A::Bottom, v.disconnectButton, A::Top, -8),
        pin(v.castHeaderContainer, A::Bottom, v.tableContainerView, A::Top, -8),
        ui::LayoutConstraint::constraintWithItem(
            v.castHeaderContainer, A::Top, ui::LayoutRelation::GreaterThanOrEqual, root, A::Top, 1, 10)};
    // The braced list needs a single element type, so the two buttons are converted to plain view
    // pointers. The inset of 10 on each side makes the boxes 300 wide on a 320 wide root.
    for (const auto& view :
         {v.castHeaderContainer, v.tableContainerView, std::shared_ptr<ui::View>(v.disconnectButton),
          std::shared_ptr<ui::View>(v.cancelButton)}) {
        all.push_back(pin(view, A::Leading, root, A::Leading, 10));
        all.push_back(pin(view, A::Trailing, root, A::Trailing, -10));
    }
    // The boxes were added to root earlier, so both ends of each constraint are already in one
    // view tree when it takes effect.
    root->addConstraints(all);

    v.tableView = ui::View::create<ui::TableView>();
    auto container = v.tableContainerView;
    addAll(container, {v.tableView});
    // The list is tied to all four edges of its container and has no height of its own, so
    // tableHeightConstraint alone decides how much of it shows.
    container->addConstraints({pin(v.tableView, A::Leading, container, A::Leading),
                               pin(v.tableView, A::Trailing, container, A::Trailing),
                               pin(v.tableView, A::Top, container, A::Top),
                               pin(v.tableView, A::Bottom, container, A::Bottom)});

    // The session panel: the receiver, then the poster, the title and the remote.
    auto panel = v.castHeaderContainer;
    v.chromecastImageView = ui::ImageView::create(gfx::Image::named("btn_chromecast_active"));
    v.chromecastImageView->setTintColor(LumenoTheme::defaultTintColor());
    v.castDeviceLabel = ui::View::create<ui::Label>();
    v.castDeviceLabel->setFont(LumenoTheme::regularFontWithSize(18));
    v.readyToCastLabel = ui::View::create<ui::Label>();
    v.readyToCastLabel->setTextAlignment(gfx::TextAlignment::Center);
    v.itemImageView = ui::ImageView::create(nullptr);
    // Aspect fill covers the whole frame and lets the picture run past it on one axis, so the
    // clipping below is needed to keep the poster inside its box. The grey background stands in
    // while there is no image.
    v.itemImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    v.itemImageView->setClipsToBounds(true);
    v.itemImageView->setBackgroundColor(gfx::Color::fromWhite(0.9));
    v.titleLabel = ui::View::create<ui::Label>();
    // Two lines leave room for the series line and the season line of a text built by
    // VLCastNowPlayingText.
    v.titleLabel->setNumberOfLines(2);
    v.titleLabel->setTextAlignment(gfx::TextAlignment::Center);
    v.titleLabel->setTextColor(gfx::Color::darkText());
    v.playPauseButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    v.castVolumeSlider = makeVolumeSlider();
    addAll(panel, {v.chromecastImageView, v.castDeviceLabel, v.readyToCastLabel, v.itemImageView,
                   v.titleLabel, v.playPauseButton, v.castVolumeSlider});
    // These four constraints are kept because layOutSheet rewrites their constants. The starting
    // values are the portrait ones: the poster begins at 48 and is 158 high, so it ends at 206,
    // and the title follows 8 below at 214.
    v.titleLabelTopConstraint = pin(v.titleLabel, A::Top, panel, A::Top, 214);
    v.titleWidthConstraint = fixed(v.titleLabel, A::Width, 250);
    v.imageWidthConstraint = fixed(v.itemImageView, A::Width, 280);
    v.imageHeightConstraint = fixed(v.itemImageView, A::Height, 158);
    // The poster and title hang from the panel's top while the play button and slider hang from
    // its bottom, and nothing links the two groups, so the panel can shrink to 0 without a
    // conflict. The ready label spans 72 to 96, inside the poster's 48 to 206, so showing one
    // calls for hiding the other.
    panel->addConstraints({pin(v.chromecastImageView, A::Leading, panel, A::Leading, 12),
                           pin(v.chromecastImageView, A::Top, panel, A::Top, 12),
                           fixed(v.chromecastImageView, A::Width, 24),
                           fixed(v.chromecastImageView, A::Height, 24),
                           pin(v.castDeviceLabel, A::Leading, v.chromecastImageView, A::Trailing, 10),
                           pin(v.castDeviceLabel, A::Trailing, panel, A::Trailing, -12),
                           pin(v.castDeviceLabel, A::CenterY, v.chromecastImageView, A::CenterY),
                           fixed(v.castDeviceLabel, A::Height, 24),
                           pin(v.readyToCastLabel, A::Leading, panel, A::Leading, 12),
                           pin(v.readyToCastLabel, A::Trailing, panel, A::Trailing, -12),
                           pin(v.readyToCastLabel, A::Top, v.chromecastImageView, A::Bottom, 36),
                           fixed(v.readyToCastLabel, A::Height, 24),
                           pin(v.itemImageView, A::Top, panel, A::Top, 48),
                           v.imageWidthConstraint,
                           v.imageHeightConstraint,
                           v.titleLabelTopConstraint,
                           v.titleWidthConstraint,
                           fixed(v.titleLabel, A::Height, 40),
                           pin(v.playPauseButton, A::Leading, panel, A::Leading, 8),
                           pin(v.playPauseButton, A::Bottom, panel, A::Bottom, -4),
                           fixed(v.playPauseButton, A::Width, 34),
                           fixed(v.playPauseButton, A::Height, 34),
                           pin(v.castVolumeSlider, A::Leading, v.playPauseButton, A::Trailing, 8),
                           pin(v.castVolumeSlider, A::Trailing, panel, A::Trailing, -16),
                           pin(v.castVolumeSlider, A::CenterY, v.playPauseButton, A::CenterY),
                           fixed(v.castVolumeSlider, A::Height, 30)});
    // The two sets are alternatives for the horizontal position and must not be active together:
    // in a panel 300 wide a centred poster of 280 starts at 10, while the landscape set asks for
    // 12.
    v.portraitAnchors = {pin(v.itemImageView, A::CenterX, panel, A::CenterX),
                         pin(v.titleLabel, A::CenterX, panel, A::CenterX)};
    v.landscapeAnchors = {pin(v.itemImageView, A::Leading, panel, A::Leading, 12),
                          pin(v.titleLabel, A::Leading, v.itemImageView, A::Trailing, 12)};
    // Portrait is the state the sheet starts in, so landscapeAnchored has to be false when
    // layOutSheet is first called, or its first swap would go the wrong way.
    panel->addConstraints(v.portraitAnchors);

    // The look.
    v.blurView->setBlurBarStyle(ui::BarStyle::Black);
    v.readyToCastLabel->setFont(LumenoTheme::lightFontWithSize(18));
    v.readyToCastLabel->setTextColor(gfx::Color::darkText());
    v.readyToCastLabel->setText(localized("Ready to Cast"));
    v.playPauseButton->setTintColor(LumenoTheme::defaultTintColor());
    v.cancelButton->setTitle(localized("Cancel"), ui::ControlState::Normal);
    v.cancelButton->setRole(ui::ButtonRole::Cancel);
    v.cancelButton->setTitleColor(LumenoTheme::dezodiBlueColor(), ui::ControlState::Normal);
    v.cancelButton->titleLabel()->setFont(LumenoTheme::mediumFontWithSize(18));
    v.cancelButton->layer()->setCornerRadius(3);
    v.disconnectButton->setTitle(localized("Disconnect"), ui::ControlState::Normal);
    v.disconnectButton->setTitleColor(gfx::Color(0.81, 0, 0, 1), ui::ControlState::Normal);
    v.disconnectButton->titleLabel()->setFont(LumenoTheme::mediumFontWithSize(18));
    v.disconnectButton->layer()->setCornerRadius(3);
    // Clipping also hides the title while the button's height is 0; otherwise the text would still
    // be drawn over its neighbours.
    v.disconnectButton->setClipsToBounds(true);
    // Besides trimming the content to the rounded corners, clipping is what hides the panel's
    // subviews while it is collapsed, since they keep their own fixed sizes.
    for (const auto& box : {v.tableContainerView, v.castHeaderContainer}) {
        box->layer()->setCornerRadius(3);
        box->setClipsToBounds(true);
    }
    v.castDeviceLabel->setTextColor(LumenoTheme::defaultTintColor());
    v.castVolumeSlider->setThumbImage(gfx::Image::named("volume_handle_disconnect"),
                                      ui::ControlState::Normal);
    v.tableView->setRowHeight(kRowHeight);
    v.tableView->setSeparatorColor(LumenoTheme::lightTableCellSeparatorColor());
    // The 320 is only a starting width, as the header's flexible mask lets it follow the list.
    v.tableView->setTableHeaderView(makeTableHeader(320));
    v.tableView->setBounces(false);
    // This lets the poster take part in touch handling; no recognizer is attached to it here, so a
    // tap does nothing until one is added to it.
    v.itemImageView->setUserInteractionEnabled(true);
    return v;
}

// Sets the panel's constants for the orientation and swaps the horizontal anchors if needed.
// Whatever is not one of the two portrait values gets the landscape layout. The constants are
// written on each call, but the anchors move only when landscapeAnchored disagrees, so repeating a
// call with the same orientation changes nothing.
void layOutSheet(VLCastSheetViews& v, fnd::InterfaceOrientation orientation) {
    if (orientation == fnd::InterfaceOrientation::Portrait ||
        orientation == fnd::InterfaceOrientation::PortraitUpsideDown) {
        v.titleLabelTopConstraint->setConstant(214);
        v.titleWidthConstraint->setConstant(250);
        // The wrapping width has to match the width constraint, or the label would work out its
        // line breaks for a different width than it is given.
        v.titleLabel->setPreferredMaxLayoutWidth(250);
        v.imageWidthConstraint->setConstant(280);
        v.imageHeightConstraint->setConstant(158);
        if (v.landscapeAnchored) {
            // The old set goes before the new one comes in, so that the two conflicting sets do
            // not hold at the same moment. The flag is updated with them and has to stay in step
            // with what is installed.
            v.castHeaderContainer->removeConstraints(v.landscapeAnchors);
            v.castHeaderContainer->addConstraints(v.portraitAnchors);
            v.landscapeAnchored = false;
        }
        return;
    }
    // In landscape the title moves up beside the poster instead of below it.
    v.titleLabelTopConstraint->setConstant(41);
    // The title starts at 12 + 244 + 12 = 268 in the panel. With 240 it ends at 508 of the 548
    // available on a root 568 wide; with 152 it ends at 420 of 460 on a root 480 wide. Both leave
    // 40 free. Screen heights other than 568 take the narrower value.
    const double width = fnd::Device::current().mainScreenBounds().height == 568 ? 240 : 152;
    v.titleWidthConstraint->setConstant(width);
    v.titleLabel->setPreferredMaxLayoutWidth(width);
    v.imageWidthConstraint->setConstant(244);
    v.imageHeightConstraint->setConstant(138);
    if (!v.landscapeAnchored) {
        v.castHeaderContainer->removeConstraints(v.portraitAnchors);
        v.castHeaderContainer->addConstraints(v.landscapeAnchors);
        v.landscapeAnchored = true;
    }
}

// Fills a view that the caller already owns, with the session panel on top and the device list
// under it, over a blur.
VLCastPopoverViews buildPopover(ui::View& popover) {
    using namespace VLCastLayout;
    using A = ui::LayoutAttribute;
    VLCastPopoverViews v;
    // This needs the popover to be held by a shared pointer already, so the function cannot be
    // called from the popover's own constructor.
    auto self = popover.shared_from_this();
    v.blurView = makeBlur(popover.bounds());
    popover.addSubview(v.blurView);
    v.castHeaderContainer = ui::View::create();
    v.tableView = ui::View::create<ui::TableView>();
    addAll(self, {v.castHeaderContainer, v.tableView});
    v.playbackContainerHeight = fixed(v.castHeaderContainer, A::Height, 0);
    v.tableViewHeight = fixed(v.tableView, A::Height, kRowHeight);
    // The chain runs unbroken from the popover's top edge to its bottom edge, so its height equals
    // the panel height plus the list height. Change those two constants and the popover's own
    // height together, or the constraints contradict each other.
    popover.addConstraints(
        {pin(v.castHeaderContainer, A::Top, self, A::Top),
         pin(v.castHeaderContainer, A::Leading, self, A::Leading),
         pin(v.castHeaderContainer, A::Trailing, self, A::Trailing), v.playbackContainerHeight,
         pin(v.tableView, A::Top, v.castHeaderContainer, A::Bottom),
         pin(v.tableView, A::Leading, self, A::Leading), pin(v.tableView, A::Trailing, self, A::Trailing),
         v.tableViewHeight, pin(v.tableView, A::Bottom, self, A::Bottom)});

    auto panel = v.castHeaderContainer;
    v.deviceNameLabel = ui::View::create<ui::Label>();
    v.readyToCastLabel = ui::View::create<ui::Label>();
    v.readyToCastLabel->setTextAlignment(gfx::TextAlignment::Center);
    v.titleLabel = ui::View::create<ui::Label>();
    v.titleLabel->setNumberOfLines(2);
    v.titleLabel->setTextColor(gfx::Color::white());
    v.playPauseButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    v.volumeSlider = makeVolumeSlider();
    v.disconnectButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    addAll(panel, {v.deviceNameLabel, v.readyToCastLabel, v.titleLabel, v.playPauseButton, v.volumeSlider,
                   v.disconnectButton});
    // From the top, the name ends at 38, the title takes 46 to 86 and the play button 92 to 126,
    // while Disconnect takes the last 54 of the panel. A panel showing all of them therefore needs
    // at least 126 + 54 = 180 to keep them apart. The ready label takes 68 to 92 and crosses the
    // title, so only one of those two can be shown at a time.
    panel->addConstraints({pin(v.deviceNameLabel, A::Leading, panel, A::Leading, 16),
                           pin(v.deviceNameLabel, A::Trailing, panel, A::Trailing, -16),
                           pin(v.deviceNameLabel, A::Top, panel, A::Top, 14),
                           fixed(v.deviceNameLabel, A::Height, 24),
                           pin(v.readyToCastLabel, A::Leading, panel, A::Leading, 16),
                           pin(v.readyToCastLabel, A::Trailing, panel, A::Trailing, -16),
                           pin(v.readyToCastLabel, A::Top, v.deviceNameLabel, A::Bottom, 30),
                           fixed(v.readyToCastLabel, A::Height, 24),
                           pin(v.titleLabel, A::Leading, panel, A::Leading, 16),
                           pin(v.titleLabel, A::Trailing, panel, A::Trailing, -16),
                           pin(v.titleLabel, A::Top, v.deviceNameLabel, A::Bottom, 8),
                           fixed(v.titleLabel, A::Height, 40),
                           pin(v.playPauseButton, A::Leading, panel, A::Leading, 10),
                           pin(v.playPauseButton, A::Top, v.titleLabel, A::Bottom, 6),
                           fixed(v.playPauseButton, A::Width, 34),
                           fixed(v.playPauseButton, A::Height, 34),
                           pin(v.volumeSlider, A::Leading, v.playPauseButton, A::Trailing, 8),
                           pin(v.volumeSlider, A::Trailing, panel, A::Trailing, -16),
                           pin(v.volumeSlider, A::CenterY, v.playPauseButton, A::CenterY),
                           fixed(v.volumeSlider, A::Height, 30),
                           pin(v.disconnectButton, A::Leading, panel, A::Leading, 16),
                           pin(v.disconnectButton, A::Trailing, panel, A::Trailing, -16),
                           pin(v.disconnectButton, A::Bottom, panel, A::Bottom, -14),
                           fixed(v.disconnectButton, A::Height, 40)});
    // The recognizer is returned without an action, which the owner of the popover has to supply.
    // The title needs interaction switched on because labels ignore touches by default.
    v.showPlayerGestureRecognizer = ui::GestureRecognizer::create<ui::TapGestureRecognizer>();
    v.titleLabel->setUserInteractionEnabled(true);
    ui::addGestureRecognizer(v.titleLabel, v.showPlayerGestureRecognizer);

    // The look.
    popover.setClipsToBounds(true);
    popover.layer()->setCornerRadius(3);
    popover.layer()->setBorderWidth(2);
    popover.layer()->setBorderColor(gfx::Color::fromWhite(0.5, 0.5));
    v.tableView->setRowHeight(kRowHeight);
    // Both backgrounds are clear so that the blur behind them shows through.
    popover.setBackgroundColor(gfx::Color::clear());
    v.tableView->setBackgroundColor(gfx::Color::clear());
    // Without scrolling, rows beyond the list's height cannot be reached, so the height has to
    // cover the header and all rows, which is the sum listHeight gives.
    v.tableView->setScrollEnabled(false);
    v.blurView->setBlurBarStyle(ui::BarStyle::Black);
    auto header = makeTableHeader(kPopoverWidth);
    // The frame is set before the header is handed over because a table takes its header's height
    // from that frame. It also gives a header from the nib the popover's width.
    header->setFrame({{0, 0}, {kPopoverWidth, VLChromecastTableHeader::kHeight}});
    v.tableView->setTableHeaderView(header);
    v.tableView->setSeparatorColor(LumenoTheme::tableCellSeparatorColor());
    v.deviceNameLabel->setFont(LumenoTheme::regularFontWithSize(18));
    v.deviceNameLabel->setTextColor(LumenoTheme::defaultTintColor());
    v.readyToCastLabel->setFont(LumenoTheme::lightFontWithSize(18));
    v.readyToCastLabel->setTextColor(LumenoTheme::slabColor());
    v.readyToCastLabel->setText(localized("Ready to Cast"));
    v.disconnectButton->layer()->setCornerRadius(3);
    v.disconnectButton->setBackgroundColor(LumenoTheme::slabColor());
    v.disconnectButton->setTitleColor(gfx::Color(0.8, 0, 0, 1), ui::ControlState::Normal);
    v.disconnectButton->setTitle(localized("Disconnect"), ui::ControlState::Normal);
    v.volumeSlider->setThumbImage(gfx::Image::named("volume_handle_disconnect"), ui::ControlState::Normal);
    return v;
}

// Positions come from root's current bounds, so root needs its real size before this call. For 320
// by 568 the label lies at 20, 244 and is 280 by 40, and the button lies at 100, 304, which leaves
// a gap of 20 between them.
VLCastIntroductionViews buildIntroduction(ui::View& root) {
    VLCastIntroductionViews v;
    const gfx::Rect area = root.bounds();
    v.castLabel =
        ui::View::create<ui::Label>(gfx::Rect{{20, area.size.height / 2 - 40}, {area.size.width - 40, 40}});
    v.castLabel->setText(localized("Touch to cast videos to your TV"));
    v.castLabel->setTextColor(gfx::Color::white());
    v.castLabel->setFont(LumenoTheme::regularFontWithSize(isPad() ? 28 : 20));
    v.castLabel->setTextAlignment(gfx::TextAlignment::Center);
    v.castLabel->setNumberOfLines(0);
    // The flexible top and bottom margins share out any change in height, which keeps the label
    // near the middle when root is resized, while its width grows with root.
    v.castLabel->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                     ui::AutoresizingMask::FlexibleTopMargin |
                                     ui::AutoresizingMask::FlexibleBottomMargin);
    root.addSubview(v.castLabel);
    v.okButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    v.okButton->setFrame({{area.size.width / 2 - 60, area.size.height / 2 + 20}, {120, 44}});
    v.okButton->setTitle(localized("OK"), ui::ControlState::Normal);
    // With all four margins flexible and neither dimension so, the button keeps its 120 by 44 size
    // and shifts with the centre of root.
    v.okButton->setAutoresizingMask(
        ui::AutoresizingMask::FlexibleLeftMargin | ui::AutoresizingMask::FlexibleRightMargin |
        ui::AutoresizingMask::FlexibleTopMargin | ui::AutoresizingMask::FlexibleBottomMargin);
    Theme::forActiveProfile()->applyToButton(*v.okButton, ThemeButtonType::Primary);
    root.addSubview(v.okButton);
    return v;
}

}  // namespace VLCastViewBuilder
