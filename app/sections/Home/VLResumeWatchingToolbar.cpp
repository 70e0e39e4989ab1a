/*
 * Builds a bottom bar from a blurred background, a play image, a two-line title, a close button
 * and a progress strip, all placed by constraints. Both ways of creating it run buildContent first
 * and setup second, because setup adjusts constraints that buildContent makes. After that
 * configureWithAssetItem fills the text from an item, attachToSuperview pins the bar and keeps its
 * bottom constraint, and showToolbar moves that constraint to slide the bar. The frame height ties
 * these together: it decides how much text fits, becomes the fixed height and is the distance of
 * the slide.
 */
#include "Home/VLResumeWatchingToolbar.h"

#include <string>

#include "Model/VLItem.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLBlurView.h"
#include "Views/VLPlayProgressBar.h"
#include "foundation/Device.h"
#include "graphics/AttributedString.h"
#include "graphics/TextLayout.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/ScrollView.h"

namespace {

using ui::LayoutAttribute;
using ui::LayoutConstraint;
using ui::LayoutRelation;

constexpr double kPlayImageLeading = 20;
constexpr double kPhonePlayImageLeading = 12;
constexpr double kCloseButtonWidth = 44;
// Feeds the title's offset alone. The strip's own height is the 3 in the "V:[progress(3)]|"
// format, so the two must change together.
constexpr double kProgressHeight = 3;

// The width the two lines are measured in: the device's, and on a pad its orientation's.
double measuringWidth() {
    // These are fixed widths, not the bar's frame, so the result does not depend on whether the
    // bar has been laid out.
    if (!isPad()) return 300;
    auto orientation = fnd::Device::current().statusBarOrientation();
    bool landscape = orientation == fnd::InterfaceOrientation::LandscapeLeft ||
                     orientation == fnd::InterfaceOrientation::LandscapeRight;
    return landscape ? 1000 : 500;
}

double measuredHeight(const std::string& text, const gfx::Font& font) {
    gfx::TextLayoutOptions options;
    options.maxWidth = measuringWidth();
    options.defaultFont = font;
    // The height limit (1000 points) is never reached by two short lines; the measure is the text's.
    return std::min(1000.0, gfx::measureText(gfx::AttributedString(text), options).size.height);
}

// Turning the autoresizing mask off leaves placement to the constraints alone; with it on, the
// mask's own constraints would compete with those added in buildContent.
template <class T>
std::shared_ptr<T> make(const char* identifier) {
    auto view = ui::View::create<T>();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->setAccessibilityIdentifier(identifier);
    return view;
}

}  // namespace

void VLResumeWatchingToolbar::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    buildContent();
    setup();
}

void VLResumeWatchingToolbar::awakeFromNib() {
    ui::View::awakeFromNib();
    setup();
}

void VLResumeWatchingToolbar::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto bar = ui::View::createFromNib<VLResumeWatchingToolbar>();
        bar->setFrame({0, 0, 320, 60});
        bar->buildContent();
        bar->awakeFromNib();
        return std::static_pointer_cast<ui::View>(bar);
    });
}

// The bar must already be owned by a shared_ptr, since shared_from_this supplies the holder of the
// outer constraints.
void VLResumeWatchingToolbar::buildContent() {
    auto self = shared_from_this();
    blurView_ = make<VLBlurView>("resumeBlur");
    containerView_ = make<ui::View>("resumeContainer");
    playImageView_ = make<ui::ImageView>("resumePlayImage");
    titleText_ = make<ui::Label>("resumeTitle");
    titleText_->setNumberOfLines(2);
    closeButton_ = make<ui::Button>("resumeClose");
    closeButton_->setTitle("\u2715", ui::ControlState::Normal);
    playProgressBar_ = make<VLPlayProgressBar>("resumeProgress");
    // Added first, so the blur lies behind the container and its contents.
    addSubview(blurView_);
    addSubview(containerView_);
    for (const std::shared_ptr<ui::View>& view :
         {std::static_pointer_cast<ui::View>(playImageView_), std::static_pointer_cast<ui::View>(titleText_),
          std::static_pointer_cast<ui::View>(closeButton_),
          std::static_pointer_cast<ui::View>(playProgressBar_)})
        containerView_->addSubview(view);

    const ui::VisualFormatViews views{{"blur", blurView_},      {"container", containerView_},
                                      {"play", playImageView_}, {"title", titleText_},
                                      {"close", closeButton_},  {"progress", playProgressBar_}};
    auto add = [](const std::shared_ptr<ui::View>& holder, const char* format,
                  const ui::VisualFormatViews& v) {
        holder->addConstraints(
            LayoutConstraint::constraintsWithVisualFormat(format, ui::LayoutFormatOptions::None, {}, v));
    };
    add(self, "H:|[blur]|", views);
    add(self, "V:|[blur]|", views);
    add(self, "H:|[container]|", views);
    add(self, "V:|[container]|", views);
    // On a pad, in a bar 768 wide, the play image takes 20 to 50, the close button 724 to 768 and
    // the title what is left, 60 to 714. On a phone 375 wide the button shrinks to nothing and the
    // title runs from 52 to 365.
    add(containerView_, "H:[play(30)]-(10)-[title]-(10)-[close]|", views);
    add(containerView_, "V:[play(30)]", views);
    add(containerView_, "H:|[progress]|", views);
    add(containerView_, "V:[progress(3)]|", views);

    playImageLeadingConstraint_ =
        LayoutConstraint::constraintWithItem(playImageView_, LayoutAttribute::Leading, LayoutRelation::Equal,
                                             containerView_, LayoutAttribute::Leading, 1, kPlayImageLeading);
    playImageLeadingConstraint_->setIdentifier("playImageLeadingConstraint");
    closeButtonWidthConstraint_ =
        LayoutConstraint::constraintWithItem(closeButton_, LayoutAttribute::Width, LayoutRelation::Equal,
                                             nullptr, LayoutAttribute::NotAnAttribute, 1, kCloseButtonWidth);
    closeButtonWidthConstraint_->setIdentifier("closeButtonWidthConstraint");
    // Moving up by half the strip's height centres the title in the space above the strip: in a 60
    // point bar the free 57 points have their middle at 28.5, which is 30 - 1.5.
    titleCenterYConstraint_ = LayoutConstraint::constraintWithItem(
        titleText_, LayoutAttribute::CenterY, LayoutRelation::Equal, containerView_, LayoutAttribute::CenterY,
        1, -kProgressHeight / 2);
    titleCenterYConstraint_->setIdentifier("titleCenterYConstraint");
    containerView_->addConstraints({playImageLeadingConstraint_, titleCenterYConstraint_});
    closeButton_->addConstraint(closeButtonWidthConstraint_);
    for (const std::shared_ptr<ui::View>& view : {std::static_pointer_cast<ui::View>(playImageView_),
                                                  std::static_pointer_cast<ui::View>(closeButton_)}) {
        containerView_->addConstraint(LayoutConstraint::constraintWithItem(
            view, LayoutAttribute::CenterY, LayoutRelation::Equal, containerView_, LayoutAttribute::CenterY));
    }
    // The centre is already tied to the container's, so pinning the top as well stretches the
    // button over the container's full height.
    add(containerView_, "V:|[close]", views);
}

void VLResumeWatchingToolbar::setup() {
    if (blurView_) blurView_->setBlurBarStyle(ui::BarStyle::Black);
    // A phone has no room for the close button: it takes no width and the play image moves in.
    if (!isPad()) {
        if (closeButton_) closeButton_->setAlpha(0);
        if (closeButtonWidthConstraint_) closeButtonWidthConstraint_->setConstant(0);
        if (playImageLeadingConstraint_) playImageLeadingConstraint_->setConstant(kPhonePlayImageLeading);
    }
}

void VLResumeWatchingToolbar::configureWithAssetItem(const VLItem& item) {
    std::string itemLine;
    // The long form needs both series and season; with only one of them the title is used. Without
    // an episode number nothing follows the E.
    if (!item.series().empty() && !item.season().empty()) {
        auto episode = item.episodeInSeason();
        itemLine = item.series() + ": " + localized("S") + item.season() + " / " + localized("E") +
                   (episode ? std::to_string(*episode) : std::string());
    } else {
        itemLine = item.title();
    }
    const std::string resumeLine = localized("Resume Watching");
    const gfx::Font itemFont = LumenoTheme::regularFontWithSize(14);
    const gfx::Font resumeFont = LumenoTheme::lightFontWithSize(12);

    gfx::AttributedString text(itemLine, {{gfx::kFontAttribute, itemFont}});
    // The second line goes in only if the bar is strictly taller than both heights together. If
    // they measured 17 and 15 points, a 60 point bar would take both and a 32 point bar the item
    // line alone. The choice is made once per call, so a later change of height or orientation
    // needs another call.
    const double needed = measuredHeight(itemLine, itemFont) + measuredHeight(resumeLine, resumeFont);
    if (frame().height() > needed) {
        text.append("\n", {{gfx::kFontAttribute, itemFont}});
        text.append(resumeLine, {{gfx::kFontAttribute, resumeFont}});
    }
    if (titleText_) titleText_->setAttributedText(std::move(text));
    if (playProgressBar_) playProgressBar_->configureWithAssetItem(item);
}

void VLResumeWatchingToolbar::attachToSuperview(const std::shared_ptr<ui::View>& view) {
    if (!view) return;
    auto self = shared_from_this();
    // The bar must be in the view's hierarchy before constraints between the two are installed.
    view->addSubview(self);
    setTranslatesAutoresizingMaskIntoConstraints(false);
    const ui::VisualFormatViews views{{"toolbar", self}};
    auto constraints = [&](const std::string& format) {
        return LayoutConstraint::constraintsWithVisualFormat(format, ui::LayoutFormatOptions::None, {},
                                                             views);
    };
    view->addConstraints(constraints("H:|[toolbar]|"));
    // At its current height.
    addConstraint(LayoutConstraint::constraintWithItem(self, LayoutAttribute::Height, LayoutRelation::Equal,
                                                       nullptr, LayoutAttribute::NotAnAttribute, 1,
                                                       frame().height()));
    // The format describes a single link, so the first entry is the bottom constraint that
    // showToolbar moves later.
    auto bottom = constraints("V:[toolbar]|");
    if (!bottom.empty()) verticalConstraint_ = bottom.front();
    view->addConstraints(bottom);
    view->updateConstraintsIfNeeded();
    view->layoutIfNeeded();
}

void VLResumeWatchingToolbar::showToolbar(bool show, double delay,
                                          std::function<void(bool finished)> completion) {
    // Held weakly, so a delayed animation does not keep the bar alive; if it is gone, the block
    // does nothing.
    auto weak = std::weak_ptr<ui::View>(shared_from_this());
    const double height = frame().height();
    ui::View::animate(
        kSlideDuration, delay, ui::AnimationOptions::None,
        [weak, show, height] {
            auto view = weak.lock();
            auto bar = std::static_pointer_cast<VLResumeWatchingToolbar>(view);
            if (!bar) return;
            // At 0 the bar's bottom meets the view's; at -height, -60 for a 60 point bar, it lies
            // wholly below. Before attachToSuperview there is no constraint to move, and only the
            // insets change.
            if (bar->verticalConstraint_) bar->verticalConstraint_->setConstant(show ? 0 : -height);
            if (auto scroll = bar->adjustableScrollView()) {
                // The bottom edges are set to the height or 0 rather than added to, so repeated
                // calls do not pile up; the other edges keep their values.
                gfx::EdgeInsets content = scroll->contentInset();
                content.bottom = show ? height : 0;
                scroll->setContentInset(content);
                gfx::EdgeInsets indicators = scroll->scrollIndicatorInsets();
                indicators.bottom = show ? height : 0;
                scroll->setScrollIndicatorInsets(indicators);
            }
            // A new constant moves nothing until the next layout. Running that layout inside the
            // block is what makes the slide animate.
            if (auto superview = bar->superview()) superview->layoutIfNeeded();
        },
        std::move(completion));
}
