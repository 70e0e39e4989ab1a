/*
 * Builds the digit row from a nib made in code and keeps the typed text and the cells in step. The
 * nib lays out tagged containers, build() puts one digit cell into each, and from then on the
 * length of the text is the index of the next free cell. Pushing and popping change the text at
 * once and leave the look of the cell to an animation that holds it weakly.
 */
#include "KidsMode/PINView.h"

#include <algorithm>
#include <cstdlib>

#include "KidsMode/PINDigitView.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/Theme.h"
#include "Views/UIView+AutoLayoutHelpers.h"
#include "foundation/Log.h"
#include "foundation/Weak.h"
#include "ui/Animation.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"

namespace {
constexpr const char* kPINViewNibName = "PINView";
constexpr int kPositions = 4;
constexpr double kCellWidth = 44;
constexpr double kCellHeight = 56;
constexpr double kSpacing = 16;
}  // namespace

void PINView::registerNib() {
    ui::Nib::registerNib(kPINViewNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto row = ui::View::createFromNib<PINView>();
        // Four cells of 44 and three gaps of 16 give 176 + 48 = 224; the cells start at 0, 60, 120
        // and 180.
        const double width = kPositions * kCellWidth + (kPositions - 1) * kSpacing;
        row->setFrame({{0, 0}, {width, kCellHeight}});
        std::vector<std::shared_ptr<ui::View>> containers;
        using Mask = ui::AutoresizingMask;
        for (int i = 0; i < kPositions; ++i) {
            auto container = ui::View::create({{i * (kCellWidth + kSpacing), 0}, {kCellWidth, kCellHeight}});
            // The tag is the position in the PIN: the setter below sorts by it, so the order in
            // which containers are added does not matter.
            container->setTag(i);
            container->setAutoresizingMask(Mask::FlexibleLeftMargin | Mask::FlexibleRightMargin |
                                           Mask::FlexibleTopMargin | Mask::FlexibleBottomMargin);
            row->addSubview(container);
            containers.push_back(container);
        }
        row->setPinDigitViewContainers(std::move(containers));
        row->awakeFromNib();
        return std::static_pointer_cast<ui::View>(row);
    });
}

std::shared_ptr<PINView> PINView::build(const std::shared_ptr<Theme>& theme) {
    // Registers the built-in layout on first use and keeps one that is already registered under
    // this name.
    if (!ui::Nib::exists(kPINViewNibName)) registerNib();
    auto row = ui::loadInstanceFromNib<PINView>(kPINViewNibName);
    if (!row) {
        VLOG_ERROR("Failed to load PINView from nib");
        std::abort();
    }
    if (!row->theme_) row->theme_ = KidsModeTheme::singleton();
    // The containers are already sorted here, so cell i stands at position i of the PIN;
    // pushCharacter and popCharacter rely on this.
    for (const auto& container : row->containers_) {
        auto cell = PINDigitView::build();
        row->pinDigitViews_.push_back(cell);
        container->addSubview(cell);
        // The cell must already be in its container, since it is constrained to its superview.
        AutoLayoutHelpers::constrainToSuperviewbounds(cell);
    }
    for (const auto& cell : row->pinDigitViews_) theme->applyToView(*cell, ThemeViewType::PINDigit);
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    return row;
}

void PINView::setPinDigitViewContainers(std::vector<std::shared_ptr<ui::View>> containers) {
    // Ascending by tag; equal tags keep no defined order.
    std::sort(containers.begin(), containers.end(),
              [](const auto& a, const auto& b) { return a->tag() < b->tag(); });
    // This must be set before build() makes the cells: the count is maxPINLength(), and each
    // position below it needs its own entry in pinDigitViews_.
    containers_ = std::move(containers);
}

void PINView::pushCharacter(char character) {
    // The length before the push is the index of the cell to fill: with "12" typed, n is 2 and the
    // third cell takes the digit.
    const std::size_t n = privatePINText_.size();
    if (n >= maxPINLength()) return;
    privatePINText_.push_back(character);
    std::weak_ptr<PINDigitView> weakCell = pinDigitViews_.at(n);
    // Key frame times are fractions of the 0.5 s: the digit appears within the first 0.05 s,
    // stands until 0.4 s, and is masked during the last 0.1 s.
    ui::View::animateKeyframes(pushAnimationDuration, 0,
                               ui::KeyframeAnimationOptions::CalculationModeLinear |
                                   ui::KeyframeAnimationOptions::BeginFromCurrentState,
                               [weakCell, character] {
                                   ui::View::addKeyframe(0.0, 0.1, [weakCell, character] {
                                       if (auto cell = weakCell.lock()) {
                                           cell->setCharacter(character);
                                           cell->setState(PINDigitView::State::SetAndVisible);
                                       }
                                   });
                                   ui::View::addKeyframe(0.8, 0.2, [weakCell] {
                                       auto cell = weakCell.lock();
                                       if (cell && cell->state() != PINDigitView::State::SetAndInvisible)
                                           cell->setState(PINDigitView::State::SetAndInvisible);
                                   });
                               },
                               {});
}

void PINView::popCharacter() {
    if (privatePINText_.empty()) return;
    privatePINText_.pop_back();
    // Read after pop_back, the length is the index of the removed digit: going from "123" to "12"
    // empties cell 2.
    std::weak_ptr<PINDigitView> weakCell = pinDigitViews_.at(privatePINText_.size());
    ui::View::animate(popAnimationDuration, 0, ui::AnimationOptions::BeginFromCurrentState,
                      [weakCell] {
                          if (auto cell = weakCell.lock()) {
                              cell->setCharacter(std::nullopt);
                              cell->setState(PINDigitView::State::Unset);
                          }
                      },
                      {});
}

void PINView::clearWithAnimated(bool animated) {
    auto weak = fnd::weakSelf(this);
    // One block serves both paths and empties the text together with the cells, so the next push
    // starts at cell 0 again.
    auto clear = [weak] {
        auto self = weak.lock();
        if (!self) return;
        for (const auto& cell : self->pinDigitViews_) {
            cell->setCharacter(std::nullopt);
            cell->setState(PINDigitView::State::Unset);
        }
        self->privatePINText_.clear();
    };
    if (animated)
        ui::View::animate(popAnimationDuration, 0, ui::AnimationOptions::BeginFromCurrentState, clear, {});
    else
        clear();
}
