/*
 * A control that picks a number from a range by dragging a thumb along a track. The stored value
 * is kept between the minimum and maximum, and drawing and hit testing both derive the thumb's
 * place from it. During a touch the path runs the other way: the finger's x becomes a thumb
 * centre, then a value, then a redraw. ValueChanged is sent from the tracking path, while the
 * setters change the value silently.
 */
#include "ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "foundation/Strings.h"
#include "graphics/DrawingContext.h"

namespace ui {

namespace {

// A state with no image of its own borrows the Normal one; null comes back when that is absent
// too, and drawRect then fills a plain shape.
gfx::ImagePtr lookup(const std::map<unsigned, gfx::ImagePtr>& table, ControlState state) {
    auto it = table.find(static_cast<unsigned>(state));
    if (it == table.end()) it = table.find(static_cast<unsigned>(ControlState::Normal));
    return it == table.end() ? nullptr : it->second;
}

// A null image removes the entry instead of storing null, so lookup falls back to Normal again for
// that state.
void store(std::map<unsigned, gfx::ImagePtr>& table, gfx::ImagePtr image, ControlState state) {
    if (image) {
        table[static_cast<unsigned>(state)] = std::move(image);
    } else {
        table.erase(static_cast<unsigned>(state));
    }
}

}  // namespace

void Slider::setValue(double value, bool animated) {
    if (std::isnan(value)) return;  // a length not known yet moves nothing
    value = std::clamp(value, minimum_, maximum_);
    if (value == value_) return;
    value_ = value;
    setNeedsDisplay();
}

void Slider::setMinimumValue(double minimum) {
    if (std::isnan(minimum)) return;
    minimum_ = minimum;
    // The maximum is pushed up before the clamp because std::clamp needs its low bound not above
    // its high one. With a range of 0 to 1, a minimum of 5 gives 5 to 5 and a value of 5.
    maximum_ = std::max(maximum_, minimum);
    value_ = std::clamp(value_, minimum_, maximum_);
    setNeedsDisplay();
}

void Slider::setMaximumValue(double maximum) {
    if (std::isnan(maximum)) return;
    maximum_ = maximum;
    minimum_ = std::min(minimum_, maximum);
    value_ = std::clamp(value_, minimum_, maximum_);
    setNeedsDisplay();
}

// ---- Appearance ----

gfx::ImagePtr Slider::thumbImageForState(ControlState state) const {
    return lookup(thumbImages_, state);
}

void Slider::setThumbImage(gfx::ImagePtr image, ControlState state) {
    store(thumbImages_, std::move(image), state);
    // The thumb's height feeds intrinsicContentSize; the track images do not, so their setters
    // only redraw.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

gfx::ImagePtr Slider::minimumTrackImageForState(ControlState state) const {
    return lookup(minimumTrackImages_, state);
}

void Slider::setMinimumTrackImage(gfx::ImagePtr image, ControlState state) {
    store(minimumTrackImages_, std::move(image), state);
    setNeedsDisplay();
}

gfx::ImagePtr Slider::maximumTrackImageForState(ControlState state) const {
    return lookup(maximumTrackImages_, state);
}

void Slider::setMaximumTrackImage(gfx::ImagePtr image, ControlState state) {
    store(maximumTrackImages_, std::move(image), state);
    setNeedsDisplay();
}

void Slider::setMinimumTrackTintColor(std::optional<gfx::Color> color) {
    minimumTrackTint_ = color;
    setNeedsDisplay();
}

void Slider::setMaximumTrackTintColor(std::optional<gfx::Color> color) {
    maximumTrackTint_ = color;
    setNeedsDisplay();
}

void Slider::setThumbTintColor(std::optional<gfx::Color> color) {
    thumbTint_ = color;
    setNeedsDisplay();
}

// ---- Geometry ----

gfx::Size Slider::thumbSize() const {
    if (auto image = currentThumbImage()) return image->size();
    return {kDefaultThumbSize, kDefaultThumbSize};
}

gfx::Rect Slider::trackRectForBounds(const gfx::Rect& bounds) const {
    return {bounds.minX(), bounds.minY() + (bounds.height() - kTrackHeight) / 2, bounds.width(),
            kTrackHeight};
}

gfx::Rect Slider::thumbRectForBounds(const gfx::Rect& bounds, const gfx::Rect& trackRect,
                                     double value) const {
    gfx::Size size = thumbSize();
    double span = maximum_ - minimum_;
    // An empty range puts the thumb at the left end and avoids dividing by zero.
    double fraction = span > 0 ? (std::clamp(value, minimum_, maximum_) - minimum_) / span : 0;
    // The thumb's left edge travels the track's width less its own, so the thumb stays within the
    // track's ends. On a track 200 wide from x 0 with a thumb 20 wide, travel is 180 and a
    // half-way value puts the left edge at 90, the centre at 100.
    double travel = std::max(0.0, trackRect.width() - size.width);
    return {trackRect.minX() + fraction * travel, trackRect.midY() - size.height / 2, size.width,
            size.height};
}

// The inverse of thumbRectForBounds: with that same track and thumb, x 100 gives (100 - 10) / 180
// = 0.5 of the range. Positions beyond either end clamp to it.
double Slider::valueForThumbCenterX(double x) const {
    gfx::Rect track = trackRectForBounds(bounds());
    double width = thumbSize().width;
    double travel = track.width() - width;
    if (travel <= 0) return minimum_;
    double fraction = std::clamp((x - track.minX() - width / 2) / travel, 0.0, 1.0);
    return minimum_ + fraction * (maximum_ - minimum_);
}

// ---- Tracking ----

bool Slider::beginTracking(gfx::Point location, const Event*) {
    valueAtTouchDown_ = value_;
    gfx::Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value_);
    // The negative inset grows the area that accepts the touch; a touch elsewhere on the track is
    // refused.
    if (!thumb.insetBy(-kThumbSlop, -kThumbSlop).contains(location)) return false;
    // Keeping the finger's distance from the thumb's centre stops the thumb jumping on the first
    // move. Grabbed at 106 with the centre at 100, a move to 116 puts the centre at 110.
    grabOffset_ = location.x - thumb.midX();
    return true;
}

bool Slider::continueTracking(gfx::Point location, const Event* event) {
    moveThumbTo(location.x - grabOffset_, event);
    return true;
}

void Slider::endTracking(gfx::Point location, const Event* event) {
    moveThumbTo(location.x - grabOffset_, event);
    // When not continuous, the whole drag reports once, and not at all if the thumb came back to
    // its starting value.
    if (!continuous_ && value_ != valueAtTouchDown_)
        sendActionsForControlEvents(ControlEvents::ValueChanged, event);
}

// A cancelled touch keeps the value reached so far, so a slider that is not continuous still has
// to report it.
void Slider::cancelTracking(const Event* event) {
    if (!continuous_ && value_ != valueAtTouchDown_)
        sendActionsForControlEvents(ControlEvents::ValueChanged, event);
}

void Slider::moveThumbTo(double centerX, const Event* event) {
    double value = valueForThumbCenterX(centerX);
    // Dragging on past an end keeps yielding the same clamped value, so no repeated actions are
    // sent.
    if (value == value_) return;
    value_ = value;
    setNeedsDisplay();
    if (continuous_) sendActionsForControlEvents(ControlEvents::ValueChanged, event);
}

gfx::Size Slider::intrinsicContentSize() const {
    return {kViewNoIntrinsicMetric, std::max(thumbSize().height, 31.0)};
}

void Slider::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context) return;
    gfx::Rect track = trackRectForBounds(bounds());
    gfx::Rect thumb = thumbRectForBounds(bounds(), track, value_);
    // The two track parts meet at the thumb's centre, and the thumb is drawn last to cover the
    // joint.
    gfx::Rect filled{track.minX(), track.minY(), thumb.midX() - track.minX(), track.height()};
    gfx::Rect rest{thumb.midX(), track.minY(), track.maxX() - thumb.midX(), track.height()};
    if (auto image = minimumTrackImageForState(state())) {
        context->drawImage(*image, filled);
    } else {
        context->setFillColor(minimumTrackTint_.value_or(tintColor()));
        context->fillRect(filled);
    }
    if (auto image = maximumTrackImageForState(state())) {
        context->drawImage(*image, rest);
    } else {
        context->setFillColor(maximumTrackTint_.value_or(gfx::Color::fromWhite(0.72)));
        context->fillRect(rest);
    }
    if (auto image = currentThumbImage()) {
        context->drawImage(*image, thumb);
    } else {
        context->setFillColor(thumbTint_.value_or(gfx::Color::white()));
        context->fillEllipse(thumb);
    }
}

std::string Slider::descriptionState() const {
    std::string out = "value=" + fnd::numberString(value_);
    if (std::string state = Control::descriptionState(); !state.empty()) out += " " + state;
    return out;
}

}  // namespace ui
