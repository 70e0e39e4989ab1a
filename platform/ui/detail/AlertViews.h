#pragma once
// Internal: the views that alerts, alert views and activity sheets are made of, drawn as the phone
// and tablet platform draws them.
//
// An alert is a rounded box 270 points wide in the middle of the screen over a dimmed page: the title in
// bold, the message, its text fields, then the buttons under hairlines, side by side when there are two, one
// above the other otherwise. An action sheet rises from the bottom of a phone over a dimmed page, its
// cancel button in a rounded group of its own beneath the others; on a tablet it shows in a popover
// that points at its source (centred without one) over the page as it is, without its cancel button
// (a tap outside the popover cancels). A box taller than the screen scrolls.
//
//   auto host = ui::View::create<ui::detail::AlertHostView>(screenBounds);
//   auto box = ui::View::create<ui::detail::AlertBoxView>();
//   box->setKind("Alert");            // its name in the dump
//   box->addSubview(title);           // texts, text fields, then the buttons, in order
//   host->setBox(box, ui::detail::AlertLook::Alert);
//
// The views keep their texts for the driver and the dump; a button highlights while a touch that
// began on it is inside it and acts when the touch ends there, or, slid onto another button of the
// alert, that one does.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Geometry.h"
#include "graphics/Path.h"
#include "ui/AlertRegistry.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

namespace ui::detail {

enum class AlertLook { Alert, Sheet, Popover };

// How an action sheet shows on this device: from the bottom on a phone, in a popover on a tablet.
AlertLook actionSheetLook();

// The colours and fonts the alert views share with the alert's text fields.
namespace alertstyle {
gfx::Color tint();
gfx::Color destructive();
gfx::Color disabled();
gfx::Color boxBackground();
gfx::Color hairline();
gfx::Font fieldFont();
inline constexpr double kFieldHeight = 28;
}  // namespace alertstyle

// A block of text: the title or the message of an alert, wrapped to the box's width.
class AlertTextView : public View {
  public:
    std::string className() const override { return kind_; }
    void configure(std::string kind, std::string text) {
        kind_ = std::move(kind);
        text_ = std::move(text);
        setUserInteractionEnabled(false);
    }
    std::optional<std::string> descriptionText() const override { return text_; }

    bool isTitle() const { return kind_ == "AlertTitle"; }
    void setLook(AlertLook look);
    double heightForWidth(double width) const;
    void drawRect(const gfx::Rect& rect) override;

  private:
    gfx::Font font() const;
    gfx::Color color() const;
    std::string kind_ = "AlertText";
    std::string text_;
    AlertLook look_ = AlertLook::Alert;
};

struct AlertButtonSpec {
    std::string title;
    AlertButtonRole role = AlertButtonRole::Default;
    bool preferred = false;
    // Whether it takes taps now (read at each touch and picture); none: always.
    std::function<bool()> enabled;
    std::function<void()> action;
};

// A button: highlights while pressed, acts when a touch that began on it ends inside it, as a control's
// does (within a finger's reach around it). A finger slid from it onto another button of its alert
// chooses that one instead, as on the platform: the highlight follows the finger, and the button under
// it when it lifts acts (none where that one is disabled).
class AlertButtonView : public View {
  public:
    std::string className() const override { return "AlertButton"; }
    void configure(AlertButtonSpec spec);
    std::optional<std::string> descriptionText() const override { return spec_.title; }
    std::string descriptionState() const override;
    const std::string& title() const { return spec_.title; }
    bool isEnabled() const { return !spec_.enabled || spec_.enabled(); }
    AlertButtonRole role() const { return spec_.role; }
    bool isPreferred() const { return spec_.preferred; }
    // Drawn bold: the alert's default button.
    bool isBold() const { return bold_; }
    bool isHighlighted() const { return highlighted_; }

    // Set by the box as it lays the buttons out.
    void setLook(AlertLook look, bool bold);
    // The highlight's shape (the button's group, rounded), in the button's coordinates.
    void setHighlightShape(gfx::Path shape);

    void touchesBegan(const TouchList& touches, const Event* event) override;
    void touchesMoved(const TouchList& touches, const Event* event) override;
    void touchesCancelled(const TouchList& touches, const Event* event) override;
    void touchesEnded(const TouchList& touches, const Event* event) override;
    void drawRect(const gfx::Rect& rect) override;

  private:
    // The buttons of its alert that are shown (itself among them).
    std::vector<std::shared_ptr<AlertButtonView>> alertButtons();
    // The button a touch that began on this one chooses: another button of the alert it lies on (none
    // when that one is disabled), else this one within a button's reach of it (ui::touchCountsAsInside).
    std::shared_ptr<AlertButtonView> buttonUnder(const TouchList& touches, const Event* event);
    void highlightOnly(const std::shared_ptr<AlertButtonView>& chosen);
    void setHighlighted(bool highlighted);
    AlertButtonSpec spec_;
    AlertLook look_ = AlertLook::Alert;
    bool bold_ = false;
    bool highlighted_ = false;
    std::optional<gfx::Path> highlightShape_;
};

// The box: lays out its parts from top to bottom and draws the backgrounds and hairlines between
// them; scrolls when it is given less height than its parts take.
class AlertBoxView : public ScrollView {
  public:
    static constexpr double kWidth = 270;
    static constexpr double kCornerRadius = 13;

    std::string className() const override { return kind_; }
    std::string descriptionState() const override { return {}; }
    void setKind(std::string kind) { kind_ = std::move(kind); }
    AlertLook look() const { return look_; }
    void setLook(AlertLook look);

    // The height that shows every part at `width`.
    double fittingHeight(double width) const;
    void layoutSubviews() override;
    void drawRect(const gfx::Rect& rect) override;
    void didAddSubview(const std::shared_ptr<View>& subview) override;

  private:
    struct Line {
        gfx::Point from;
        double length = 0;
        bool vertical = false;
    };
    struct Placed {
        std::shared_ptr<View> view;
        gfx::Rect frame;
        bool bold = false;    // a button's title
        bool hidden = false;  // a popover's cancel button
        std::optional<gfx::Rect> group;
    };
    struct Plan {
        std::vector<Placed> frames;
        std::vector<gfx::Rect> groups;  // the rounded backgrounds of a sheet
        std::vector<Line> lines;
        double height = 0;
    };
    Plan plan(double width) const;
    void planButtons(double width, double y, Plan& plan) const;

    std::string kind_ = "AlertBox";
    AlertLook look_ = AlertLook::Alert;
    Plan laidOut_;
};

// The full-screen view under an alert: dims the page (not under a popover), places the box in the
// middle, at the bottom or beside its popover's source, draws the popover's bubble, and takes every
// touch that misses the box, so that the page beneath takes none.
class AlertHostView : public View {
  public:
    static constexpr double kDimming = 0.4;

    void setBox(const std::shared_ptr<AlertBoxView>& box, AlertLook look);
    // Where a popover points: `rect` in `view`'s coordinates, or its bounds.
    void setPopoverSource(const std::shared_ptr<View>& view, std::optional<gfx::Rect> rect);
    // Runs when a touch begins and ends outside the box.
    void setTappedOutside(std::function<void()> handler) { tappedOutside_ = std::move(handler); }

    void layoutSubviews() override;
    void drawRect(const gfx::Rect& rect) override;
    void touchesBegan(const TouchList& touches, const Event* event) override;
    void touchesMoved(const TouchList& touches, const Event* event) override {}
    void touchesCancelled(const TouchList& touches, const Event* event) override { outsideTouch_ = false; }
    void touchesEnded(const TouchList& touches, const Event* event) override;

  private:
    struct Arrow {
        gfx::Point tip;
        gfx::Point baseFrom, baseTo;
    };
    std::optional<gfx::Rect> sourceInHost();
    gfx::Rect placePopover(AlertBoxView& box, const gfx::Rect& source);
    bool outside(const TouchList& touches);

    std::weak_ptr<AlertBoxView> box_;
    AlertLook look_ = AlertLook::Alert;
    std::weak_ptr<View> sourceView_;
    std::optional<gfx::Rect> sourceRect_;
    std::optional<Arrow> arrow_;
    std::function<void()> tappedOutside_;
    bool outsideTouch_ = false;
};

}  // namespace ui::detail
