#pragma once
// The next-episode panel's countdown text: "Next Episode Starts in 15 seconds", the lead-in white and
// the number with its unit in the tint colour. It keeps no count of its own: whoever runs the countdown
// hands it the seconds left at every tick and it rebuilds its whole text.

#include <cstdint>

#include "ui/Label.h"

class CountdownTimerLabel : public ui::Label {
  public:
    static constexpr double kDefaultFontSize = 17.0;

    std::string className() const override { return "CountdownTimerLabel"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    double fontSize() const { return fontSize_; }
    void setFontSize(double size) { fontSize_ = size; }

    void updateCountdownLabelWithTimeLeft(std::int64_t timeLeft);

  private:
    double fontSize_ = kDefaultFontSize;
};
