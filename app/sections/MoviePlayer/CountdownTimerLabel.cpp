/*
 * Composes the countdown sentence from three styled runs and replaces the label's whole text on
 * each update.
 */
#include "MoviePlayer/CountdownTimerLabel.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "graphics/AttributedString.h"

void CountdownTimerLabel::initWithFrame(const gfx::Rect& frame) {
    fontSize_ = kDefaultFontSize;
    ui::Label::initWithFrame(frame);
}

void CountdownTimerLabel::initWithCoder() {
    fontSize_ = kDefaultFontSize;
    ui::Label::initWithCoder();
}

void CountdownTimerLabel::updateCountdownLabelWithTimeLeft(std::int64_t timeLeft) {
    // Only exactly 1 takes the singular, so zero reads "0 seconds".
    const std::string unit = localized(timeLeft == 1 ? "second" : "seconds");
    // The font is made anew on each update, so a changed size shows from the next one.
    const auto font = gfx::Font::system(fontSize_, gfx::FontWeight::Light);
    const auto tint = LumenoTheme::dezodiBlueColor();
    gfx::AttributedString text;
    text.append(localized("Next Episode Starts in"),
                {{gfx::kForegroundColorAttribute, gfx::Color::white()}, {gfx::kFontAttribute, font}});
    // The number's run carries the spaces on both sides, so the localized pieces need none of
    // their own.
    text.append(" " + std::to_string(timeLeft) + " ",
                {{gfx::kForegroundColorAttribute, tint}, {gfx::kFontAttribute, font}});
    text.append(unit, {{gfx::kForegroundColorAttribute, tint}, {gfx::kFontAttribute, font}});
    setAttributedText(std::move(text));
}
