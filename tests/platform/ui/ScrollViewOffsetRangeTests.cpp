// A scroll view whose content or bounds change size keeps its offset within the scrollable range, as
// a pager or a tab strip that comes back narrower needs: an offset left beyond the new end is pulled
// back to it, or, while a finger or a running scroll owns the offset, once it lets go.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "ui/ScrollView.h"
#include "uitest/ListTestSupport.h"

namespace {

class ScrollCount : public ui::ScrollViewDelegate {
  public:
    std::vector<gfx::Point> scrolls;
    void scrollViewDidScroll(ui::ScrollView& view) override { scrolls.push_back(view.contentOffset()); }
};

// A 200 × 100 scroll view with an offset, then one change of size.
struct SizeChange {
    const char* name;
    gfx::Size content;
    gfx::EdgeInsets inset;
    gfx::Point offset;
    // The change: new insets when set, else a new content size, or a new bounds size when that is empty.
    gfx::Size newContent;
    gfx::Size newBounds;
    gfx::Point expected;
    std::optional<gfx::EdgeInsets> newInset = std::nullopt;
};
void PrintTo(const SizeChange& change, std::ostream* os) {
    *os << change.name;
}
const gfx::EdgeInsets kKeyboard{0, 0, 300, 0};  // a keyboard's bottom inset

class ScrollViewOffsetRangeTest : public vtest::Fixture, public ::testing::WithParamInterface<SizeChange> {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        scroll = ui::View::create<ui::ScrollView>({0, 0, 200, 100});
        count = std::make_shared<ScrollCount>();
        scroll->setDelegate(count);
    }
    std::shared_ptr<ui::ScrollView> scroll;
    std::shared_ptr<ScrollCount> count;
};

TEST_P(ScrollViewOffsetRangeTest, AnOffsetLeftOutsideTheRangeIsPulledBackToItsEdge) {
    const SizeChange& c = GetParam();
    scroll->setContentSize(c.content);
    scroll->setContentInset(c.inset);
    scroll->setContentOffset(c.offset);
    count->scrolls.clear();
    std::vector<gfx::Point> offsetsWhenSized;
    auto watch = scroll->observeContentSize([&offsetsWhenSized](ui::ScrollView& view, gfx::Size) {
        offsetsWhenSized.push_back(view.contentOffset());
    });

    if (c.newInset) {
        scroll->setContentInset(*c.newInset);
    } else if (c.newContent != gfx::Size{}) {
        scroll->setContentSize(c.newContent);
        // Whoever hears of the new size finds the offset already in range.
        EXPECT_EQ(offsetsWhenSized, std::vector<gfx::Point>{c.expected});
    } else {
        scroll->setFrame({{0, 0}, c.newBounds});
    }
    EXPECT_EQ(scroll->contentOffset(), c.expected);
    // One scroll report for a pull, none when the offset could stay.
    const auto reports =
        c.expected == c.offset ? std::vector<gfx::Point>{} : std::vector<gfx::Point>{c.expected};
    EXPECT_EQ(count->scrolls, reports);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ScrollViewOffsetRangeTest,
    ::testing::Values(
        // A strip scrolled to its end whose tabs narrow: back to the new end.
        SizeChange{"NarrowerContent", {1000, 100}, {}, {800, 0}, {600, 100}, {}, {400, 0}},
        // Content no wider than the view cannot be scrolled at all.
        SizeChange{"ContentThatFits", {1000, 100}, {}, {256, 0}, {150, 100}, {}, {0, 0}},
        SizeChange{"ShorterContent", {200, 1000}, {}, {0, 900}, {200, 300}, {}, {0, 200}},
        // The bounds grow past the content's end (a pager turned wider before its pages are).
        SizeChange{"WiderBounds", {1000, 100}, {}, {800, 0}, {}, {400, 100}, {600, 0}},
        // The insets are part of the range at both ends.
        SizeChange{"InsetAtTheEnd", {1000, 100}, {0, 0, 0, 50}, {850, 0}, {900, 100}, {}, {750, 0}},
        SizeChange{"PastTheTopInset", {200, 1000}, {20, 0, 0, 0}, {0, -100}, {200, 900}, {}, {0, -20}},
        // A smaller inset shortens the range as a smaller content does: the keyboard gone from under a
        // list scrolled to its end, or a top inset taken away from above the first row.
        SizeChange{
            "KeyboardInsetGone", {200, 1000}, {0, 0, 300, 0}, {0, 1200}, {}, {}, {0, 900}, gfx::EdgeInsets{}},
        SizeChange{"TopInsetGone", {200, 1000}, {64, 0, 0, 0}, {0, -64}, {}, {}, {0, 0}, gfx::EdgeInsets{}},
        // An offset the new range still holds stays, without a scroll report.
        SizeChange{"StillInRange", {1000, 100}, {}, {300, 0}, {800, 100}, {}, {300, 0}},
        SizeChange{"BoundsThatStillFit", {1000, 100}, {}, {300, 0}, {}, {500, 100}, {300, 0}},
        SizeChange{"LargerInset", {200, 1000}, {}, {0, 900}, {}, {}, {0, 900}, gfx::EdgeInsets{0, 0, 300, 0}},
        // An offset code set outside the range on purpose (a pull-to-refresh) stays through an inset
        // change, whether the keyboard comes or goes; only what the change moves out comes back.
        SizeChange{"PullAsKeyboardComes", {200, 1000}, {}, {0, -60}, {}, {}, {0, -60}, kKeyboard},
        SizeChange{
            "PullAsKeyboardGoes", {200, 1000}, kKeyboard, {0, -60}, {}, {}, {0, -60}, gfx::EdgeInsets{}},
        // Pulled sideways and scrolled to the end: the keyboard going brings back the end only.
        SizeChange{
            "SidewaysPull", {200, 1000}, kKeyboard, {-30, 1200}, {}, {}, {-30, 900}, gfx::EdgeInsets{}}),
    [](const auto& info) { return std::string(info.param.name); });

// What owns the offset while the size changes: the content's new end is left to it until it lets go.
struct Owner {
    const char* name;
    std::function<void(ui::ScrollView&)> take;
    bool (*owns)(const ui::ScrollView&);
    // The finger lifts; a fling or an animated scroll is left to run on the clock.
    std::function<void(ui::ScrollView&)> letGo;
};
void PrintTo(const Owner& owner, std::ostream* os) {
    *os << owner.name;
}

void takeWithAFinger(ui::ScrollView& view) {
    view.beginDragging();
    view.dragBy({-20, 0});
}
bool tracks(const ui::ScrollView& view) {
    return view.isTracking();
}
void leaveToTheClock(ui::ScrollView&) {}

// From an offset of 700 in 1000 points of content, 200 wide.
const std::vector<Owner>& owners() {
    static const std::vector<Owner> all{
        Owner{"AFinger", takeWithAFinger, tracks,
              [](ui::ScrollView& view) {
                  view.endDragging({0, 0});
              }},
        // Released past the new edge while still flinging towards the old end.
        Owner{"AFingerFlingingOn", takeWithAFinger, tracks,
              [](ui::ScrollView& view) {
                  view.endDragging({-800, 0});
              }},
        Owner{"AFling",
              [](ui::ScrollView& view) {
                  view.simulateDrag({-20, 0}, {-400, 0});
              },
              [](const ui::ScrollView& view) { return view.isDecelerating(); }, leaveToTheClock},
        Owner{"AnAnimatedScroll",
              [](ui::ScrollView& view) {
                  view.setContentOffset({750, 0}, true);
              },
              [](const ui::ScrollView& view) { return view.isScrollAnimating(); }, leaveToTheClock}};
    return all;
}

class ScrollViewOwnedOffsetTest : public vtest::Fixture, public ::testing::WithParamInterface<Owner> {};

TEST_P(ScrollViewOwnedOffsetTest, AFingerOrARunningScrollKeepsTheOffsetItIsMoving) {
    const Owner& c = GetParam();
    auto scroll = ui::View::create<ui::ScrollView>({0, 0, 200, 100});
    scroll->setContentSize({1000, 100});
    scroll->setContentOffset({700, 0});
    c.take(*scroll);
    ASSERT_TRUE(c.owns(*scroll));
    const gfx::Point held = scroll->contentOffset();
    ASSERT_GT(held.x, 400);
    scroll->setContentSize({600, 100});
    EXPECT_EQ(scroll->contentOffset(), held);
}

INSTANTIATE_TEST_SUITE_P(Owners, ScrollViewOwnedOffsetTest, ::testing::ValuesIn(owners()),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the offset went and where it was when an end of scrolling was reported.
class Trail : public ui::ScrollViewDelegate {
  public:
    std::vector<double> scrolls;
    std::vector<double> ends;
    std::function<void(ui::ScrollView&)> onScroll;  // what the list's owner does as it scrolls
    void scrollViewDidScroll(ui::ScrollView& view) override {
        scrolls.push_back(view.contentOffset().x);
        if (onScroll) onScroll(view);
    }
    void scrollViewDidEndDecelerating(ui::ScrollView& view) override {
        ends.push_back(view.contentOffset().x);
    }
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& view) override {
        ends.push_back(view.contentOffset().x);
    }
};

// A change under the owner that moves the range's end from 800 to 400, and where the offset ends.
struct RangeChange {
    const char* name;
    void (*apply)(ui::ScrollView&, Trail&);
    double end = 400;
};
void PrintTo(const RangeChange& change, std::ostream* os) {
    *os << change.name;
}
const RangeChange kFewerResults{"ShorterContent", [](ui::ScrollView& view, Trail&) {
                                    view.setContentSize({600, 100});
                                }};
const RangeChange kATurn{"WiderBounds", [](ui::ScrollView& view, Trail&) {
                             view.setFrame({0, 0, 600, 100});
                         }};
// Fewer results, and fewer again as the list reaches the new end (the next page of a search came back
// shorter still): the end of the range of that moment.
const RangeChange kShorterAgainAtTheEdge{
    "ShorterAgainAtTheEdge",
    [](ui::ScrollView& view, Trail& trail) {
        view.setContentSize({600, 100});
        trail.onScroll = [](ui::ScrollView& list) {
            if (list.contentSize().width == 600 && list.contentOffset().x <= 400)
                list.setContentSize({500, 100});
        };
    },
    300};

class ScrollViewOwnerLetsGoTest : public vtest::Fixture,
                                  public ::testing::WithParamInterface<std::tuple<Owner, RangeChange, bool>> {
};

TEST_P(ScrollViewOwnerLetsGoTest, TheOffsetEndsInTheRangeOfThatMoment) {
    const auto& [owner, change, bounces] = GetParam();
    auto scroll = ui::View::create<ui::ScrollView>({0, 0, 200, 100});
    auto trail = std::make_shared<Trail>();
    scroll->setDelegate(trail);
    scroll->setBounces(bounces);
    scroll->setContentSize({1000, 100});
    scroll->setContentOffset({700, 0});
    owner.take(*scroll);
    ASSERT_TRUE(owner.owns(*scroll));
    change.apply(*scroll, *trail);
    ASSERT_EQ(scroll->maximumContentOffset().x, 400);
    const double held = scroll->contentOffset().x;
    ASSERT_GT(held, 400);
    trail->scrolls.clear();
    const bool fingerDown = scroll->isTracking();

    owner.letGo(*scroll);
    advance(3);
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{change.end, 0}));
    EXPECT_FALSE(scroll->isTracking() || scroll->isDecelerating() || scroll->isScrollAnimating());
    // A scroll's end is reported once, with the offset already back at the edge; a finger that lifts
    // at the edge it was snapped to leaves nothing to end.
    const auto ends = !fingerDown || bounces ? std::vector<double>{change.end} : std::vector<double>{};
    EXPECT_EQ(trail->ends, ends);
    // A list that bounces springs back through the offsets in between; one that does not snaps, from
    // edge to edge.
    const double end = change.end;
    const bool sprang = std::any_of(trail->scrolls.begin(), trail->scrolls.end(),
                                    [held, end](double x) { return x > end && x < held && x != 400; });
    EXPECT_EQ(sprang, bounces);
}

std::string ownerChangeAndBouncesName(
    const ::testing::TestParamInfo<std::tuple<Owner, RangeChange, bool>>& info) {
    const auto& [owner, change, bounces] = info.param;
    return std::string(owner.name) + "_" + change.name + (bounces ? "_Bouncing" : "_NotBouncing");
}

INSTANTIATE_TEST_SUITE_P(OwnersAndChanges, ScrollViewOwnerLetsGoTest,
                         ::testing::Combine(::testing::ValuesIn(owners()),
                                            ::testing::Values(kFewerResults, kATurn, kShorterAgainAtTheEdge),
                                            ::testing::Bool()),
                         ownerChangeAndBouncesName);

// A list that shrinks as the finger lifts (its delegate reloads it on the release) and has nothing to
// move on to: it is brought back to the new edge, springing where it bounces.
class ShrinksOnRelease : public Trail {
  public:
    void scrollViewDidEndDragging(ui::ScrollView& view, bool) override { view.setContentSize({600, 100}); }
};

TEST_F(ScrollViewOffsetRangeTest, AListShrunkAsTheFingerLiftsEndsAtItsNewEdge) {
    for (const bool bounces : {true, false}) {
        SCOPED_TRACE(bounces ? "bouncing" : "not bouncing");
        auto list = ui::View::create<ui::ScrollView>({0, 0, 200, 100});
        auto trail = std::make_shared<ShrinksOnRelease>();
        list->setDelegate(trail);
        list->setBounces(bounces);
        list->setContentSize({1000, 100});
        list->setContentOffset({700, 0});
        // A finger that moves the list a little and lifts still: nothing would move on.
        list->simulateDrag({-10, 0}, {0, 0});
        advance(3);
        EXPECT_EQ(list->contentOffset(), (gfx::Point{400, 0}));
        EXPECT_FALSE(list->isTracking() || list->isDecelerating() || list->isScrollAnimating());
        const bool sprang = std::any_of(trail->scrolls.begin(), trail->scrolls.end(),
                                        [](double x) { return x > 400 && x < 700; });
        EXPECT_EQ(sprang, bounces);
    }
}

// An animated scroll to an offset outside the range on purpose (a pull-to-refresh shown from code)
// ends there though the keyboard comes on the way; one to the end of a list comes back when the
// keyboard goes on the way.
TEST_F(ScrollViewOffsetRangeTest, AnInsetChangedUnderAnAnimatedScrollBringsBackOnlyWhatItMovesOut) {
    struct Case {
        const char* name;
        gfx::EdgeInsets inset;
        gfx::Point target;
        gfx::EdgeInsets newInset;
        gfx::Point expected;
    };
    for (const Case& c : {Case{"keyboard comes", {}, {0, -60}, kKeyboard, {0, -60}},
                          Case{"keyboard goes", kKeyboard, {0, 1200}, {}, {0, 900}}}) {
        SCOPED_TRACE(c.name);
        auto list = ui::View::create<ui::ScrollView>({0, 0, 200, 100});
        list->setContentSize({200, 1000});
        list->setContentInset(c.inset);
        list->setContentOffset({0, 400});
        list->setContentOffset(c.target, true);
        advance(0.1);
        ASSERT_TRUE(list->isScrollAnimating());
        list->setContentInset(c.newInset);
        advance(3);
        EXPECT_EQ(list->contentOffset(), c.expected);
        EXPECT_FALSE(list->isScrollAnimating());
    }
}

// A pager of 200-point pages flung from page 3 to page 4 whose pages change size on the way (a turn):
// it ends on the page it was going to, in the new size, within the range of that moment.
struct PageChange {
    const char* name;
    void (*apply)(ui::ScrollView&, Trail&);
    double end;
};
void PrintTo(const PageChange& change, std::ostream* os) {
    *os << change.name;
}
const PageChange kPageChanges[] = {
    {"WiderPages",
     [](ui::ScrollView& pager, Trail&) {
         pager.setFrame({0, 0, 250, 100});
     },
     1000},
    // The pages laid out again in the new width, after the bounds.
    {"WiderPagesLaidOutAgain",
     [](ui::ScrollView& pager, Trail&) {
         pager.setFrame({0, 0, 250, 100});
         pager.setContentSize({2500, 100});
     },
     1000},
    {"NarrowerPages",
     [](ui::ScrollView& pager, Trail&) {
         pager.setFrame({0, 0, 160, 100});
         pager.setContentSize({1600, 100});
     },
     640},
    // Page 4 of 250 points lies past the end of 1000 points of content: the last page.
    {"WiderPagesPastTheEnd",
     [](ui::ScrollView& pager, Trail&) {
         pager.setFrame({0, 0, 250, 100});
         pager.setContentSize({1000, 100});
     },
     750},
    // The turn comes as the snap reaches its page.
    {"WiderPagesOnArrival",
     [](ui::ScrollView&, Trail& trail) {
         trail.onScroll = [](ui::ScrollView& pager) {
             if (pager.contentOffset().x == 800) pager.setFrame({0, 0, 250, 100});
         };
     },
     1000},
};

class ScrollViewPagingSnapTest : public vtest::Fixture,
                                 public ::testing::WithParamInterface<std::tuple<PageChange, bool>> {};

TEST_P(ScrollViewPagingSnapTest, ASnapWhosePagesChangeSizeEndsOnAWholePage) {
    const auto& [change, bounces] = GetParam();
    auto pager = ui::View::create<ui::ScrollView>({0, 0, 200, 100});
    auto trail = std::make_shared<Trail>();
    pager->setDelegate(trail);
    pager->setBounces(bounces);
    pager->setPagingEnabled(true);
    pager->setContentSize({2000, 100});
    pager->setContentOffset({600, 0});
    pager->simulateDrag({-20, 0}, {-400, 0});
    advance(0.1);
    ASSERT_TRUE(pager->isDecelerating());
    change.apply(*pager, *trail);
    advance(3);
    EXPECT_EQ(pager->contentOffset(), (gfx::Point{change.end, 0}));
    EXPECT_FALSE(pager->isDecelerating());
    EXPECT_EQ(trail->ends, std::vector<double>{change.end});
}

std::string pageChangeAndBouncesName(const ::testing::TestParamInfo<std::tuple<PageChange, bool>>& info) {
    const auto& [change, bounces] = info.param;
    return std::string(change.name) + (bounces ? "_Bouncing" : "_NotBouncing");
}

INSTANTIATE_TEST_SUITE_P(PageChanges, ScrollViewPagingSnapTest,
                         ::testing::Combine(::testing::ValuesIn(kPageChanges), ::testing::Bool()),
                         pageChangeAndBouncesName);

// A table or a collection of 44-point rows in a window, flung or scrolled towards the end of 50 rows
// and reloaded with 15 on the way (a search list that gets fewer results): once the scroll is over,
// the rows at the new end are on screen.
enum class ListKind { Table, Collection };
void PrintTo(ListKind kind, std::ostream* os) {
    *os << (kind == ListKind::Table ? "Table" : "Collection");
}
struct ListOwner {
    const char* name;
    void (*take)(ui::ScrollView&);
};
void PrintTo(const ListOwner& owner, std::ostream* os) {
    *os << owner.name;
}
const ListOwner kListFling{"Flung", [](ui::ScrollView& view) { view.simulateDrag({0, -100}, {0, -1000}); }};
const ListOwner kListAnimation{"Animated", [](ui::ScrollView& view) {
                                   view.setContentOffset({0, 1700}, true);
                               }};

class ListOffsetRangeTest : public listtest::ListFixture,
                            public ::testing::WithParamInterface<std::tuple<ListKind, ListOwner>> {
  protected:
    void SetUp() override {
        ListFixture::SetUp();
        window = ui::Window::create();
        root = ui::ViewController::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        if (std::get<ListKind>(GetParam()) == ListKind::Table) {
            auto table = ui::TableView::create({0, 0, 320, 440});
            table->registerClass<ui::TableViewCell>("Cell");
            tableScript->counts = {50};
            table->setDataSource(tableScript);
            table->setDelegate(tableScript);
            list = table;
        } else {
            auto layout = ui::CollectionViewFlowLayout::create();
            layout->setItemSize({320, 44});
            layout->setMinimumLineSpacing(0);
            auto collection = ui::CollectionView::create({0, 0, 320, 440}, layout);
            collection->registerClass<ui::CollectionViewCell>("Cell");
            collectionScript->counts = {50};
            collection->setDataSource(collectionScript);
            collection->setDelegate(collectionScript);
            list = collection;
        }
        root->view()->addSubview(list);
    }
    void reloadWithRows(std::size_t count) {
        tableScript->counts = {count};
        collectionScript->counts = {count};
        if (auto table = std::dynamic_pointer_cast<ui::TableView>(list)) table->reloadData();
        if (auto collection = std::dynamic_pointer_cast<ui::CollectionView>(list)) collection->reloadData();
    }
    // The rows whose cells the last layout pass left on screen (read without laying out again).
    std::vector<int> rowsOnScreen() const {
        std::vector<int> rows;
        for (const auto& view : list->subviews()) {
            bool cell = std::dynamic_pointer_cast<ui::TableViewCell>(view) ||
                        std::dynamic_pointer_cast<ui::CollectionViewCell>(view);
            if (!cell || view->isHidden() || !view->frame().intersects(list->bounds())) continue;
            rows.push_back(static_cast<int>(view->frame().minY() / 44));
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<listtest::TableScript> tableScript = std::make_shared<listtest::TableScript>();
    std::shared_ptr<listtest::CollectionScript> collectionScript =
        std::make_shared<listtest::CollectionScript>();
    std::shared_ptr<ui::ScrollView> list;
};

TEST_P(ListOffsetRangeTest, TheRowsAtTheNewEndAreShownOnceTheScrollIsOver) {
    const ListOwner& owner = std::get<ListOwner>(GetParam());
    settle();
    list->setContentOffset({0, 1200});
    settle();
    owner.take(*list);
    pass(0.1, 1.0 / 60);
    ASSERT_TRUE(list->isDecelerating() || list->isScrollAnimating());

    reloadWithRows(15);  // 660 points: the range ends at 220
    pass(0.05, 1.0 / 60);
    ASSERT_EQ(list->contentSize().height, 660) << "the layout pass took the new rows";
    ASSERT_GT(list->contentOffset().y, 220);
    pass(4, 1.0 / 60);

    EXPECT_EQ(list->contentOffset(), (gfx::Point{0, 220}));
    EXPECT_FALSE(list->isDecelerating() || list->isScrollAnimating());
    EXPECT_EQ(rowsOnScreen(), (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

std::string listKindAndOwnerName(const ::testing::TestParamInfo<std::tuple<ListKind, ListOwner>>& info) {
    const auto& [kind, owner] = info.param;
    return std::string(kind == ListKind::Table ? "Table" : "Collection") + owner.name;
}

INSTANTIATE_TEST_SUITE_P(Lists, ListOffsetRangeTest,
                         ::testing::Combine(::testing::Values(ListKind::Table, ListKind::Collection),
                                            ::testing::Values(kListFling, kListAnimation)),
                         listKindAndOwnerName);

}  // namespace
