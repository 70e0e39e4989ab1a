/*
 * Builds the panel shown while video plays on another screen, fills in its texts and poster, and
 * animates it between a regular and a compact form. Content updates change the labels or the
 * poster and request a layout where places depend on them; regularPlaces derives the regular group
 * from the poster's visible rectangle and layoutSubviews applies it. The large image's regular
 * frame is kept in airplayImageViewStartingRect_, captured at the first form switch and recomputed
 * afterwards, so the way back has a current target. While compactMode_ is set, layout leaves the
 * large image alone and buffering changes are ignored.
 */
#include "MoviePlayer/VLAirplayInformationView.h"

#include <algorithm>
#include <optional>

#include "GoogleCast/VLCastManager.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "foundation/Strings.h"
#include "graphics/VideoFrameSource.h"
#include "media/AudioSession.h"
#include "net/Request.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"

namespace {

// Upper limit for the large image's side; regularPlaces picks a value between this and
// kSmallestImageSize.
constexpr double kAirplayImageSize = 96;
constexpr double kCompactImageSize = 44;
constexpr double kTitleHeight = 24;
constexpr double kSubtitleHeight = 22;
// Between the lines and the poster's edges.
constexpr double kPosterMargin = 12;
// The image stops shrinking here; beyond that the whole group moves up instead.
constexpr double kSmallestImageSize = 64;

std::shared_ptr<ui::Label> centredLabel(int lines) {
    auto label = ui::View::create<ui::Label>(gfx::Rect{});
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(lines);
    return label;
}

// The receiver's line: the cast receiver's name, else an AirPlay route's; nothing when neither names one.
std::optional<std::string> receiverText() {
    // While casting, the cast device alone decides: an absent or unnamed one gives nothing,
    // without falling back to the AirPlay route.
    auto manager = VLAppEnvironment::current().castManager();
    if (manager && manager->isCasting()) {
        const auto& device = manager->connectedDevice();
        if (!device || device->friendlyName.empty()) return std::nullopt;
        return fnd::formatTemplate(localized("Casting to %@"), {device->friendlyName});
    }
    const auto route = media::AudioSession::sharedInstance().currentRoute();
    if (route.outputs.empty() || route.outputs.front().portType != media::kAudioSessionPortAirPlay)
        return std::nullopt;
    const auto& name = route.outputs.front().portName;
    if (name.empty()) return std::nullopt;
    // A line break in the resulting text makes regularPlaces reserve 44 points for the receiver
    // line instead of 22.
    return fnd::formatTemplate(localized("Playing on\n%@"), {name});
}

}  // namespace

// The nib: poster and its shade behind everything, the AirPlay image above the middle, the receiver
// line (or the spinner) and the titles below it, the compact image and label near the top.
struct VLAirplayInformationLayout {
    static std::shared_ptr<ui::View> build(const std::shared_ptr<fnd::Object>&) {
        // Image views and labels start with empty frames; layoutSubviews places them from the
        // bounds, so the size set here is only a start.
        auto panel = ui::View::createFromNib<VLAirplayInformationView>();
        panel->setFrame({0, 0, 375, 667});
        auto& p = *panel;
        p.castingThumbnailImageView_ = ui::View::create<ui::ImageView>(gfx::Rect{});
        p.castingThumbnailImageView_->setClipsToBounds(true);
        p.castingThumbnailImageView_->setAccessibilityIdentifier("castingThumbnail");
        p.castingThumbnailShadowView_ = ui::View::create(gfx::Rect{});
        p.castingThumbnailShadowView_->setBackgroundColor(gfx::Color::fromWhite(0, 0.75));
        p.airplayImageView_ = ui::View::create<ui::ImageView>(gfx::Rect{});
        p.airplayImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
        p.airplayImageView_->setImage(gfx::Image::named("btn_airplay"));
        p.castingLabel_ = centredLabel(2);
        p.castingLabel_->setAccessibilityIdentifier("castingLabel");
        p.titleLabel_ = centredLabel(1);
        p.subtitleLabel_ = centredLabel(1);
        p.activityIndicator_ = ui::View::create<VLActivityIndicatorView>();
        p.compactAirplayImageView_ = ui::View::create<ui::ImageView>(gfx::Rect{});
        p.compactAirplayImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
        p.compactAirplayImageView_->setImage(gfx::Image::named("btn_airplay"));
        p.compactAirplayCastingLabel_ = centredLabel(1);
        p.compactAirplayCastingLabel_->setFont(LumenoTheme::lightFontWithSize(12));
        p.compactAirplayCastingLabel_->setTextColor(LumenoTheme::slabColor());
        // List order is stacking order: the poster, then its shade, stay behind the image and the
        // texts. The casts give the braced list the single element type the loop needs.
        for (const std::shared_ptr<ui::View>& v :
             {std::static_pointer_cast<ui::View>(p.castingThumbnailImageView_), p.castingThumbnailShadowView_,
              std::static_pointer_cast<ui::View>(p.airplayImageView_),
              std::static_pointer_cast<ui::View>(p.castingLabel_),
              std::static_pointer_cast<ui::View>(p.titleLabel_),
              std::static_pointer_cast<ui::View>(p.subtitleLabel_),
              std::static_pointer_cast<ui::View>(p.activityIndicator_),
              std::static_pointer_cast<ui::View>(p.compactAirplayImageView_),
              std::static_pointer_cast<ui::View>(p.compactAirplayCastingLabel_)})
            panel->addSubview(v);
        // The subviews exist from here on, so setup can style them and hide the compact pair; an
        // earlier run would have skipped them.
        p.setup();
        return panel;
    }
};

void VLAirplayInformationView::registerNib() {
    ui::Nib::registerNib(kNibName, &VLAirplayInformationLayout::build);
}

void VLAirplayInformationView::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    setup();
}

void VLAirplayInformationView::awakeFromNib() {
    ui::View::awakeFromNib();
    setup();
}

// Can run more than once and before the subviews exist, hence the check on each. It returns the
// panel to its regular start, with the compact pair invisible.
void VLAirplayInformationView::setup() {
    setBackgroundColor(gfx::Color::clear());
    if (castingLabel_) {
        castingLabel_->setFont(LumenoTheme::lightFontWithSize(16));
        castingLabel_->setTextColor(LumenoTheme::slabColor());
    }
    if (titleLabel_) {
        titleLabel_->setFont(LumenoTheme::lightFontWithSize(18));
        titleLabel_->setTextColor(LumenoTheme::defaultTintColor());
    }
    if (subtitleLabel_) {
        subtitleLabel_->setFont(LumenoTheme::lightFontWithSize(16));
        subtitleLabel_->setTextColor(LumenoTheme::slabColor());
    }
    if (compactAirplayCastingLabel_) compactAirplayCastingLabel_->setAlpha(0);
    if (compactAirplayImageView_) compactAirplayImageView_->setAlpha(0);
    // While this is uninitialized, layoutSubviews uses the computed place directly.
    airplayImageViewStartingRect_ = VLRectData{};
    setNeedsLayout();
}

// The bounds stand in when the poster fills the panel, is missing or has no usable size; the size
// check also keeps a zero dimension out of the fitting.
gfx::Rect VLAirplayInformationView::posterRect() const {
    const auto b = bounds();
    if (!castingThumbnailImageView_ ||
        castingThumbnailImageView_->contentMode() != ui::ContentMode::ScaleAspectFit)
        return b;
    const auto& poster = castingThumbnailImageView_->image();
    if (!poster || poster->size().width <= 0 || poster->size().height <= 0) return b;
    return gfx::videoFrameRect(poster->size(), b, gfx::VideoGravity::Aspect);
}

// The AirPlay image is centred 20 points above the middle, the receiver line, title and subtitle below
// it; all of them on the poster, which a wide one fitted into a tall panel leaves short: there the image
// gives up size, then the group moves up.
VLAirplayInformationView::RegularPlaces VLAirplayInformationView::regularPlaces() const {
    const auto b = bounds();
    const double w = b.size.width, h = b.size.height;
    const gfx::Rect poster = posterRect();
    // The break in the text, not any wrapping by the label, decides the height; updateReceiverText
    // applies the same test to know when a layout is due.
    const bool twoLines = castingLabel_ && castingLabel_->text().find('\n') != std::string::npos;
    RegularPlaces places;
    places.castingHeight = twoLines ? 44 : 22;
    // Distance from the image's bottom to the subtitle's bottom: 12 + 22 + 6 + 24 + 4 + 22 = 90
    // with one receiver line, 112 with two. layoutSubviews repeats the 6 and 4 point gaps, so both
    // places must change together.
    const double below = 12 + places.castingHeight + 6 + kTitleHeight + 4 + kSubtitleHeight;
    const double lowest = poster.maxY() - kPosterMargin - below;  // the image's lowest centre
    // In a panel 667 points tall with a poster from y 228 to 439 and one receiver line, lowest is
    // 439 - 12 - 90 = 337 and the preferred centre is 313.5. An image centred there and ending at
    // 337 would be 47 points, so the clamp gives 64. When the poster covers the whole panel,
    // lowest is 565 and the image gets its full 96.
    const double imageSize = std::clamp(2 * (lowest - (h / 2 - 20)), kSmallestImageSize, kAirplayImageSize);
    // In the same example the 64-point image has to end by 337, so its centre moves up to 305,
    // which the upper limit of 228 + 12 + 32 = 272 allows. The lines then run from 349 to 427, 12
    // points above the poster's edge. The upper limit is applied last: on a poster too short for
    // the group, the image keeps its top margin and the lines reach lower.
    const double anchor =
        std::max(std::min(h / 2 - 20, lowest - imageSize / 2), poster.minY() + kPosterMargin + imageSize / 2);
    places.image = {(w - imageSize) / 2, anchor - imageSize / 2, imageSize, imageSize};
    // Bands beside a narrow poster are left out, and a poster reaching past the panel counts only
    // up to its edges. A full width of 375 gives left 20 and width 335; a very narrow one ends at
    // zero rather than below it.
    places.linesLeft = std::max(poster.minX(), 0.0) + 20;
    places.linesWidth = std::max(0.0, std::min(poster.maxX(), w) - 20 - places.linesLeft);
    places.linesTop = anchor + imageSize / 2 + 12;
    return places;
}

VLRectData VLAirplayInformationView::regularImageRect() const {
    // regularPlaces works in the panel's space but a frame is set in the superview's, so the
    // rectangle is converted when the image view sits in another parent.
    gfx::Rect rect = regularPlaces().image;
    if (auto parent = airplayImageView_ ? airplayImageView_->superview() : nullptr;
        parent && parent.get() != this)
        rect = convertRectToView(rect, parent);
    return VLRectData{rect, true};
}

void VLAirplayInformationView::layoutSubviews() {
    ui::View::layoutSubviews();
    const auto b = bounds();
    const double w = b.size.width;
    if (castingThumbnailImageView_) castingThumbnailImageView_->setFrame(b);
    if (castingThumbnailShadowView_) castingThumbnailShadowView_->setFrame(b);
    const RegularPlaces places = regularPlaces();
    // The image and the lines are one group in the regular form: the place the image returns to after
    // the compact form follows the lines. In the compact form the switch places the image.
    if (airplayImageView_ && !compactMode_) {
        if (airplayImageViewStartingRect_.initialized) airplayImageViewStartingRect_ = regularImageRect();
        airplayImageView_->setFrame(
            airplayImageViewStartingRect_.initialized ? airplayImageViewStartingRect_.rect : places.image);
    }
    double y = places.linesTop;
    const double left = places.linesLeft, width = places.linesWidth, castingHeight = places.castingHeight;
    if (castingLabel_) castingLabel_->setFrame({left, y, width, castingHeight});
    // Centred on the receiver line it replaces, whichever height that line has.
    if (activityIndicator_) activityIndicator_->setFrame({w / 2 - 10, y + castingHeight / 2 - 10, 20, 20});
    y += castingHeight + 6;
    if (titleLabel_) titleLabel_->setFrame({left, y, width, kTitleHeight});
    y += kTitleHeight + 4;
    if (subtitleLabel_) subtitleLabel_->setFrame({left, y, width, kSubtitleHeight});
    // The compact pair is placed in both forms. Its top is 0 until the first switch to compact
    // sets it to 74, which puts the label at 74 + 44 + 6 = 124.
    if (compactAirplayImageView_)
        compactAirplayImageView_->setFrame(
            {(w - kCompactImageSize) / 2, compactAirplayImageTop_, kCompactImageSize, kCompactImageSize});
    if (compactAirplayCastingLabel_)
        compactAirplayCastingLabel_->setFrame(
            {8, compactAirplayImageTop_ + kCompactImageSize + 6, w - 16, 18});
}

// A null item leaves the panel as it was. An item with a series shows the series name in place of
// its own title; without one the subtitle is emptied, so nothing stays from a previous episode.
void VLAirplayInformationView::updateInformationForItem(const std::shared_ptr<VLItem>& item) {
    if (!item) return;
    const bool hasSeries = !item->series().empty();
    if (titleLabel_) titleLabel_->setText(fnd::uppercase(hasSeries ? item->series() : item->title()));
    std::string subtitle;
    if (hasSeries) {
        std::vector<std::string> parts;
        // Either part may be missing, and the join then adds no separator. Season 2 with episode 0
        // gives "Season 2 / Episode 0" when the words are untranslated.
        if (const auto season = item->season(); !season.empty())
            parts.push_back(fnd::formatTemplate("%@ %@", {localized("Season"), season}));
        if (auto number = item->episodeInSeason())  // 0 is an episode too
            parts.push_back(fnd::formatTemplate("%@ %@", {localized("Episode"), std::to_string(*number)}));
        subtitle = fnd::join(parts, " / ");
    }
    if (subtitleLabel_) subtitleLabel_->setText(subtitle);
    updateReceiverText();
    auto poster = VLItemClassification::imageURLForType(*item, 2u);
    if (!poster) poster = VLItemClassification::imageURLForType(*item, 8u);
    // The screen refreshes the panel twice a second: the poster loads again only when it changes.
    const std::string posterURL = poster ? poster->absoluteString() : std::string();
    if (castingThumbnailImageView_ && posterURL != posterURL_) {
        // Stored before the load starts, so refreshes made meanwhile find the same address and do
        // not ask again. An item without a poster has an empty address, which clears the old image
        // once.
        posterURL_ = posterURL;
        if (poster) {
            // The lines are placed on the poster: laid out again with its shape.
            std::weak_ptr<VLAirplayInformationView> weak = fnd::sharedSelf(this);
            VLNetworking::setImageWithURL(
                castingThumbnailImageView_, posterURL, nullptr,
                [weak](const net::Request&, auto, gfx::ImagePtr image) {
                    // The load can outlast the panel, so the callback holds it weakly.
                    auto self = weak.lock();
                    if (!self || !self->castingThumbnailImageView_) return;
                    self->castingThumbnailImageView_->setImage(image);
                    self->setNeedsLayout();
                },
                nullptr);
        } else
            castingThumbnailImageView_->setImage(nullptr);
    }
    updateForOrientation(ui::Application::shared().statusBarOrientation());
}

void VLAirplayInformationView::updateReceiverText() {
    // Read before the text is cleared below; otherwise an unchanged two-line text would count as a
    // change and request a layout on each refresh.
    const bool twoLinesBefore = castingLabel_ && castingLabel_->text().find('\n') != std::string::npos;
    if (castingLabel_) castingLabel_->setText("");
    if (auto text = receiverText()) {
        if (castingLabel_) castingLabel_->setText(*text);
        if (compactAirplayCastingLabel_) compactAirplayCastingLabel_->setText(*text);
    }
    // The lines below the receiver's move with its line count.
    const bool twoLines = castingLabel_ && castingLabel_->text().find('\n') != std::string::npos;
    if (twoLines != twoLinesBefore) setNeedsLayout();
}

// The receiver line is hidden through its alpha, so its text and place are kept for when buffering
// ends. In the compact form that alpha belongs to the switch animation, and setting it here would
// bring the line back.
void VLAirplayInformationView::setBuffering(bool buffering) {
    if (compactMode_) return;
    if (castingLabel_) castingLabel_->setAlpha(buffering ? 0 : 1);
    if (!activityIndicator_) return;
    if (buffering)
        activityIndicator_->startAnimating();
    else
        activityIndicator_->stopAnimating();
}

void VLAirplayInformationView::updateForOrientation(fnd::InterfaceOrientation orientation) {
    const bool portrait = orientation == fnd::InterfaceOrientation::Portrait ||
                          orientation == fnd::InterfaceOrientation::PortraitUpsideDown;
    // Any orientation other than portrait fills the panel, which makes posterRect answer the whole
    // bounds.
    const auto mode = portrait ? ui::ContentMode::ScaleAspectFit : ui::ContentMode::ScaleAspectFill;
    if (castingThumbnailImageView_ && castingThumbnailImageView_->contentMode() != mode) {
        castingThumbnailImageView_->setContentMode(mode);
        setNeedsLayout();  // the lines sit on the poster, whose shape the scaling gives
    }
    // Follows the content mode change because posterRect reads that mode. With no captured frame
    // there is nothing to refresh.
    if (!airplayImageViewStartingRect_.initialized || !airplayImageView_) return;
    // Where the regular layout puts it: 20 points above the middle when the poster leaves room for the
    // lines below, else higher and smaller with them.
    airplayImageViewStartingRect_ = regularImageRect();
}

void VLAirplayInformationView::setCompactView(bool compact, std::function<void(bool finished)> completion) {
    // Taken from the live frame on the first call only; later layouts and orientation updates keep
    // the value current.
    if (!airplayImageViewStartingRect_.initialized && airplayImageView_)
        airplayImageViewStartingRect_ = VLRectData{airplayImageView_->frame(), true};
    // Has to precede the change of compactMode_, since setBuffering does nothing in the compact
    // form. On the way to compact it stops the spinner; on the way back from it, the animation
    // restores the receiver line instead.
    setBuffering(false);
    if (!compact) {
        // Back to the lines as they are laid out now (the receiver's text or the poster may have
        // changed while compact); laid out while still compact, so that the image moves there with
        // the animation instead of jumping.
        layoutIfNeeded();
        airplayImageViewStartingRect_ = regularImageRect();
    }
    compactMode_ = compact;
    if (compact) {
        compactAirplayImageTop_ = kCompactImageTop;
        layoutIfNeeded();
        // Changing the top does not mark the layout as needed, so it is requested here. The
        // compact pair must have its final frames before the animation reads them as its target.
        setNeedsLayout();
        layoutIfNeeded();
        animateToCompactModeWithCompletion(std::move(completion));
    } else {
        animateToRegularModeWithCompletion(std::move(completion));
    }
}

// Runs in two halves of 0.15 seconds: the large image moves onto the small one's place while the
// texts, poster and shade fade out, then the compact image and label take over.
void VLAirplayInformationView::animateToCompactModeWithCompletion(
    std::function<void(bool finished)> completion) {
    std::weak_ptr<VLAirplayInformationView> weak = fnd::sharedSelf(this);
    ui::View::animateKeyframes(
        kAnimationDuration, 0, ui::KeyframeAnimationOptions::None,
        [weak] {
            auto self = weak.lock();
            // The inner blocks use both image views unchecked, so a missing one ends the work
            // here.
            if (!self || !self->airplayImageView_ || !self->compactAirplayImageView_) return;
            auto& s = *self;
            // The target passes through the panel's space: from the compact image's parent to the
            // panel, then on to the large image's parent if that is another view. Only the origin
            // is taken from the conversion; the size is the compact frame's own.
            auto compactFrame = s.compactAirplayImageView_->superview()
                                    ? s.compactAirplayImageView_->superview()->convertRectToView(
                                          s.compactAirplayImageView_->frame(), self)
                                    : s.compactAirplayImageView_->frame();
            auto origin = compactFrame.origin;
            if (auto parent = s.airplayImageView_->superview(); parent && parent != self)
                origin = self->convertPointToView(origin, parent);
            const gfx::Rect target{origin, s.compactAirplayImageView_->frame().size};
            ui::View::addKeyframe(0, 0.5, [weak, target] {
                auto p = weak.lock();
                if (!p) return;
                p->airplayImageView_->setFrame(target);
                for (auto* v : {static_cast<ui::View*>(p->castingLabel_.get()),
                                static_cast<ui::View*>(p->titleLabel_.get()),
                                static_cast<ui::View*>(p->subtitleLabel_.get()),
                                static_cast<ui::View*>(p->castingThumbnailImageView_.get()),
                                p->castingThumbnailShadowView_.get()})
                    if (v) v->setAlpha(0);
            });
            // The large image now covers the compact one exactly, so exchanging their alphas reads
            // as a single image.
            ui::View::addKeyframe(0.5, 0.5, [weak] {
                auto p = weak.lock();
                if (!p) return;
                p->airplayImageView_->setAlpha(0);
                p->compactAirplayImageView_->setAlpha(1);
                if (p->compactAirplayCastingLabel_) p->compactAirplayCastingLabel_->setAlpha(1);
            });
        },
        std::move(completion));
}

// The first half moves the large image back and restores the poster and shade while the compact
// pair fades; the second brings in the texts. The frame comes from airplayImageViewStartingRect_,
// which setCompactView refreshes before calling this.
void VLAirplayInformationView::animateToRegularModeWithCompletion(
    std::function<void(bool finished)> completion) {
    std::weak_ptr<VLAirplayInformationView> weak = fnd::sharedSelf(this);
    ui::View::animateKeyframes(
        kAnimationDuration, 0, ui::KeyframeAnimationOptions::None,
        [weak] {
            ui::View::addKeyframe(0, 0.5, [weak] {
                auto p = weak.lock();
                if (!p) return;
                if (p->airplayImageView_) {
                    p->airplayImageView_->setFrame(p->airplayImageViewStartingRect_.rect);
                    p->airplayImageView_->setAlpha(1);
                }
                if (p->compactAirplayImageView_) p->compactAirplayImageView_->setAlpha(0);
                if (p->compactAirplayCastingLabel_) p->compactAirplayCastingLabel_->setAlpha(0);
                if (p->castingThumbnailImageView_) p->castingThumbnailImageView_->setAlpha(1);
                if (p->castingThumbnailShadowView_) p->castingThumbnailShadowView_->setAlpha(1);
            });
            // The texts wait until the image has arrived, so it does not travel across them.
            ui::View::addKeyframe(0.5, 0.5, [weak] {
                auto p = weak.lock();
                if (!p) return;
                for (auto* v : {static_cast<ui::View*>(p->castingLabel_.get()),
                                static_cast<ui::View*>(p->titleLabel_.get()),
                                static_cast<ui::View*>(p->subtitleLabel_.get()),
                                static_cast<ui::View*>(p->castingThumbnailImageView_.get())})
                    if (v) v->setAlpha(1);
            });
        },
        std::move(completion));
}
