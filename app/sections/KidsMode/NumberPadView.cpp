/*
 * Builds the ten-key pad in code and registers it under a nib name, so that build() loads it as it
 * would an archived view. build() registers the nib on first use, loads a pad and then attaches
 * the theme. Each key carries its digit as its tag, and numberButtonPressed() turns that tag into
 * one call to the delegate; the pad keeps no typed digits itself.
 */
#include "KidsMode/NumberPadView.h"

#include <algorithm>
#include <cstdlib>

#include "Theme/KidsModeTheme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "foundation/Log.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"

namespace {
constexpr const char* kNibName = "NumberPadView";
// With the gap below, the pad measures 3 * 60 + 2 * 12 = 204 by 4 * 60 + 3 * 12 = 276.
// PINEntryView's pad frame repeats these numbers, so change them together.
constexpr double kKeySize = 60;
constexpr double kGap = 12;
}  // namespace

void NumberPadView::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto pad = ui::View::createFromNib<NumberPadView>();
        pad->setFrame({{0, 0}, {3 * kKeySize + 2 * kGap, 4 * kKeySize + 3 * kGap}});
        using Mask = ui::AutoresizingMask;
        std::vector<std::shared_ptr<ui::Button>> buttons;
        // 1 2 3 / 4 5 6 / 7 8 9 / _ 0 _
        for (int digit = 0; digit <= 9; ++digit) {
            // 0 takes slot 10, the middle of the fourth row (10 / 3 = 3, 10 % 3 = 1). The others
            // take slots 0 to 8: 6 lands in slot 5, row 1, column 2, at x 144, y 72.
            const int index = digit == 0 ? 10 : digit - 1;
            const int row = index / 3, column = index % 3;
            auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
            button->setFrame({{column * (kKeySize + kGap), row * (kKeySize + kGap)}, {kKeySize, kKeySize}});
            // Only the margins flex, so a resized pad spreads its keys but leaves them 60 x 60,
            // which the corner radius of half a key needs to draw circles.
            button->setAutoresizingMask(Mask::FlexibleLeftMargin | Mask::FlexibleRightMargin |
                                        Mask::FlexibleTopMargin | Mask::FlexibleBottomMargin);
            button->setTag(digit);
            button->setTitle(std::to_string(digit), ui::ControlState::Normal);
            button->setTitleColor(LumenoTheme::dezodiBlueColor(), ui::ControlState::Normal);
            button->titleLabel()->setFont(LumenoTheme::lightFontWithSize(30));
            button->layer()->setCornerRadius(kKeySize / 2);
            button->layer()->setBorderWidth(1);
            button->layer()->setBorderColor(LumenoTheme::dezodiBlueColor());
            button->setAccessibilityIdentifier("number" + std::to_string(digit));
            button->addTarget(pad, &NumberPadView::numberButtonPressed, ui::ControlEvents::TouchUpInside);
            pad->addSubview(button);
            buttons.push_back(button);
        }
        pad->setNumberPadButtons(std::move(buttons));
        pad->awakeFromNib();
        return std::static_pointer_cast<ui::View>(pad);
    });
}

std::shared_ptr<NumberPadView> NumberPadView::build(const std::shared_ptr<Theme>& theme) {
    if (!ui::Nib::exists(kNibName)) registerNib();
    auto pad = ui::loadInstanceFromNib<NumberPadView>(kNibName);
    if (!pad) {
        VLOG_ERROR("Failed to load NumberPadView from nib");
        std::abort();
    }
    pad->setTheme(theme);
    pad->setTranslatesAutoresizingMaskIntoConstraints(false);
    return pad;
}

std::shared_ptr<ui::View> NumberPadView::preferredFocusedView() const {
    std::shared_ptr<ui::Button> first;
    // The buttons are stored with 0 first, so the search compares tags instead of taking the front
    // one. The result is null when no tag is above 0.
    for (const auto& button : numberPadButtons_) {
        if (button->tag() > 0 && (!first || button->tag() < first->tag())) first = button;
    }
    return first;
}

void NumberPadView::numberButtonPressed(const std::shared_ptr<ui::Button>& sender) {
    const int tag = sender->tag();
    if (tag < 0 || tag > 9) return;
    // The delegate is held weakly; once it is gone, a press does nothing.
    if (auto delegate = delegate_.lock()) delegate->didPressNumber(tag);
}
