#pragma once
// The delete key of the PIN entry: shown only while there is something to delete.
//
//   deleteButton->setVisible(!row->pinText().empty(), true);   // fades in 0.125 s

#include "ui/Button.h"

class PINEntryViewDeleteButton : public ui::Button {
  public:
    static constexpr double animationDuration = 0.125;

    std::string className() const override { return "PINEntryViewDeleteButton"; }

    bool visible() const { return visible_; }
    // Alpha 1 when visible, else 0; animated in animationDuration.
    void setVisible(bool visible, bool animated);

  private:
    bool visible_ = true;
};
