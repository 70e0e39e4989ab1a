#pragma once
// Fixtures shared by the view, constraint, animation and layer tests: a manual clock, a clean run
// loop, and small view subclasses that stand in for labels and windows.

#include <gtest/gtest.h>

#include <memory>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "ui/View.h"

namespace uitest {

class ClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Time starts at 0 so that sums of short durations stay exact.
        clock_ = std::make_shared<fnd::ManualClock>(0.0);
        fnd::setCurrentClock(clock_);
        fnd::RunLoop::main().reset();
    }
    void TearDown() override {
        fnd::RunLoop::main().reset();
        fnd::setCurrentClock(nullptr);
    }
    static void advance(double seconds) { fnd::RunLoop::main().advance(seconds); }
    static void drain() { fnd::RunLoop::main().runUntilIdle(); }

    std::shared_ptr<fnd::ManualClock> clock_;
};

// The root of a window's hierarchy.
class TestWindow : public ui::View {
  public:
    bool isWindow() const override { return true; }
    std::string className() const override { return "TestWindow"; }
};

// A label stand-in: a fixed intrinsic size that can change, and a text for descriptions.
class SizedView : public ui::View {
  public:
    std::string className() const override { return "SizedView"; }
    gfx::Size intrinsicContentSize() const override { return size_; }
    void setIntrinsicSize(gfx::Size size) {
        size_ = size;
        invalidateIntrinsicContentSize();
    }
    std::optional<std::string> descriptionText() const override { return text_; }
    void setText(std::string text) { text_ = std::move(text); }

  private:
    gfx::Size size_{ui::kViewNoIntrinsicMetric, ui::kViewNoIntrinsicMetric};
    std::optional<std::string> text_;
};

// Counts layout passes.
class CountingView : public ui::View {
  public:
    int layouts = 0;
    void layoutSubviews() override {
        ++layouts;
        View::layoutSubviews();
    }
};

inline std::shared_ptr<ui::View> constrainedView() {
    auto v = ui::View::create();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    return v;
}

inline std::shared_ptr<SizedView> label(double width, double height) {
    auto v = ui::View::create<SizedView>();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    v->setIntrinsicSize({width, height});
    return v;
}

}  // namespace uitest
