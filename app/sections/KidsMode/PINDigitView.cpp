/*
 * Builds one cell of the PIN row in code, registered as a nib: two labels stacked on the same spot
 * and a bar beneath them. setState() picks what shows through alpha alone, while setCharacter()
 * changes only the digit's text, so the two can be called in either order. build() puts a new cell
 * into the Unset state before handing it out.
 */
#include "KidsMode/PINDigitView.h"

#include <cstdlib>

#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "foundation/Log.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"

namespace {
constexpr const char* kPINDigitViewNibName = "PINDigitView";
// In a 44 x 56 cell the labels take the top 48 points, and the bar runs from x 4 to 40 and y 52 to
// 56, leaving 4 points between them.
constexpr gfx::Size kCellSize{44, 56};
constexpr double kUnderlineHeight = 4;
}  // namespace

void PINDigitView::registerNib() {
    ui::Nib::registerNib(kPINDigitViewNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto cell = ui::View::createFromNib<PINDigitView>();
        cell->setFrame({{0, 0}, kCellSize});
        using Mask = ui::AutoresizingMask;
        auto makeLabel = [&](const std::string& identifier, double size) {
            auto label = ui::View::create<ui::Label>({{0, 0}, {kCellSize.width, kCellSize.height - 8}});
            label->setTextAlignment(gfx::TextAlignment::Center);
            label->setFont(LumenoTheme::mediumFontWithSize(size));
            label->setAccessibilityIdentifier(identifier);
            label->setAutoresizingMask(Mask::FlexibleWidth | Mask::FlexibleHeight);
            cell->addSubview(label);
            return label;
        };
        auto digit = makeLabel("digitLabel", 34);
        auto dot = makeLabel("dotLabel", 30);
        // The dot's text is fixed here once; masking a digit only raises this label's alpha.
        dot->setText("\u25CF");
        auto underline = ui::View::create(
            {{4, kCellSize.height - kUnderlineHeight}, {kCellSize.width - 8, kUnderlineHeight}});
        underline->setAutoresizingMask(Mask::FlexibleWidth | Mask::FlexibleTopMargin);
        cell->addSubview(underline);
        // The outlets must be in place before awakeFromNib(), which dereferences the underline.
        cell->setOutlets(digit, dot, underline);
        cell->awakeFromNib();
        return std::static_pointer_cast<ui::View>(cell);
    });
}

std::shared_ptr<PINDigitView> PINDigitView::build() {
    if (!ui::Nib::exists(kPINDigitViewNibName)) registerNib();
    auto cell = ui::loadInstanceFromNib<PINDigitView>(kPINDigitViewNibName);
    if (!cell) {
        VLOG_ERROR("Failed to load PINDigitView from nib");
        std::abort();
    }
    // Needed even though Unset is already the member's initial value: the call is what hides the
    // labels, and the dot has its text from the start.
    cell->setState(State::Unset);
    cell->setTranslatesAutoresizingMaskIntoConstraints(false);
    return cell;
}

void PINDigitView::setOutlets(std::shared_ptr<ui::Label> digitLabel, std::shared_ptr<ui::Label> dotLabel,
                              std::shared_ptr<ui::View> underlineView) {
    digitLabel_ = std::move(digitLabel);
    dotLabel_ = std::move(dotLabel);
    underlineView_ = std::move(underlineView);
}

void PINDigitView::awakeFromNib() {
    ui::View::awakeFromNib();
    underlineView_->setBackgroundColor(LumenoTheme::dezodiBlueColor());
    underlineView_->layer()->setCornerRadius(3);
    underlineView_->setClipsToBounds(true);
}

void PINDigitView::setState(State state) {
    state_ = state;
    // Unset shows the bar alone, SetAndVisible the digit above the bar, SetAndInvisible the dot
    // without the bar.
    digitLabel_->setAlpha(state == State::SetAndVisible ? 1 : 0);
    dotLabel_->setAlpha(state == State::SetAndInvisible ? 1 : 0);
    underlineView_->setAlpha(state == State::SetAndInvisible ? 0 : 1);
}

void PINDigitView::setCharacter(std::optional<char> character) {
    // The parentheses matter: they make a string of one copy of the character, where braces would
    // make a two-character string starting with code 1.
    digitLabel_->setText(character ? std::string(1, *character) : std::string());
}
