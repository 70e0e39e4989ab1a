/*
 * Covers three subjects: the rating badge with the helper that fills it, the check that turns
 * visual effects off on old device models, and two gradient views. Badges are configured with a
 * rating or a text and then measured, by their intrinsic size and by a real layout pass. The
 * background gradient is judged by pixels drawn into an image, the fade mask by its layer's
 * properties and computed colours. The device tests change the shared current device, so the one
 * that sets a model also resets it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "Utilities/VLDeviceCheck.h"
#include "Views/VLGradientView.h"
#include "Views/VerticalGradientView.h"
#include "app/model/Utilities/ImagesTestSupport.h"
#include "foundation/Log.h"
#include "graphics/DrawingContext.h"
#include "shared/VLRatingHelper.h"
#include "shared/VLRatingView.h"
#include "ui/Layer.h"
#include "ui/LayoutConstraint.h"

namespace {

// MARK: Rating badge

class RatingTest : public imagestest::ImagesFixture {
  protected:
    // Places the badge at the top left of a container and lays it out; answers the badge's frame.
    gfx::Rect layOut(const std::shared_ptr<VLRatingView>& badge) {
        container_ = ui::View::create({0, 0, 320, 100});
        container_->addSubview(badge);
        // Only the leading and top edges are pinned. Width and height are left open, so the frame
        // that comes back shows the size the badge asks for by itself.
        ui::LayoutConstraint::activateConstraints(
            {ui::LayoutConstraint::constraintWithItem(badge, ui::LayoutAttribute::Leading,
                                                      ui::LayoutRelation::Equal, container_,
                                                      ui::LayoutAttribute::Leading),
             ui::LayoutConstraint::constraintWithItem(badge, ui::LayoutAttribute::Top,
                                                      ui::LayoutRelation::Equal, container_,
                                                      ui::LayoutAttribute::Top)});
        container_->layoutIfNeeded();
        return badge->frame();
    }
    std::shared_ptr<ui::View> container_;
};

TEST_F(RatingTest, RatingCodesMapToTheSixClassesAndNothingElse) {
    struct Case {
        std::optional<std::string> code;
        VLRating rating;
        const char* icon;
    };
    // Codes are compared as whole strings, not as numbers: "04" and "17 " give None although "4"
    // and "17" are known. An absent code, an empty one and a class name such as "Tp" give None as
    // well.
    const Case cases[] = {
        {"17", VLRating::Tp, "iconRatingTp"},
        {"4", VLRating::Age7, "iconRating7"},
        {"9", VLRating::Age12, "iconRating12"},
        {"13", VLRating::Age16, "iconRating16"},
        {"15", VLRating::Age18, "iconRating18"},
        {"16", VLRating::X, "iconRatingX"},
        {"18", VLRating::None, ""},
        {"", VLRating::None, ""},
        {std::nullopt, VLRating::None, ""},
        {"04", VLRating::None, ""},
        {"17 ", VLRating::None, ""},
        {"Tp", VLRating::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.value_or("(none)"));
        EXPECT_EQ(VLRatingHelper::from(c.code), c.rating);
        EXPECT_EQ(iconNameForRating(c.rating), c.icon);
        // Tests the first character, so the empty icon name of None skips the resource lookup.
        if (*c.icon) {
            EXPECT_NE(gfx::Image::named(c.icon), nullptr) << "the icon is a resource";
        }
    }
}

TEST_F(RatingTest, ABadgeWithARatingShowsItsIconThirtyPointsHigh) {
    auto badge = ui::View::create<VLRatingView>();
    // The active rating is optional and stays empty until a rating is configured.
    EXPECT_FALSE(badge->activeRating());
    VLRatingHelper::configureRatingViewWithRating(VLRating::Age12, *badge);
    EXPECT_EQ(badge->activeRating(), VLRating::Age12);
    ASSERT_NE(badge->imageView()->image(), nullptr);
    EXPECT_EQ(badge->imageView()->image()->name(), "iconRating12");
    EXPECT_EQ(badge->imageView()->superview(), badge);
    EXPECT_EQ(badge->imageView()->contentMode(), ui::ContentMode::Left);
    // The badge states a height but no width of its own; the 30-point width found after layout has
    // to come from the image view inside it.
    EXPECT_EQ(badge->intrinsicContentSize(), (gfx::Size{ui::kViewNoIntrinsicMetric, 30}));
    EXPECT_EQ(badge->backgroundColor(), gfx::Color::clear());

    const gfx::Rect frame = layOut(badge);
    EXPECT_EQ(frame.size, badge->imageView()->frame().size) << "the badge takes its content's size";
    EXPECT_EQ(badge->imageView()->frame().size, (gfx::Size{30, 30})) << "the icon's own size";
}

TEST_F(RatingTest, ABadgeWithNoneHasAnEmptyImageView) {
    auto badge = ui::View::create<VLRatingView>();
    VLRatingHelper::configureRatingViewWithRating(VLRating::None, *badge);
    EXPECT_EQ(badge->imageView()->image(), nullptr);
    EXPECT_EQ(badge->intrinsicContentSize().height, 30);
    // None is a rating that has been set, unlike the empty optional of a new badge or one showing
    // text. The image view therefore exists and the height stays 30, just without an image.
    EXPECT_EQ(badge->activeRating(), VLRating::None);
}

TEST_F(RatingTest, ABadgeWithTextHasTheLabelsSizeAndNoRating) {
    auto badge = ui::View::create<VLRatingView>();
    VLRatingHelper::configureRatingViewWithString("Från 11 år", *badge);
    EXPECT_FALSE(badge->activeRating());
    EXPECT_EQ(badge->ratingLabel()->text(), "Från 11 år");
    EXPECT_EQ(badge->ratingLabel()->superview(), badge);
    EXPECT_EQ(badge->intrinsicContentSize(), badge->ratingLabel()->intrinsicContentSize());
    EXPECT_GT(badge->intrinsicContentSize().width, 0);
    const gfx::Rect frame = layOut(badge);
    EXPECT_EQ(frame.size, badge->ratingLabel()->frame().size);
    EXPECT_GT(frame.size.width, 0);

    auto empty = ui::View::create<VLRatingView>();
    VLRatingHelper::configureRatingViewWithString(std::nullopt, *empty);
    EXPECT_EQ(empty->ratingLabel()->text(), "") << "an absent text counts as empty";
}

TEST_F(RatingTest, ConfiguringWithNeitherIsReportedAndChangesNothing) {
    // The capture has to exist before the call whose error it counts.
    fnd::LogCapture log;
    auto badge = ui::View::create<VLRatingView>();
    badge->configureWithRating(std::nullopt, std::nullopt);
    EXPECT_EQ(log.count(fnd::LogLevel::Error), 1u);
    // No subviews means that neither the image view nor the label was added before the error was
    // reported.
    EXPECT_TRUE(badge->subviews().empty());
}

// MARK: Device check

TEST(VLDeviceCheckTest, OldFamiliesAreToldApartByTheirNumbers) {
    struct Case {
        const char* model;
        bool enhanced;
    };
    // Only a known family with a low number counts as old: iPad 3 is refused and iPad 4 accepted,
    // iPod 4 refused and iPod 5 accepted. "iPhone10,3" and "iPad11,1" guard against reading just
    // the first digit, which would make them look like generation 1. A missing number, a zero or
    // an unknown model keeps the effects on.
    for (const Case& c :
         {Case{"iPhone3,1", false}, Case{"iPod4,1", false}, Case{"iPad3,4", false}, Case{"iPhone1,2", false},
          Case{"iPad2,5", false}, Case{"iPhone7,2", true}, Case{"iPad4,1", true}, Case{"iPod5,1", true},
          Case{"iPhone10,3", true}, Case{"iPad11,1", true}, Case{"iPhone", true}, Case{"iPhone0,1", true},
          Case{"x86_64", true}, Case{"", true}}) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(VLDeviceCheck::supportEnhancedEffectsForPlatform(c.model), c.enhanced);
    }
}

TEST(VLDeviceCheckTest, ThePlatformIsTheDevicesModel) {
    fnd::Device::current().setHardwareModel("iPad2,5");
    EXPECT_EQ(VLDeviceCheck::platform(), "iPad2,5");
    EXPECT_FALSE(VLDeviceCheck::supportEnhancedEffects());
    // Restores the default model for the last check and also for later tests, since this test has
    // no fixture to do it and the device is shared.
    fnd::Device::current().resetForTesting();
    EXPECT_TRUE(VLDeviceCheck::supportEnhancedEffects()) << "on Linux the effects are on";
}

// MARK: Gradients

class GradientTest : public imagestest::ImagesFixture {
  protected:
    // Draws the view alone into an image of its size and reads one pixel (points).
    static gfx::RGBA8 drawnPixel(ui::View& view, double x, double y) {
        // The context must be open before drawRect, which takes no target and draws into the
        // current one. A scale of 1 makes points and pixels the same, so the coordinates can be
        // used directly.
        auto context = gfx::DrawingContext::beginImage(view.bounds().size, false, 1);
        view.drawRect(view.bounds());
        return context->makeImage()->pixel(static_cast<int>(x), static_cast<int>(y));
    }
};

TEST_F(GradientTest, TheBackgroundGradientSpansTheViewAtTheOrigin) {
    auto view = ui::View::create<VLGradientView>({0, 0, 40, 200});
    const gfx::RGBA8 top = drawnPixel(*view, 20, 0);
    // Row 199 is the last of 200. Its centre lies just short of the end point, hence the tolerance
    // of 1 in each channel.
    const gfx::RGBA8 bottom = drawnPixel(*view, 20, 199);
    EXPECT_NEAR(top.r, 18, 1);
    EXPECT_NEAR(top.g, 20, 1);
    EXPECT_NEAR(top.b, 24, 1);
    EXPECT_NEAR(bottom.r, 36, 1);
    EXPECT_NEAR(bottom.g, 41, 1);
    EXPECT_NEAR(bottom.b, 48, 1);
    EXPECT_EQ(top.a, 255);
}

TEST_F(GradientTest, PlacedLowerItsBottomStaysShortOfTheEndColour) {
    auto view = ui::View::create<VLGradientView>({0, 200, 40, 200});
    // Drawing uses the view's bounds, which start at zero wherever it is placed, so a different
    // result from the test above can only come from the view taking its frame's position into
    // account.
    const gfx::RGBA8 bottom = drawnPixel(*view, 20, 199);
    // The end point is at y 400 in the view's own coordinates: its last row is half way.
    EXPECT_NEAR(bottom.r, 27, 1);
    // Half way between the two end colours of the test above: red from 18 to 36 gives 27, blue
    // from 24 to 48 gives 36.
    EXPECT_NEAR(bottom.b, 36, 1);
}

TEST_F(GradientTest, TheFadeMaskKeepsItsColoursAndFollowsResizes) {
    auto view = ui::View::createFromNib<VerticalGradientView>();
    view->setFrame({0, 0, 100, 200});
    view->awakeFromNib();
    auto mask = view->maskLayer();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(view->layer()->mask(), mask);
    // A mask works through alpha alone: the view fades in from transparent to half opacity and
    // then stays there, as the last two stops are equal.
    EXPECT_EQ(mask->colors(),
              (std::vector<gfx::Color>{gfx::Color::fromWhite(0, 0), gfx::Color::fromWhite(0, 0.5),
                                       gfx::Color::fromWhite(0, 0.5)}));
    // The middle stop is 0.7 in single precision widened to double. The comparison is exact, so a
    // plain 0.7 would fail.
    EXPECT_EQ(mask->locations(), (std::vector<double>{0.0, 0.699999988079071, 1.0}));
    EXPECT_EQ(mask->startPoint(), (gfx::Point{0.5, 0}));
    EXPECT_EQ(mask->endPoint(), (gfx::Point{0.5, 1}));
    EXPECT_EQ(mask->anchorPoint(), (gfx::Point{0, 0}));
    EXPECT_TRUE(view->layer()->shouldRasterize());
    EXPECT_EQ(view->layer()->rasterizationScale(), 2);

    // Doubles the height without waking the view again, so the mask can only follow through the
    // layout pass.
    view->setFrame({0, 0, 100, 400});
    view->layoutIfNeeded();
    EXPECT_EQ(mask->frame(), (gfx::Rect{0, 0, 100, 400}));
    EXPECT_NEAR(mask->colorAtPoint({50, 0}).a, 0, 1e-9);
    // The middle stop is now at 0.7 x 400 = 280, so y 140 has half of 0.5. At the old height of
    // 200 the stop was at 140 and the alpha there would be 0.5, which exposes a mask that was not
    // resized. The tolerance is wider because the stop is not exactly 0.7.
    EXPECT_NEAR(mask->colorAtPoint({50, 140}).a, 0.25, 1e-3) << "half way to 70 % of the new height";
    EXPECT_NEAR(mask->colorAtPoint({50, 350}).a, 0.5, 1e-9);
}

}  // namespace
