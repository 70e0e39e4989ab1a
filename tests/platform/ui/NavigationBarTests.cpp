// The navigation bar's back button, sized by its title as the platform sizes it: the whole title of
// the screen beneath where it ends before the centred title begins, "Back" where it does not, and the
// chevron alone where even that does not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "foundation/Device.h"
#include "graphics/Font.h"
#include "graphics/TextLayout.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "uitest/WindowTestSupport.h"

namespace {

class NavigationBarTest : public vtest::Fixture {};

std::shared_ptr<ui::View> backButtonOf(const ui::NavigationBar& bar) {
    for (const auto& sub : bar.subviews())
        if (sub->accessibilityIdentifier() == "Back") return sub;
    return nullptr;
}

double textWidth(const std::string& text, const gfx::Font& font) {
    gfx::TextLayoutOptions options;
    options.defaultFont = font;
    return gfx::measureText(gfx::AttributedString(text), options).size.width;
}

TEST_F(NavigationBarTest, TheBackButtonShowsTheWholeTitleWhereItFitsElseBackElseTheChevronAlone) {
    constexpr const char* kLong = "The Lighthouse Keepers of the Northern Coast";
    struct Case {
        const char* device;
        double barWidth;
        std::string previous;
        double titleViewWidth;  // 0: the plain title below
        std::string title;
        std::string shown;
    };
    const Case cases[] = {
        // A phone's title view is at most 175 points wide.
        {"phone portrait", 375, "Series", 175, "", "Series"},
        {"phone portrait", 375, "Movies", 175, "", "Movies"},
        {"phone portrait", 375, "Harbour Lights", 175, "", "Back"},
        {"phone portrait", 375, "Harbour Lights", 260, "", ""},
        {"phone portrait", 375, "Harbour Lights", 0, "Episode", "Harbour Lights"},
        {"phone portrait", 375, kLong, 0, "Episode", "Back"},
        {"phone portrait", 375, "Series", 0, "", "Series"},
        {"phone landscape", 667, "Harbour Lights", 175, "", "Harbour Lights"},
        {"phone landscape", 667, kLong, 175, "", "Back"},
        // A tablet's is at most 420 in portrait and 660 in landscape.
        {"tablet portrait", 768, "Harbour Lights", 420, "", "Harbour Lights"},
        {"tablet portrait", 768, kLong, 420, "", "Back"},
        {"tablet portrait", 768, "The Lighthouse Keepers", 0, "Episode", "The Lighthouse Keepers"},
        {"tablet landscape", 1024, kLong, 660, "", "Back"},
        {"tablet landscape", 1024, "Series", 660, "", "Series"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::string(c.device) + ": \"" + c.previous + "\" under a title " +
            (c.titleViewWidth > 0 ? std::to_string(c.titleViewWidth) + " wide" : "\"" + c.title + "\""));
        auto bar = ui::View::create<ui::NavigationBar>({0, 20, c.barWidth, ui::NavigationBar::kHeight});
        auto below = ui::NavigationItem::create(c.previous);
        auto top = ui::NavigationItem::create(c.title);
        std::shared_ptr<ui::View> titleView;
        if (c.titleViewWidth > 0) {
            titleView = ui::View::create<ui::View>({0, 0, c.titleViewWidth, 38});
            top->setTitleView(titleView);
        }
        bar->setItems({below, top});
        bar->layoutIfNeeded();

        EXPECT_EQ(bar->displayedBackTitle(), c.previous);
        EXPECT_EQ(bar->shownBackTitle(), c.shown);
        auto back = backButtonOf(*bar);
        ASSERT_TRUE(back);
        const gfx::Rect frame = back->frame();
        EXPECT_EQ(back->descriptionText(), c.shown.empty() ? std::nullopt : std::optional(c.shown));
        EXPECT_EQ(back->accessibilityLabel(), c.shown.empty() ? "Back" : c.shown);
        // Wide enough for what it shows beside its chevron, so nothing is cut.
        EXPECT_GE(frame.width(), textWidth(c.shown, gfx::Font::system(17)) + 14);
        EXPECT_EQ(frame.minX(), 8);
        // Clear of the centred title wherever a title shows in full.
        const double titleWidth =
            titleView ? c.titleViewWidth : textWidth(c.title, gfx::Font::boldSystem(17));
        if (!c.shown.empty()) {
            EXPECT_LE(frame.maxX() + 8, (c.barWidth - titleWidth) / 2);
        }
        if (titleView) {
            EXPECT_GE(titleView->frame().minX(), frame.maxX());
        }
    }
}

// The outermost items stand off the bar's edges by its layout margins: 20 points on a tablet, 8 on a
// phone (whose outermost items are wide image buttons); a fixed space of -16 before the tablet's menu
// button brings it 4 points from the edge. The back button keeps its chevron 8 points in, whatever the
// device; items of one side stand 8 points apart.
struct MarginCase {
    const char* name;
    fnd::ScreenEnvironment screen;
    double margin;
};
[[maybe_unused]] void PrintTo(const MarginCase& c, std::ostream* os) {
    *os << c.name;
}

class NavigationBarMarginTest : public wintest::UiFixture,
                                public ::testing::WithParamInterface<MarginCase> {};

TEST_P(NavigationBarMarginTest, TheOutermostItemsKeepTheBarsMarginFromItsEdges) {
    const MarginCase& c = GetParam();
    fnd::Device::current().setScreen(c.screen);
    const double width = fnd::Device::current().mainScreenBounds().width;
    auto bar = ui::View::create<ui::NavigationBar>({0, 20, width, ui::NavigationBar::kHeight});
    auto item = ui::NavigationItem::create("Movies");
    auto left = ui::View::create<ui::View>({0, 0, 44, 44});
    auto rightmost = ui::View::create<ui::View>({0, 0, 44, 44});
    auto next = ui::View::create<ui::View>({0, 0, 120, 44});
    item->setLeftBarButtonItems({ui::BarButtonItem::createWithCustomView(left)});
    item->setRightBarButtonItems(
        {ui::BarButtonItem::createWithCustomView(rightmost), ui::BarButtonItem::createWithCustomView(next)});
    bar->setItems({item});
    bar->layoutIfNeeded();
    EXPECT_EQ(left->frame().minX(), c.margin);
    EXPECT_EQ(rightmost->frame().maxX(), width - c.margin);
    EXPECT_EQ(next->frame().maxX(), rightmost->frame().minX() - 8);

    // The tablet's menu button, after its space of -16; never past the edge.
    item->setLeftBarButtonItems(
        {ui::BarButtonItem::createFixedSpace(-16), ui::BarButtonItem::createWithCustomView(left)});
    bar->setItems({item});
    bar->layoutIfNeeded();
    EXPECT_EQ(left->frame().minX(), std::max(0.0, c.margin - 16));

    // Below another screen: the back button at 8, a left item that supplements it 8 points after it.
    auto pushed = ui::NavigationItem::create("Detail");
    pushed->setLeftItemsSupplementBackButton(true);
    pushed->setLeftBarButtonItems({ui::BarButtonItem::createWithCustomView(left)});
    bar->setItems({item, pushed});
    bar->layoutIfNeeded();
    auto back = backButtonOf(*bar);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->frame().minX(), 8);
    EXPECT_EQ(left->frame().minX(), back->frame().maxX() + 8);
}

// The tablet's bar: the menu button left, the title view in the middle (a long title, or a logo wider
// than the frame sized by its hidden title), a search field and, once a receiver is found, a cast
// button right. The title view keeps its place in the middle with the bar's spacing on both sides of
// what it shows; a field that resists compression less than the title gives up width for it first,
// down to a finger's width, and only then is the title view narrowed.
class NavigationBarTitleRoomTest : public wintest::UiFixture {};

TEST_F(NavigationBarTitleRoomTest, TheTitleViewKeepsItsPlaceAndSpacingAndTheSearchFieldGivesUpWidthFirst) {
    struct Case {
        const char* name;
        bool landscape;
        bool cast;
        double titleWidth;
        double logoWidth;  // 0: the title shows within its frame
        bool fieldYields;
        bool centred;  // else narrowed, the field at its narrowest (or its own width, when it holds it)
    };
    const Case cases[] = {
        {"portrait, a logo", false, false, 59, 120, true, true},
        {"portrait, a logo and a cast button", false, true, 59, 120, true, true},
        {"portrait, a long title", false, false, 420, 0, true, true},
        {"portrait, a long title and a cast button", false, true, 420, 0, true, true},
        {"landscape, a long title", true, false, 660, 0, true, true},
        {"landscape, a long title and a cast button", true, true, 660, 0, true, true},
        {"landscape, a logo and a cast button", true, true, 59, 120, true, true},
        {"portrait, a title too long for any field", false, true, 600, 0, true, false},
        {"portrait, a field that holds its width", false, true, 420, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024(
            c.landscape ? fnd::InterfaceOrientation::LandscapeLeft : fnd::InterfaceOrientation::Portrait));
        const double width = fnd::Device::current().mainScreenBounds().width;
        auto bar = ui::View::create<ui::NavigationBar>({0, 20, width, ui::NavigationBar::kHeight});
        auto menu = ui::View::create<ui::View>({0, 0, 60, 44});
        auto titleView = ui::View::create<ui::View>({0, 0, c.titleWidth, 44});
        auto label = ui::View::create<ui::View>(titleView->bounds());
        label->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
        titleView->addSubview(label);
        if (c.logoWidth > 0) {
            label->setHidden(true);
            titleView->addSubview(ui::View::create<ui::View>({0, 0, c.logoWidth, 44}));
        }
        auto field = ui::View::create<ui::View>({0, 0, 225, 38});
        if (c.fieldYields)
            field->setContentCompressionResistancePriority(ui::LayoutPriorities::defaultLow,
                                                           ui::LayoutConstraintAxis::Horizontal);
        auto cast = ui::View::create<ui::View>({0, 0, 44, 44});
        auto item = ui::NavigationItem::create("Home");
        item->setTitleView(titleView);
        item->setLeftBarButtonItems({ui::BarButtonItem::createWithCustomView(menu)});
        std::vector<std::shared_ptr<ui::BarButtonItem>> right;
        if (c.cast) right.push_back(ui::BarButtonItem::createWithCustomView(cast));
        right.push_back(ui::BarButtonItem::createWithCustomView(field));
        item->setRightBarButtonItems(right);
        bar->setItems({item});
        bar->layoutIfNeeded();

        // What each shows, left to right, stands at least the bar's spacing from the next.
        gfx::Rect shown = titleView->frame();
        for (const auto& sub : titleView->subviews())
            if (!sub->isHidden()) shown = shown.unionWith(sub->convertRectToView(sub->bounds(), bar));
        std::vector<gfx::Rect> row{menu->frame(), shown, field->frame()};
        if (c.cast) row.push_back(cast->frame());
        for (std::size_t i = 1; i < row.size(); ++i)
            EXPECT_GE(row[i].minX() - row[i - 1].maxX(), 8) << "between shown " << i - 1 << " and " << i;
        EXPECT_EQ((c.cast ? cast : field)->frame().maxX(), width - 20);
        EXPECT_EQ(cast->frame().width(), 44);

        if (c.centred) {
            EXPECT_EQ(titleView->frame().midX(), width / 2) << "in its place";
            EXPECT_EQ(titleView->frame().width(), c.titleWidth);
            // The field gives up no more than the spacing asks.
            EXPECT_TRUE(field->frame().width() == 225 || field->frame().minX() - shown.maxX() == 8)
                << field->frame().width();
        } else {
            EXPECT_LT(titleView->frame().width(), c.titleWidth) << "narrowed";
            EXPECT_EQ(field->frame().width(), c.fieldYields ? 44 : 225);
        }

        // Laid out again, nothing moves; the cast button gone, the field takes back what it can.
        const gfx::Rect before = field->frame();
        bar->setNeedsLayout();
        bar->layoutIfNeeded();
        EXPECT_EQ(field->frame(), before);
        item->setRightBarButtonItems({right.back()});
        bar->setItems({item});
        bar->layoutIfNeeded();
        EXPECT_EQ(field->frame().maxX(), width - 20);
        EXPECT_GE(field->frame().width(), before.width());
        if (c.centred) {
            EXPECT_EQ(field->frame().width(), std::min(225.0, width - 20 - (shown.maxX() + 8)))
                << "as wide as the room allows";
        }
    }
}

// A plain title is centred in a frame that stops the bar's spacing short of the items beside it,
// however wide they are; a field that yields gives up width for the whole title.
TEST_F(NavigationBarTitleRoomTest, APlainTitleKeepsTheSpacingFromWideItems) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    const std::string text = "The Lighthouse Keepers of the Northern Coast";
    const double textW = textWidth(text, gfx::Font::boldSystem(17));
    for (const bool yields : {false, true}) {
        SCOPED_TRACE(yields ? "a field that yields" : "a field that holds its width");
        auto bar = ui::View::create<ui::NavigationBar>({0, 20, 768, ui::NavigationBar::kHeight});
        auto field = ui::View::create<ui::View>({0, 0, 225, 38});
        if (yields)
            field->setContentCompressionResistancePriority(ui::LayoutPriorities::defaultLow,
                                                           ui::LayoutConstraintAxis::Horizontal);
        auto cast = ui::View::create<ui::View>({0, 0, 44, 44});
        auto item = ui::NavigationItem::create(text);
        item->setRightBarButtonItems(
            {ui::BarButtonItem::createWithCustomView(cast), ui::BarButtonItem::createWithCustomView(field)});
        bar->setItems({item});
        bar->layoutIfNeeded();
        std::shared_ptr<ui::View> title;
        for (const auto& sub : bar->subviews())
            if (sub->className() == "NavigationBarTitle") title = sub;
        ASSERT_TRUE(title);
        EXPECT_GE(field->frame().minX() - title->frame().maxX(), 8);
        EXPECT_EQ(title->frame().midX(), 384);
        if (yields) {
            EXPECT_GE(title->frame().width(), textW) << "the whole title";
            EXPECT_LT(field->frame().width(), 225);
        } else {
            EXPECT_EQ(field->frame().width(), 225);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, NavigationBarMarginTest,
    ::testing::Values(MarginCase{"Phone", fnd::ScreenEnvironment::phone375x667(), 8},
                      MarginCase{"TabletUpright", fnd::ScreenEnvironment::pad768x1024(), 20},
                      MarginCase{
                          "TabletTurned",
                          fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft), 20}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
