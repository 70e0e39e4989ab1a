// The grid flow layout as a person sees it through a real collection view: headers pinned under the
// top inset and pushed out by the next one, the paging indicator below the last item while the
// delegate asks for it; and the indicator and section header views themselves.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Views/VLCollectionViewFlowLayout.h"
#include "Views/VLCollectionViewPagingIndicator.h"
#include "Views/VLCollectionViewSectionHeader.h"
#include "foundation/Device.h"
#include "ui/Nib.h"
#include "uitest/ListTestSupport.h"

namespace {

constexpr const char* kHeader = ui::kCollectionElementKindSectionHeader;

// Sections of items with the header and paging answers a test sets.
class GridScript : public listtest::CollectionScript, public VLCollectionViewFlowLayoutDelegate {
  public:
    std::optional<bool> paging;
    std::optional<bool> shouldShowPagingIndicator() override { return paging; }
};

class GridFlowLayoutTest : public listtest::ListFixture {
  protected:
    void SetUp() override {
        ListFixture::SetUp();
        VLCollectionViewPagingIndicator::registerNib();
        VLCollectionViewSectionHeader::registerNib();
        script = std::make_shared<GridScript>();
        script->supplementaryKinds = {kHeader};
        layout = ui::CollectionViewFlowLayout::create<VLCollectionViewFlowLayout>();
        // The thumbnail grid's geometry.
        layout->setItemSize({225, 200});
        layout->setSectionInset({15, 12, 0, 12});
        grid = ui::CollectionView::create({0, 0, 1024, 768}, layout);
        grid->registerClass<ui::CollectionViewCell>("Cell");
        grid->registerNibForSupplementaryViewOfKind(VLCollectionViewSectionHeader::kNibName, kHeader,
                                                    kHeader);
        grid->setDataSource(script);
        grid->setDelegate(script);
    }

    void show(std::vector<std::size_t> counts, bool headers) {
        script->counts = std::move(counts);
        layout->setHeaderReferenceSize(headers ? gfx::Size{1024, 22} : gfx::Size{});
        grid->reloadData();
        grid->layoutIfNeeded();
    }
    void scrollTo(double y) {
        grid->setContentOffset({0, y});
        grid->layoutIfNeeded();
    }
    // The y of each header on screen, by section; -1 for a section whose header is not shown.
    std::vector<double> headerYs() {
        std::vector<double> ys(grid->numberOfSections(), -1);
        for (const auto& path : grid->indexPathsForVisibleSupplementaryElementsOfKind(kHeader))
            ys[path.section] = grid->supplementaryViewForElementKind(kHeader, path)->frame().minY();
        return ys;
    }

    std::shared_ptr<GridScript> script;
    std::shared_ptr<VLCollectionViewFlowLayout> layout;
    std::shared_ptr<ui::CollectionView> grid;
};

// Four items a line; a section of 8 is its header (22), the top inset (15) and two lines of 200 with
// 10 between: sections start at 0, 447 and 894.
TEST_F(GridFlowLayoutTest, HeadersStayUnderTheTopInsetUntilTheNextOnePushesThemOut) {
    grid->setContentInset({64, 0, 0, 0});
    show({8, 8, 8}, true);
    struct Case {
        double offset;
        std::vector<double> ys;
    };
    const Case cases[] = {
        {-64, {0, 447, -1}},     // at rest: each header at its own place
        {136, {200, 447, -1}},   // "A" items scroll under its header, which stays at the inset
        {400, {425, 464, 894}},  // "B" reached the inset: it pins and has pushed "A" up against it
        {500, {-1, 564, 894}},   // no "A" item left on screen: no "A" header
        {850, {-1, 872, 914}},   // "C" pushes "B"
    };
    for (const auto& c : cases) {
        scrollTo(c.offset);
        EXPECT_EQ(headerYs(), c.ys) << "offset " << c.offset;
    }
    for (const auto& header : grid->visibleSupplementaryViewsOfKind(kHeader)) {
        EXPECT_NE(std::dynamic_pointer_cast<VLCollectionViewSectionHeader>(header), nullptr);
        EXPECT_EQ(grid->layoutAttributesForSupplementaryElementOfKind(kHeader, {2, 0})->zIndex(),
                  VLCollectionViewFlowLayout::kPinnedHeaderZIndex);
    }
}

TEST_F(GridFlowLayoutTest, ARectWithCellsOfASectionButNotItsHeaderAnswersThePinnedHeader) {
    show({8, 8, 8, 8}, true);
    scrollTo(1400);  // section 3 starts at 1341: its header's own place is above the rect
    auto answer = layout->layoutAttributesForElementsInRect(grid->bounds());
    std::vector<std::size_t> headerSections;
    for (const auto& a : answer) {
        if (a->representedElementKind() == kHeader) {
            headerSections.push_back(a->indexPath().section);
            EXPECT_EQ(a->frame().minY(), 1400) << "pinned at the top of the visible area";
        }
    }
    EXPECT_EQ(headerSections, std::vector<std::size_t>{3});
    // Headers come and go where they are, without sliding in or fading.
    auto current = layout->layoutAttributesForSupplementaryViewOfKind(kHeader, {3, 0});
    EXPECT_TRUE(layout->initialLayoutAttributesForAppearingSupplementaryElementOfKind(kHeader, {3, 0})
                    ->isEqual(*current));
    EXPECT_TRUE(layout->finalLayoutAttributesForDisappearingSupplementaryElementOfKind(kHeader, {3, 0})
                    ->isEqual(*current));
}

TEST_F(GridFlowLayoutTest, PagingIndicatorSitsBelowTheLastItemWhileTheDelegateAsks) {
    // 30 items: eight lines, the last item at (247, 1485) to (472, 1685).
    struct Case {
        std::optional<bool> paging;
        double contentHeight;
        bool indicator;
    };
    const Case cases[] = {
        {std::nullopt, 1685, false},  // a delegate that does not answer
        {false, 1685, false},
        {true, 1785, true},
    };
    for (const auto& c : cases) {
        script->paging = c.paging;
        show({30}, false);
        EXPECT_EQ(grid->contentSize().height, c.contentHeight);
        scrollTo(grid->contentSize().height - 768);
        auto indicators =
            grid->visibleDecorationViewsOfKind(VLCollectionViewFlowLayout::kPagingIndicatorKind);
        ASSERT_EQ(indicators.size(), c.indicator ? 1u : 0u);
        if (!c.indicator) continue;
        EXPECT_EQ(indicators[0]->frame(), gfx::Rect(0, 1705, 1024, 40));
        auto indicator = std::dynamic_pointer_cast<VLCollectionViewPagingIndicator>(indicators[0]);
        ASSERT_NE(indicator, nullptr) << "made from its nib";
        EXPECT_TRUE(indicator->activityImageView()->isAnimating());
    }

    // The last item scrolled out of the rect: no indicator there, the content still grown.
    scrollTo(0);
    EXPECT_TRUE(grid->visibleDecorationViewsOfKind(VLCollectionViewFlowLayout::kPagingIndicatorKind).empty());
    EXPECT_EQ(grid->contentSize().height, 1785);

    // The delegate stops asking: the next layout pass drops it.
    script->paging = false;
    scrollTo(1017);
    layout->invalidateLayout();
    grid->layoutIfNeeded();
    EXPECT_TRUE(grid->visibleDecorationViewsOfKind(VLCollectionViewFlowLayout::kPagingIndicatorKind).empty());
    EXPECT_EQ(grid->contentSize().height, 1685);
}

TEST_F(GridFlowLayoutTest, NoIndicatorForAnEmptyGrid) {
    script->paging = true;
    for (auto counts : {std::vector<std::size_t>{}, std::vector<std::size_t>{0}}) {
        show(counts, false);
        EXPECT_TRUE(
            grid->visibleDecorationViewsOfKind(VLCollectionViewFlowLayout::kPagingIndicatorKind).empty());
    }
}

TEST_F(GridFlowLayoutTest, PagingIndicatorSpinsTheSmallFramesOnTheDefaultBackground) {
    for (bool fromNib : {true, false}) {
        auto indicator = fromNib
                             ? std::dynamic_pointer_cast<VLCollectionViewPagingIndicator>(
                                   ui::Nib::instantiate(VLCollectionViewPagingIndicator::kNibName, nullptr))
                             : ui::View::create<VLCollectionViewPagingIndicator>({0, 0, 1024, 40});
        ASSERT_NE(indicator, nullptr);
        auto spinner = indicator->activityImageView();
        ASSERT_NE(spinner, nullptr);
        EXPECT_EQ(indicator->backgroundColor(), LumenoTheme::defaultBackgroundColor());
        ASSERT_EQ(spinner->animationImages().size(), 8u);
        for (std::size_t i = 0; i < 8; ++i) {
            ASSERT_NE(spinner->animationImages()[i], nullptr) << i;
            EXPECT_EQ(spinner->animationImages()[i]->name(), "loading_small_" + std::to_string(i + 1));
        }
        EXPECT_DOUBLE_EQ(spinner->animationDuration(), 0.6);
        EXPECT_TRUE(spinner->isAnimating());
        advance(0.6 / 8 * 3 + 0.01);
        EXPECT_EQ(spinner->displayedImage(), spinner->animationImages()[3]);
    }
}

TEST_F(GridFlowLayoutTest, SectionHeaderByTypeThemeAndIdiom) {
    struct Case {
        std::uint64_t type;
        fnd::UserInterfaceIdiom idiom;
        std::shared_ptr<Theme> theme;
        std::string shown;
        ThemeTextColor colour;
        double size;
    };
    const Case cases[] = {
        {0, fnd::UserInterfaceIdiom::Pad, AdultModeTheme::singleton(), "Action & Äventyr",
         ThemeTextColor::Tint, 16},
        {1, fnd::UserInterfaceIdiom::Pad, AdultModeTheme::singleton(), "ACTION & ÄVENTYR",
         ThemeTextColor::Secondary, 16},
        {0, fnd::UserInterfaceIdiom::Phone, KidsModeTheme::singleton(), "Action & Äventyr",
         ThemeTextColor::Tint, 14},
        {7, fnd::UserInterfaceIdiom::Unspecified, KidsModeTheme::singleton(), "ACTION & ÄVENTYR",
         ThemeTextColor::Secondary, 14},
    };
    for (const auto& c : cases) {
        fnd::Device::current().setUserInterfaceIdiom(c.idiom);
        auto header = std::dynamic_pointer_cast<VLCollectionViewSectionHeader>(
            ui::Nib::instantiate(VLCollectionViewSectionHeader::kNibName, nullptr));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->backgroundColor(), LumenoTheme::defaultBackgroundColor().withAlpha(0.9));
        EXPECT_EQ(header->titleLabel()->textColor(), LumenoTheme::defaultTintColor());
        header->setHeaderType(c.type);
        header->apply(*c.theme);
        header->setTitleLabelText("Action & Äventyr");
        EXPECT_EQ(header->titleLabel()->text(), c.shown);
        EXPECT_EQ(header->titleLabel()->textColor(), c.theme->colorForThemeTextColor(c.colour));
        EXPECT_EQ(header->titleLabel()->font().pointSize(), c.size);
        EXPECT_EQ(header->titleLabel()->font().name(),
                  Theme::fontNameForThemeFontWeight(ThemeFontWeight::Bold));
    }
    EXPECT_EQ(VLCollectionViewSectionHeader::reuseKey(), "VLCollectionViewSectionHeader");
    EXPECT_EQ(ui::View::create<VLCollectionViewSectionHeader>()->headerType(), 0u);
}

}  // namespace
