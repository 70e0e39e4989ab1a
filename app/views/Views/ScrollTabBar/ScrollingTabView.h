#pragma once
// The scrolling tab bar: a horizontal strip of tab cells (a collection view with the dividers of
// ScrollingTabViewFlowLayout) and a selection indicator along its bottom edge that follows a pager.
// The bar keeps no tab data: its owner is the data source and delegate of `collectionView()` and
// tells the bar where the pager is with panToPercentage.
//
//   auto bar = ui::View::create<ScrollingTabView>();
//   bar->collectionView()->setDataSource(owner);
//   bar->collectionView()->setDelegate(owner);
//   bar->panToPercentage(offsetX / contentWidth);   // from the pager's scrollViewDidScroll

#include <memory>
#include <optional>
#include <string>

#include "ui/CollectionView.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

class ScrollingTabViewFlowLayout;

// The reuse identifier of the tab cells.
inline constexpr const char* kScrollingTabCellIdentifier = "TabCell";

class ScrollingTabView : public ui::View {
  public:
    // How tab widths are set.
    struct TabSizing {
        enum class Kind { fixedSize, fitViewFrameWidth, sizeToContent, flexibleWidth };
        Kind kind = Kind::fitViewFrameWidth;
        double width = 0;  // fixedSize only

        static TabSizing fixedSize(double width) { return {Kind::fixedSize, width}; }
        static TabSizing fitViewFrameWidth() { return {Kind::fitViewFrameWidth, 0}; }
        static TabSizing sizeToContent() { return {Kind::sizeToContent, 0}; }
        static TabSizing flexibleWidth() { return {Kind::flexibleWidth, 0}; }
        bool operator==(const TabSizing&) const = default;
    };
    using ReusableViewFactory = ui::CollectionView::ReusableViewFactory;

    std::string className() const override { return "ScrollingTabView"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ScrollingTabViewFlowLayout>& scrollingLayout() const { return scrollingLayout_; }
    double selectionIndicatorOffset() const { return selectionIndicatorOffset_; }
    void setSelectionIndicatorOffset(double offset);
    const std::shared_ptr<ui::View>& selectionIndicator() const { return selectionIndicator_; }
    double selectionIndicatorHeight() const { return selectionIndicatorHeight_; }
    void setSelectionIndicatorHeight(double height);
    const gfx::EdgeInsets& selectionIndicatorEdgeInsets() const { return selectionIndicatorEdgeInsets_; }
    // Left and right apply from the next panToPercentage.
    void setSelectionIndicatorEdgeInsets(const gfx::EdgeInsets& insets) {
        selectionIndicatorEdgeInsets_ = insets;
    }
    const TabSizing& tabSizing() const { return tabSizing_; }
    void setTabSizing(const TabSizing& sizing);
    bool centerSelectTabs() const { return centerSelectTabs_; }
    void setCenterSelectTabs(bool center);
    // The tab cell class, registered for "TabCell".
    template <class T>
    void setClassForCell() {
        setClassForCell(ui::CollectionView::CellFactory(
            [] { return std::static_pointer_cast<ui::CollectionViewCell>(ui::View::create<T>()); }));
    }
    void setClassForCell(ui::CollectionView::CellFactory factory);
    // The divider class, registered with the layout for "VerticalDivider".
    template <class T>
    void setClassForDivider() {
        setClassForDivider(ReusableViewFactory(
            [] { return std::static_pointer_cast<ui::CollectionReusableView>(ui::View::create<T>()); }));
    }
    void setClassForDivider(ReusableViewFactory factory);

    const ui::LayoutConstraintPtr& selectionIndicatorLeadingConstraint() const { return leadingConstraint_; }
    const ui::LayoutConstraintPtr& selectionIndicatorBottomConstraint() const { return bottomConstraint_; }
    const ui::LayoutConstraintPtr& selectionIndicatorHeightConstraint() const { return heightConstraint_; }
    const ui::LayoutConstraintPtr& selectionIndicatorWidthConstraint() const { return widthConstraint_; }
    double lastPercentage() const { return lastPercentage_; }

    void setBounds(const gfx::Rect& bounds) override;
    void layoutSubviews() override;

    virtual void setStartingIndicatorWidth(double width);
    // Places the indicator, selects the tab under it and scrolls the strip for a pager position given
    // as a fraction of the whole (tab i of n covers i/n up to (i+1)/n). A fraction that is not a
    // finite number is only recorded.
    virtual void panToPercentage(double percentage);
    // Every tab gets width / number of tabs; the indicator is placed again.
    virtual void calculateItemSizeToFitWidth(double width);

  protected:
    virtual void setup();

  private:
    std::size_t tabCount();

    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ScrollingTabViewFlowLayout> scrollingLayout_;
    double selectionIndicatorOffset_ = 0;
    std::shared_ptr<ui::View> selectionIndicator_;
    double selectionIndicatorHeight_ = 5;
    gfx::EdgeInsets selectionIndicatorEdgeInsets_;
    TabSizing tabSizing_ = TabSizing::fitViewFrameWidth();
    bool centerSelectTabs_ = false;
    ui::CollectionView::CellFactory classForCell_;
    ReusableViewFactory classForDivider_;
    ui::LayoutConstraintPtr leadingConstraint_;
    ui::LayoutConstraintPtr bottomConstraint_;
    ui::LayoutConstraintPtr heightConstraint_;
    ui::LayoutConstraintPtr widthConstraint_;
    double lastPercentage_ = 0;
    // The strip's width when the indicator was last placed or given its starting width.
    std::optional<double> indicatorPlacedForWidth_;
};
