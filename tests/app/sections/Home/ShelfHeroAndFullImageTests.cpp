// The hero row's parallax, clipping and tablet fade, the full-image row's texts, placeholder, gradient,
// border and divider, and the per-device sizes of the recommended header and the age-range tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "Home/FullImageTableViewCell.h"
#include "Home/HeroContainerCell.h"
#include "Home/RecommendedShelfHeaderView.h"
#include "Home/ScrollingShelfCell.h"
#include "ShelfTestSupport.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Nib.h"

namespace {

// Adds nothing to the shared store fixture, from which the items come. In the tests that compare
// devices, the screen is set before a cell, row or header is built, because sizes, fonts and
// fading depend on it. The views are then driven directly, without a table or a page around them.
class ShelfHeroAndFullImageTest : public shelftest::ShelfStoreFixture {};

TEST_F(ShelfHeroAndFullImageTest, TheHeroMovesAtHalfSpeedClipsWhileScrolledAndFadesOnATablet) {
    using O = fnd::InterfaceOrientation;
    // One row holds a device, an optional orientation and a scroll offset, followed by the three
    // results: the shared constraint constant, whether the container clips, and the opacity of the
    // hosted view.
    struct Case {
        const char* what;
        bool pad;
        std::optional<O> orientation;
        double offset;
        double constant;  // of the hosted view's top and bottom
        bool clips;
        double alpha;
    };
    // In portrait the tablet's fade runs from 270 to 330, so 300 gives (330 - 300) / 60 = 0.5; in
    // landscape it runs from 370 to 430, with 400 as the middle. Without an orientation the
    // portrait range applies. The phone keeps full opacity even at 900. Clipping is off at offset
    // 0 and on in the scrolled cases.
    for (const Case& c :
         {Case{"phone, scrolled", false, O::Portrait, 100, 50, true, 1},
          Case{"phone, far: alpha untouched", false, O::Portrait, 900, 450, true, 1},
          Case{"phone, at rest", false, O::Portrait, 0, 0, false, 1},
          Case{"tablet portrait, up to the threshold", true, O::Portrait, 270, 135, true, 1},
          Case{"tablet portrait, half way", true, O::Portrait, 300, 150, true, 0.5},
          Case{"tablet portrait, past", true, O::Portrait, 330, 165, true, 0},
          Case{"tablet landscape, up to the threshold", true, O::LandscapeLeft, 370, 185, true, 1},
          Case{"tablet landscape, half way", true, O::LandscapeRight, 400, 200, true, 0.5},
          Case{"tablet landscape, past", true, O::LandscapeLeft, 430, 215, true, 0},
          Case{"tablet, no orientation yet", true, std::nullopt, 300, 150, true, 0.5}}) {
        SCOPED_TRACE(c.what);
        // The cell is made anew for each case, after the screen is set, so no constant or opacity
        // is carried over from the case before.
        fnd::Device::current().setScreen(c.pad ? fnd::ScreenEnvironment::pad768x1024()
                                               : fnd::ScreenEnvironment::phone375x667());
        auto cell = ui::View::create<HeroContainerCell>(gfx::Rect{0, 0, 375, 150});
        auto hosted = ui::View::create(gfx::Rect{0, 0, 375, 150});
        cell->configureWithView(hosted);
        ASSERT_EQ(cell->heroView(), hosted);
        cell->updateForOffset(c.offset, c.orientation);
        // Both edges take the same constant, half of the offset: 100 gives 50 and 270 gives 135.
        EXPECT_DOUBLE_EQ(cell->topConstraint()->constant(), c.constant);
        EXPECT_DOUBLE_EQ(cell->bottomConstraint()->constant(), c.constant);
        EXPECT_EQ(cell->heroContainerView()->clipsToBounds(), c.clips);
        EXPECT_DOUBLE_EQ(hosted->alpha(), c.alpha);
    }
}

// Three situations follow one another on one cell: the same view again, a different view, and a
// view that another cell has taken in the meantime. The first must rebuild nothing, the other two
// must build a new container.
TEST_F(ShelfHeroAndFullImageTest, AHeroCellKeepsItsContainerForItsViewAndReplacesItForAnother) {
    auto cell = ui::View::create<HeroContainerCell>(gfx::Rect{0, 0, 375, 150});
    auto first = ui::View::create(gfx::Rect{0, 0, 375, 150});
    cell->configureWithView(first);
    // These copies keep the old container and constraint alive, so they can still be compared and
    // asked for their superview after the cell has dropped them.
    const auto container = cell->heroContainerView();
    const auto top = cell->topConstraint();
    EXPECT_EQ(first->tag(), HeroContainerCell::HeroViewTag);
    EXPECT_EQ(first->superview(), container);
    EXPECT_EQ(container->superview(), cell) << "on the cell itself, not its content view";
    cell->configureWithView(first);
    EXPECT_EQ(cell->heroContainerView(), container) << "the same view: nothing rebuilt";
    EXPECT_EQ(cell->topConstraint(), top);

    // Another view (a page's carousel after the folder's own picture) takes the first one's place.
    auto second = ui::View::create(gfx::Rect{0, 0, 375, 150});
    cell->configureWithView(second);
    EXPECT_EQ(cell->heroView(), second);
    EXPECT_EQ(second->superview(), cell->heroContainerView());
    EXPECT_NE(cell->heroContainerView(), container);
    EXPECT_FALSE(container->superview()) << "the first view goes with its container";
    // The tag belongs to whichever view is hosted now. Had the first view stayed somewhere under
    // the cell, the lookup could have returned that one.
    EXPECT_EQ(cell->viewWithTag(HeroContainerCell::HeroViewTag), second);
    EXPECT_EQ(std::count(cell->constraints().begin(), cell->constraints().end(), top), 0)
        << "nor do its constraints stay";

    // The view moved to another cell: the first one builds a new container on its next configuration.
    const auto secondContainer = cell->heroContainerView();
    auto other = ui::View::create<HeroContainerCell>(gfx::Rect{0, 0, 375, 150});
    // A view has one superview, so hosting it in the other cell takes it out of the first, whose
    // container is left empty.
    other->configureWithView(second);
    EXPECT_EQ(second->superview(), other->heroContainerView());
    // The cell gets the very view it was last configured with, and still has to rebuild. Comparing
    // the view alone would take the shortcut tested above and leave the row without a picture;
    // where the view now sits counts as well.
    cell->configureWithView(second);
    EXPECT_NE(cell->heroContainerView(), secondContainer);
    EXPECT_FALSE(secondContainer->superview()) << "the emptied container goes";
    EXPECT_EQ(second->superview(), cell->heroContainerView());
}

TEST_F(ShelfHeroAndFullImageTest, AFullImageRowShowsSeriesAndEpisodeOrTheTitleOverItsPlaceholder) {
    // The texts and the gradient are the same on both devices; the font sizes and the choice
    // between border and divider are not.
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        fnd::Device::current().setScreen(pad ? fnd::ScreenEnvironment::pad768x1024()
                                             : fnd::ScreenEnvironment::phone375x667());
        auto row = std::dynamic_pointer_cast<FullImageTableViewCell>(
            ui::Nib::instantiate(FullImageTableViewCell::kNibName, nullptr));
        ASSERT_TRUE(row);
        // The theme is applied before any item is set. The fonts, the border and the divider
        // colour are checked right after it, so they do not depend on the row's content.
        row->apply(*AdultModeTheme::singleton());
        EXPECT_DOUBLE_EQ(row->titleLabel()->font().pointSize(), pad ? 20 : 16);
        EXPECT_DOUBLE_EQ(row->titleDescriptionLabel()->font().pointSize(), pad ? 20 : 12);
        EXPECT_FALSE(row->clipsToBounds()) << "the outer border stays visible";
        // A tablet row is framed by a border layer and hides its divider by opacity; a phone row
        // relies on the divider, so its colour is what is checked there.
        if (pad) {
            EXPECT_DOUBLE_EQ(row->dividerView()->alpha(), 0);
            ASSERT_TRUE(row->borderLayer());
            EXPECT_DOUBLE_EQ(row->borderLayer()->borderWidth(), 1);
            EXPECT_DOUBLE_EQ(row->borderLayer()->cornerRadius(), 1);
            EXPECT_EQ(row->borderLayer()->borderColor(), LumenoTheme::borderColor());
            EXPECT_DOUBLE_EQ(row->layer()->cornerRadius(), 1);
        } else {
            EXPECT_EQ(row->dividerView()->backgroundColor(), LumenoTheme::dividerViewColor());
        }

        auto episode = item("ep");
        // With both values set, the series goes on the first line and the episode's name on the
        // second; the item's own title is not shown.
        episode->setValue(VLItemAttributes::series, std::string("Harbour Lights"));
        episode->setValue(VLItemAttributes::episode, std::string("The Keeper's Log"));
        row->configureWithItem(episode);
        EXPECT_EQ(row->titleLabel()->text(), "Harbour Lights");
        EXPECT_EQ(row->titleDescriptionLabel()->text(), "The Keeper's Log");
        EXPECT_EQ(row->titleDescriptionLabel()->lineBreakMode(), gfx::LineBreakMode::TruncatingTail);
        // No poster: the placeholder logo stays, no picture, the gradient invisible.
        EXPECT_FALSE(row->logoImageView()->isHidden());
        EXPECT_FALSE(row->backgroundImageView()->image());
        EXPECT_DOUBLE_EQ(row->gradientView()->alpha(), 0);

        // The same row is configured again, as a table would reuse it. The second line has to be
        // emptied, or the previous episode's name would stay under the new title.
        row->configureWithItem(item("movie"));
        EXPECT_EQ(row->titleLabel()->text(), "Title movie");
        EXPECT_EQ(row->titleDescriptionLabel()->text(), "");

        // Both labels wrap 20 points inside the row.
        row->setFrame({0, 0, 375, 200});
        row->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(row->titleLabel()->preferredMaxLayoutWidth(), 355);
        EXPECT_DOUBLE_EQ(row->titleDescriptionLabel()->preferredMaxLayoutWidth(), 355);
        // The gradient: clear at the top, half dark from 70 % down, as the view's mask.
        auto mask = row->gradientView()->maskLayer();
        ASSERT_TRUE(mask);
        EXPECT_EQ(row->gradientView()->layer()->mask(), mask);
        // The last two colours are equal, so the change happens between the first two stops and
        // the rest stays even.
        EXPECT_EQ(mask->colors(),
                  (std::vector<gfx::Color>{LumenoTheme::outerColor(), LumenoTheme::innerColor(),
                                           LumenoTheme::innerColor()}));
        // A mask layer does not follow its view's size by itself. If layout left it smaller than
        // the view, the part outside it would not be drawn.
        EXPECT_EQ(mask->frame(), row->gradientView()->bounds());
    }
}

TEST_F(ShelfHeroAndFullImageTest, TheRecommendedHeaderAndTheAgeRangeTileTakeTheirDevicesSizes) {
    struct Case {
        bool pad;
        double width, bottom, top, subtitleBottom, titleSize, subtitleSize, tileTitleSize;
    };
    // The values follow the order of the fields: four distances for the header, its two font
    // sizes, then the tile's font size. The separator's width, for example, goes from 80 on the
    // phone to 160 on the tablet.
    for (const Case& c : {Case{false, 80, 14, 5, 12, 18, 14, 13}, Case{true, 160, 40, 10, 15, 40, 22, 18}}) {
        SCOPED_TRACE(c.pad ? "tablet" : "phone");
        fnd::Device::current().setScreen(c.pad ? fnd::ScreenEnvironment::pad768x1024()
                                               : fnd::ScreenEnvironment::phone375x667());
        auto header = std::dynamic_pointer_cast<RecommendedShelfHeaderView>(
            ui::Nib::instantiate(RecommendedShelfHeaderView::kNibName, nullptr));
        ASSERT_TRUE(header);
        // The theme's apply sets the distances as well as the fonts, so nothing is read from the
        // header before it.
        header->apply(*AdultModeTheme::singleton());
        EXPECT_DOUBLE_EQ(header->separatorWidthConstraint()->constant(), c.width);
        EXPECT_DOUBLE_EQ(header->separatorBottomDistanceConstraint()->constant(), c.bottom);
        EXPECT_DOUBLE_EQ(header->separatorTopDistanceConstraint()->constant(), c.top);
        EXPECT_DOUBLE_EQ(header->subtitleBottomDistanceConstraint()->constant(), c.subtitleBottom);
        EXPECT_DOUBLE_EQ(header->titleLabel()->font().pointSize(), c.titleSize);
        EXPECT_DOUBLE_EQ(header->subtitleLabel()->font().pointSize(), c.subtitleSize);
        EXPECT_EQ(header->separator()->backgroundColor(), LumenoTheme::dezodiBlueColor());
        // An item without a tagline has to clear the label, or the text it had before the binding
        // would remain.
        header->bind(item("no-tagline"));
        EXPECT_EQ(header->subtitleLabel()->text(), "");

        auto tile = std::dynamic_pointer_cast<AgeRangeScrollingShelfCell>(
            ui::Nib::instantiate(AgeRangeScrollingShelfCell::kNibName, nullptr));
        ASSERT_TRUE(tile);
        tile->apply(*AdultModeTheme::singleton());
        EXPECT_DOUBLE_EQ(tile->titleLabel()->font().pointSize(), c.tileTitleSize);
        tile->bind(item("ages"));
        EXPECT_EQ(tile->titleLabel()->text(), "Title ages");
        EXPECT_FALSE(tile->thumbnail()->image()) << "no thumbnail URL, no picture";
        // A tile waiting to be reused must not carry the last title into its next item.
        tile->prepareForReuse();
        EXPECT_EQ(tile->titleLabel()->text(), "");
    }
}

}  // namespace
