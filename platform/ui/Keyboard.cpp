/*
 * Tracks whether the on-screen keyboard is up and announces each change through the default
 * notification center. Text inputs report gaining focus, losing it or going away; these calls
 * reach show() or hide(), which call slide() only when the state really changes. A Handover object
 * spans a move between fields, so a resignation inside it is held back until the outermost one
 * ends. Two counters let callbacks queued on the main run loop notice that they are out of date.
 */
#include "ui/Keyboard.h"

#include "foundation/Device.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

namespace ui {

fnd::Value valueWithRect(const gfx::Rect& rect) {
    return fnd::Value(std::make_shared<RectValue>(rect));
}

std::optional<gfx::Rect> rectFromValue(const fnd::Value& value) {
    if (auto boxed = value.object<RectValue>()) return boxed->rect();
    return std::nullopt;
}

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

namespace {

double keyboardHeight() {
    auto& device = fnd::Device::current();
    bool landscape = fnd::isLandscape(device.statusBarOrientation());
    if (device.userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad) return landscape ? 352 : 264;
    return landscape ? 162 : 216;
}

gfx::Rect screenBounds() {
    fnd::ScreenRect r = fnd::Device::current().mainScreenBounds();
    return {r.x, r.y, r.width, r.height};
}

}  // namespace

gfx::Rect Keyboard::shownFrame() {
    gfx::Rect screen = screenBounds();
    double height = keyboardHeight();
    return {screen.minX(), screen.maxY() - height, screen.width(), height};
}

gfx::Rect Keyboard::hiddenFrame() {
    gfx::Rect screen = screenBounds();
    return {screen.minX(), screen.maxY(), screen.width(), keyboardHeight()};
}

gfx::Rect Keyboard::frame() const {
    return visible_ ? shownFrame() : hiddenFrame();
}

fnd::Dictionary Keyboard::userInfo(const gfx::Rect& begin, const gfx::Rect& end, double duration, int curve) {
    fnd::Dictionary info;
    info.set(kKeyboardFrameBeginUserInfoKey, valueWithRect(begin));
    info.set(kKeyboardFrameEndUserInfoKey, valueWithRect(end));
    info.set(kKeyboardAnimationDurationUserInfoKey, duration);
    info.set(kKeyboardAnimationCurveUserInfoKey, curve);
    info.set(kKeyboardIsLocalUserInfoKey, true);
    return info;
}

void Keyboard::postNotification(const std::string& name, const gfx::Rect& begin, const gfx::Rect& end,
                                double duration, int curve) {
    fnd::NotificationCenter::defaultCenter().post(name, {}, userInfo(begin, end, duration, curve));
}

void Keyboard::slide(bool in) {
    // Set before posting, so an observer that asks for frame() already gets the end frame.
    visible_ = in;
    unsigned generation = ++generation_;
    gfx::Rect begin = in ? hiddenFrame() : shownFrame();
    gfx::Rect end = in ? shownFrame() : hiddenFrame();
    postNotification(kKeyboardWillChangeFrameNotification, begin, end);
    postNotification(in ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, begin, end);
    fnd::RunLoop::main().postAfter(kAnimationDuration, [generation, in, begin, end] {
        Keyboard& keyboard = Keyboard::shared();
        // A later slide has overtaken this one: a show numbered 1 followed at once by a hide
        // numbered 2 leaves the first callback silent.
        if (keyboard.generation_ != generation) return;
        postNotification(kKeyboardDidChangeFrameNotification, begin, end);
        postNotification(in ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, begin, end);
    });
}

void Keyboard::show() {
    // Taking focus cancels a hide noted earlier in the handover; visible_ is still true then, so
    // moving between fields posts nothing.
    hideAfterHandover_ = false;
    if (!visible_) slide(true);
}

void Keyboard::hide() {
    if (visible_) slide(false);
}

void Keyboard::textInputDidBecomeFirstResponder() {
    // Counted even when the keyboard is already up, because textInputWentAway() compares this
    // number to learn whether another field took over.
    ++claims_;
    show();
}

void Keyboard::textInputDidResignFirstResponder() {
    if (handoverDepth_ > 0) {
        hideAfterHandover_ = true;
        return;
    }
    hide();
}

void Keyboard::textInputWentAway() {
    unsigned claims = claims_;
    fnd::RunLoop::main().post([claims] {
        Keyboard& keyboard = Keyboard::shared();
        // Another field took the keyboard in the meantime.
        if (keyboard.claims_ == claims) keyboard.hide();
    });
}

Keyboard::Handover::Handover() {
    ++Keyboard::shared().handoverDepth_;
}

Keyboard::Handover::~Handover() {
    Keyboard& keyboard = Keyboard::shared();
    // Nested handovers count down, and only the last to end carries out a hide still pending.
    if (--keyboard.handoverDepth_ > 0 || !keyboard.hideAfterHandover_) return;
    keyboard.hideAfterHandover_ = false;
    keyboard.hide();
}

void Keyboard::resetForTesting() {
    visible_ = false;
    handoverDepth_ = 0;
    hideAfterHandover_ = false;
    // Advanced, not zeroed, so callbacks already queued hold numbers that no longer match.
    ++generation_;
    ++claims_;
}

}  // namespace ui
