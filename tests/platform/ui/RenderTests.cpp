// The view tree drawn into images. Pixels are read back at chosen points (fonts differ between
// machines, so text is found by its colour, never compared with a stored picture).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "foundation/Files.h"
#include "graphics/DrawingContext.h"
#include "graphics/Font.h"
#include "ui/Button.h"
#include "ui/GradientLayer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Render.h"
#include "ui/TextField.h"
#include "ui/Toolbar.h"
#include "ui/VisualEffectView.h"
#include "uitest/WindowTestSupport.h"

namespace {

using gfx::Color;
using gfx::Rect;
using ui::View;

class RenderTest : public wintest::UiFixture {};

int renderChannel(double fraction) {
    return static_cast<int>(std::lround(fraction * 255));
}

bool near(gfx::RGBA8 p, Color c, int tolerance = 3) {
    return std::abs(p.r - renderChannel(c.r)) <= tolerance &&
           std::abs(p.g - renderChannel(c.g)) <= tolerance &&
           std::abs(p.b - renderChannel(c.b)) <= tolerance && std::abs(p.a - renderChannel(c.a)) <= tolerance;
}

// The pixel under a point (in points) of an image drawn at `scale`.
gfx::RGBA8 at(const gfx::Image& image, double x, double y) {
    return image.pixel(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale()));
}

#define EXPECT_COLOR(image, x, y, color)                                                                    \
    do {                                                                                                    \
        gfx::RGBA8 p_ = at(image, x, y);                                                                    \
        EXPECT_TRUE(near(p_, color)) << "at " << (x) << "," << (y) << ": " << int(p_.r) << " " << int(p_.g) \
                                     << " " << int(p_.b) << " " << int(p_.a);                               \
    } while (0)

// Pixels for which `test` holds, inside or outside a rectangle of points.
struct Census {
    int inside = 0;
    int outside = 0;
    double meanInsideX = 0;  // points
};

Census census(const gfx::Image& image, const Rect& area, const std::function<bool(gfx::RGBA8)>& test) {
    Census out;
    double sumX = 0;
    const double s = image.scale();
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x) {
            if (!test(image.pixel(x, y))) continue;
            if (area.contains({(x + 0.5) / s, (y + 0.5) / s})) {
                ++out.inside;
                sumX += (x + 0.5) / s;
            } else {
                ++out.outside;
            }
        }
    }
    if (out.inside) out.meanInsideX = sumX / out.inside;
    return out;
}

std::shared_ptr<View> box(const Rect& frame, std::optional<Color> color) {
    auto v = View::create(frame);
    v->setBackgroundColor(color);
    return v;
}

// An image of vertical stripes: red, green, blue, of 5, 10 and 5 pixels, 10 high (scale 1).
gfx::ImagePtr stripes() {
    auto context = gfx::DrawingContext::beginImage({20, 10}, false, 1);
    context->setFillColor(Color::red());
    context->fillRect({0, 0, 5, 10});
    context->setFillColor(Color::green());
    context->fillRect({5, 0, 10, 10});
    context->setFillColor(Color::blue());
    context->fillRect({15, 0, 5, 10});
    return context->makeImage();
}

const Color kThemeBlue = Color::fromRGB255(66, 146, 188);

TEST_F(RenderTest, LabelTextLiesInsideItsFrameInItsColourAndFollowsItsAlignment) {
    auto isText = [](gfx::RGBA8 p) { return p.a > 0 && near(p, kThemeBlue, 40) && p.b > p.r + 60; };
    struct Case {
        gfx::TextAlignment alignment;
        std::string text;
        double minMeanX, maxMeanX;  // where the ink lies, in the label's frame (20...220)
    } cases[] = {
        {gfx::TextAlignment::Left, "Hello", 20, 80},
        {gfx::TextAlignment::Center, "Hello", 95, 145},
        {gfx::TextAlignment::Right, "Hello", 160, 220},
        // Too long for one line: truncated with an ellipsis, never drawn past the frame.
        {gfx::TextAlignment::Left, "A title far too long to be shown whole on one line of this label", 20,
         220},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(static_cast<int>(c.alignment)));
        auto root = box({0, 0, 240, 80}, Color::white());
        auto label = View::create<ui::Label>({20, 25, 200, 30});
        label->setFont(gfx::Font::named("HelveticaNeue-Bold", 20));
        label->setTextColor(kThemeBlue);
        label->setTextAlignment(c.alignment);
        label->setText(c.text);
        root->addSubview(label);
        auto image = ui::render(*root, 2);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 480);
        Census ink = census(*image, label->frame(), isText);
        EXPECT_GT(ink.inside, 40);
        EXPECT_EQ(ink.outside, 0);
        EXPECT_GE(ink.meanInsideX, c.minMeanX);
        EXPECT_LE(ink.meanInsideX, c.maxMeanX);
        Census anything =
            census(*image, label->frame(), [](gfx::RGBA8 p) { return !near(p, Color::white(), 8); });
        EXPECT_EQ(anything.outside, 0) << "nothing drawn outside the label";
    }
}

TEST_F(RenderTest, ButtonsAndFieldsDrawTheirTextInTheirColours) {
    auto root = box({0, 0, 240, 120}, Color::white());
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame({10, 10, 220, 44});
    button->setTitle("Play", ui::ControlState::Normal);
    button->setTitleColor(Color::red(), ui::ControlState::Normal);
    auto field = View::create<ui::TextField>({10, 64, 220, 44});
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setTextColor(Color::blue());
    field->setText("user@example.com");
    root->addSubview(button);
    root->addSubview(field);
    root->layoutIfNeeded();
    auto image = ui::render(*root, 1);
    ASSERT_TRUE(image);
    Census red =
        census(*image, button->frame(), [](gfx::RGBA8 p) { return p.r > 150 && p.g < 90 && p.b < 90; });
    EXPECT_GT(red.inside, 10);
    EXPECT_EQ(red.outside, 0);
    Census blue =
        census(*image, field->frame(), [](gfx::RGBA8 p) { return p.b > 150 && p.r < 90 && p.g < 90; });
    EXPECT_GT(blue.inside, 10);
    EXPECT_EQ(blue.outside, 0);
    // The rounded field's outline is grey, its corner is not drawn.
    Census outline = census(*image, field->frame(),
                            [](gfx::RGBA8 p) { return p.r == p.g && p.g == p.b && p.r < 235 && p.r > 150; });
    EXPECT_GT(outline.inside, 100);
    EXPECT_COLOR(*image, 10.2, 64.2, Color::white());
}

TEST_F(RenderTest, AClippingViewKeepsItsSubviewsInside) {
    for (bool clips : {true, false}) {
        SCOPED_TRACE(clips ? "clips" : "does not clip");
        auto root = box({0, 0, 100, 100}, Color::white());
        auto parent = box({20, 20, 40, 40}, Color::red());
        parent->setClipsToBounds(clips);
        parent->addSubview(box({-10, -10, 80, 20}, Color::blue()));  // sticks out on three sides
        root->addSubview(parent);
        auto image = ui::render(*root, 2);
        EXPECT_COLOR(*image, 30, 25, Color::blue());
        EXPECT_COLOR(*image, 30, 40, Color::red());
        for (auto [x, y] : {std::pair{15.0, 15.0}, {65.0, 15.0}, {15.0, 25.0}}) {
            EXPECT_COLOR(*image, x, y, clips ? Color::white() : Color::blue());
        }
    }
}

TEST_F(RenderTest, HiddenAndTransparentViewsDrawNothing) {
    std::vector<std::pair<std::string, std::function<void(View&)>>> cases = {
        {"hidden", [](View& v) { v.setHidden(true); }},
        {"alpha 0", [](View& v) { v.setAlpha(0); }},
        {"layer hidden", [](View& v) { v.layer()->setHidden(true); }},
    };
    for (const auto& [name, hide] : cases) {
        SCOPED_TRACE(name);
        auto root = box({0, 0, 50, 50}, Color::white());
        auto covered = box({10, 10, 30, 30}, Color::red());
        covered->addSubview(box({5, 5, 10, 10}, Color::blue()));
        covered->layer()->setBorderWidth(2);
        covered->layer()->setShadowOpacity(1);
        root->addSubview(covered);
        hide(*covered);
        auto image = ui::render(*root, 1);
        Census drawn = census(*image, {0, 0, 50, 50}, [](gfx::RGBA8 p) { return !near(p, Color::white()); });
        EXPECT_EQ(drawn.inside, 0);
        // The view on its own: a clear picture.
        auto alone = ui::render(*covered, 1);
        ASSERT_TRUE(alone);
        EXPECT_FALSE(census(*alone, {0, 0, 30, 30}, [](gfx::RGBA8 p) { return p.a > 0; }).inside);
    }
}

TEST_F(RenderTest, OpacityAppliesToAViewAndItsSubviewsAsOne) {
    auto root = box({0, 0, 40, 20}, Color::white());
    auto faded = box({0, 0, 40, 20}, std::nullopt);
    faded->setAlpha(0.5);
    faded->addSubview(box({0, 0, 25, 20}, Color::red()));
    faded->addSubview(box({15, 0, 25, 20}, Color::red()));  // overlaps the first from 15 to 25
    root->addSubview(faded);
    auto image = ui::render(*root, 1);
    const Color halfRed(1, 0.5, 0.5, 1);
    EXPECT_COLOR(*image, 5, 10, halfRed);
    EXPECT_COLOR(*image, 20, 10, halfRed);  // not darker where the two overlap
    EXPECT_COLOR(*image, 35, 10, halfRed);
}

TEST_F(RenderTest, ImageViewsPlaceTheirImageByContentMode) {
    struct Case {
        ui::ContentMode mode;
        Color corner;  // at (3, 3)
        Color left;    // at (4, 15)
        Color middle;  // at (15, 15)
        Color right;   // at (26, 15)
    } cases[] = {
        {ui::ContentMode::ScaleToFill, Color::red(), Color::red(), Color::green(), Color::blue()},
        // 30 x 15 in the middle band, clear above and below.
        {ui::ContentMode::ScaleAspectFit, Color::clear(), Color::red(), Color::green(), Color::blue()},
        // 60 x 30, its middle third showing: it fills the view and the outer stripes are cut away.
        {ui::ContentMode::ScaleAspectFill, Color::green(), Color::green(), Color::green(), Color::green()},
        // 20 x 10 at its own size in the middle.
        {ui::ContentMode::Center, Color::clear(), Color::clear(), Color::green(), Color::clear()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        auto imageView = ui::ImageView::create(stripes());
        imageView->setFrame({0, 0, 30, 30});
        imageView->setContentMode(c.mode);
        imageView->setClipsToBounds(true);
        auto image = ui::render(*imageView, 2);
        EXPECT_COLOR(*image, 3, 3, c.corner);
        EXPECT_COLOR(*image, 4, 15, c.left);
        EXPECT_COLOR(*image, 15, 15, c.middle);
        EXPECT_COLOR(*image, 26, 15, c.right);
    }
}

TEST_F(RenderTest, ATemplateImageTakesTheInheritedTint) {
    auto shape = gfx::Image::withColor(Color::black(), {10, 10});
    auto root = box({0, 0, 20, 20}, Color::white());
    root->setTintColor(Color::green());
    auto icon = ui::ImageView::create(shape->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate));
    icon->setFrame({5, 5, 10, 10});
    auto original = ui::ImageView::create(shape);
    original->setFrame({0, 0, 4, 4});
    root->addSubview(icon);
    root->addSubview(original);
    auto image = ui::render(*root, 2);
    EXPECT_COLOR(*image, 10, 10, Color::green());
    EXPECT_COLOR(*image, 2, 2, Color::black());
    EXPECT_COLOR(*image, 17, 17, Color::white());
}

TEST_F(RenderTest, RoundedCornersLeaveTheCornerClear) {
    auto card = box({0, 0, 40, 40}, Color::red());
    card->layer()->setCornerRadius(10);
    card->setClipsToBounds(true);
    card->addSubview(box({0, 0, 40, 40}, Color::blue()));  // clipped to the rounded shape
    card->layer()->setBorderWidth(1);
    card->layer()->setBorderColor(Color::black());
    auto image = ui::render(*card, 2);
    for (auto [x, y] : {std::pair{0.2, 0.2}, {39.8, 0.2}, {0.2, 39.8}, {39.8, 39.8}}) {
        EXPECT_EQ(at(*image, x, y).a, 0) << x << "," << y;
    }
    EXPECT_COLOR(*image, 20, 20, Color::blue());
    EXPECT_COLOR(*image, 20, 0.3, Color::black());  // the border on top

    // Without clipping the background alone is rounded.
    auto plain = box({0, 0, 40, 40}, Color::red());
    plain->layer()->setCornerRadius(10);
    auto unclipped = ui::render(*plain, 2);
    EXPECT_EQ(at(*unclipped, 0.2, 0.2).a, 0);
    EXPECT_COLOR(*unclipped, 20, 20, Color::red());
}

TEST_F(RenderTest, ABlurViewShowsABlurredCopyOfWhatLiesBehindIt) {
    // Black on the left, white on the right; a blur view over the middle rows.
    auto root = box({0, 0, 100, 60}, Color::white());
    root->addSubview(box({0, 0, 50, 60}, Color::black()));
    auto blur = ui::VisualEffectView::create(ui::BlurEffect::effectWithStyle(ui::BlurEffectStyle::Light),
                                             {0, 20, 100, 20});
    auto badge = box({80, 5, 10, 10}, Color::red());  // content of the blur view: drawn sharp
    blur->contentView()->addSubview(badge);
    root->addSubview(blur);
    auto above = box({5, 25, 4, 4}, Color::blue());  // in front of the blur view: not blurred
    root->addSubview(above);
    root->layoutIfNeeded();
    auto image = ui::render(*root, 2);

    // Outside the blur view the edge is sharp.
    EXPECT_COLOR(*image, 48, 5, Color::black());
    EXPECT_COLOR(*image, 52, 5, Color::white());
    // Inside, the edge is smeared: grey on both sides of it, darker on the black side.
    auto grey = [&](double x) { return static_cast<int>(at(*image, x, 30).r); };
    const int farLeft = grey(20), nearLeft = grey(48), nearRight = grey(52), farRight = grey(75);
    EXPECT_LT(farLeft, nearLeft - 20);
    EXPECT_LT(nearLeft, nearRight);
    EXPECT_LT(nearRight, farRight - 20);
    // Far from the edge: the colour behind under the style's tint.
    const Color tint = ui::VisualEffectView::tintForStyle(ui::BlurEffectStyle::Light);
    EXPECT_NEAR(farLeft, renderChannel(tint.r * tint.a), 3);
    EXPECT_NEAR(farRight, 255, 3);
    EXPECT_COLOR(*image, 85, 30, Color::red());
    EXPECT_COLOR(*image, 7, 27, Color::blue());
}

// Black on the left, white on the right, and a bar across the middle rows: the edge under the bar
// smeared, grey on both sides of it; far from the edge the colour behind under `tint`.
void expectEdgeBlurredUnder(const gfx::Image& image, const Color& tint, const std::string& what) {
    SCOPED_TRACE(what);
    auto grey = [&](double x) { return static_cast<int>(at(image, x, 30).r); };
    const int farLeft = grey(20), nearLeft = grey(48), nearRight = grey(52), farRight = grey(75);
    EXPECT_LT(farLeft, nearLeft - 20);
    EXPECT_LT(nearLeft, nearRight);
    EXPECT_LT(nearRight, farRight - 20);
    EXPECT_NEAR(farLeft, renderChannel(tint.r * tint.a), 3);
    EXPECT_NEAR(farRight, renderChannel(tint.r * tint.a + (1 - tint.a)), 3);
    // Outside the bar the edge stays sharp.
    EXPECT_COLOR(image, 48, 5, Color::black());
    EXPECT_COLOR(image, 52, 5, Color::white());
}

std::shared_ptr<View> blackAndWhite() {
    auto root = box({0, 0, 100, 60}, Color::white());
    root->addSubview(box({0, 0, 50, 60}, Color::black()));
    return root;
}

// The blurred panels are toolbars behind their content: a translucent one shows what lies beneath it
// blurred, in both bar styles, as a visual-effect view does; an opaque one only its colour.
TEST_F(RenderTest, ATranslucentToolbarBlursWhatLiesBehindIt) {
    for (ui::BarStyle style : {ui::BarStyle::Black, ui::BarStyle::Default}) {
        auto root = blackAndWhite();
        auto bar = View::create<ui::Toolbar>({0, 20, 100, 20});
        bar->setBarStyle(style);
        root->addSubview(bar);
        const Color tint =
            style == ui::BarStyle::Black ? Color::fromWhite(0.11, 0.73) : Color::fromWhite(0.97, 0.8);
        expectEdgeBlurredUnder(*ui::render(*root, 2), tint,
                               style == ui::BarStyle::Black ? "black bar" : "default bar");
        bar->setTranslucent(false);
        auto image = ui::render(*root, 2);
        EXPECT_COLOR(*image, 20, 30, tint.withAlpha(1));
        EXPECT_COLOR(*image, 75, 30, tint.withAlpha(1));
    }
    auto root = blackAndWhite();
    auto bar = View::create<ui::Toolbar>({0, 20, 100, 20});
    bar->setBarTintColor(Color::red());
    root->addSubview(bar);
    auto image = ui::render(*root, 2);
    EXPECT_COLOR(*image, 48, 30, Color::red());
    EXPECT_COLOR(*image, 52, 30, Color::red());
}

// What lies beneath is taken from the picture drawn so far; inside a faded group, which holds only its
// own drawing, it is drawn again. Both come out alike, in a picture of the view and on the screen.
TEST_F(RenderTest, ABlurInsideAFadedGroupLooksAsOneDrawnStraight) {
    const Color tint = ui::VisualEffectView::tintForStyle(ui::BlurEffectStyle::Dark);
    auto straight = blackAndWhite();
    straight->addSubview(ui::VisualEffectView::create(
        ui::BlurEffect::effectWithStyle(ui::BlurEffectStyle::Dark), {0, 20, 100, 20}));
    auto faded = blackAndWhite();
    auto group = box({0, 20, 100, 20}, std::nullopt);
    group->setAlpha(0.999);
    group->addSubview(ui::VisualEffectView::create(ui::BlurEffect::effectWithStyle(ui::BlurEffectStyle::Dark),
                                                   {0, 0, 100, 20}));
    faded->addSubview(group);
    auto a = ui::render(*straight, 2), b = ui::render(*faded, 2);
    expectEdgeBlurredUnder(*a, tint, "straight");
    expectEdgeBlurredUnder(*b, tint, "in a group");
    for (double x = 1; x < 100; x += 3) {
        const gfx::RGBA8 p = at(*a, x, 30), q = at(*b, x, 30);
        EXPECT_NEAR(p.r, q.r, 4) << x;
    }
}

TEST_F(RenderTest, LayerShadowsFallOutsideTheViewAtTheirOffset) {
    auto root = box({0, 0, 80, 80}, Color::white());
    auto card = box({20, 20, 40, 20}, Color::white());
    card->layer()->setShadowOpacity(0.8);
    card->layer()->setShadowRadius(2);
    card->layer()->setShadowOffset({0, 6});
    root->addSubview(card);
    auto image = ui::render(*root, 2);
    EXPECT_COLOR(*image, 40, 30, Color::white());           // the card itself
    EXPECT_LT(at(*image, 40, 43).r, 120);                   // under its lower edge: dark
    EXPECT_GT(at(*image, 40, 43).r, 20);                    // but not solid black
    EXPECT_COLOR(*image, 40, 18, Color::white());           // moved down, nothing above
    EXPECT_COLOR(*image, 40, 60, Color::white());           // fades out
    EXPECT_LT(at(*image, 40, 43).r, at(*image, 40, 47).r);  // fainter further out

    // A shadow path gives the shape; clipping to bounds removes the shadow.
    card->layer()->setShadowPath(gfx::Path::rect({0, 0, 10, 20}));
    image = ui::render(*root, 2);
    EXPECT_LT(at(*image, 25, 43).r, 120);
    EXPECT_COLOR(*image, 50, 45, Color::white());
    card->setClipsToBounds(true);
    image = ui::render(*root, 2);
    EXPECT_COLOR(*image, 25, 43, Color::white());
}

TEST_F(RenderTest, TransformsGradientAndCustomLayersAreDrawn) {
    class Dot : public ui::Layer {
      public:
        void drawInContext(gfx::DrawingContext& context) override {
            context.setFillColor(Color::magenta());
            context.fillEllipse(bounds());
        }
    };
    auto root = box({0, 0, 100, 100}, Color::white());
    auto grown = box({40, 40, 20, 20}, Color::red());
    grown->setTransform(gfx::AffineTransform::makeScale(2, 2));  // about its centre: 30...70
    root->addSubview(grown);
    auto fade = ui::GradientLayer::create();
    fade->setColors({Color::black(), Color::blue()});
    fade->setFrame({0, 0, 20, 100});
    root->layer()->addSublayer(fade);
    auto dot = std::make_shared<Dot>();
    dot->setFrame({80, 80, 20, 20});
    root->layer()->addSublayer(dot);
    auto image = ui::render(*root, 1);
    EXPECT_COLOR(*image, 33, 50, Color::red());
    EXPECT_COLOR(*image, 27, 50, Color::white());
    EXPECT_COLOR(*image, 10, 0, Color::black());
    EXPECT_COLOR(*image, 10, 99, Color::blue());
    EXPECT_COLOR(*image, 90, 90, Color::magenta());
    EXPECT_COLOR(*image, 81, 81, Color::white());
}

TEST_F(RenderTest, RunningAnimationsAreDrawnAtTheirPresentationValues) {
    auto root = box({0, 0, 100, 40}, Color::white());
    auto mover = box({0, 0, 20, 20}, Color::black());
    auto grower = box({0, 20, 10, 20}, Color::red());
    root->addSubview(mover);
    root->addSubview(grower);
    View::animate(
        1.0, 0, ui::AnimationOptions::CurveLinear,
        [&] {
            mover->setCenter({90, 10});
            mover->setAlpha(0.5);
            grower->setFrame({0, 20, 100, 20});
        },
        nullptr);
    advance(0.5);  // halfway: centre 50, alpha 0.75, width 55
    auto image = ui::render(*root, 1);
    EXPECT_COLOR(*image, 5, 10, Color::white());
    EXPECT_COLOR(*image, 50, 10, Color::fromWhite(0.25));
    EXPECT_COLOR(*image, 53, 30, Color::red());
    EXPECT_COLOR(*image, 57, 30, Color::white());
    EXPECT_COLOR(*image, 85, 10, Color::white());

    // A layer animation of its own.
    ui::BasicAnimation round;
    round.keyPath = "cornerRadius";
    round.fromValue = 0.0;
    round.toValue = 10.0;
    round.duration = 1;
    mover->layer()->addAnimation(round, "round");
    advance(0.6);  // the view animation is done; the radius is 6 on its way to 10
    image = ui::render(*root, 4);
    EXPECT_EQ(at(*image, 80.3, 0.3).a, 255);
    EXPECT_COLOR(*image, 80.3, 0.3, Color::white());      // the corner is cut
    EXPECT_COLOR(*image, 90, 10, Color::fromWhite(0.5));  // the model alpha now
}

TEST_F(RenderTest, TheScreenShowsWindowsInLevelOrder) {
    auto alert = ui::Window::create(Rect(50, 100, 200, 100));
    alert->setWindowLevel(ui::kWindowLevelAlert);
    alert->setBackgroundColor(Color::blue());
    alert->makeKeyAndVisible();  // shown first, drawn last: its level is higher
    auto main = ui::Window::create();
    main->setBackgroundColor(Color::red());
    main->makeKeyAndVisible();
    auto hidden = ui::Window::create();
    hidden->setBackgroundColor(Color::green());
    hidden->setWindowLevel(ui::kWindowLevelAlert + 1);
    auto screen = ui::renderScreen(2);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->pixelWidth(), 750);
    EXPECT_EQ(screen->pixelHeight(), 1334);
    EXPECT_COLOR(*screen, 10, 10, Color::red());
    EXPECT_COLOR(*screen, 100, 150, Color::blue());
    EXPECT_COLOR(*screen, 300, 150, Color::red());
}

TEST_F(RenderTest, SnapshotsHoldAFrozenPicture) {
    auto window = ui::Window::create();
    window->setBackgroundColor(Color::red());
    auto content = box({0, 0, 100, 100}, Color::blue());
    window->addSubview(content);
    window->makeKeyAndVisible();
    auto snapshot =
        std::dynamic_pointer_cast<ui::SnapshotView>(window->snapshotViewAfterScreenUpdates(false));
    ASSERT_TRUE(snapshot && snapshot->image());
    EXPECT_EQ(snapshot->image()->size(), (gfx::Size{375, 667}));
    EXPECT_COLOR(*snapshot->image(), 50, 50, Color::blue());

    // The window's content goes; the snapshot laid over it still shows the old picture.
    content->removeFromSuperview();
    window->setBackgroundColor(Color::green());
    window->addSubview(snapshot);
    auto image = ui::render(*window, 1);
    EXPECT_COLOR(*image, 50, 50, Color::blue());
    EXPECT_COLOR(*image, 200, 200, Color::red());

    auto ofView = ui::snapshotView(*content, false);
    ASSERT_TRUE(ofView->image());
    EXPECT_COLOR(*ofView->image(), 50, 50, Color::blue());
}

TEST_F(RenderTest, AMaskedSnapshotFillsTheZoomRectangleWithTheBackground) {
    // As the zoom transition takes it: the hierarchy drawn into an image context, the rectangle the
    // image leaves from filled with the view's background colour.
    auto screen = box({0, 0, 200, 300}, Color::black());
    screen->addSubview(box({20, 40, 80, 60}, Color::red()));  // the thumbnail that will move
    screen->addSubview(box({20, 120, 80, 60}, Color::blue()));
    const Rect zoom(20, 40, 80, 60);
    auto context = gfx::DrawingContext::beginImage(screen->bounds().size, false, 2);
    ASSERT_TRUE(screen->drawViewHierarchyInRect(screen->bounds(), false));
    context->setFillColor(*screen->backgroundColor());
    context->fillRect(zoom);
    auto image = context->makeImage();
    EXPECT_COLOR(*image, 60, 70, Color::black());
    EXPECT_COLOR(*image, 60, 150, Color::blue());
}

TEST_F(RenderTest, TheScreenIsWrittenAsNumberedPNGFiles) {
    ui::SnapshotWriter writer(fnd::files::join(home(), "shots"));
    EXPECT_FALSE(writer.writeScreen("Home")) << "no window yet";

    auto window = ui::Window::create();
    window->setBackgroundColor(Color::blue());
    window->makeKeyAndVisible();
    auto firstWritten = writer.writeScreen("VLHomeViewController");
    auto secondWritten = writer.writeScreen("../../etc/passwd");
    ASSERT_TRUE(firstWritten);
    ASSERT_TRUE(secondWritten);
    std::string first = *firstWritten, second = *secondWritten;
    EXPECT_EQ(first, fnd::files::join(home(), "shots/01-VLHomeViewController.png"));
    EXPECT_EQ(second, fnd::files::join(home(), "shots/02-etc-passwd.png"));
    for (const auto& path : {first, second}) {
        auto png = gfx::Image::fromFile(path);
        ASSERT_TRUE(png) << path;
        EXPECT_EQ(png->pixelWidth(), 750);
        EXPECT_EQ(png->pixelHeight(), 1334);
        EXPECT_TRUE(near(png->pixel(10, 10), Color::blue()));
    }
    EXPECT_EQ(ui::SnapshotWriter::safeName(""), "screen");
    EXPECT_EQ(ui::SnapshotWriter::safeName("Series / Season 2"), "Series-Season-2");

    fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
    auto pad = ui::Window::create();
    pad->makeKeyAndVisible();
    auto third = writer.writeScreen("Pad");
    ASSERT_TRUE(third);
    auto png = gfx::Image::fromFile(*third);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pixelWidth(), 1536);
    EXPECT_EQ(png->pixelHeight(), 2048);
}

TEST_F(RenderTest, ASnapshotShowsEveryVisibleWindowWithItsAlphaAsTheScreenDoes) {
    // A window fading in over the one it replaces, as the main window does after sign-in: the key
    // window alone would be a blank picture.
    auto small = ui::Window::create(Rect(0, 300, 100, 100));  // covers only part of the screen
    small->setBackgroundColor(Color::white());
    small->setWindowLevel(ui::kWindowLevelAlert);
    small->makeKeyAndVisible();
    auto signIn = ui::Window::create();
    signIn->setBackgroundColor(Color::red());
    signIn->makeKeyAndVisible();
    auto main = ui::Window::create();
    main->setBackgroundColor(Color::blue());
    main->addSubview(box({0, 0, 100, 100}, Color::green()));
    main->makeKeyAndVisible();
    ui::SnapshotWriter writer(fnd::files::join(home(), "shots"));
    struct Case {
        double mainAlpha;
        Color main, content;
    };
    for (const Case& c : {Case{0, Color::red(), Color::red()},
                          Case{0.5, Color::fromRGBA(0.5, 0, 0.5), Color::fromRGBA(0.5, 0.5, 0)},
                          Case{1, Color::blue(), Color::green()}}) {
        SCOPED_TRACE(c.mainAlpha);
        main->setAlpha(c.mainAlpha);
        auto path = writer.writeScreen("VLStackViewController");
        ASSERT_TRUE(path);
        auto png = gfx::Image::fromFile(*path);
        ASSERT_TRUE(png);
        EXPECT_TRUE(near(png->pixel(300, 600), c.main)) << "the windows under the key one show through";
        EXPECT_TRUE(near(png->pixel(100, 100), c.content));
        EXPECT_TRUE(near(png->pixel(100, 700), Color::white())) << "a window above the key one";
    }

    // Where no window covers the screen it is dark, as on the device.
    signIn->setHidden(true);
    main->setHidden(true);
    auto path = writer.writeScreen("Alert");
    ASSERT_TRUE(path);
    auto png = gfx::Image::fromFile(*path);
    ASSERT_TRUE(png);
    EXPECT_TRUE(near(png->pixel(300, 300), Color::black()));
    EXPECT_TRUE(near(png->pixel(100, 700), Color::white()));
}

}  // namespace
