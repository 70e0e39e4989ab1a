// The icon system items of bars (share, refresh, search...) drawn as line glyphs in the tint, in a
// toolbar and in a navigation bar: every one has pixels of its own, its button is as wide as its glyph
// and padding, it fades while disabled or held down, and the driver finds it by the platform's name
// for it. One reference picture shows them all on a phone (RenderReference.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "RenderReference.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Control.h"
#include "ui/Driver.h"
#include "ui/Event.h"
#include "ui/NavigationController.h"
#include "ui/Render.h"
#include "ui/Toolbar.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "uitest/WindowTestSupport.h"

namespace {

using ui::BarButtonItem;
using ui::BarButtonSystemItem;

struct Icon {
    BarButtonSystemItem item;
    const char* name;
};

const Icon kIcons[] = {
    {BarButtonSystemItem::Action, "Share"},    {BarButtonSystemItem::Refresh, "Refresh"},
    {BarButtonSystemItem::Search, "Search"},   {BarButtonSystemItem::Add, "Add"},
    {BarButtonSystemItem::Compose, "Compose"}, {BarButtonSystemItem::Reply, "Reply"},
    {BarButtonSystemItem::Trash, "Delete"},    {BarButtonSystemItem::Bookmarks, "Bookmarks"},
    {BarButtonSystemItem::Camera, "Camera"},   {BarButtonSystemItem::Organize, "Organize"},
    {BarButtonSystemItem::Rewind, "Rewind"},   {BarButtonSystemItem::Play, "Play"},
    {BarButtonSystemItem::Pause, "Pause"},     {BarButtonSystemItem::FastForward, "Fast Forward"},
    {BarButtonSystemItem::Stop, "Stop"},
};

std::shared_ptr<BarButtonItem> flexible() {
    return BarButtonItem::createWithSystemItem(BarButtonSystemItem::FlexibleSpace);
}

// The pixels of a rectangle (points) of a picture that hold some of `tint` over a light background: how
// many, and the strongest share of the tint among them (1: the tint itself).
struct Ink {
    int pixels = 0;
    double strongest = 0;
};

Ink inkOf(const gfx::Image& picture, const gfx::Rect& area, const gfx::Color& tint) {
    Ink ink;
    const double scale = picture.scale();
    const double span = 255.0 * (1 - tint.r);  // the tint is blue: red falls as it gets stronger
    for (int y = int(area.minY() * scale); y < int(area.maxY() * scale); ++y)
        for (int x = int(area.minX() * scale); x < int(area.maxX() * scale); ++x) {
            const gfx::RGBA8 p = picture.pixel(x, y);
            const double share = (255.0 - p.r) / span;
            if (share < 0.1 || p.b < p.r + 16) continue;  // grey lines and text are no ink of the tint
            ++ink.pixels;
            ink.strongest = std::max(ink.strongest, share);
        }
    return ink;
}

gfx::Point centre(const gfx::Rect& r) {
    return {r.midX(), r.midY()};
}

class BarGlyphTest : public wintest::UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        window_ = ui::Window::create(gfx::Rect{0, 0, 375, 667});
        page_ = ui::View::create(window_->bounds());
        page_->setBackgroundColor(gfx::Color::white());
        window_->addSubview(page_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        window_.reset();
        UiFixture::TearDown();
    }
    std::shared_ptr<ui::Toolbar> toolbar(double y, std::vector<std::shared_ptr<BarButtonItem>> items) {
        auto bar = ui::View::create<ui::Toolbar>({0, y, 375, ui::Toolbar::kHeight});
        bar->setItems(std::move(items));
        page_->addSubview(bar);
        window_->layoutIfNeeded();
        return bar;
    }
    gfx::Rect onScreen(const ui::View& view) const { return view.convertRectToView(view.bounds(), nullptr); }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::View> page_;
    ui::Driver driver_;
};

TEST_F(BarGlyphTest, EveryIconItemOfAToolbarDrawsItsGlyphAndIsFoundByItsName) {
    const gfx::Color tint = ui::View::defaultTintColor();
    for (const Icon& icon : kIcons) {
        SCOPED_TRACE(icon.name);
        int taps = 0;
        auto item = BarButtonItem::createWithSystemItem(
            icon.item, [&taps](const std::shared_ptr<BarButtonItem>&) { ++taps; });
        EXPECT_EQ(item->title(), "") << "an icon has no title";
        EXPECT_EQ(item->accessibilityLabel(), icon.name);
        auto bar = toolbar(300, {flexible(), item, flexible()});
        auto button = bar->viewForItem(*item);
        ASSERT_TRUE(button);
        const gfx::Rect frame = button->frame();
        EXPECT_GE(frame.width(), 32) << "as wide as its glyph and padding";
        EXPECT_LE(frame.width(), 44);
        EXPECT_DOUBLE_EQ(frame.height(), ui::Toolbar::kHeight);
        EXPECT_NEAR(frame.midX(), 187.5, 0.5) << "centred between the flexible spaces";

        auto picture = ui::render(*window_, 2);
        const Ink ink = inkOf(*picture, onScreen(*button), tint);
        EXPECT_GT(ink.pixels, 80) << "the glyph's lines";
        EXPECT_GT(ink.strongest, 0.9) << "in the tint";
        const gfx::Rect buttonOnScreen = onScreen(*button);
        EXPECT_EQ(inkOf(*picture, {0, 300, buttonOnScreen.minX(), 44}, tint).pixels, 0) << "left of it";
        EXPECT_EQ(inkOf(*picture, {buttonOnScreen.maxX(), 300, 375 - buttonOnScreen.maxX(), 44}, tint).pixels,
                  0)
            << "right of it";

        EXPECT_EQ(driver_.find(ui::Query::text(icon.name)), button);
        ASSERT_TRUE(driver_.tap(ui::Query::text(icon.name))) << driver_.lastError();
        EXPECT_EQ(taps, 1);
        bar->removeFromSuperview();
    }
}

// A title or an image given to a system item shows instead of its glyph.
TEST_F(BarGlyphTest, ATitleOrImageOfItsOwnReplacesTheGlyph) {
    auto titled = BarButtonItem::createWithSystemItem(BarButtonSystemItem::Action);
    titled->setTitle("Send");
    auto plain = BarButtonItem::createWithSystemItem(BarButtonSystemItem::Action);
    auto bar = toolbar(300, {titled, flexible(), plain});
    EXPECT_EQ(titled->accessibilityLabel(), "Send");
    EXPECT_TRUE(driver_.find(ui::Query::text("Send")));
    EXPECT_EQ(driver_.findAll(ui::Query::text("Share")).size(), 1u);
    EXPECT_EQ(driver_.find(ui::Query::text("Share")), bar->viewForItem(*plain));
}

// Disabled, an icon is drawn in its tint faded, as the bar's titles are; held down it fades further
// until the finger lifts.
TEST_F(BarGlyphTest, AnIconFadesWhileDisabledAndWhileHeldDown) {
    const gfx::Color tint = ui::View::defaultTintColor();
    auto item = BarButtonItem::createWithSystemItem(BarButtonSystemItem::Refresh);
    auto bar = toolbar(300, {flexible(), item, flexible()});
    auto button = std::dynamic_pointer_cast<ui::Control>(bar->viewForItem(*item));
    ASSERT_TRUE(button);
    auto strongest = [&] { return inkOf(*ui::render(*window_, 2), onScreen(*button), tint).strongest; };
    EXPECT_GT(strongest(), 0.9);

    auto touch = ui::Touch::create(window_, centre(onScreen(*button)), 0);
    app().sendTouches(ui::TouchPhase::Began, {touch});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_NEAR(strongest(), 0.2, 0.08) << "held down";
    app().sendTouches(ui::TouchPhase::Ended, {touch});
    EXPECT_GT(strongest(), 0.9) << "let go";

    item->setEnabled(false);
    bar->setItems(bar->items());
    window_->layoutIfNeeded();
    EXPECT_NEAR(strongest(), 0.35, 0.08) << "disabled";
}

// In a navigation bar too: the icons on either side are drawn, as wide as their glyphs, fade while held,
// and are tapped by their names.
TEST_F(BarGlyphTest, NavigationBarIconsAreDrawnAtTheirGlyphsWidth) {
    const gfx::Color tint = ui::View::defaultTintColor();
    std::vector<std::string> tapped;
    auto item = [&tapped](BarButtonSystemItem system, std::string name) {
        return BarButtonItem::createWithSystemItem(
            system, [&tapped, name](const std::shared_ptr<BarButtonItem>&) { tapped.push_back(name); });
    };
    auto top = ui::NavigationItem::create("Glyphs");
    top->setLeftBarButtonItems({item(BarButtonSystemItem::Bookmarks, "bookmarks")});
    top->setRightBarButtonItems(
        {item(BarButtonSystemItem::Add, "add"), item(BarButtonSystemItem::Search, "search")});
    auto bar = ui::View::create<ui::NavigationBar>({0, 20, 375, 44});
    bar->setItems({top});
    page_->addSubview(bar);
    window_->layoutIfNeeded();

    auto add = driver_.find(ui::Query::text("Add"));
    auto search = driver_.find(ui::Query::text("Search"));
    auto bookmarks = driver_.find(ui::Query::text("Bookmarks"));
    ASSERT_TRUE(add && search && bookmarks) << driver_.dump();
    EXPECT_DOUBLE_EQ(add->frame().width(), 22 + 16);
    EXPECT_DOUBLE_EQ(bookmarks->frame().width(), 26 + 16);
    EXPECT_LT(search->frame().maxX(), add->frame().minX()) << "the first right item is the rightmost";
    auto picture = ui::render(*window_, 2);
    for (const auto& view : {add, search, bookmarks}) {
        const Ink ink = inkOf(*picture, onScreen(*view), tint);
        EXPECT_GT(ink.pixels, 80) << view->accessibilityLabel();
        EXPECT_GT(ink.strongest, 0.9) << view->accessibilityLabel();
    }

    auto touch = ui::Touch::create(window_, centre(onScreen(*add)), 0);
    app().sendTouches(ui::TouchPhase::Began, {touch});
    EXPECT_NEAR(inkOf(*ui::render(*window_, 2), onScreen(*add), tint).strongest, 0.2, 0.08) << "held down";
    app().sendTouches(ui::TouchPhase::Ended, {touch});
    EXPECT_GT(inkOf(*ui::render(*window_, 2), onScreen(*add), tint).strongest, 0.9) << "let go";

    ASSERT_TRUE(driver_.tap(ui::Query::text("Search"))) << driver_.lastError();
    ASSERT_TRUE(driver_.tap(ui::Query::text("Bookmarks"))) << driver_.lastError();
    EXPECT_EQ(tapped, (std::vector<std::string>{"add", "search", "bookmarks"}));
}

// An item disabled while its button shows (a screen's Cancel while its request runs) is drawn faded
// (a toolbar's title grey, as a disabled button's) and taken by no tap from then on, read out as disabled;
// enabled again, it is as before. In either bar, a title or an icon, with nothing given to the bar again.
TEST_F(BarGlyphTest, AnItemDisabledOrEnabledWhileItsButtonShowsIsDrawnAsItIsNow) {
    const gfx::Color tint = ui::View::defaultTintColor();
    struct Case {
        const char* what;
        bool toolbar;
        std::optional<BarButtonSystemItem> icon;  // else the title "Cancel"
    };
    for (const Case& c : {Case{"a title in a navigation bar", false, std::nullopt},
                          Case{"an icon in a navigation bar", false, BarButtonSystemItem::Refresh},
                          Case{"a title in a toolbar", true, std::nullopt},
                          Case{"an icon in a toolbar", true, BarButtonSystemItem::Refresh}}) {
        SCOPED_TRACE(c.what);
        int taps = 0;
        const auto action = [&taps](const std::shared_ptr<BarButtonItem>&) { ++taps; };
        auto item = c.icon ? BarButtonItem::createWithSystemItem(*c.icon, action)
                           : BarButtonItem::createWithTitle("Cancel", ui::BarButtonItemStyle::Plain, action);
        std::shared_ptr<ui::View> bar;
        std::shared_ptr<ui::View> button;
        if (c.toolbar) {
            auto toolbar = this->toolbar(300, {flexible(), item, flexible()});
            button = toolbar->viewForItem(*item);
            bar = toolbar;
        } else {
            auto top = ui::NavigationItem::create("Items");
            top->setLeftBarButtonItems({item});
            auto navigation = ui::View::create<ui::NavigationBar>({0, 20, 375, 44});
            navigation->setItems({top});
            page_->addSubview(navigation);
            window_->layoutIfNeeded();
            button = navigation->viewForItem(*item);
            bar = navigation;
        }
        ASSERT_TRUE(button);
        const std::string name = c.icon ? "Refresh" : "Cancel";
        auto strongest = [&] { return inkOf(*ui::render(*window_, 2), onScreen(*button), tint).strongest; };
        EXPECT_GT(strongest(), 0.9);

        item->setEnabled(false);
        EXPECT_LT(strongest(), 0.45) << "faded, or grey as a disabled button's title";
        EXPECT_NE(driver_.dump().find("disabled"), std::string::npos) << driver_.dump();
        driver_.tap(ui::Query::text(name));
        EXPECT_EQ(taps, 0);

        item->setEnabled(true);
        EXPECT_GT(strongest(), 0.9) << "enabled again";
        EXPECT_EQ(driver_.dump().find("disabled"), std::string::npos) << driver_.dump();
        ASSERT_TRUE(driver_.tap(ui::Query::text(name))) << driver_.lastError();
        EXPECT_EQ(taps, 1);
        EXPECT_EQ(driver_.find(ui::Query::text(name)), button) << "the same button throughout";
        bar->removeFromSuperview();
    }
}

// Every icon, in toolbars of the default and the black style (one disabled, one in a tint of its own)
// and in a navigation bar, on a phone.
TEST_F(BarGlyphTest, EveryIconLooksAsTheReference) {
    page_->setBackgroundColor(gfx::Color::fromWhite(0.9));
    auto top = ui::NavigationItem::create("Glyphs");
    top->setLeftBarButtonItems({BarButtonItem::createWithSystemItem(BarButtonSystemItem::Organize)});
    top->setRightBarButtonItems({BarButtonItem::createWithSystemItem(BarButtonSystemItem::Compose),
                                 BarButtonItem::createWithSystemItem(BarButtonSystemItem::Camera)});
    auto navigation = ui::View::create<ui::NavigationBar>({0, 20, 375, 44});
    navigation->setItems({top});
    page_->addSubview(navigation);

    auto row = [](std::size_t from, std::size_t count) {
        std::vector<std::shared_ptr<BarButtonItem>> items;
        for (std::size_t i = from; i < from + count && i < std::size(kIcons); ++i) {
            if (!items.empty()) items.push_back(flexible());
            items.push_back(BarButtonItem::createWithSystemItem(kIcons[i].item));
        }
        return items;
    };
    double y = 84;
    for (std::size_t from = 0; from < std::size(kIcons); from += 5, y += 56) toolbar(y, row(from, 5));

    auto disabled = BarButtonItem::createWithSystemItem(BarButtonSystemItem::Refresh);
    disabled->setEnabled(false);
    auto red = BarButtonItem::createWithSystemItem(BarButtonSystemItem::Trash);
    red->setTintColor(gfx::Color::fromRGB255(255, 59, 48));
    auto black = toolbar(y, {BarButtonItem::createWithSystemItem(BarButtonSystemItem::Action), flexible(),
                             disabled, flexible(), red});
    black->setBarStyle(ui::BarStyle::Black);
    black->setTintColor(gfx::Color::white());
    page_->setFrame({0, 0, 375, y + ui::Toolbar::kHeight + 16});
    window_->layoutIfNeeded();

    auto picture = ui::render(*page_, 2);
    ASSERT_TRUE(picture);
    EXPECT_EQ(vtest::compareWithReference("bar-glyphs-phone", picture), "");
}

}  // namespace
