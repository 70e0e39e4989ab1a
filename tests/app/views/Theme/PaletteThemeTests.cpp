// The applier under both themes, driven by a palette of its own whose every value is distinct: each
// value reaches the place the palette names, and what the palette leaves out stays the theme's common
// styling.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Theme/PaletteTheme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Views/ThemeableTextField.h"
#include "Views/VLNavigationTitleView.h"
#include "foundation/Device.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"
#include "uitest/ControlTestSupport.h"

namespace {

using gfx::Color;
using S = ui::ControlState;

// Set on a view before the theme is applied; finding it afterwards proves that the theme did not
// write there. It cannot equal a probe colour, because a probe's red and green add up to 1 and
// these add up to 0.3.
const Color kLeftAlone = Color(0.1, 0.2, 0.3, 1);

// A colour no other field of the probe palette has.
Color probe(int n) {
    // Red is n itself, so two different numbers never give the same colour; probe(5) is (5, 250,
    // 35). The remainder keeps blue within a byte, while n has to stay between 0 and 255 for red
    // and green to do so.
    return Color::fromRGB255(n, 255 - n, (n * 7) % 256);
}

// A plain function, because the palette stores its address and not an image. The green plays no
// part in the checks, which look at the template flag and the tint.
gfx::ImagePtr probeLogo() {
    return gfx::Image::withColor(Color::green(), {8, 8});
}

// Numbers 1 to 22 are each used once, so a theme that mixes up two fields fails a comparison. A
// new colour field needs a number of its own; 30 is already taken by the text field test, which
// adds the highlighted search border that is not set here.
ThemePalette probePalette() {
    ThemePalette p;
    p.background = probe(1);
    p.assetBackground = probe(2);
    p.emptyProgressBar = probe(3);
    p.expandedIndicator = probe(4);
    p.blurEffectStyle = ui::BlurEffectStyle::Light;
    p.primaryText = probe(5);
    p.pinBox = probe(6);
    p.pinDigit = probe(7);
    p.formText = probe(8);
    p.formPlaceholder = probe(9);
    p.formBorder = probe(10);
    p.formErroredBorder = probe(11);
    p.searchPlaceholder = probe(12);
    p.searchBorder = probe(13);
    p.searchBorderOnPad = probe(14);
    p.searchCaret = probe(15);
    p.searchAccessoryTint = probe(16);
    p.secondaryButtonTitle = probe(17);
    p.secondaryButtonFill = probe(18);
    p.translucentDefaultBar = true;
    p.defaultBarTint = probe(19);
    p.defaultBarTitle = probe(20);
    p.modalBarTitle = probe(21);
    // Differs from the 18 points of the title views, so that a mix-up of the two sizes shows.
    p.barTitleFontSize = 23;
    p.placeholderLogo = &probeLogo;
    p.placeholderTint = probe(22);
    return p;
}

// A PIN box as the themes know it, without the Family section's view.
class ProbeDigit : public ui::View, public ThemeablePINDigit {
  public:
    const std::shared_ptr<ui::Label>& digitLabel() const override { return digit_; }
    const std::shared_ptr<ui::Label>& dotLabel() const override { return dot_; }

  private:
    // Neither label is added as a subview, so a theme can reach them only through the two
    // accessors above.
    std::shared_ptr<ui::Label> digit_ = ui::View::create<ui::Label>();
    std::shared_ptr<ui::Label> dot_ = ui::View::create<ui::Label>();
};

// Reads one corner pixel, which is enough for an image of a single colour. A null image gives a
// default pixel instead of a dereference, so the comparison can still run and report.
gfx::RGBA8 pixelOf(const gfx::ImagePtr& image) {
    return image ? image->pixel(0, 0) : gfx::RGBA8{};
}

// Sends the expected colour through an image as well, so both sides of a comparison are rounded to
// bytes in the same way.
gfx::RGBA8 rgbaOf(const Color& c) {
    return gfx::Image::withColor(c)->pixel(0, 0);
}

class PaletteThemeTest : public ctltest::ControlFixture {
  protected:
    // Built anew for each test with the unchanged probe palette; tests that need another palette
    // edit a copy and make their own theme.
    PaletteTheme theme_{probePalette()};
};

TEST_F(PaletteThemeTest, QueriesAndViewKindsReadThePalette) {
    EXPECT_EQ(theme_.defaultBackgroundColor(), probe(1));
    EXPECT_EQ(theme_.colorForAssestBackground(), probe(2));
    EXPECT_EQ(theme_.colorForEmptyProgressBar(), probe(3));
    EXPECT_EQ(theme_.colorForExpandedIndicator(), probe(4));
    EXPECT_EQ(theme_.defaultBlurEffectStyle(), ui::BlurEffectStyle::Light);
    // Only the primary role (and what has no role) is the palette's; the others are common.
    EXPECT_EQ(theme_.colorForThemeTextColor(ThemeTextColor::Primary), probe(5));
    // The cast produces a value that names no role, to reach the fallback to the primary colour.
    EXPECT_EQ(theme_.colorForThemeTextColor(static_cast<ThemeTextColor>(9)), probe(5));
    EXPECT_EQ(theme_.colorForThemeTextColor(ThemeTextColor::Secondary), LumenoTheme::grayTextColor());
    EXPECT_EQ(theme_.colorForThemeTextColor(ThemeTextColor::OnImage), Color::white());

    struct Row {
        ThemeViewType type;
        Color background;
        Color digits;
    };
    // A row with kLeftAlone for the digits expects the labels to be untouched. Every row uses a
    // view that has digit labels, so the PIN type alone must colour them, and not simply any view
    // that offers them.
    for (const Row& row : std::vector<Row>{{ThemeViewType::Default, probe(1), kLeftAlone},
                                           {ThemeViewType::PINDigit, probe(6), probe(7)},
                                           {ThemeViewType::Asset, probe(2), kLeftAlone},
                                           {ThemeViewType::Bordered, Color::clear(), kLeftAlone}}) {
        SCOPED_TRACE(static_cast<int>(row.type));
        // A new view per row keeps a background or digit colour from an earlier row out of the
        // check.
        auto digit = ui::View::create<ProbeDigit>();
        digit->digitLabel()->setTextColor(kLeftAlone);
        digit->dotLabel()->setTextColor(kLeftAlone);
        theme_.applyToView(*digit, row.type);
        EXPECT_EQ(digit->backgroundColor(), row.background);
        EXPECT_EQ(digit->digitLabel()->textColor(), row.digits);
        EXPECT_EQ(digit->dotLabel()->textColor(), row.digits);
    }
}

// Runs two palettes on two idioms. A colour the palette lacks must leave the field's own colour in
// place, not clear it: the errored form border becomes probe(11) when set and stays kLeftAlone
// after the reset.
TEST_F(PaletteThemeTest, FieldsTakeTheirStateColoursOnlyWhereThePaletteHasThem) {
    for (const bool withStateColours : {true, false}) {
        SCOPED_TRACE(withStateColours ? "state colours" : "none");
        auto palette = probePalette();
        if (!withStateColours) palette.formErroredBorder.reset();
        if (withStateColours) palette.searchHighlightedBorder = probe(30);
        // One theme serves both idioms below, so the idiom has to be looked up when a field is
        // styled and not when the theme is built.
        PaletteTheme theme(palette);
        for (const auto idiom : {fnd::UserInterfaceIdiom::Phone, fnd::UserInterfaceIdiom::Pad}) {
            fnd::Device::current().setUserInterfaceIdiom(idiom);
            const bool pad = idiom == fnd::UserInterfaceIdiom::Pad;
            auto form = ui::View::createFromNib<ThemeableTextField>();
            auto search = ui::View::createFromNib<ThemeableTextField>();
            // The accessory tint lands on the right view, so the search field needs one before the
            // theme is applied.
            search->setRightView(ui::View::create(gfx::Rect{0, 0, 16, 16}));
            // Both state borders are preset on both fields, which makes every write to them
            // visible, including one meant for the other kind of field.
            for (const auto& field : {form, search}) {
                field->setBorderColor(kLeftAlone, S::Highlighted);
                field->setBorderColor(kLeftAlone, ControlStateErrored);
            }
            theme.applyToThemeableTextField(*form, ThemeTextFieldType::Form);
            theme.applyToThemeableTextField(*search, ThemeTextFieldType::Search);

            EXPECT_EQ(form->getTextColorForState(S::Normal), probe(8));
            EXPECT_EQ(form->placeholderTextColor(), probe(9));
            EXPECT_EQ(form->getBorderColorForState(S::Normal), probe(10));
            EXPECT_EQ(form->getBorderColorForState(ControlStateErrored),
                      withStateColours ? probe(11) : kLeftAlone);
            EXPECT_EQ(form->getBorderColorForState(S::Highlighted), kLeftAlone);

            // Search text is white under this palette too; formText reaches the form field alone.
            EXPECT_EQ(search->getTextColorForState(S::Normal), Color::white());
            EXPECT_EQ(search->placeholderTextColor(), probe(12));
            // The only value here that depends on the idiom: probe(14) on the pad, probe(13) on
            // the phone.
            EXPECT_EQ(search->getBorderColorForState(S::Normal), pad ? probe(14) : probe(13));
            EXPECT_EQ(search->getBorderColorForState(S::Highlighted),
                      withStateColours ? probe(30) : kLeftAlone);
            EXPECT_EQ(search->getBorderColorForState(ControlStateErrored), kLeftAlone);
            EXPECT_EQ(search->tintColor(), probe(15));
            EXPECT_EQ(search->rightView()->tintColor(), probe(16));
        }
    }
}

TEST_F(PaletteThemeTest, ButtonsBarsAndTitleViewsReadThePalette) {
    auto secondary = ui::View::create<ui::Button>(gfx::Rect{0, 0, 200, 44});
    theme_.applyToButton(*secondary, ThemeButtonType::Secondary);
    EXPECT_EQ(secondary->titleColorForState(S::Normal), probe(17));
    // The fill arrives as a background image and not as a colour, hence the comparison by pixel.
    EXPECT_EQ(pixelOf(secondary->backgroundImageForState(S::Normal)), rgbaOf(probe(18)));
    // The primary button is the tint's in every theme.
    auto primary = ui::View::create<ui::Button>(gfx::Rect{0, 0, 200, 44});
    theme_.applyToButton(*primary, ThemeButtonType::Primary);
    EXPECT_EQ(pixelOf(primary->backgroundImageForState(S::Normal)), rgbaOf(LumenoTheme::dezodiBlueColor()));

    struct Row {
        ThemeNavigationBarType type;
        bool translucent;
        Color title;
    };
    for (const Row& row : std::vector<Row>{{ThemeNavigationBarType::Default, true, probe(20)},
                                           {ThemeNavigationBarType::Modal, false, probe(21)}}) {
        SCOPED_TRACE(static_cast<int>(row.type));
        // The query and the bar styled below must agree, as both are checked against the same row.
        EXPECT_EQ(theme_.hasTranslucentBarForType(row.type), row.translucent);
        auto bar = ui::View::create<ui::NavigationBar>(gfx::Rect{0, 0, 375, 44});
        theme_.applyToNavigationBar(*bar, row.type);
        EXPECT_EQ(bar->isTranslucent(), row.translucent);
        const auto& attributes = bar->titleTextAttributes();
        // A missing attribute or one of another type throws here, which fails the test instead of
        // comparing a wrong value.
        EXPECT_EQ(std::get<Color>(attributes.at(gfx::kForegroundColorAttribute)), row.title);
        EXPECT_EQ(std::get<gfx::Font>(attributes.at(gfx::kFontAttribute)),
                  gfx::Font::named("HelveticaNeue-Medium", 23));
        // The two kinds of bar get their colour by different routes: the default bar through its
        // tint, the modal bar through a background image in the palette's general background,
        // probe(1).
        if (row.type == ThemeNavigationBarType::Default) {
            EXPECT_EQ(bar->barTintColor(), probe(19));
        } else {
            EXPECT_EQ(pixelOf(bar->backgroundImageForBarMetrics(ui::BarMetrics::Default)), rgbaOf(probe(1)));
        }
        // Title views take the bar's title colour, always at 18 points.
        auto titleView = ui::View::create<VLNavigationTitleView>(gfx::Rect{0, 0, 200, 44});
        theme_.applyToNavigationTitleView(*titleView, row.type);
        EXPECT_EQ(titleView->titleLabel()->textColor(), row.title);
        EXPECT_EQ(titleView->titleLabel()->font(), gfx::Font::named("HelveticaNeue-Medium", 18));
    }
    auto opaque = probePalette();
    // Shows that the default bar's translucency comes from the palette. The modal row above was
    // opaque even with this flag on.
    opaque.translucentDefaultBar = false;
    EXPECT_FALSE(PaletteTheme(opaque).hasTranslucentBarForType(ThemeNavigationBarType::Default));
}

TEST_F(PaletteThemeTest, ThePlaceholderIsThePalettesLogoInItsTint) {
    auto imageView = ui::View::create<ui::ImageView>(gfx::Rect{0, 0, 100, 100});
    theme_.applyToPlaceholderImageView(*imageView);
    // Asserted, not just expected, because the next line dereferences the image.
    ASSERT_TRUE(imageView->image());
    EXPECT_TRUE(imageView->image()->isTemplate());
    // A template image is drawn in the tint, so the tint decides the colour seen. The view's own
    // value is read, so that an inherited tint cannot pass for it.
    EXPECT_EQ(imageView->ownTintColor(), probe(22));

    // A palette without a logo leaves the placeholder as it was.
    auto bare = probePalette();
    // The tint, probe(22), is still in this palette. Without a logo it must not be applied either,
    // so both the missing image and the preset tint are checked.
    bare.placeholderLogo = nullptr;
    auto untouched = ui::View::create<ui::ImageView>(gfx::Rect{0, 0, 100, 100});
    untouched->setTintColor(kLeftAlone);
    PaletteTheme(bare).applyToPlaceholderImageView(*untouched);
    EXPECT_FALSE(untouched->image());
    EXPECT_EQ(untouched->ownTintColor(), kLeftAlone);
}

}  // namespace
