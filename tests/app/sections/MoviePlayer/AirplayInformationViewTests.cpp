// The casting panel's lines laid out on its poster, whatever the poster's shape and the panel's size.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MoviePlayer/VLAirplayInformationView.h"
#include "TestSupport.h"
#include "graphics/DrawingContext.h"
#include "graphics/VideoFrameSource.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"

namespace {

class AirplayPanelTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        VLAirplayInformationView::registerNib();
    }
    void TearDown() override {
        ui::Nib::unregisterNib(VLAirplayInformationView::kNibName);
        Fixture::TearDown();
    }
    static gfx::ImagePtr poster(double width, double height) {
        auto context = gfx::DrawingContext::beginImage({width, height}, true, 1);
        return context->makeImage();
    }
    // A panel laid out on a poster with these lines.
    static std::shared_ptr<VLAirplayInformationView> laidOut(gfx::Size size, gfx::Size posterSize,
                                                             const std::string& receiver) {
        auto panel = ui::loadInstanceFromNib<VLAirplayInformationView>(VLAirplayInformationView::kNibName);
        if (!panel) return nullptr;
        panel->setFrame({{0, 0}, size});
        panel->updateForOrientation(fnd::InterfaceOrientation::Portrait);
        if (posterSize.width > 0)
            panel->castingThumbnailImageView()->setImage(poster(posterSize.width, posterSize.height));
        panel->castingLabel()->setText(receiver);
        panel->titleLabel()->setText("HARBOUR LIGHTS");
        panel->subtitleLabel()->setText("Season 1 / Episode 1");
        panel->setNeedsLayout();
        panel->layoutIfNeeded();
        return panel;
    }
};

// The receiver line, the title and the season line sit on the poster with the AirPlay image above
// them: a wide poster fitted into a tall phone panel leaves a short band, where the image shrinks and
// the group moves up so that the lines fit; on a tall poster, a tablet or a panel the poster fills,
// all is at full size and the image centred 20 points above the middle (where the form switch and
// turns put it back).
TEST_F(AirplayPanelTest, TheTitlesSitInsideThePosterWhateverItsShape) {
    struct Case {
        const char* name;
        gfx::Size panel;
        gfx::Size poster;  // empty: none
        bool landscape;
        const char* receiver;
        double imageSize;
    };
    const Case cases[] = {
        {"wide poster, phone", {375, 667}, {1280, 720}, false, "Casting to Living Room", 64},
        {"wide poster, two receiver lines", {375, 667}, {1280, 720}, false, "Playing on\nApple TV", 64},
        {"tall poster, phone", {375, 667}, {400, 600}, false, "Casting to Living Room", 96},
        {"wide poster, tablet", {768, 1024}, {1280, 720}, false, "Casting to Living Room", 96},
        {"wide poster filling a turned phone", {667, 375}, {1280, 720}, true, "Casting to Living Room", 96},
        {"no poster", {375, 667}, {}, false, "Casting to Living Room", 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = ui::loadInstanceFromNib<VLAirplayInformationView>(VLAirplayInformationView::kNibName);
        ASSERT_TRUE(panel);
        panel->setFrame({{0, 0}, c.panel});
        panel->updateForOrientation(c.landscape ? fnd::InterfaceOrientation::LandscapeLeft
                                                : fnd::InterfaceOrientation::Portrait);
        if (c.poster.width > 0)
            panel->castingThumbnailImageView()->setImage(poster(c.poster.width, c.poster.height));
        panel->castingLabel()->setText(c.receiver);
        panel->titleLabel()->setText("HARBOUR LIGHTS");
        panel->subtitleLabel()->setText("Season 1 / Episode 1");
        panel->setNeedsLayout();
        panel->layoutIfNeeded();

        const gfx::Rect bounds = panel->bounds();
        const gfx::Rect shown = c.poster.width > 0 && !c.landscape
                                    ? gfx::videoFrameRect(c.poster, bounds, gfx::VideoGravity::Aspect)
                                    : bounds;
        const auto image = panel->airplayImageView()->frame();
        EXPECT_DOUBLE_EQ(image.width(), c.imageSize);
        if (c.imageSize == 96) {
            EXPECT_DOUBLE_EQ(image.midY(), bounds.midY() - 20);
        }
        EXPECT_LE(image.midY(), bounds.midY() - 20);
        EXPECT_DOUBLE_EQ(image.midX(), bounds.midX());
        EXPECT_GE(image.minY(), shown.minY());
        double previous = image.maxY();
        for (const auto& label : {panel->castingLabel(), panel->titleLabel(), panel->subtitleLabel()}) {
            SCOPED_TRACE(label->text());
            const gfx::Rect f = label->frame();
            EXPECT_GE(f.minY(), previous) << "one below the other";
            EXPECT_LE(f.maxY(), shown.maxY()) << "on the poster";
            EXPECT_GE(f.height(), label->sizeThatFits({f.width(), 1000}).height) << "the whole text";
            EXPECT_GE(f.minX(), shown.minX());
            EXPECT_LE(f.maxX(), shown.maxX());
            previous = f.maxY();
        }
    }
}

// The next-episode countdown folds the panel into its compact form and unfolds it again; meanwhile
// the screen refreshes the panel twice a second, which moves the image's place back as turns do. The
// image comes back with the lines, as the first layout placed them together on the poster: on a short
// band above a one- or two-line receiver text, and with a text the receiver gave just before unfolding.
TEST_F(AirplayPanelTest, UnfoldedAgainTheImageAndTheLinesAreWhereTheFirstLayoutPutThem) {
    struct Case {
        const char* name;
        gfx::Size panel;
        gfx::Size poster;
        const char* receiver;
        const char* receiverAtUnfolding;  // none: unchanged
    };
    const Case cases[] = {
        {"phone, wide poster", {375, 667}, {1280, 720}, "Casting to Living Room", nullptr},
        {"phone, wide poster, two receiver lines", {375, 667}, {1280, 720}, "Playing on\nApple TV", nullptr},
        {"phone, two lines just before unfolding",
         {375, 667},
         {1280, 720},
         "Casting to Living Room",
         "Playing on\nApple TV"},
        {"tablet, wide poster", {768, 1024}, {1280, 720}, "Playing on\nApple TV", nullptr},
        {"phone, tall poster", {375, 667}, {400, 600}, "Playing on\nApple TV", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = laidOut(c.panel, c.poster, c.receiver);
        ASSERT_TRUE(panel);
        panel->setCompactView(true, nullptr);
        settle(VLAirplayInformationView::kAnimationDuration);
        ASSERT_TRUE(panel->compactMode());
        // Two of the screen's refreshes while folded.
        for (int i = 0; i < 2; ++i) {
            panel->updateForOrientation(fnd::InterfaceOrientation::Portrait);
            panel->layoutIfNeeded();
        }
        // A new receiver text just before unfolding, not laid out yet.
        if (c.receiverAtUnfolding) {
            panel->castingLabel()->setText(c.receiverAtUnfolding);
            panel->setNeedsLayout();
        }
        const auto folded = panel->airplayImageView()->frame();
        panel->setCompactView(false, nullptr);
        EXPECT_EQ(std::get<gfx::Rect>(panel->airplayImageView()->presentationValue("frame")), folded)
            << "the image moves back with the animation";
        settle(VLAirplayInformationView::kAnimationDuration);
        panel->updateForOrientation(fnd::InterfaceOrientation::Portrait);
        panel->layoutIfNeeded();

        auto first = laidOut(c.panel, c.poster, c.receiverAtUnfolding ? c.receiverAtUnfolding : c.receiver);
        ASSERT_TRUE(first);
        const auto image = panel->airplayImageView()->frame();
        EXPECT_EQ(image, first->airplayImageView()->frame()) << "the image where the first layout put it";
        EXPECT_EQ(panel->airplayImageViewStartingRect().rect, image);
        EXPECT_EQ(panel->airplayImageView()->alpha(), 1);
        const gfx::Rect shown = gfx::videoFrameRect(c.poster, panel->bounds(), gfx::VideoGravity::Aspect);
        EXPECT_GE(image.minY(), shown.minY()) << "on the poster";
        // 12 points from the image to the receiver line, as the first layout leaves.
        double previous = image.maxY() + 12;
        for (const auto& [label, firstLabel] : {std::pair{panel->castingLabel(), first->castingLabel()},
                                                std::pair{panel->titleLabel(), first->titleLabel()},
                                                std::pair{panel->subtitleLabel(), first->subtitleLabel()}}) {
            SCOPED_TRACE(label->text());
            const gfx::Rect f = label->frame();
            EXPECT_EQ(f, firstLabel->frame());
            EXPECT_GE(f.minY(), previous) << "one below the other";
            EXPECT_GE(f.height(), label->sizeThatFits({f.width(), 1000}).height) << "the whole text";
            EXPECT_LE(f.maxY(), shown.maxY()) << "on the poster";
            EXPECT_EQ(label->alpha(), 1);
            previous = f.maxY();
        }
    }
}

}  // namespace
