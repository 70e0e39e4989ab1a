// The small shared views and cells as a user sees them: checkmark and popover cells, the empty-list
// cell in a collection, the rounded and inset-respecting buttons' sizes, the label that wraps at its
// width and the alignment-inset view.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Views/UICollectionViewCell+vantorlumeno.h"
#include "Views/UIViewWithAlignmentRectInsets.h"
#include "Views/VLButtonThatRespectsTitleEdgeInsets.h"
#include "Views/VLCheckmarkTableCell.h"
#include "Views/VLErrorLabelCell.h"
#include "Views/VLLabel.h"
#include "Views/VLPlayProgressBar.h"
#include "Views/VLPopoverTableViewCell.h"
#include "Views/VLRoundedRectButton.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Nib.h"
#include "uitest/ControlTestSupport.h"

namespace {

using A = ui::LayoutAttribute;

// ---- Cells, buttons and labels ----

class SmallViewsTest : public ctltest::ControlFixture {};

// Drives selection through a repeated `true` and several returns, so the accessory has to follow
// the current value and not merely toggle on each call.
TEST_F(SmallViewsTest, TheCheckmarkShowsExactlyWhileSelected) {
    auto cell = ui::TableViewCell::create<VLCheckmarkTableCell>(ui::TableViewCellStyle::Default, "Cell");
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::None);
    for (bool selected : {true, true, false, true, false}) {
        cell->setSelected(selected, true);
        EXPECT_EQ(cell->accessoryType(), selected ? ui::TableViewCellAccessoryType::Checkmark
                                                  : ui::TableViewCellAccessoryType::None);
    }
}

// One cell class with two looks: a phone row shows its state by background colour, a pad row by an
// indicator view. In both, ending the highlight must take the selection into account.
TEST_F(SmallViewsTest, PopoverRowsMarkTheSelectionByDevice) {
    const auto base = LumenoTheme::defaultBackgroundColor();
    const auto lit = LumenoTheme::tableCellHighlightColor();
    // Phone: the row's background carries the highlight, and a selected row keeps it on release.
    {
        auto cell =
            ui::TableViewCell::create<VLPopoverTableViewCell>(ui::TableViewCellStyle::Subtitle, "Row");
        // A phone row has no indicator at all, so code using it has to expect null.
        EXPECT_FALSE(cell->selectionIndicator());
        EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
        EXPECT_EQ(cell->backgroundColor(), base);
        EXPECT_EQ(cell->textLabel()->font(), LumenoTheme::lightFontWithSize(18));
        EXPECT_EQ(cell->textLabel()->textColor(), LumenoTheme::lightTableCellSeparatorColor());
        EXPECT_EQ(cell->detailTextLabel()->font(), LumenoTheme::lightFontWithSize(12));
        EXPECT_EQ(cell->detailTextLabel()->textColor(), LumenoTheme::slabColor());
        // The content view is coloured along with the cell; otherwise it could cover the highlight
        // with its own background.
        cell->setHighlighted(true, false);
        EXPECT_EQ(cell->backgroundColor(), lit);
        EXPECT_EQ(cell->contentView()->backgroundColor(), lit);
        cell->setHighlighted(false, false);
        EXPECT_EQ(cell->backgroundColor(), base) << "released, not selected";
        // Highlight, then select, then release: the release comes last and must not put the base
        // colour back over the selection.
        cell->setHighlighted(true, false);
        cell->setSelected(true, false);
        cell->setHighlighted(false, false);
        EXPECT_EQ(cell->backgroundColor(), lit) << "released while selected keeps the highlight";
    }
    // Pad: a clear row with the thin indicator, shown while highlighted or selected.
    fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
    {
        auto cell = ui::TableViewCell::create<VLPopoverTableViewCell>(ui::TableViewCellStyle::Default, "Row");
        auto indicator = cell->selectionIndicator();
        ASSERT_TRUE(indicator);
        EXPECT_EQ(indicator->frame(), (gfx::Rect{4, 5, 2, 33}));
        EXPECT_EQ(indicator->backgroundColor(), LumenoTheme::defaultTintColor());
        EXPECT_EQ(cell->backgroundColor(), gfx::Color::clear());
        // The indicator's visibility is first checked after an explicit `setSelected(false)`; the
        // test makes no claim about a row that has had no state set.
        cell->setSelected(false, false);
        EXPECT_TRUE(indicator->isHidden());
        cell->setHighlighted(true, false);
        EXPECT_FALSE(indicator->isHidden());
        EXPECT_EQ(cell->backgroundColor(), gfx::Color::clear()) << "no highlight colour on a pad";
        cell->setHighlighted(false, false);
        EXPECT_TRUE(indicator->isHidden());
        // The highlight is already off when it is ended again below, so only the selection can be
        // keeping the indicator visible.
        cell->setSelected(true, false);
        cell->setHighlighted(false, false);
        EXPECT_FALSE(indicator->isHidden());
    }
}

// Reports one item for any section, so the collection has exactly one cell to ask for.
class OneEmptyCell : public ui::CollectionViewDataSource {
  public:
    std::size_t numberOfItemsInSection(ui::CollectionView&, std::size_t) override { return 1; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collection,
                                                                   const ui::IndexPath& indexPath) override {
        // Takes the identifier from the same helper the test compares with "VLErrorLabelCell", the
        // name the nib is registered under. A mismatch would leave the collection with nothing to
        // dequeue.
        return collection.dequeueReusableCellWithReuseIdentifier(
            UICollectionViewCellReuse::reuseIdentifier<VLErrorLabelCell>(), indexPath);
    }
};

TEST_F(SmallViewsTest, TheEmptyListCellSaysSoInACollection) {
    // Two registrations are needed: this one makes the nib available under its name, and
    // `registerNib` on the collection ties that name to the reuse identifier. Both come before the
    // layout pass that dequeues the cell.
    VLErrorLabelCell::registerNib();
    EXPECT_EQ(UICollectionViewCellReuse::reuseIdentifier<VLErrorLabelCell>(), "VLErrorLabelCell");
    auto layout = ui::CollectionViewFlowLayout::create();
    layout->setItemSize({375, 60});
    auto collection = ui::CollectionView::create({0, 0, 375, 400}, layout);
    collection->registerNib(VLErrorLabelCell::kNibName, "VLErrorLabelCell");
    auto source = std::make_shared<OneEmptyCell>();
    collection->setDataSource(source);
    window()->addSubview(collection);
    // The cell is created during layout, so its text cannot be found before this call.
    collection->layoutIfNeeded();
    ui::Driver driver;
    EXPECT_TRUE(driver.exists(ui::Query::text("Sorry, there doesn't seem to be anything in this list.")))
        << driver.dump();
    // Nib registrations are static state that outlives the test, so they are cleared for whatever
    // runs next.
    ui::Nib::resetForTesting();
}

// Goes from enabled to disabled and back, because the tint has to return and not just be set once
// at creation.
TEST_F(SmallViewsTest, TheRoundedButtonGreysOutWhenDisabled) {
    auto button = ui::View::create<VLRoundedRectButton>({0, 0, 160, 44});
    button->setTitle("Try Again", ui::ControlState::Normal);
    EXPECT_EQ(button->backgroundColor(), LumenoTheme::defaultTintColor());
    EXPECT_EQ(button->currentTitleColor(), gfx::Color::white());
    EXPECT_EQ(button->layer()->cornerRadius(), 3);
    button->setEnabled(false);
    EXPECT_EQ(button->backgroundColor(), LumenoTheme::disabledButtonColor());
    button->setEnabled(true);
    EXPECT_EQ(button->backgroundColor(), LumenoTheme::defaultTintColor());
    // Decoding a nib is a different route from creating the button with a frame, and the corner
    // radius has to be set on both.
    auto fromNib = ui::View::createFromNib<VLRoundedRectButton>();
    EXPECT_EQ(fromNib->layer()->cornerRadius(), 3);
}

// The platform button is the yardstick. Both get the same title and insets, but only the subclass
// adds the insets to the size it asks for.
TEST_F(SmallViewsTest, AButtonThatRespectsTitleInsetsSizesItselfToShowTheWholeTitle) {
    // Top 4, left 12, bottom 6 and right 20, all different, so a swapped side shows up: 12 + 20 =
    // 32 in width and 4 + 6 = 10 in height.
    const gfx::EdgeInsets insets{4, 12, 6, 20};
    auto plain = ui::Button::buttonWithType(ui::ButtonType::Custom);
    auto respecting = ui::View::create<VLButtonThatRespectsTitleEdgeInsets>();
    for (const std::shared_ptr<ui::Button>& button :
         {plain, std::static_pointer_cast<ui::Button>(respecting)}) {
        button->setTitle("Watch trailer", ui::ControlState::Normal);
        button->setTitleEdgeInsets(insets);
        // Without this the initial empty frame would turn into constraints of its own and compete
        // with those added below.
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        window()->addSubview(button);
    }
    for (const auto& button : {plain, std::static_pointer_cast<ui::Button>(respecting)}) {
        // Only left and top are pinned, so width and height come from each button's intrinsic
        // size.
        window()->addConstraint(ui::LayoutConstraint::constraintWithItem(
            button, A::Left, ui::LayoutRelation::Equal, window(), A::Left, 1, 10));
        window()->addConstraint(ui::LayoutConstraint::constraintWithItem(
            button, A::Top, ui::LayoutRelation::Equal, window(), A::Top, 1, 100));
    }
    window()->layoutIfNeeded();
    gfx::Size base = plain->intrinsicContentSize();
    EXPECT_EQ(respecting->intrinsicContentSize(), (gfx::Size{base.width + 32, base.height + 10}));
    EXPECT_EQ(respecting->frame().size, respecting->intrinsicContentSize()) << "layout gives it the room";
    // The moved title keeps its whole width inside the button; the platform's is squeezed.
    const double text = respecting->titleLabel()->intrinsicContentSize().width;
    auto title = respecting->titleLabel()->frame();
    // Half a point of tolerance absorbs rounding of the title's frame.
    EXPECT_GE(title.width(), text - 0.5);
    EXPECT_LE(title.maxX(), respecting->bounds().width() + 0.5);
    // The platform button asks for no extra room, so the insets are taken out of the title's own
    // width.
    EXPECT_LT(plain->titleLabel()->frame().width(), text - 0.5);
}

// The height of wrapped text depends on a width that only layout knows. The label therefore takes
// its preferred width from its frame, and its height follows in a later pass.
TEST_F(SmallViewsTest, TheWrappingLabelWrapsAtTheWidthLayoutGivesIt) {
    auto container = ui::View::create({0, 0, 300, 600});
    window()->addSubview(container);
    auto label = ui::View::create<VLLabel>();
    // Zero means no limit on the number of lines.
    label->setNumberOfLines(0);
    label->setText("A long synopsis of the film that needs several lines when the column is narrow.");
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(label);
    container->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("H:|[label]|", {}, {}, {{"label", label}}));
    // Without a closing bar the bottom stays free, so the label's height comes from its content.
    container->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("V:|[label]", {}, {}, {{"label", label}}));
    container->layoutIfNeeded();  // first pass learns the width
    container->layoutIfNeeded();
    EXPECT_EQ(label->preferredMaxLayoutWidth(), 300);
    double wide = label->frame().height();
    EXPECT_GT(wide, 0);

    // Narrowing from 300 to 120 shows that the remembered width is updated and not kept from the
    // first layout. Two passes are needed again: one for the new width, one for the height that
    // goes with it.
    container->setFrame({0, 0, 120, 600});
    container->layoutIfNeeded();
    container->layoutIfNeeded();
    EXPECT_EQ(label->preferredMaxLayoutWidth(), 120);
    EXPECT_EQ(label->frame().width(), 120);
    EXPECT_GT(label->frame().height(), wide) << "more lines at the narrower width";
    // Frame and intrinsic size agree only once the label has been measured at its final width.
    EXPECT_EQ(label->frame().height(), label->intrinsicContentSize().height);
}

// The constraints pin the alignment rectangle and not the frame, so the frame grows outwards by
// the insets while the aligned content still fills the container.
TEST_F(SmallViewsTest, AlignmentInsetsMoveTheFrameAroundTheAlignedContent) {
    auto container = ui::View::create({0, 0, 300, 300});
    window()->addSubview(container);
    auto panel = ui::View::create<UIViewWithAlignmentRectInsets>();
    EXPECT_EQ(panel->alignmentRectInsets(), (gfx::EdgeInsets{0, 0, 0, 0}));
    panel->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(panel);
    container->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("H:|[panel]|", {}, {}, {{"panel", panel}}));
    container->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("V:|[panel]|", {}, {}, {{"panel", panel}}));
    container->layoutIfNeeded();
    EXPECT_EQ(panel->frame(), (gfx::Rect{0, 0, 300, 300}));
    // Insets are top 10, left 20, bottom 30, right 40. The origin moves to (-20, -10) and the size
    // becomes 300 + 20 + 40 = 360 by 300 + 10 + 30 = 340.
    panel->setAlignmentRectInsets({10, 20, 30, 40});
    // Nothing else marks the layout as stale, so the inset setter itself has to, or this pass
    // would change nothing.
    container->layoutIfNeeded();
    EXPECT_EQ(panel->frame(), (gfx::Rect{-20, -10, 360, 340}));
}

}  // namespace
