#pragma once
// Internal: the views that alerts, alert views and activity sheets are made of. Headless, they hold
// their texts for the driver and the dump, and buttons act when a touch ends on them.

#include <functional>
#include <memory>
#include <string>

#include "ui/View.h"

namespace ui::detail {

// A line of text: the title or the message of an alert.
class AlertTextView : public View {
  public:
    std::string className() const override { return kind_; }
    void configure(std::string kind, std::string text) {
        kind_ = std::move(kind);
        text_ = std::move(text);
        setUserInteractionEnabled(false);
    }
    std::optional<std::string> descriptionText() const override { return text_; }

  private:
    std::string kind_ = "AlertText";
    std::string text_;
};

// A button: acts when a touch that began on it ends inside it.
class AlertButtonView : public View {
  public:
    std::string className() const override { return "AlertButton"; }
    void configure(std::string title, std::string state, bool enabled, std::function<void()> action);
    std::optional<std::string> descriptionText() const override { return title_; }
    std::string descriptionState() const override;
    bool isEnabled() const { return enabled_; }
    void touchesBegan(const TouchList& touches, const Event* event) override {}
    void touchesMoved(const TouchList& touches, const Event* event) override {}
    void touchesCancelled(const TouchList& touches, const Event* event) override {}
    void touchesEnded(const TouchList& touches, const Event* event) override;

  private:
    std::string title_;
    std::string state_;
    bool enabled_ = true;
    std::function<void()> action_;
};

// The box that stacks the parts of an alert from top to bottom.
class AlertBoxView : public View {
  public:
    std::string className() const override { return kind_; }
    void setKind(std::string kind) { kind_ = std::move(kind); }
    static constexpr double kWidth = 270;
    // The height that fits its parts.
    double fittingHeight() const;
    void layoutSubviews() override;
    // Centres a box of the fitting height in `container`.
    void placeIn(const View& container);

  private:
    static double heightOf(const View& part);
    std::string kind_ = "AlertBox";
};

// The full-screen view that keeps an alert's box centred.
class AlertHostView : public View {
  public:
    void layoutSubviews() override;
};

}  // namespace ui::detail
