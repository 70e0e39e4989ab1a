/*
 * Builds the blurred panel and two kinds of header, then reads back their state after set-up,
 * scrolling, recolouring and device changes. The tests of the larger header start from hero(),
 * which registers its nib, instantiates it by name and places it in a collection that the fixture
 * owns. From there each test drives the header through its public calls and compares alphas,
 * constraints, colours and fonts. Nib registrations are static state, so they are reset after each
 * test.
 */
#include <gtest/gtest.h>

#include "Theme/AdultModeTheme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIColor+vantorlumeno.h"
#include "Views/VLBlurSectionHeader.h"
#include "Views/VLBlurView.h"
#include "Views/VLCustomBlurImageView.h"
#include "app/model/Utilities/ImagesTestSupport.h"
#include "ui/Layer.h"
#include "ui/Nib.h"

namespace {

class BlurViewsTest : public imagestest::ImagesFixture {
  protected:
    void TearDown() override {
        ui::Nib::resetForTesting();
        imagestest::ImagesFixture::TearDown();
    }
    // A header from its nib, 200 points high, in a 600-point collection.
    std::shared_ptr<VLCustomBlurImageView> hero() {
        VLCustomBlurImageView::registerNib();
        auto header = std::dynamic_pointer_cast<VLCustomBlurImageView>(
            ui::Nib::instantiate(VLCustomBlurImageView::kNibName, nullptr));
        // The height of 600 matters: the scroll test expects a darkening height derived from the
        // collection, not from the 200-point header. The fixture holds the collection because only
        // the header is returned, and a local one would lose its owner here.
        collection_ = ui::View::create({0, 0, 375, 600});
        header->setFrame({0, 0, 375, 200});
        collection_->addSubview(header);
        return header;
    }
    std::shared_ptr<ui::View> collection_;
};

TEST_F(BlurViewsTest, ThePanelsToolbarOverhangsByOnePointAndStaysBehindTheContent) {
    auto panel = ui::View::create<VLBlurView>({0, 0, 100, 40});
    ASSERT_NE(panel->toolBar(), nullptr);
    // One point more on each side: the origin moves to -1 and each dimension grows by 2, so 100 x
    // 40 becomes 102 x 42.
    EXPECT_EQ(panel->toolBar()->frame(), (gfx::Rect{-1, -1, 102, 42}));
    EXPECT_EQ(panel->backgroundColor(), gfx::Color::clear());
    auto content = ui::View::create({0, 0, 10, 10});
    panel->addSubview(content);
    // Puts the toolbar in the wrong place on purpose, so that the check below proves that layout
    // sends it to the back again. The first subview is the rearmost one.
    panel->bringSubviewToFront(panel->toolBar());
    panel->layoutIfNeeded();
    EXPECT_EQ(panel->subviews().front(), panel->toolBar());
    panel->setBlurBarStyle(ui::BarStyle::Black);
    EXPECT_EQ(panel->toolBar()->barStyle(), ui::BarStyle::Black);

    VLBlurSectionHeader::registerNib();
    auto header =
        std::dynamic_pointer_cast<VLBlurSectionHeader>(ui::Nib::instantiate("VLBlurSectionHeader", nullptr));
    ASSERT_NE(header, nullptr);
    ASSERT_NE(header->blurBackground(), nullptr);
    EXPECT_EQ(header->blurBackground()->toolBar()->barStyle(), ui::BarStyle::Black);
    EXPECT_NE(header->textLabel(), nullptr);
}

TEST_F(BlurViewsTest, SetUpHidesTheBadgeAndClearsTheDarkening) {
    auto header = hero();
    ASSERT_NE(header->supplementaryView(), nullptr);
    // Nothing but hero() has run yet, so these values come from instantiating the nib.
    EXPECT_TRUE(header->supplementaryView()->isHidden());
    EXPECT_EQ(header->supplementaryView()->layer()->cornerRadius(), 16);
    EXPECT_EQ(header->supplementaryView()->backgroundColor(), LumenoTheme::defaultTintColor());
    EXPECT_EQ(header->supplementaryViewLabel()->textColor(), gfx::Color::white());
    EXPECT_EQ(header->blurBackgroundView()->blurRadius(), 15.0);
    EXPECT_EQ(header->darkenVerticalOffset()->constant(), 0.0);
    EXPECT_EQ(header->darkenView()->alpha(), 0.0);

    header->showDefaultImage();
    EXPECT_FALSE(header->logoImageContainerView()->isHidden());
    EXPECT_FALSE(header->logoImageView()->isHidden());
    EXPECT_TRUE(header->imageView()->isHidden());
}

TEST_F(BlurViewsTest, TheDarkeningFollowsTheScrollPosition) {
    auto header = hero();
    struct Case {
        double offsetY;
        double alpha;
    };
    // With a top inset of 64 the alpha is (offsetY + 64) / 50, clamped to 0..1. An offset of -39
    // gives 25 / 50 = 0.5, -100 gives -0.72 and so 0, and 300 gives 7.28 and so 1.
    for (const Case& c : {Case{-64, 0}, Case{-14, 1}, Case{-39, 0.5}, Case{-100, 0}, Case{300, 1}}) {
        SCOPED_TRACE(c.offsetY);
        header->updateForOffset({0, c.offsetY}, {64, 0, 0, 0});
        EXPECT_DOUBLE_EQ(header->darkenView()->alpha(), c.alpha);
        EXPECT_DOUBLE_EQ(header->blurBackgroundView()->alpha(), c.alpha);
        EXPECT_DOUBLE_EQ(header->darkenViewHeight()->constant(), 750) << "1.25 x the collection's height";
    }
    // The last case left the alpha at 1, so the 0 shows that this call clamps negative input
    // itself.
    header->updateForAlpha(-0.3);
    EXPECT_EQ(header->blurBackgroundView()->alpha(), 0.0);
}

TEST_F(BlurViewsTest, TheFamilyColourStaysWhenLighteningIsTurnedOff) {
    auto header = hero();
    const auto nibColour = header->darkenView()->backgroundColor();
    header->setLightenBlur(false);
    EXPECT_EQ(header->darkenView()->backgroundColor(), nibColour);
    header->setLightenBlur(true);
    const gfx::Color family = VantorLumeno::kidsModeDefaultBackgroundColor().withAlpha(0.6);
    EXPECT_EQ(header->darkenView()->backgroundColor(), family);
    // Turning the flag off changes only the flag: the view keeps the family colour and does not
    // return to the nib's.
    header->setLightenBlur(false);
    EXPECT_FALSE(header->lightenBlur());
    EXPECT_EQ(header->darkenView()->backgroundColor(), family);
}

TEST_F(BlurViewsTest, TheBadgeIsSizedByIdiomAndOrientation) {
    struct Case {
        fnd::UserInterfaceIdiom idiom;
        fnd::InterfaceOrientation orientation;
        double width, height, leading, fontSize;
    };
    const Case cases[] = {
        {fnd::UserInterfaceIdiom::Phone, fnd::InterfaceOrientation::Portrait, 96, 32, 15, 12},
        {fnd::UserInterfaceIdiom::Phone, fnd::InterfaceOrientation::LandscapeLeft, 96, 32, 15, 12},
        {fnd::UserInterfaceIdiom::Pad, fnd::InterfaceOrientation::Portrait, 128, 37, 15, 16},
        {fnd::UserInterfaceIdiom::Pad, fnd::InterfaceOrientation::LandscapeRight, 128, 37, 50, 16},
    };
    auto header = hero();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.idiom) * 10 + static_cast<int>(c.orientation));
        fnd::Device::current().setUserInterfaceIdiom(c.idiom);
        fnd::Device::current().setStatusBarOrientation(c.orientation);
        // One header serves all cases, so the constraints must be worked out again on this call,
        // from the device state set just before. The font is checked after apply() instead.
        header->updateForOffset({0, 0}, {});
        EXPECT_EQ(header->supplementaryViewWidthConstraint()->constant(), c.width);
        EXPECT_EQ(header->supplementaryViewHeightConstraint()->constant(), c.height);
        EXPECT_EQ(header->supplementaryViewLeadingConstraint()->constant(), c.leading);
        header->apply(*AdultModeTheme::singleton());
        EXPECT_EQ(header->supplementaryViewLabel()->font().pointSize(), c.fontSize);
    }
}

}  // namespace
