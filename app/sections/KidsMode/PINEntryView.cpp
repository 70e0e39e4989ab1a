/*
 * Assembles the PIN entry from a row of digits, a number pad and a delete button, and carries
 * input between them. A key press arrives from the pad in didPressNumber(), goes into the row,
 * which holds the text, and reaches the delegate once the row is full. The delete button's
 * visibility follows the row's text. An animated clear shakes the row first and empties it
 * afterwards, and shaking_ keeps new digits out in between.
 */
#include "KidsMode/PINEntryView.h"

#include <cstdlib>

#include "KidsMode/PINEntryViewDeleteButton.h"
#include "KidsMode/PINView.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/UIView+AutoLayoutHelpers.h"
#include "foundation/Log.h"
#include "ui/Animation.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"

namespace {
constexpr const char* kPINEntryViewNibName = "PINEntryView";
// The parts fill this exactly: the pad ends at 72 + 276 = 348, and both the row (38 + 224 + 38)
// and the pad (48 + 204 + 48) are centred in 300.
constexpr gfx::Size kSize{300, 348};
constexpr double kPadTop = 72;
constexpr double kKey = 60;
// Must equal the pad's own key size plus gap (60 + 12), or the delete button drifts off the grid
// of keys.
constexpr double kKeyStep = 72;  // a key and the gap after it
const gfx::Rect kPINFrame{{38, 0}, {224, 56}};
const gfx::Rect kPadFrame{{48, kPadTop}, {204, 276}};
// The third column of the fourth row, which the pad leaves empty beside its 0: x 48 + 144 = 192, y
// 72 + 216 = 288.
const gfx::Rect kDeleteFrame{{48 + 2 * kKeyStep, kPadTop + 3 * kKeyStep}, {kKey, kKey}};

// The shake: a horizontal offset per keyframe, each starting where the one before ends.
struct ShakeStep {
    double start;
    double duration;
    double offset;
};
// Times are fractions of the whole shake, and the durations add up to 1. The first and last steps
// move 10 points in 0.125, the middle ones 20 points in 0.25, so the pace is even. The closing
// offset of 0 brings the row back to its place.
constexpr ShakeStep kShake[] = {
    {0.0, 0.125, -10}, {0.125, 0.25, 10}, {0.375, 0.25, -10}, {0.625, 0.25, 10}, {0.875, 0.125, 0},
};
}  // namespace

void PINEntryView::registerNib() {
    ui::Nib::registerNib(kPINEntryViewNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto entry = ui::View::createFromNib<PINEntryView>();
        entry->setFrame({{0, 0}, kSize});
        using Mask = ui::AutoresizingMask;
        const auto centred = Mask::FlexibleLeftMargin | Mask::FlexibleRightMargin | Mask::FlexibleTopMargin |
                             Mask::FlexibleBottomMargin;
        auto pinContainer = ui::View::create(kPINFrame);
        pinContainer->setAutoresizingMask(centred);
        pinContainer->setAccessibilityIdentifier("pinViewContainerView");
        entry->addSubview(pinContainer);
        auto padContainer = ui::View::create(kPadFrame);
        padContainer->setAutoresizingMask(centred);
        padContainer->setAccessibilityIdentifier("numberPadContainerView");
        entry->addSubview(padContainer);
        auto deleteButton = ui::View::createFromNib<PINEntryViewDeleteButton>();
        deleteButton->setButtonType(ui::ButtonType::Custom);
        deleteButton->setFrame(kDeleteFrame);
        deleteButton->setAutoresizingMask(centred);
        deleteButton->setTitle(localized("Delete"), ui::ControlState::Normal);
        deleteButton->setTitleColor(LumenoTheme::dezodiBlueColor(), ui::ControlState::Normal);
        deleteButton->titleLabel()->setFont(LumenoTheme::regularFontWithSize(15));
        deleteButton->setAccessibilityIdentifier("deleteButton");
        deleteButton->addTarget(entry, &PINEntryView::deleteButtonPressed, ui::ControlEvents::TouchUpInside);
        // Added after the pad's container, whose frame covers this corner, so the button lies on
        // top and gets the touches.
        entry->addSubview(deleteButton);
        entry->setOutlets(deleteButton, padContainer, pinContainer);
        entry->awakeFromNib();
        return std::static_pointer_cast<ui::View>(entry);
    });
}

std::shared_ptr<PINEntryView> PINEntryView::build(const std::shared_ptr<Theme>& theme) {
    if (!ui::Nib::exists(kPINEntryViewNibName)) registerNib();
    auto entry = ui::loadInstanceFromNib<PINEntryView>(kPINEntryViewNibName);
    if (!entry) {
        VLOG_ERROR("Failed to load PINEntryView from nib");
        std::abort();
    }
    entry->theme_ = theme;
    entry->pinView_ = PINView::build(theme);
    entry->numberPadView_ = NumberPadView::build(theme);
    entry->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The row starts empty, so the button is hidden at once, without a fade.
    entry->deleteButton_->setVisible(false, false);
    // The pad keeps its delegate weakly, so the entry can own the pad and be its delegate without
    // a cycle.
    entry->numberPadView_->setDelegate(entry);
    AutoLayoutHelpers::addSubviewAndConstrainToBounds(*entry->numberPadContainerView_, entry->numberPadView_);
    AutoLayoutHelpers::addSubviewAndConstrainToBounds(*entry->pinViewContainerView_, entry->pinView_);
    return entry;
}

void PINEntryView::setOutlets(std::shared_ptr<PINEntryViewDeleteButton> deleteButton,
                              std::shared_ptr<ui::View> numberPadContainerView,
                              std::shared_ptr<ui::View> pinViewContainerView) {
    deleteButton_ = std::move(deleteButton);
    numberPadContainerView_ = std::move(numberPadContainerView);
    pinViewContainerView_ = std::move(pinViewContainerView);
}

std::shared_ptr<ui::View> PINEntryView::preferredFocusedView() const {
    // Answers the pad, not a key; the pad's own preferredFocusedView() names the key.
    return numberPadView_;
}

void PINEntryView::updateDeleteButton() {
    deleteButton_->setVisible(!pinView_->pinText().empty(), true);
}

void PINEntryView::didPressNumber(int number) {
    // During the shake the row still holds the old PIN, and a digit accepted now would be wiped
    // when the shake ends.
    if (number < 0 || number > 9 || shaking_) return;
    // The row stores characters, so 7 becomes '7'.
    pinView_->pushCharacter(static_cast<char>('0' + number));
    updateDeleteButton();
    // A copy, so the delegate can clear the row while it is still reading the PIN.
    const std::string text = pinView_->pinText();
    if (text.size() == pinView_->maxPINLength()) {
        // The delegate may release this view (a screen closing on success).
        auto protector = shared_from_this();
        if (auto delegate = delegate_.lock()) delegate->pinFilledWithText(text);
    }
}

void PINEntryView::deleteButtonPressed() {
    pinView_->popCharacter();
    // Runs after the pop, so that taking away the last digit also hides the button.
    updateDeleteButton();
}

void PINEntryView::clearWithAnimated(bool animated) {
    if (!animated) {
        // Lets the pad accept digits again at once, since this path has no completion to do it.
        shaking_ = false;
        pinView_->clearWithAnimated(false);
        deleteButton_->setVisible(false, false);
        return;
    }
    // The animation's blocks hold weak references, so a shake under way does not keep a closed
    // screen's views alive.
    std::weak_ptr<ui::View> weakContainer = pinViewContainerView_;
    std::weak_ptr<PINEntryView> weak = fnd::sharedSelf(this);
    // Raised before the animation is set up, so no press can slip in ahead of it.
    shaking_ = true;
    ui::View::animateKeyframes(
        clearAnimationDuration, 0, ui::KeyframeAnimationOptions::None,
        [weakContainer] {
            for (const auto& step : kShake) {
                ui::View::addKeyframe(step.start, step.duration, [weakContainer, offset = step.offset] {
                    if (auto container = weakContainer.lock())
                        container->setTransform(gfx::AffineTransform::makeTranslation(offset, 0));
                });
            }
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self) return;
            // The completion's flag is ignored on purpose: an interrupted shake must lower this
            // too, or the pad would stay dead.
            self->shaking_ = false;
            // The digits go only now, so the refused PIN stays in the row while it shakes.
            self->pinView_->clearWithAnimated(true);
            self->deleteButton_->setVisible(false, true);
        });
}
