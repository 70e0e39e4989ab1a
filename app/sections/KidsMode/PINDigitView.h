#pragma once
// One position of the PIN digit row: the typed digit, the dot that masks it and the bar under an empty
// position. Which of the three shows is the state; only alpha values change, so a state set inside an
// animation block animates.
//
//   auto cell = PINDigitView::build();       // the nib "PINDigitView"; stops the program without it
//   cell->setCharacter('4');
//   cell->setState(PINDigitView::State::SetAndVisible);
//
// The themes colour its two labels (ThemeablePINDigit). Main thread only.

#include <memory>
#include <optional>

#include "Theme/Theme.h"
#include "ui/View.h"

namespace ui {
class Label;
}

class PINDigitView : public ui::View, public ThemeablePINDigit {
  public:
    enum class State { Unset, SetAndVisible, SetAndInvisible };

    std::string className() const override { return "PINDigitView"; }

    static std::shared_ptr<PINDigitView> build();
    // The nib "PINDigitView" (registered on first use by build, so tests need no set-up).
    static void registerNib();

    void awakeFromNib() override;

    const std::shared_ptr<ui::Label>& digitLabel() const override { return digitLabel_; }
    const std::shared_ptr<ui::Label>& dotLabel() const override { return dotLabel_; }
    const std::shared_ptr<ui::View>& underlineView() const { return underlineView_; }
    void setOutlets(std::shared_ptr<ui::Label> digitLabel, std::shared_ptr<ui::Label> dotLabel,
                    std::shared_ptr<ui::View> underlineView);

    State state() const { return state_; }
    // Sets the alpha of the digit, the dot and the underline; the texts stay.
    void setState(State state);
    // The digit label's text: the character, or "" for none.
    void setCharacter(std::optional<char> character);

  private:
    std::shared_ptr<ui::Label> digitLabel_;
    std::shared_ptr<ui::Label> dotLabel_;
    std::shared_ptr<ui::View> underlineView_;
    State state_ = State::Unset;
};
