#pragma once
// The ten-key pad of the Family PIN screens. Each button's tag is its digit; a press is reported to
// the delegate, which keeps the PIN (PINEntryView).
//
//   auto pad = NumberPadView::build(theme);   // the nib "NumberPadView"
//   pad->setDelegate(entryView);              // held weakly
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "ui/View.h"

namespace ui {
class Button;
}
class Theme;

class NumberPadViewDelegate {
  public:
    virtual ~NumberPadViewDelegate() = default;
    // 0 to 9.
    virtual void didPressNumber(int number) = 0;
};

class NumberPadView : public ui::View {
  public:
    std::string className() const override { return "NumberPadView"; }

    static std::shared_ptr<NumberPadView> build(const std::shared_ptr<Theme>& theme);
    static void registerNib();

    std::shared_ptr<NumberPadViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<NumberPadViewDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme) { theme_ = std::move(theme); }
    // The button that takes focus first: the lowest tag above 0 (the 1 key).
    std::shared_ptr<ui::View> preferredFocusedView() const;
    const std::vector<std::shared_ptr<ui::Button>>& numberPadButtons() const { return numberPadButtons_; }
    void setNumberPadButtons(std::vector<std::shared_ptr<ui::Button>> buttons) {
        numberPadButtons_ = std::move(buttons);
    }

    // Every digit button's action; a tag outside 0-9 is ignored.
    void numberButtonPressed(const std::shared_ptr<ui::Button>& sender);

  private:
    std::weak_ptr<NumberPadViewDelegate> delegate_;
    std::shared_ptr<Theme> theme_;
    std::vector<std::shared_ptr<ui::Button>> numberPadButtons_;
};
