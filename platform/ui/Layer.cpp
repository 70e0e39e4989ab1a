/*
 * Keeps a layer's properties, its tree of sublayers and its explicit animations. A layer that
 * belongs to a view reads geometry, opacity, visibility, background and clipping from that view
 * and writes them through it; a standalone layer uses its own fields. Animations never write to
 * those properties: addAnimation records a run and schedules its end on the main run loop, and
 * presentationValue works out the value on screen from the clock. Adding sublayers or animations
 * needs a layer held by a shared_ptr, because both keep weak references to it.
 */
#include "ui/Layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "graphics/DrawingContext.h"
#include "ui/Render.h"
#include "ui/ScreenUpdates.h"
#include "ui/View.h"
#include "ui/detail/AnimationSupport.h"

namespace ui {

// ---- Timing ----

double MediaTimingFunction::evaluate(double t) const {
    // The curve runs from (0,0) to (1,1), with x as time and y as progress. The code looks for the
    // parameter s at which x equals t, then returns y at that s. For control points (0.42, 0) and
    // (0.58, 1) at t = 0.5, x(0.5) is already 0.5, so the first pass returns y = 0.5.
    t = std::clamp(t, 0.0, 1.0);
    // With both control points on the diagonal, x and y are the same polynomial, so no search is
    // needed.
    if (c1x == c1y && c2x == c2y) return t;  // linear
    auto bezier = [](double p1, double p2, double s) {
        double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // The derivative of bezier with respect to s, which Newton's method divides by.
    auto slope = [](double p1, double p2, double s) {
        double u = 1 - s;
        return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
    };
    // Find s with x(s) = t: Newton's method, falling back to bisection.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        double x = bezier(c1x, c2x, s) - t;
        if (std::abs(x) < 1e-9) return bezier(c1y, c2y, s);
        double d = slope(c1x, c2x, s);
        // A nearly flat slope would throw the next step far away, so bisection takes over.
        if (std::abs(d) < 1e-9) break;
        s -= x / d;
    }
    // Bisection starts afresh from t. It needs x to rise with s, which holds while both control x
    // values lie in 0 to 1, and 60 halvings are ample for the tolerance.
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        double x = bezier(c1x, c2x, s);
        if (std::abs(x - t) < 1e-9) break;
        if (x < t) {
            lo = s;
        } else {
            hi = s;
        }
        s = (lo + hi) / 2;
    }
    return bezier(c1y, c2y, s);
}

// ---- Layer ----

struct Layer::Running {
    // One added animation. start is on the clock of layerNow, and total covers all repeats and
    // reversals. serial ties the scheduled end to this very run even if its key is used again.
    // ended marks a finished run that stays in the list because it is not removed on completion.
    BasicAnimation animation;
    std::string key;
    double start = 0;
    double total = 0;
    std::uint64_t serial = 0;
    bool ended = false;
};

namespace {
double layerNow() {
    return fnd::currentClock().now();
}

std::string layerNumber(double d) {
    // Negative zero compares equal to 0 and is replaced, so it does not print with a minus sign.
    return fnd::numberString(d == 0 ? 0.0 : d);
}
}  // namespace

Layer::Layer() = default;

Layer::~Layer() = default;

std::shared_ptr<Layer> Layer::create() {
    return std::make_shared<Layer>();
}

gfx::Rect Layer::bounds() const {
    // Getters read the view's fields directly, while the setters call the view's own setters so
    // that the view's handling of a change runs too.
    return view_ ? view_->bounds_ : bounds_;
}

void Layer::setBounds(const gfx::Rect& bounds) {
    setScreenNeedsUpdate();
    if (view_) {
        view_->setBounds(bounds);
        return;
    }
    bounds_ = bounds;
}

gfx::Point Layer::position() const {
    return view_ ? view_->center_ : position_;
}

void Layer::setPosition(gfx::Point position) {
    setScreenNeedsUpdate();
    if (view_) {
        view_->setCenter(position);
        return;
    }
    position_ = position;
}

// On a view's layer the position (the view's center) stays and the frame moves, as on the platform.
void Layer::setAnchorPoint(gfx::Point anchor) {
    setScreenNeedsUpdate();
    if (anchor == anchorPoint_) return;
    anchorPoint_ = anchor;
    // Position and bounds stay while the frame moves, so a view whose autoresizing mask is
    // translated into constraints has to tell the layout engine.
    if (view_ && view_->inEngine_ && view_->translatesAutoresizingMaskIntoConstraints())
        view_->engineChanged();
}

gfx::Rect Layer::frame() const {
    if (view_) return view_->frame();
    double w = bounds_.size.width, h = bounds_.size.height;
    // Places the anchor at the origin, so the transform turns and scales about it. With bounds of
    // 100 by 50, anchor (0.5, 0.5) and position (200, 100), local starts at (-50, -25) and the
    // frame at (150, 75).
    gfx::Rect local(-anchorPoint_.x * w, -anchorPoint_.y * h, w, h);
    if (!transform_.isIdentity()) local = transform_.apply(local);
    return local.offsetBy(position_.x, position_.y);
}

void Layer::setFrame(const gfx::Rect& newFrame) {
    setScreenNeedsUpdate();
    if (view_) {
        view_->setFrame(newFrame);
        return;
    }
    gfx::Rect f = newFrame.standardized();
    if (f.isNull()) return;
    gfx::Size size = f.size;
    if (!transform_.isIdentity()) {
        // With pure scaling the bounds can be recovered from the frame: 200 wide at a scale of 2
        // gives 100. Under rotation, skew or a zero scale the size is kept and only the position
        // changes.
        if (transform_.b == 0 && transform_.c == 0 && transform_.a != 0 && transform_.d != 0) {
            size = gfx::Size{f.size.width / std::abs(transform_.a), f.size.height / std::abs(transform_.d)};
        } else {
            size = bounds_.size;
        }
    }
    bounds_.size = size;
    // The frame's corner that the anchor maps to, with the transform about the anchor.
    gfx::Rect local(-anchorPoint_.x * size.width, -anchorPoint_.y * size.height, size.width, size.height);
    gfx::Rect placed = transform_.isIdentity() ? local : transform_.apply(local);
    // Reverses frame(): a frame at (150, 75) whose placed corner is (-50, -25) gives position
    // (200, 100).
    position_ = gfx::Point{f.origin.x - placed.origin.x, f.origin.y - placed.origin.y};
}

gfx::AffineTransform Layer::affineTransform() const {
    return view_ ? view_->transform_ : transform_;
}

void Layer::setAffineTransform(const gfx::AffineTransform& transform) {
    setScreenNeedsUpdate();
    if (view_) {
        view_->setTransform(transform);
        return;
    }
    transform_ = transform;
}

double Layer::opacity() const {
    return view_ ? view_->alpha_ : opacity_;
}

void Layer::setOpacity(double opacity) {
    setScreenNeedsUpdate();
    if (view_) {
        view_->setAlpha(opacity);
        return;
    }
    opacity_ = opacity;
}

bool Layer::isHidden() const {
    return view_ ? view_->hidden_ : hidden_;
}

void Layer::setHidden(bool hidden) {
    setScreenNeedsUpdate();
    if (view_) {
        view_->setHidden(hidden);
        return;
    }
    hidden_ = hidden;
}

std::optional<gfx::Color> Layer::backgroundColor() const {
    return view_ ? view_->backgroundColor_ : backgroundColor_;
}

void Layer::setBackgroundColor(std::optional<gfx::Color> color) {
    setScreenNeedsUpdate();
    if (view_) {
        view_->setBackgroundColor(color);
        return;
    }
    backgroundColor_ = color;
}

void Layer::setBorderWidth(double width) {
    setScreenNeedsUpdate();
    // Borders and corner radius live in the layer even when it has a view; there is no view
    // property to forward to.
    borderWidth_ = width;
}

void Layer::setBorderColor(const gfx::Color& color) {
    setScreenNeedsUpdate();
    borderColor_ = color;
}

void Layer::setCornerRadius(double radius) {
    setScreenNeedsUpdate();
    cornerRadius_ = radius;
}

bool Layer::masksToBounds() const {
    return view_ ? view_->clipsToBounds_ : masksToBounds_;
}

void Layer::setMasksToBounds(bool masks) {
    setScreenNeedsUpdate();
    if (view_) {
        view_->setClipsToBounds(masks);
        return;
    }
    masksToBounds_ = masks;
}

void Layer::setContents(std::shared_ptr<gfx::Image> image) {
    setScreenNeedsUpdate();
    contents_ = std::move(image);
    // The image now is the content, so a pending redraw is cancelled and displayIfNeeded will not
    // draw.
    needsDisplay_ = false;
}

void Layer::setMask(std::shared_ptr<Layer> mask) {
    setScreenNeedsUpdate();
    if (mask.get() == this) return;
    // A mask leaves the tree first, so it does not also appear as an ordinary sublayer.
    if (mask) mask->removeFromSuperlayer();
    mask_ = std::move(mask);
}

// ---- Tree ----

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) {
    insertSublayer(layer, sublayers_.size());
}

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index) {
    setScreenNeedsUpdate();
    if (!layer || layer.get() == this) return;
    auto self = weak_from_this();
    // Sublayers point back through a weak reference, which can exist only once a shared_ptr owns
    // this layer. That rules out calls from a constructor or on a layer on the stack.
    if (self.expired()) {
        VLOG_ERROR("insertSublayer on a layer that is not held by a shared_ptr");
        return;
    }
    // An ancestor added here would close a loop, and recursive walks such as layoutIfNeeded would
    // never end.
    for (auto up = superlayer(); up; up = up->superlayer()) {
        if (up == layer) {
            VLOG_ERROR("refusing to add a layer below itself");
            return;
        }
    }
    // The old parent's list may hold the last reference, and the argument may even refer to an
    // element of that list, so this copy keeps the layer alive through the removal.
    auto keep = layer;
    if (layer->superlayer().get() == this) {
        auto it = std::find(sublayers_.begin(), sublayers_.end(), layer);
        std::size_t current = static_cast<std::size_t>(it - sublayers_.begin());
        sublayers_.erase(it);
        // Erasing shifts later entries down by one. Moving A to index 2 in A, B, C leaves B, C;
        // the index becomes 1 and the result is B, A, C.
        if (index > current) --index;
    } else {
        layer->removeFromSuperlayer();
    }
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superlayer_ = self;
    needsLayout_ = true;
}

void Layer::insertSublayerAbove(const std::shared_ptr<Layer>& layer, const std::shared_ptr<Layer>& sibling) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    // An unknown sibling puts the layer on top here, and at the bottom in insertSublayerBelow.
    if (it == sublayers_.end()) {
        addSublayer(layer);
        return;
    }
    insertSublayer(layer, static_cast<std::size_t>(it - sublayers_.begin()) + 1);
}

void Layer::insertSublayerBelow(const std::shared_ptr<Layer>& layer, const std::shared_ptr<Layer>& sibling) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    if (it == sublayers_.end()) {
        insertSublayer(layer, 0);
        return;
    }
    insertSublayer(layer, static_cast<std::size_t>(it - sublayers_.begin()));
}

void Layer::removeFromSuperlayer() {
    setScreenNeedsUpdate();
    auto parent = superlayer();
    if (!parent) return;
    std::erase_if(parent->sublayers_, [this](const auto& l) { return l.get() == this; });
    superlayer_.reset();
}

void Layer::layoutIfNeeded() {
    // Held so that layoutSublayers can drop the last outside reference without destroying the
    // layer midway.
    auto self = weak_from_this().lock();
    if (needsLayout_) {
        // Cleared before the call, so a layout request made during layoutSublayers survives for
        // the next pass.
        needsLayout_ = false;
        layoutSublayers();
    }
    // Works on a copy, as a sublayer's layout may add or remove siblings during the loop.
    auto sublayers = sublayers_;
    for (const auto& sub : sublayers) sub->layoutIfNeeded();
}

// ---- Keys ----

std::optional<AnimatableValue> Layer::valueForKey(std::string_view key) const {
    // Built-in keys win over stored values, and defaultValueForKey is asked last. An unknown key
    // gives nothing.
    if (key == "opacity") return opacity();
    if (key == "position") return position();
    if (key == "bounds") return bounds();
    if (key == "bounds.size") return bounds().size;
    if (key == "frame") return frame();
    if (key == "anchorPoint") return anchorPoint_;
    if (key == "transform") return affineTransform();
    if (key == "zPosition") return zPosition_;
    if (key == "cornerRadius") return cornerRadius_;
    if (key == "borderWidth") return borderWidth_;
    if (key == "borderColor") return borderColor_;
    if (key == "backgroundColor") return toAnimatable(backgroundColor());
    if (key == "shadowColor") return shadowColor_;
    if (key == "shadowOpacity") return shadowOpacity_;
    if (key == "shadowRadius") return shadowRadius_;
    if (key == "shadowOffset") return shadowOffset_;
    if (key == "rasterizationScale") return rasterizationScale_;
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    return defaultValueForKey(key);
}

std::optional<AnimatableValue> Layer::defaultValueForKey(std::string_view key) const {
    return std::nullopt;
}

void Layer::setValue(const std::string& key, AnimatableValue value) {
    setScreenNeedsUpdate();
    // Passes the property's current value as the fallback for a value that yields no number.
    auto layerNumber = [&](double fallback) { return doubleValue(value, fallback); };
    if (key == "opacity") {
        setOpacity(layerNumber(opacity()));
    } else if (key == "position" && std::holds_alternative<gfx::Point>(value)) {
        setPosition(std::get<gfx::Point>(value));
    } else if (key == "bounds" && std::holds_alternative<gfx::Rect>(value)) {
        setBounds(std::get<gfx::Rect>(value));
    } else if (key == "anchorPoint" && std::holds_alternative<gfx::Point>(value)) {
        setAnchorPoint(std::get<gfx::Point>(value));
    } else if (key == "transform" && std::holds_alternative<gfx::AffineTransform>(value)) {
        setAffineTransform(std::get<gfx::AffineTransform>(value));
    } else if (key == "zPosition") {
        zPosition_ = layerNumber(zPosition_);
    } else if (key == "cornerRadius") {
        cornerRadius_ = layerNumber(cornerRadius_);
    } else if (key == "borderWidth") {
        borderWidth_ = layerNumber(borderWidth_);
    } else if (key == "borderColor" && colorValue(value)) {
        borderColor_ = *colorValue(value);
    } else if (key == "backgroundColor") {
        // An empty colour clears the background, unlike the border colour, which such a value
        // leaves alone.
        setBackgroundColor(colorValue(value));
    } else if (key == "shadowOpacity") {
        shadowOpacity_ = layerNumber(shadowOpacity_);
    } else if (key == "shadowRadius") {
        shadowRadius_ = layerNumber(shadowRadius_);
    } else {
        values_[key] = std::move(value);
    }
    if (needsDisplayForKey(key)) setNeedsDisplay();
}

bool Layer::needsDisplayForKey(std::string_view key) const {
    // Answering true for a key makes setValue and the start and end of an animation on it request
    // a redraw.
    return false;
}

// ---- Display ----

void Layer::drawInContext(gfx::DrawingContext& context) {
    // The context is not handed on, as drawRect takes only a rectangle; a view such as the label
    // finds it through DrawingContext::current().
    if (view_) view_->drawRect(view_->bounds_);
}

void Layer::displayIfNeeded(gfx::DrawingContext& context) {
    if (!needsDisplay_) return;
    // Cleared before drawing, so a request made while drawing stays pending.
    needsDisplay_ = false;
    drawInContext(context);
}

void Layer::renderInContext(gfx::DrawingContext& context) {
    renderLayerInContext(*this, context, true);
}

std::shared_ptr<gfx::Image> Layer::renderToImage(double scale) {
    gfx::Rect b = bounds();
    if (b.isEmpty()) return nullptr;
    auto context = gfx::DrawingContext::beginImage(b.size, false, scale);
    if (!context) return nullptr;
    // Moves the bounds' origin to the image's corner: with an origin of (0, 40), content at y = 40
    // lands at 0.
    context->translate(-b.origin.x, -b.origin.y);
    renderLayerInContext(*this, *context, false);
    return context->makeImage();
}

// ---- Animations ----

void Layer::addAnimation(BasicAnimation animation, const std::string& key) {
    setScreenNeedsUpdate();
    auto self = weak_from_this();
    if (self.expired()) {
        VLOG_ERROR("addAnimation on a layer that is not held by a shared_ptr");
        return;
    }
    // A named animation replaces its predecessor, whose didStop gets false at once. Unnamed ones
    // pile up side by side.
    if (!key.empty()) removeAnimation(key);
    // The duration must be positive, since presentationValue divides by it.
    if (animation.duration <= 0) animation.duration = 0.25;
    auto running = std::make_unique<Running>();
    running->start = animation.beginTime > 0 ? animation.beginTime : layerNow();
    double repeats = std::max(1.0, animation.repeatCount);
    // A duration of 0.5 with 3 repeats and autoreverse lasts 0.5 * 3 * 2 = 3 seconds.
    running->total = animation.duration * repeats * (animation.autoreverses ? 2 : 1);
    running->key = key;
    running->serial = nextSerial_++;
    // Reads keyPath before the animation is moved away below.
    if (needsDisplayForKey(animation.keyPath)) setNeedsDisplay();
    running->animation = std::move(animation);
    std::uint64_t serial = running->serial;
    // Includes any delay before the start; a begin time far enough in the past gives 0 rather than
    // a negative wait.
    double after = std::max(0.0, running->start + running->total - layerNow());
    running_.push_back(std::move(running));
    fnd::RunLoop::main().postAfter(after, [self, serial] {
        if (auto layer = self.lock()) layer->finishAnimation(serial);
    });
}

void Layer::finishAnimation(std::uint64_t serial) {
    setScreenNeedsUpdate();
    auto it =
        std::find_if(running_.begin(), running_.end(), [&](const auto& r) { return r->serial == serial; });
    // The run was removed or replaced earlier and has already been told, so the late callback does
    // nothing.
    if (it == running_.end()) return;
    // Keeps the layer alive while didStop runs, as the callback may release it.
    auto self = shared_from_this();
    (*it)->ended = true;
    // Copied because the erase below destroys the run. The call comes last since it may change
    // running_ and invalidate the iterator.
    auto didStop = (*it)->animation.didStop;
    if (needsDisplayForKey((*it)->animation.keyPath)) setNeedsDisplay();
    if ((*it)->animation.removedOnCompletion) running_.erase(it);
    if (didStop) didStop(true);
}

void Layer::removeAnimation(const std::string& key) {
    setScreenNeedsUpdate();
    auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& r) { return r->key == key; });
    if (it == running_.end()) return;
    // Taken out of the list before the callback, which can then add a new animation under the same
    // key.
    auto stopped = std::move(*it);
    running_.erase(it);
    if (!stopped->ended && stopped->animation.didStop) stopped->animation.didStop(false);
}

void Layer::removeAllAnimations() {
    setScreenNeedsUpdate();
    // A view's layer also carries the view's block animations.
    if (view_) detail::AnimationSupport::removeAllAnimations(*view_);
    // Callbacks see an empty list, and animations they add survive because the loop walks the
    // moved-out ones.
    auto stopped = std::move(running_);
    running_.clear();
    for (const auto& r : stopped) {
        if (!r->ended && r->animation.didStop) r->animation.didStop(false);
    }
}

std::optional<BasicAnimation> Layer::animationForKey(const std::string& key) const {
    for (const auto& r : running_) {
        if (r->key == key) return r->animation;
    }
    return std::nullopt;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& r : running_) {
        if (!r->key.empty()) keys.push_back(r->key);
    }
    return keys;
}

AnimatableValue Layer::presentationValue(std::string_view keyPath) const {
    AnimatableValue model = valueForKey(keyPath).value_or(AnimatableValue{});
    double t = layerNow();
    // Newest first, so the latest animation on a key path that has a value to give wins over older
    // ones and the model.
    for (auto it = running_.rbegin(); it != running_.rend(); ++it) {
        const Running& r = **it;
        const BasicAnimation& anim = r.animation;
        if (anim.keyPath != keyPath) continue;
        // A missing end takes the model value, so giving only fromValue animates towards the
        // current property.
        AnimatableValue from = anim.fromValue.value_or(model);
        AnimatableValue to = anim.toValue.value_or(model);
        double local = t - r.start;
        bool fillsBackwards = anim.fillMode == FillMode::Backwards || anim.fillMode == FillMode::Both;
        bool fillsForwards = anim.fillMode == FillMode::Forwards || anim.fillMode == FillMode::Both;
        if (local < 0) {
            if (fillsBackwards) return from;
            continue;
        }
        if (r.ended || local >= r.total) {
            // An autoreversed run finishes where it began. Forward filling lasts only while the
            // run stays listed, so it normally needs removedOnCompletion to be false.
            if (fillsForwards) return anim.autoreverses ? from : to;
            continue;
        }
        // Drawn from the clock: the next frame differs while the animation runs.
        setScreenNeedsUpdate();
        double cycle = std::floor(local / anim.duration);
        double p = (local - cycle * anim.duration) / anim.duration;
        // Odd cycles run backwards. With a duration of 0.5, at 0.7 seconds the cycle is 1 and p is
        // 0.4, turned into 0.6; at 1.2 seconds the cycle is 2 and p stays 0.4.
        if (anim.autoreverses && static_cast<long long>(cycle) % 2 == 1) p = 1 - p;
        return interpolate(from, to, anim.timingFunction.evaluate(p));
    }
    return model;
}

bool Layer::isAnimating(std::string_view keyPath) const {
    double t = layerNow();
    for (const auto& r : running_) {
        // The clock is checked besides ended because the scheduled end may run late. A delayed run
        // does not count until it starts, nor does one that only fills.
        if (r->animation.keyPath == keyPath && !r->ended && t >= r->start && t < r->start + r->total)
            return true;
    }
    return false;
}

std::string Layer::description() const {
    gfx::Rect f = frame();
    std::string out = "<" + className() + " frame=" + gfx::toString(f);
    // Properties are listed only when they differ from zero or are switched on, which keeps plain
    // layers short.
    if (cornerRadius_ != 0) out += " cornerRadius=" + layerNumber(cornerRadius_);
    if (borderWidth_ != 0)
        out += " borderWidth=" + layerNumber(borderWidth_) + " borderColor=" + borderColor_.description();
    if (masksToBounds()) out += " masksToBounds";
    if (shadowOpacity_ != 0) out += " shadowOpacity=" + layerNumber(shadowOpacity_);
    if (shouldRasterize_) out += " rasterized@" + layerNumber(rasterizationScale_);
    if (mask_) out += " mask=" + mask_->className();
    return out + ">";
}

}  // namespace ui
