/*
 * Builds the tab strip with its indicator and turns a pager position into indicator geometry, a
 * selected cell and a scroll offset. panToPercentage reads the tab frames from the flow layout and
 * writes the constants of the leading and width constraints made in setup. The last position is
 * kept, so a change of tab widths replays it through calculateItemSizeToFitWidth or
 * layoutSubviews. Most setters also work before setup: they store the value, and setup reads it
 * when it creates the views.
 */
#include "Views/ScrollTabBar/ScrollingTabView.h"

#include <algorithm>
#include <cmath>

#include "Theme/UIColor+LumenoTheme.h"
#include "Views/ScrollTabBar/ScrollingTabCell.h"
#include "Views/ScrollTabBar/ScrollingTabDivider.h"
#include "Views/ScrollTabBar/ScrollingTabViewFlowLayout.h"
#include "graphics/Color.h"

void ScrollingTabView::initWithFrame(const gfx::Rect& frame) {
    View::initWithFrame(frame);
    setup();
}

void ScrollingTabView::initWithCoder() {
    View::initWithCoder();
    setup();
}

// Needs the view to be owned by a shared_ptr already, because the bottom constraint takes
// shared_from_this().
void ScrollingTabView::setup() {
    setBackgroundColor(gfx::Color::white());

    scrollingLayout_ = std::make_shared<ScrollingTabViewFlowLayout>();

    collectionView_ = ui::CollectionView::create({0, 0, 0, 0}, scrollingLayout_);
    collectionView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    collectionView_->setBackgroundColor(gfx::Color::clear());
    addSubview(collectionView_);
    ui::VisualFormatViews views{{"collectionView", collectionView_}};
    ui::LayoutConstraint::activateConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
        "|[collectionView]|", ui::LayoutFormatOptions::None, {}, views));
    ui::LayoutConstraint::activateConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
        "V:|[collectionView]|", ui::LayoutFormatOptions::None, {}, views));

    selectionIndicator_ = ui::View::create();
    selectionIndicator_->setTranslatesAutoresizingMaskIntoConstraints(false);
    selectionIndicator_->setBackgroundColor(LumenoTheme::dezodiBlueColor());
    // Inside the strip, so the indicator scrolls with the tabs.
    collectionView_->addSubview(selectionIndicator_);

    using ui::LayoutAttribute;
    using ui::LayoutRelation;
    // Tied to the bar and not to the strip it is a subview of, so the offset is measured from the
    // bar's own bottom edge.
    bottomConstraint_ = ui::LayoutConstraint::constraintWithItem(
        selectionIndicator_, LayoutAttribute::Bottom, LayoutRelation::Equal, shared_from_this(),
        LayoutAttribute::Bottom, 1, selectionIndicatorOffset_);
    // Against the strip's leading edge, which is its content origin: the constant is the indicator's x
    // in content coordinates.
    leadingConstraint_ = ui::LayoutConstraint::constraintWithItem(
        selectionIndicator_, LayoutAttribute::Leading, LayoutRelation::Equal, collectionView_,
        LayoutAttribute::Leading, 1, 0);
    heightConstraint_ = ui::LayoutConstraint::constraintWithItem(
        selectionIndicator_, LayoutAttribute::Height, LayoutRelation::Equal, nullptr,
        LayoutAttribute::NotAnAttribute, 1, selectionIndicatorHeight_);
    // The 100 only holds until setStartingIndicatorWidth or panToPercentage writes a real width.
    widthConstraint_ = ui::LayoutConstraint::constraintWithItem(selectionIndicator_, LayoutAttribute::Width,
                                                                LayoutRelation::Equal, nullptr,
                                                                LayoutAttribute::NotAnAttribute, 1, 100);
    ui::LayoutConstraint::activateConstraints(
        {bottomConstraint_, leadingConstraint_, heightConstraint_, widthConstraint_});

    // A factory chosen before setup could not be registered yet. Passing the stored one through
    // its setter again registers it now that the collection view exists; the same goes for the
    // divider below.
    if (!classForCell_)
        setClassForCell<ScrollingTabCell>();
    else
        setClassForCell(classForCell_);
    if (!classForDivider_)
        setClassForDivider<ScrollingTabDivider>();
    else
        setClassForDivider(classForDivider_);

    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
}

// A positive offset moves the indicator down, past the bar's bottom edge, and a negative one lifts
// it.
void ScrollingTabView::setSelectionIndicatorOffset(double offset) {
    selectionIndicatorOffset_ = offset;
    if (bottomConstraint_) bottomConstraint_->setConstant(offset);
}

void ScrollingTabView::setSelectionIndicatorHeight(double height) {
    selectionIndicatorHeight_ = height;
    if (heightConstraint_) heightConstraint_->setConstant(height);
}

// Before setup there is no layout to adjust, so the sizing is only recorded. Afterwards fixedSize
// replaces the item width and keeps the height.
void ScrollingTabView::setTabSizing(const TabSizing& sizing) {
    tabSizing_ = sizing;
    auto layout = std::dynamic_pointer_cast<ScrollingTabViewFlowLayout>(
        collectionView_ ? collectionView_->collectionViewLayout() : nullptr);
    if (!layout) return;
    switch (sizing.kind) {
        case TabSizing::Kind::fixedSize:
            layout->setItemSize({sizing.width, layout->itemSize().height});
            break;
        case TabSizing::Kind::fitViewFrameWidth:
            calculateItemSizeToFitWidth(frame().size.width);
            break;
        // These two leave the layout's item size as it last was; only the invalidation below
        // applies to them.
        case TabSizing::Kind::sizeToContent:
        case TabSizing::Kind::flexibleWidth:
            break;
    }
    layout->invalidateLayout();
}

void ScrollingTabView::setCenterSelectTabs(bool center) {
    centerSelectTabs_ = center;
    setNeedsLayout();
}

void ScrollingTabView::setClassForCell(ui::CollectionView::CellFactory factory) {
    classForCell_ = std::move(factory);
    if (collectionView_) collectionView_->registerClass(classForCell_, kScrollingTabCellIdentifier);
}

// Dividers are decoration views, so they are registered with the layout and not with the
// collection view as cells are. The invalidation makes the layout supply them again.
void ScrollingTabView::setClassForDivider(ReusableViewFactory factory) {
    classForDivider_ = std::move(factory);
    if (!collectionView_) return;
    auto& layout = collectionView_->collectionViewLayout();
    if (!layout) return;
    layout->registerClassForDecorationViewOfKind(classForDivider_, kScrollingTabDividerKind);
    layout->invalidateLayout();
}

void ScrollingTabView::setBounds(const gfx::Rect& bounds) {
    View::setBounds(bounds);
    if (collectionView_ && collectionView_->collectionViewLayout()) {
        collectionView_->collectionViewLayout()->invalidateLayout();
    }
}

// Cells share the collection view with the indicator and could cover it, so it is brought to the
// front on each pass. In fitViewFrameWidth mode the tab widths are worked out again here, which
// also replays the last pager position.
void ScrollingTabView::layoutSubviews() {
    View::layoutSubviews();
    collectionView_->bringSubviewToFront(selectionIndicator_);
    if (tabSizing_.kind == TabSizing::Kind::fitViewFrameWidth) {
        calculateItemSizeToFitWidth(frame().size.width);
    } else if (indicatorPlacedForWidth_ &&
               *indicatorPlacedForWidth_ != collectionView_->bounds().size.width) {
        // The strip has a new width (the bar was away while the screen turned): its tabs have new
        // widths, and the indicator follows them, also on a tab the pager never moved from.
        panToPercentage(lastPercentage_);
    }
    // Half the spare width on each side lets the first and last tabs reach the middle: a 320 wide
    // strip with 100 wide items gets 160 - 50 = 110 left and right.
    if (centerSelectTabs_) {
        double side = collectionView_->frame().size.width * 0.5 - scrollingLayout_->itemSize().width * 0.5;
        collectionView_->setContentInset({0, side, 0, side});
    }
}

void ScrollingTabView::setStartingIndicatorWidth(double width) {
    if (widthConstraint_) widthConstraint_->setConstant(width);
    // A width worked out for the strip as it is now: when the strip takes another width, the layout
    // pass places the indicator again. A strip not laid out yet has nothing to follow.
    if (collectionView_ && collectionView_->bounds().size.width > 0)
        indicatorPlacedForWidth_ = collectionView_->bounds().size.width;
}

std::size_t ScrollingTabView::tabCount() {
    if (!collectionView_ || collectionView_->numberOfSections() == 0) return 0;
    return collectionView_->numberOfItemsInSection(0);
}

// A width of 320 over 4 tabs gives 80 each. Without tabs it returns early, which also avoids
// dividing by zero.
void ScrollingTabView::calculateItemSizeToFitWidth(double width) {
    std::size_t n = tabCount();
    if (n < 1) return;
    auto layout =
        std::dynamic_pointer_cast<ScrollingTabViewFlowLayout>(collectionView_->collectionViewLayout());
    if (!layout) return;
    gfx::Size size{width / static_cast<double>(n), layout->itemSize().height};
    // Written only on a change, so a layout pass does not invalidate the layout again for nothing.
    if (size != layout->itemSize()) {
        // The layout must be settled before panToPercentage below, which reads the tab frames from
        // it.
        layout->setItemSize(size);
        layout->invalidateLayout();
        collectionView_->layoutIfNeeded();
    }
    panToPercentage(lastPercentage_);
}

// With 4 tabs of width 100 and a percentage of 0.3 the product is 1.2: current is 1, next is 2, t
// is 0.2 and r is 0.8. The indicator then starts at 100 + 20 = 120, and tab 1 stays selected until
// t passes 0.5.
void ScrollingTabView::panToPercentage(double percentage) {
    // Recorded before any early return, so a position given before the tabs exist can be replayed
    // later.
    lastPercentage_ = percentage;
    std::size_t n = tabCount();
    if (n == 0) return;
    if (!std::isfinite(percentage)) return;
    // The product is taken in single precision, as the pager's fractions are.
    float product = static_cast<float>(n) * static_cast<float>(percentage);
    // A large finite fraction can still overflow single precision.
    if (!std::isfinite(product)) return;
    double f = std::floor(static_cast<double>(product));
    double count = static_cast<double>(n);

    // Compared as doubles: f is never turned into an integer unless it lies in [0, n).
    std::size_t current;
    std::size_t next;
    // Before the first tab both indices are 0. A product of -0.25 gives f = -1 and t = 0.75;
    // taking one tab width off x below leaves the indicator a quarter tab left of the start.
    if (f < 0) {
        current = 0;
        next = 0;
    } else if (f >= count) {
        // A percentage of exactly 1 gives f equal to n, one past the last index. Clamped, with t =
        // 0, the indicator rests on the last tab.
        current = n - 1;
        next = current;
    } else {
        current = static_cast<std::size_t>(f);
        next = std::min(current + 1, n - 1);
    }
    double t = static_cast<double>(product) - f;
    double r = 1 - t;

    ui::IndexPath selected{0, r < 0.5 ? next : current};
    // No scroll position is asked for, because the content offset is set at the end of this
    // method.
    collectionView_->selectItemAtIndexPath(selected, false, ui::CollectionViewScrollPosition::None);

    // Without both frames the indicator stays where it was, though the selection has already
    // moved.
    auto a = collectionView_->layoutAttributesForItemAtIndexPath({0, current});
    auto b = collectionView_->layoutAttributesForItemAtIndexPath({0, next});
    if (!a || !b) return;
    gfx::Rect frameA = a->frame();
    gfx::Rect frameB = b->frame();

    double x = t * frameA.size.width + frameA.minX();
    if (f < 0) x -= frameA.size.width;
    // The width blends from one tab to the next: 80 and 120 with t = 0.25 give 60 + 30 = 90.
    double w = r * frameA.size.width + t * frameB.size.width;

    // The insets shorten the indicator only. The scrolling below goes on with the full x and w.
    leadingConstraint_->setConstant(x + selectionIndicatorEdgeInsets_.left);
    widthConstraint_->setConstant(w - selectionIndicatorEdgeInsets_.left -
                                  selectionIndicatorEdgeInsets_.right);
    indicatorPlacedForWidth_ = collectionView_->bounds().size.width;

    double barWidth = frame().size.width;
    if (centerSelectTabs_) {
        // Puts the middle of the indicator in the middle of the bar: x = 120 and w = 100 in a 320
        // wide bar give 120 - 110 = 10.
        collectionView_->setContentOffset({x - (barWidth * 0.5 - w * 0.5), 0});
        return;
    }
    double contentWidth = collectionView_->contentSize().width;
    if (barWidth < contentWidth) {
        // With a bar of 320, tabs of 100 and content of 500, h is 60 and m, the largest offset, is
        // 180. The strip stays at 0 while x is below 60, follows as x - 60 and stops at 180 from x
        // = 240. In between, the indicator's trailing edge sits at the bar's middle.
        double h = barWidth * 0.5 - frameA.size.width;
        double m = contentWidth - barWidth;
        double offset = x < h ? 0 : (x >= h + m ? m : x - h);
        collectionView_->setContentOffset({offset, 0});
    }
}
