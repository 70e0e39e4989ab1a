/*
 * Lays out, draws and handles touches for alerts, action sheets and popovers, which share one set
 * of views and differ by an AlertLook. The host hands the look to the box, the box passes it on to
 * its texts and buttons. On layout the host asks the box for its fitting height, places it, and
 * the box then runs the same plan again for its real width and keeps the result for drawing.
 * Buttons of one box act together: the one that receives the touches highlights and fires
 * whichever sibling is under the finger. A popover's bubble and arrow are painted by the host,
 * behind the box.
 */
#include "ui/detail/AlertViews.h"

#include <algorithm>
#include <cmath>

#include "foundation/Device.h"
#include "foundation/Weak.h"
#include "graphics/DrawingContext.h"
#include "graphics/TextLayout.h"
#include "ui/AlertController.h"
#include "ui/Control.h"
#include "ui/Event.h"
#include "ui/Layer.h"

namespace ui::detail {

namespace {

// Points, as the platform lays its alerts and sheets out.
constexpr double kTextInset = 16;
constexpr double kAlertTextTop = 20, kAlertTextBottom = 20, kTextGap = 4;
constexpr double kFieldsTop = 16, kFieldGap = 6, kFieldsBottom = 16;
constexpr double kSheetTextTop = 14, kSheetTextBottom = 14;
constexpr double kAlertButtonHeight = 44, kSheetButtonHeight = 57;
constexpr double kButtonTitleInset = 8;
constexpr double kSheetMargin = 8, kSheetMaxWidth = 400, kCancelGap = 8;
// The arrow's base is twice kArrowHalfWidth, 26 points. kArrowCornerGap keeps that base at least 2
// points from the frame's sides.
constexpr double kPopoverWidth = 304, kArrowLength = 13, kArrowHalfWidth = 13, kArrowCornerGap = 2;
constexpr double kScreenMargin = 10;

std::shared_ptr<View> touchedView(const TouchList& touches) {
    return touches.empty() ? nullptr : touches.front()->view();
}

// Rounds to a whole point, halves away from zero: 67.5 becomes 68.
double snapped(double value) {
    return std::round(value);
}

// A button's title font; `bold` for the preferred button (without one, the cancel).
gfx::Font buttonFont(AlertLook look, bool bold) {
    return gfx::Font::system(look == AlertLook::Alert ? 17 : 20,
                             bold ? gfx::FontWeight::Semibold : gfx::FontWeight::Regular);
}

}  // namespace

// Read from the device at each call; a cancel button is laid out hidden in the Popover look, so
// this choice also decides whether one shows.
AlertLook actionSheetLook() {
    return fnd::Device::current().userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad ? AlertLook::Popover
                                                                                       : AlertLook::Sheet;
}

namespace alertstyle {
gfx::Color tint() {
    return View::defaultTintColor();
}
gfx::Color destructive() {
    return gfx::Color::fromRGBA(1, 59.0 / 255, 48.0 / 255);
}
gfx::Color disabled() {
    return gfx::Color::fromWhite(0, 0.3);
}
gfx::Color boxBackground() {
    return gfx::Color::fromWhite(0.97);
}
gfx::Color hairline() {
    return gfx::Color::fromWhite(0, 0.2);
}
gfx::Font fieldFont() {
    return gfx::Font::system(13);
}
}  // namespace alertstyle

// ---- AlertTextView ----

void AlertTextView::setLook(AlertLook look) {
    if (look_ == look) return;
    look_ = look;
    setNeedsDisplay();
}

gfx::Font AlertTextView::font() const {
    if (look_ == AlertLook::Alert)
        return isTitle() ? gfx::Font::system(17, gfx::FontWeight::Semibold) : gfx::Font::system(13);
    return gfx::Font::system(13, isTitle() ? gfx::FontWeight::Semibold : gfx::FontWeight::Regular);
}

gfx::Color AlertTextView::color() const {
    return look_ == AlertLook::Alert ? gfx::Color::black() : gfx::Color::fromWhite(0.45);
}

// The height is rounded up so that the last line is not cut by a fraction of a point. Font and
// alignment must stay the same as in drawRect, or the text drawn would not match the space planned
// for it.
double AlertTextView::heightForWidth(double width) const {
    if (text_.empty()) return 0;
    gfx::TextLayoutOptions options;
    // Insets can leave nothing of a narrow box: 20 points less 2 * 16 is -12, which becomes a
    // limit of 1.
    options.maxWidth = std::max(width, 1.0);
    options.defaultFont = font();
    options.alignment = gfx::TextAlignment::Center;
    return std::ceil(gfx::measureText(gfx::AttributedString(text_), options).size.height);
}

void AlertTextView::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context || text_.empty()) return;
    gfx::TextLayoutOptions options;
    options.defaultFont = font();
    options.defaultColor = color();
    options.alignment = gfx::TextAlignment::Center;
    context->drawText(gfx::AttributedString(text_), bounds(), options);
}

// ---- AlertButtonView ----

void AlertButtonView::configure(AlertButtonSpec spec) {
    spec_ = std::move(spec);
    // Read from spec_, because the parameter has just been moved from.
    setAccessibilityLabel(spec_.title);
    setIsAccessibilityElement(true);
    setNeedsDisplay();
}

// Words come in a fixed order, role, preferred, disabled, joined by single spaces: a disabled,
// preferred cancel button gives "cancel preferred disabled". A plain enabled button gives an empty
// string.
std::string AlertButtonView::descriptionState() const {
    std::string out;
    if (spec_.role == AlertButtonRole::Cancel) out = "cancel";
    if (spec_.role == AlertButtonRole::Destructive) out = "destructive";
    if (spec_.preferred) out += out.empty() ? "preferred" : " preferred";
    if (!isEnabled()) out += out.empty() ? "disabled" : " disabled";
    return out;
}

// Whether the title is bold depends on the siblings as well, so AlertBoxView::planButtons works it
// out and layoutSubviews passes it in.
void AlertButtonView::setLook(AlertLook look, bool bold) {
    if (look_ == look && bold_ == bold) return;
    look_ = look;
    bold_ = bold;
    setNeedsDisplay();
}

// The shape is in this button's own coordinates and may reach far beyond its bounds. It matters to
// drawRect only while highlighted, hence the conditional redraw.
void AlertButtonView::setHighlightShape(gfx::Path shape) {
    highlightShape_ = std::move(shape);
    if (highlighted_) setNeedsDisplay();
}

void AlertButtonView::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

// Looks the siblings up afresh through the superview, in subview order, so no list has to be kept
// in step with the box. Hidden buttons, such as a popover's cancel, are left out. The result has
// at least one entry: a button without a box, or with no visible one in it, stands for itself.
std::vector<std::shared_ptr<AlertButtonView>> AlertButtonView::alertButtons() {
    std::vector<std::shared_ptr<AlertButtonView>> buttons;
    if (auto box = superview()) {
        for (const auto& part : box->subviews())
            if (auto button = std::dynamic_pointer_cast<AlertButtonView>(part); button && !button->isHidden())
                buttons.push_back(button);
    }
    if (buttons.empty()) buttons.push_back(fnd::sharedSelf(this));
    return buttons;
}

// Finds the button that the first touch would choose. Siblings are tested first by their exact
// bounds, and this button last through touchCountsAsInside, so a sibling that contains the point
// wins over the one where the touch is being handled.
std::shared_ptr<AlertButtonView> AlertButtonView::buttonUnder(const TouchList& touches, const Event* event) {
    if (touches.empty()) return nullptr;
    const auto& touch = touches.front();
    for (const auto& button : alertButtons()) {
        if (button.get() == this || !button->pointInside(touch->locationInView(button), event)) continue;
        // A disabled sibling under the finger ends the search with nothing, rather than letting
        // the choice fall back to this button.
        return button->isEnabled() ? button : nullptr;
    }
    auto self = fnd::sharedSelf(this);
    if (!isEnabled() || !touchCountsAsInside(*this, touch->locationInView(self), event)) return nullptr;
    return self;
}

// Passing null clears the highlight everywhere. Since setHighlighted ignores an unchanged value,
// sliding within one button causes no redraw.
void AlertButtonView::highlightOnly(const std::shared_ptr<AlertButtonView>& chosen) {
    for (const auto& button : alertButtons()) button->setHighlighted(button == chosen);
}

void AlertButtonView::touchesBegan(const TouchList& touches, const Event* event) {
    highlightOnly(buttonUnder(touches, event));
}

void AlertButtonView::touchesMoved(const TouchList& touches, const Event* event) {
    highlightOnly(buttonUnder(touches, event));
}

// Clears the highlight and runs no action, unlike touchesEnded.
void AlertButtonView::touchesCancelled(const TouchList&, const Event*) {
    highlightOnly(nullptr);
}

// Fires the button under the finger at the end, which may be a different one from where the touch
// began; lifting outside the buttons fires nothing.
void AlertButtonView::touchesEnded(const TouchList& touches, const Event* event) {
    // The action may dismiss the alert and drop the last other reference to this view, so it is
    // held until the method returns.
    auto keep = shared_from_this();
    auto chosen = buttonUnder(touches, event);
    highlightOnly(nullptr);
    if (!chosen || !chosen->spec_.action) return;
    // Called through a copy: the action may reconfigure the button, which would replace the stored
    // function while it runs.
    auto action = chosen->spec_.action;
    action();
}

void AlertButtonView::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context) return;
    const gfx::Rect b = bounds();
    if (highlighted_) {
        // The clip is confined to this save/restore pair, so the title drawn afterwards is not cut
        // by the highlight's shape.
        context->save();
        if (highlightShape_) context->clip(*highlightShape_);
        context->setFillColor(gfx::Color::fromWhite(0, 0.1));
        context->fillRect(b);
        context->restore();
    }
    gfx::Color color = alertstyle::tint();
    if (spec_.role == AlertButtonRole::Destructive) color = alertstyle::destructive();
    // Tested last so that disabled wins over the destructive colour.
    if (!isEnabled()) color = alertstyle::disabled();
    gfx::TextLayoutOptions options;
    options.maxLines = 1;
    options.lineBreakMode = gfx::LineBreakMode::TruncatingTail;
    options.defaultFont = buttonFont(look_, bold_);
    options.defaultColor = color;
    options.alignment = gfx::TextAlignment::Center;
    const gfx::AttributedString title(spec_.title);
    const gfx::Rect area = b.insetBy(kButtonTitleInset, 0);
    options.maxWidth = std::max(area.width(), 1.0);
    // The title is measured first to centre it vertically: one 20 points high in a 44-point button
    // starts 12 points down.
    const double height = gfx::measureText(title, options).size.height;
    context->drawText(title, {area.minX(), area.minY() + (area.height() - height) / 2, area.width(), height},
                      options);
}

// ---- AlertBoxView ----

void AlertBoxView::setLook(AlertLook look) {
    look_ = look;
    // The alert's box is one rounded card; a sheet draws its groups, a popover's bubble is the host's.
    setBackgroundColor(look == AlertLook::Alert ? std::optional(alertstyle::boxBackground()) : std::nullopt);
    // Also used for the groups, the popover's bubble and the highlight shapes, so the corners
    // agree.
    layer()->setCornerRadius(kCornerRadius);
    setShowsVerticalScrollIndicator(false);
    // Runs the hook again for subviews already present, so that texts added before the look was
    // set get its font. Buttons get the look later, in layoutSubviews.
    for (const auto& part : subviews()) didAddSubview(part);
    setNeedsLayout();
}

// A text must know the look before it is measured, as plan relies on its font.
void AlertBoxView::didAddSubview(const std::shared_ptr<View>& subview) {
    ScrollView::didAddSubview(subview);
    if (auto text = std::dynamic_pointer_cast<AlertTextView>(subview)) text->setLook(look_);
}

// Planning moves no view, so the host can ask for a height before it has chosen the box's frame.
double AlertBoxView::fittingHeight(double width) const {
    return plan(width).height;
}

// Stacks texts and fields in subview order, then leaves the buttons to planButtons. For an alert
// with a title 21 high, a message 16 high and two buttons in a row: the title starts at 20, the
// message at 45, the texts end at 61, the padding takes y to 81 and the row to 125.
AlertBoxView::Plan AlertBoxView::plan(double width) const {
    Plan plan;
    const bool alert = look_ == AlertLook::Alert;
    bool textAbove = false;
    bool fields = false;
    double y = 0;
    for (const auto& part : subviews()) {
        if (auto text = std::dynamic_pointer_cast<AlertTextView>(part)) {
            y += textAbove ? kTextGap : (alert ? kAlertTextTop : kSheetTextTop);
            const double height = text->heightForWidth(width - 2 * kTextInset);
            plan.frames.push_back({part, {kTextInset, y, width - 2 * kTextInset, height}, false, false, {}});
            y += height;
            textAbove = true;
        } else if (std::dynamic_pointer_cast<AlertTextField>(part)) {
            // The gap goes in front of the field: 6 after another field, 16 after a text, 20 when
            // the field opens the box.
            y += fields ? kFieldGap : (textAbove ? kFieldsTop : kAlertTextTop);
            plan.frames.push_back(
                {part, {kTextInset, y, width - 2 * kTextInset, alertstyle::kFieldHeight}, false, false, {}});
            y += alertstyle::kFieldHeight;
            fields = true;
        }
    }
    // The bottom padding depends on what stands above. With neither text nor field y stays 0,
    // which tells planButtons to leave out the line above the first button.
    if (fields) {
        y += kFieldsBottom;
    } else if (textAbove) {
        y += alert ? kAlertTextBottom : kSheetTextBottom;
    }
    // Rounded so that buttons and hairlines start on a whole point.
    planButtons(width, snapped(y), plan);
    return plan;
}

// Buttons under the texts: an alert's two side by side (the cancel one on the left) when their titles
// fit, else one above the other with the cancel one last; a sheet's one above the other, its cancel
// button in a group of its own beneath (none in a popover, where a tap outside cancels).
void AlertBoxView::planButtons(double width, double y, Plan& plan) const {
    std::vector<std::shared_ptr<AlertButtonView>> others, cancels;
    bool anyPreferred = false;
    for (const auto& part : subviews()) {
        auto button = std::dynamic_pointer_cast<AlertButtonView>(part);
        if (!button) continue;
        anyPreferred = anyPreferred || button->isPreferred();
        (button->role() == AlertButtonRole::Cancel ? cancels : others).push_back(button);
    }
    // Captures anyPreferred by value, so it has to be created after the loop has seen every
    // button. A preferred button takes the bold title away from the cancel button.
    auto bold = [anyPreferred](const AlertButtonView& button) {
        return button.isPreferred() || (!anyPreferred && button.role() == AlertButtonRole::Cancel);
    };
    // Frames before this index belong to texts and fields, which take no highlight group.
    const std::size_t first = plan.frames.size();
    auto place = [&](const std::shared_ptr<AlertButtonView>& button, const gfx::Rect& frame) {
        plan.frames.push_back({button, frame, bold(*button), false, {}});
    };

    if (look_ == AlertLook::Alert) {
        std::vector<std::shared_ptr<AlertButtonView>> column = others;
        column.insert(column.end(), cancels.begin(), cancels.end());
        bool row = column.size() == 2;
        for (std::size_t i = 0; row && i < column.size(); ++i) {
            const gfx::Font font = buttonFont(AlertLook::Alert, bold(*column[i]));
            // Measured in the font the title will be drawn in, since bold is wider. In a box 270
            // wide a title has 135 - 16 = 119 points; one that is longer turns the row into a
            // column.
            row = font.widthOfText(column[i]->title()) <= width / 2 - 2 * kButtonTitleInset;
        }
        if (row) {
            // The column holds the cancel button last, which suits stacking; in a row it belongs
            // on the left, so [OK, Cancel] becomes [Cancel, OK].
            if (!cancels.empty()) std::swap(column[0], column[1]);
            // The second button takes the remainder, so an odd width is still filled: 271 gives
            // 136 and 135.
            const double half = snapped(width / 2);
            if (y > 0) plan.lines.push_back({{0, y}, width, false});
            plan.lines.push_back({{half, y}, kAlertButtonHeight, true});
            place(column[0], {0, y, half, kAlertButtonHeight});
            place(column[1], {half, y, width - half, kAlertButtonHeight});
            y += kAlertButtonHeight;
        } else {
            for (const auto& button : column) {
                if (y > 0) plan.lines.push_back({{0, y}, width, false});
                place(button, {0, y, width, kAlertButtonHeight});
                y += kAlertButtonHeight;
            }
        }
        // A single group covers the texts too, so a highlighted button follows the corners of the
        // whole card.
        plan.groups.push_back({0, 0, width, y});
    } else {
        for (const auto& button : others) {
            if (y > 0) plan.lines.push_back({{0, y}, width, false});
            place(button, {0, y, width, kSheetButtonHeight});
            y += kSheetButtonHeight;
        }
        // Skipped when nothing stands above the cancel button, so that no empty group is drawn.
        if (y > 0) plan.groups.push_back({0, 0, width, y});
        for (const auto& button : cancels) {
            if (look_ == AlertLook::Popover) {
                // Planned with no height and marked hidden instead of left out, so that
                // layoutSubviews hides the view.
                plan.frames.push_back({button, {0, y, width, 0}, false, true, {}});
                continue;
            }
            // The gap separates groups, so a sheet holding just a cancel button starts at 0. With
            // two other buttons and no text, the main group ends at 114, the cancel one runs from
            // 122 to 179.
            if (y > 0) y += kCancelGap;
            place(button, {0, y, width, kSheetButtonHeight});
            plan.groups.push_back({0, y, width, kSheetButtonHeight});
            y += kSheetButtonHeight;
        }
    }
    // A highlight keeps to its group's rounded corners.
    for (std::size_t i = first; i < plan.frames.size(); ++i) {
        Placed& placed = plan.frames[i];
        for (const gfx::Rect& group : plan.groups)
            if (group.minY() <= placed.frame.minY() && placed.frame.maxY() <= group.maxY())
                placed.group = group;
    }
    plan.height = y;
}

void AlertBoxView::layoutSubviews() {
    ScrollView::layoutSubviews();
    const gfx::Rect b = bounds();
    laidOut_ = plan(b.width());
    for (const Placed& placed : laidOut_.frames) {
        placed.view->setFrame(placed.frame);
        if (auto button = std::dynamic_pointer_cast<AlertButtonView>(placed.view)) {
            // Set from the plan in both directions, so a button hidden for a popover comes back
            // when the look changes.
            button->setHidden(placed.hidden);
            button->setLook(look_, placed.bold);
            // The group is moved into the button's coordinates: for a button at y 81 in a group
            // from 0 to 125, the shape runs from -81 to 44, so only its bottom corners cut the
            // highlight.
            if (placed.group)
                button->setHighlightShape(gfx::Path::roundedRect(
                    placed.group->offsetBy(-placed.frame.minX(), -placed.frame.minY()), kCornerRadius));
        }
    }
    setContentSize({b.width(), laidOut_.height});
    // Half a point of slack keeps small rounding differences from making a box scroll that fits.
    const bool scrolls = laidOut_.height > b.height() + 0.5;
    if (isScrollEnabled() != scrolls) setScrollEnabled(scrolls);
    const gfx::Point most = maximumContentOffset();
    // If the content has shrunk or the box has grown, the old offset could leave the end of the
    // content above the bottom edge.
    if (contentOffset().y > most.y) setContentOffset({0, most.y});
    setNeedsDisplay();
}

void AlertBoxView::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context) return;
    if (look_ == AlertLook::Sheet) {
        // The main group shows the page through it a little, as the platform's material does; the
        // cancel group is solid.
        for (std::size_t i = 0; i < laidOut_.groups.size(); ++i) {
            // The cancel group is planned last, so it is the last of several; a lone group takes
            // the box colour whatever it holds.
            const bool cancelGroup = i + 1 == laidOut_.groups.size() && laidOut_.groups.size() > 1;
            context->setFillColor(cancelGroup ? gfx::Color::white() : alertstyle::boxBackground());
            context->fill(gfx::Path::roundedRect(laidOut_.groups[i], kCornerRadius));
        }
    }
    // One device pixel in points, a third of a point at scale 3. The lower bound of 1 also
    // prevents a division by zero.
    const double pixel = 1 / std::max(context->scale(), 1.0);
    context->setFillColor(alertstyle::hairline());
    for (const Line& line : laidOut_.lines) {
        if (line.vertical) {
            // Centred on the boundary between the two buttons, half a pixel to each side.
            context->fillRect({line.from.x - pixel / 2, line.from.y, pixel, line.length});
        } else {
            context->fillRect({line.from.x, line.from.y, line.length, pixel});
        }
    }
}

// ---- AlertHostView ----

void AlertHostView::setBox(const std::shared_ptr<AlertBoxView>& box, AlertLook look) {
    look_ = look;
    box_ = box;
    box->setLook(look);
    // A box that is already here is not added again, so setBox can be called just to change the
    // look.
    if (box->superview().get() != this) addSubview(box);
    setBackgroundColor(look == AlertLook::Popover ? std::nullopt
                                                  : std::optional(gfx::Color::fromWhite(0, kDimming)));
    setNeedsLayout();
}

// Without a rect the source is the view's whole bounds; a rect is in that view's coordinates.
void AlertHostView::setPopoverSource(const std::shared_ptr<View>& view, std::optional<gfx::Rect> rect) {
    sourceView_ = view;
    sourceRect_ = rect;
    setNeedsLayout();
}

// Converts the source anew at each layout, so it reflects where the view is then. It gives nothing
// when the view is gone, is in no window or in another one than the host, or converts to a null
// rect; layoutSubviews then centres the popover without an arrow.
std::optional<gfx::Rect> AlertHostView::sourceInHost() {
    auto view = sourceView_.lock();
    if (!view || !view->window() || view->window() != window()) return std::nullopt;
    const gfx::Rect rect = view->convertRectToView(sourceRect_.value_or(view->bounds()), shared_from_this());
    if (rect.isNull()) return std::nullopt;
    return rect;
}

void AlertHostView::layoutSubviews() {
    View::layoutSubviews();
    auto box = box_.lock();
    if (!box) return;
    const gfx::Rect b = bounds();
    const double top = b.minY() + fnd::Device::current().statusBarHeight();
    // Only placePopover sets the arrow again, so one from an earlier layout does not linger.
    arrow_.reset();
    gfx::Rect frame;
    switch (look_) {
        case AlertLook::Alert: {
            // In the middle of the screen; a box too tall for that keeps clear of the status bar.
            const double width = std::min(AlertBoxView::kWidth, b.width() - 2 * kScreenMargin);
            const double room = b.maxY() - top - 2 * kScreenMargin;
            const double height = std::min(box->fittingHeight(width), room);
            // With 800 points of height and a 20-point status bar, a box 200 high starts at 300.
            // One limited to the room of 760 would start at 20, so the minimum of 30 applies and
            // it ends at 790, 10 above the bottom.
            const double y = std::max(top + kScreenMargin, b.midY() - height / 2);
            frame = {snapped(b.midX() - width / 2), snapped(y), width, height};
            break;
        }
        case AlertLook::Sheet: {
            const double width = std::min(kSheetMaxWidth, b.width() - 2 * kSheetMargin);
            const double room = b.maxY() - top - 2 * kSheetMargin;
            const double height = std::min(box->fittingHeight(width), room);
            // Anchored to the bottom edge, so a taller sheet grows upwards until the room is used
            // up.
            frame = {snapped(b.midX() - width / 2), b.maxY() - kSheetMargin - height, width, height};
            break;
        }
        case AlertLook::Popover: {
            if (auto source = sourceInHost()) {
                frame = placePopover(*box, *source);
            } else {
                const double width = std::min(kPopoverWidth, b.width() - 2 * kScreenMargin);
                const double height = std::min(box->fittingHeight(width), b.maxY() - top - 2 * kScreenMargin);
                frame = {snapped(b.midX() - width / 2), snapped(top + (b.maxY() - top - height) / 2), width,
                         height};
            }
            break;
        }
    }
    box->setFrame(frame);
    // The bubble and arrow are drawn here around the box's frame, so moving the box means
    // repainting the host.
    setNeedsDisplay();
}

// Below the source when it fits there, else above it, else on the side with more room; the arrow
// points at the source's middle.
gfx::Rect AlertHostView::placePopover(AlertBoxView& box, const gfx::Rect& source) {
    const gfx::Rect b = bounds();
    const double top = b.minY() + fnd::Device::current().statusBarHeight() + kScreenMargin;
    const double bottom = b.maxY() - kScreenMargin;
    const double width = std::min(kPopoverWidth, b.width() - 2 * kScreenMargin);
    const double fitting = box.fittingHeight(width);
    const double below = bottom - (source.maxY() + kArrowLength);
    const double above = (source.minY() - kArrowLength) - top;
    const bool down = fitting <= below || (fitting > above && below >= above);
    // A source near or beyond the screen's edge can make the space negative; the height then stops
    // at 0.
    const double height = std::max(0.0, std::min(fitting, down ? below : above));
    // The width limit above leaves a margin on both sides, so the upper bound is not below the
    // lower one, as std::clamp requires.
    const double x = std::clamp(snapped(source.midX() - width / 2), b.minX() + kScreenMargin,
                                b.maxX() - kScreenMargin - width);
    const double y = down ? source.maxY() + kArrowLength : source.minY() - kArrowLength - height;
    const gfx::Rect frame{x, y, width, height};
    // The arrow points at the source's middle even beside a corner (a button at the screen's edge): the
    // corner it runs into is drawn square.
    const double inset = kArrowHalfWidth + kArrowCornerGap;
    // The inset of 15 keeps the whole base on the edge: a frame from 10 to 314 allows tips from 25
    // to 299. The frame must be at least 30 wide for these bounds to be in order.
    const double tipX = std::clamp(source.midX(), frame.minX() + inset, frame.maxX() - inset);
    const double edge = down ? frame.minY() : frame.maxY();
    // The tip is kArrowLength outside the frame, the same distance placePopover leaves to the
    // source, so it touches the source's edge.
    arrow_ = Arrow{{tipX, down ? edge - kArrowLength : edge + kArrowLength},
                   {tipX - kArrowHalfWidth, edge},
                   {tipX + kArrowHalfWidth, edge}};
    return frame;
}

void AlertHostView::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    auto box = box_.lock();
    if (!context || !box || look_ != AlertLook::Popover) return;
    gfx::Path bubble = gfx::Path::roundedRect(box->frame(), AlertBoxView::kCornerRadius);
    if (arrow_) {
        gfx::Path arrow;
        arrow.moveTo(arrow_->baseFrom);
        arrow.lineTo(arrow_->tip);
        arrow.lineTo(arrow_->baseTo);
        arrow.close();
        bubble.addPath(arrow);
        // A corner the arrow's base reaches into is square, so that no notch opens between them.
        const gfx::Rect frame = box->frame();
        const double r = AlertBoxView::kCornerRadius;
        // The base's height tells which edge the arrow is on, and so whether a top or a bottom
        // corner is squared.
        const double cornerY = arrow_->baseFrom.y < frame.midY() ? frame.minY() : frame.maxY() - r;
        if (arrow_->baseFrom.x < frame.minX() + r) bubble.addRect({frame.minX(), cornerY, r, r});
        if (arrow_->baseTo.x > frame.maxX() - r) bubble.addRect({frame.maxX() - r, cornerY, r, r});
    }
    // A soft edge lifts the popover off the page, which it does not dim.
    context->setStrokeColor(gfx::Color::fromWhite(0, 0.12));
    context->setLineWidth(2);
    // Stroked before the fill, which covers the inner half of the line and the outlines where
    // arrow and box overlap; about 1 point remains visible around the joined shape.
    context->stroke(bubble);
    context->setFillColor(alertstyle::boxBackground());
    context->fill(bubble);
}

// Compares in the host's coordinates, which the box's frame uses as well. Without a touch or a box
// the answer is false, so nothing is dismissed. The popover's arrow lies beyond the frame and
// counts as outside.
bool AlertHostView::outside(const TouchList& touches) {
    auto box = box_.lock();
    if (touches.empty() || !box) return false;
    const gfx::Point point = touches.front()->locationInView(shared_from_this());
    return !box->frame().contains(point);
}

void AlertHostView::touchesBegan(const TouchList& touches, const Event*) {
    // The touch must have landed on the host itself as well as outside the box, so touches on
    // subviews do not arm a dismissal.
    outsideTouch_ = touchedView(touches).get() == this && outside(touches);
}

void AlertHostView::touchesEnded(const TouchList& touches, const Event*) {
    // Both ends of the touch must be outside: a finger dragged out of the box, or from outside
    // into it, does not count as a tap.
    const bool tapped = outsideTouch_ && outside(touches);
    outsideTouch_ = false;
    if (!tapped || !tappedOutside_) return;
    // The handler may remove this host or replace tappedOutside_, so both the view and a copy of
    // the function are held during the call.
    auto keep = shared_from_this();
    auto handler = tappedOutside_;
    handler();
}

}  // namespace ui::detail
