#pragma once
// The on-screen keyboard's notifications. There is no keyboard to draw; what remains is what screens
// observe: when a text field becomes first responder the keyboard "slides in", and when the last one
// resigns it slides out.
//
//   token_ = fnd::NotificationCenter::defaultCenter().addObserver(ui::kKeyboardWillShowNotification,
//       nullptr, [weak](const fnd::Notification& n) {
//           auto end = ui::rectFromValue(n.userInfo[ui::kKeyboardFrameEndUserInfoKey]);
//           double duration = n.userInfo[ui::kKeyboardAnimationDurationUserInfoKey].doubleValue();
//           ...
//       });
//
// Order. Showing posts will-change-frame, then will-show; after the animation's duration on the run
// loop's clock, did-change-frame, then did-show. Hiding posts will-change-frame, will-hide, then
// did-change-frame and did-hide. The notifications have no object. Their user info holds the begin
// and end frames in screen coordinates (RectValue), the duration (0.25) and the curve (7, the
// keyboard's own curve, kept as a raw number).
//
// Moving first responder from one text field to another keeps the keyboard up: no notifications.
// Tests post notifications of their own with postNotification.

#include <optional>
#include <string>

#include "foundation/Value.h"
#include "graphics/Geometry.h"

namespace ui {

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* kKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";

inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";
inline constexpr const char* kKeyboardIsLocalUserInfoKey = "UIKeyboardIsLocalUserInfoKey";

// A rectangle boxed for user info and other dynamic values.
class RectValue : public fnd::Object {
  public:
    explicit RectValue(const gfx::Rect& rect) : rect_(rect) {}
    std::string className() const override { return "RectValue"; }
    const gfx::Rect& rect() const { return rect_; }

  private:
    gfx::Rect rect_;
};

fnd::Value valueWithRect(const gfx::Rect& rect);
// The rectangle of a RectValue; nothing for any other value.
std::optional<gfx::Rect> rectFromValue(const fnd::Value& value);

class Keyboard {
  public:
    static constexpr double kAnimationDuration = 0.25;
    static constexpr int kAnimationCurve = 7;

    static Keyboard& shared();

    bool isVisible() const { return visible_; }
    // Where the keyboard is now, in screen coordinates (below the screen while hidden).
    gfx::Rect frame() const;
    // The frames on the main screen for the idiom and orientation now.
    static gfx::Rect shownFrame();
    static gfx::Rect hiddenFrame();

    // Slide in or out, posting the notifications; nothing when already there.
    void show();
    void hide();

    // While one lives, a field that resigns does not hide the keyboard: the next one is taking over.
    class Handover {
      public:
        Handover();
        ~Handover();
        Handover(const Handover&) = delete;
        Handover& operator=(const Handover&) = delete;
    };

    // The user info of a keyboard notification.
    static fnd::Dictionary userInfo(const gfx::Rect& begin, const gfx::Rect& end,
                                    double duration = kAnimationDuration, int curve = kAnimationCurve);
    // Posts one keyboard notification as the system would (tests).
    static void postNotification(const std::string& name, const gfx::Rect& begin, const gfx::Rect& end,
                                 double duration = kAnimationDuration, int curve = kAnimationCurve);

    // Tests: hidden, no handover, no pending notifications counted.
    void resetForTesting();

  private:
    friend class TextField;
    // For text fields: the responder change that shows or hides the keyboard.
    void textInputDidBecomeFirstResponder();
    void textInputDidResignFirstResponder();
    void textInputWentAway();  // a first-responder field was destroyed: hide on the next turn

    Keyboard() = default;
    void slide(bool in);

    bool visible_ = false;
    int handoverDepth_ = 0;
    bool hideAfterHandover_ = false;
    unsigned generation_ = 0;  // drops did- notifications of a slide that another one replaced
    unsigned claims_ = 0;      // text inputs that became first responder, to spot a new owner
};

}  // namespace ui
