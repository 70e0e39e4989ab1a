// Named colours and faces, colours from hexadecimal text, label shadows, flat-colour images and the
// logo of the profile choice.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "API/VLDiscriminator.h"
#include "Model/VLTagline.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Theme/UIImage+vantorlumeno.h"
#include "Theme/UILabel+Shadow.h"
#include "Utilities/UIColor+hexString.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "graphics/DrawingContext.h"
#include "graphics/Image.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "uitest/ControlTestSupport.h"

namespace {

using gfx::Color;

// The factory is stored rather than a finished colour, so each colour is made inside the loop,
// under the trace that names its row.
struct NamedColor {
    const char* name;
    std::function<Color()> make;
    Color expected;
};

// Components are compared exactly: n/255 is that ratio, decimals are the literal values.
TEST(LumenoThemeColors, EveryNamedColourHasItsExactComponents) {
    // The divisor is written 255.0 because 66 / 255 in whole numbers would be 0. A ratio and a
    // decimal that look alike are different values here: deleteLabel's green is the literal 0.259,
    // while 66 / 255.0 is about 0.2588, so swapping one form for the other fails the exact
    // comparison.
    const std::vector<NamedColor> table = {
        {"dezodiBlue", LumenoTheme::dezodiBlueColor, {66 / 255.0, 146 / 255.0, 188 / 255.0, 1}},
        {"defaultTint", LumenoTheme::defaultTintColor, {66 / 255.0, 146 / 255.0, 188 / 255.0, 1}},
        {"defaultBackground", LumenoTheme::defaultBackgroundColor, {22 / 255.0, 22 / 255.0, 22 / 255.0, 1}},
        {"obsidian", LumenoTheme::obsidianColor, {36 / 255.0, 41 / 255.0, 48 / 255.0, 1}},
        {"slab", LumenoTheme::slabColor, {200 / 255.0, 200 / 255.0, 200 / 255.0, 1}},
        {"grayText", LumenoTheme::grayTextColor, {132 / 255.0, 132 / 255.0, 132 / 255.0, 1}},
        {"disabledButton", LumenoTheme::disabledButtonColor, {0.78, 0.78, 0.78, 1}},
        {"tableCellSeparator", LumenoTheme::tableCellSeparatorColor, {0.22, 0.22, 0.22, 1}},
        {"lightTableCellSeparator",
         LumenoTheme::lightTableCellSeparatorColor,
         {222 / 255.0, 222 / 255.0, 222 / 255.0, 1}},
        {"progressBarBackground", LumenoTheme::progressBarBackgroundColor, {0.28, 0.28, 0.28, 1}},
        {"progressBarLoad", LumenoTheme::progressBarLoadColor, {0.55, 0.55, 0.55, 1}},
        {"border", LumenoTheme::borderColor, {1, 1, 1, 0.15}},
        {"tableCellHighlight", LumenoTheme::tableCellHighlightColor, {29 / 255.0, 44 / 255.0, 52 / 255.0, 1}},
        {"inner", LumenoTheme::innerColor, {0, 0, 0, 0.5}},
        {"outer", LumenoTheme::outerColor, {0, 0, 0, 0}},
        {"episodeProgressBarBackground", LumenoTheme::episodeProgressBarBackgroundColor, {1, 1, 1, 0.3}},
        {"blurTint", LumenoTheme::blurTintColor, {0, 0, 0, 0.7}},
        {"dividerView", LumenoTheme::dividerViewColor, {1, 1, 1, 0.2}},
        {"deleteLabel", LumenoTheme::deleteLabelColor, {0.98, 0.259, 0.251, 1}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // One call supplies all four components, and the checks below are non-fatal, so a wrong
        // colour reports each channel that differs.
        const Color c = row.make();
        EXPECT_EQ(c.r, row.expected.r);
        EXPECT_EQ(c.g, row.expected.g);
        EXPECT_EQ(c.b, row.expected.b);
        EXPECT_EQ(c.a, row.expected.a);
    }
    // White-level colours read back their white level exactly.
    EXPECT_EQ(LumenoTheme::borderColor().whiteLevel(), 1.0);
    // Alpha takes no part in the white level: this colour is half transparent and still reads 0.0,
    // as the border colour with alpha 0.15 reads 1.0.
    EXPECT_EQ(LumenoTheme::innerColor().whiteLevel(), 0.0);
}

TEST(LumenoThemeFonts, FacesByNameAtTheAskedSize) {
    struct Row {
        std::function<gfx::Font(double)> make;
        const char* name;
        gfx::FontWeight weight;
    };
    // The regular face is the one without a suffix, so its name equals the family name that the
    // loop expects of all four.
    const std::vector<Row> table = {
        {LumenoTheme::lightFontWithSize, "HelveticaNeue-Light", gfx::FontWeight::Light},
        {LumenoTheme::mediumFontWithSize, "HelveticaNeue-Medium", gfx::FontWeight::Medium},
        {LumenoTheme::regularFontWithSize, "HelveticaNeue", gfx::FontWeight::Regular},
        {LumenoTheme::thinFontWithSize, "HelveticaNeue-Thin", gfx::FontWeight::Thin},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // A fractional size shows that the factory does not round to whole points. The same row is
        // asked again for size 28 below, where the text must come out wider.
        const gfx::Font f = row.make(14.5);
        EXPECT_EQ(f.name(), row.name);
        EXPECT_EQ(f.familyName(), "HelveticaNeue");
        EXPECT_EQ(f.pointSize(), 14.5);
        EXPECT_EQ(f.weight(), row.weight);
        EXPECT_FALSE(f.isItalic());
        // Measured through the installed face, and wider at a larger size.
        EXPECT_GT(row.make(28).widthOfText("Watch Now"), f.widthOfText("Watch Now"));
    }
}

// Expected channels are whole numbers from 0 to 255, and the test divides them by 255.0. There is
// no alpha field because each case expects an opaque colour, even when the text has eight digits.
struct HexCase {
    const char* text;
    int r, g, b;
};

class FromHexString : public ::testing::TestWithParam<HexCase> {};

TEST_P(FromHexString, ReadsOneNumberAndAlwaysAnOpaqueColour) {
    const HexCase& c = GetParam();
    const Color color = HexString::fromHexString(c.text);
    // The description is printed on failure, since the case name carries only an index and not the
    // text that was read.
    EXPECT_EQ(color, Color(c.r / 255.0, c.g / 255.0, c.b / 255.0, 1.0)) << color.description();
}

// The number's low 24 bits give the channels: "#FFF" is 0x000FFF, so red 0x00, green 0x0F = 15 and
// blue 0xFF = 255, and "#12 34 56" stops at 0x12 = 18, which lands in blue. In the last case the
// two letters F are written as \x46, because a hexadecimal escape takes in every hex digit that
// follows it and "\xA9FF" would be read as one oversized escape.
INSTANTIATE_TEST_SUITE_P(Cases, FromHexString,
                         ::testing::Values(HexCase{"#4292BC", 66, 146, 188}, HexCase{"4292BC", 66, 146, 188},
                                           HexCase{"#4292bc", 66, 146, 188},
                                           // Nothing readable: black.
                                           HexCase{"", 0, 0, 0}, HexCase{"#", 0, 0, 0},
                                           HexCase{"xyz", 0, 0, 0}, HexCase{"#GG0000", 0, 0, 0},
                                           // Three digits are the number 0xFFF, not a short form.
                                           HexCase{"#FFF", 0, 15, 255},
                                           // The top byte is dropped, never alpha.
                                           HexCase{"#80FF0000", 255, 0, 0},
                                           // The scan stops at the first non-digit.
                                           HexCase{"#12 34 56", 0, 0, 0x12},
                                           HexCase{"4292BCzz", 66, 146, 188},
                                           // Only one "#" is skipped; a doubled one reads nothing.
                                           HexCase{"##4292BC", 0, 0, 0},
                                           // Too long for 32 bits: the scanner's largest value, white.
                                           HexCase{"#123456789ABC", 255, 255, 255},
                                           // Non-ASCII text never reads as digits.
                                           HexCase{"#\xC3\xA9\x46\x46", 0, 0, 0}),
                         [](const ::testing::TestParamInfo<HexCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so the text itself cannot serve. The index does, which
                             // means that inserting a case renumbers those after it.
                             return "case" + std::to_string(info.index);
                         });

TEST(VLTaglineColor, WithAndWithoutNumberSignGiveTheSameColour) {
    // Two separate taglines are used, so the second cannot pass by keeping a colour that the first
    // text left behind.
    auto with = std::make_shared<VLTagline>();
    with->setValueForKey("color", "#4292BC");
    auto without = std::make_shared<VLTagline>();
    without->setValueForKey("color", "4292BC");
    // 0x42 is 66, 0x92 is 146 and 0xBC is 188, the same ratios as the named blue. A tagline that
    // was never given a colour answers black, as unreadable text does.
    EXPECT_EQ(with->textColor(), LumenoTheme::dezodiBlueColor());
    EXPECT_EQ(without->textColor(), with->textColor());
    EXPECT_EQ(std::make_shared<VLTagline>()->textColor(), Color::black());
}

class LabelShadowTest : public ctltest::ControlFixture {};

TEST_F(LabelShadowTest, DefaultShadowIsRasterisedAtTheScreenScale) {
    auto label = ui::View::create<ui::Label>();
    Shadow::setDefaultShadow(*label);
    const auto& layer = *label->layer();
    // The shadow is faded twice: the colour has alpha 0.7 and the layer opacity is 0.7 as well.
    // Both values are part of the expected look.
    EXPECT_EQ(layer.shadowColor(), Color(0, 0, 0, 0.7));
    EXPECT_EQ(layer.shadowOpacity(), 0.7);
    EXPECT_EQ(layer.shadowRadius(), 1);
    EXPECT_EQ(layer.shadowOffset(), (gfx::Size{0, 1}));
    EXPECT_TRUE(layer.shouldRasterize());
    EXPECT_EQ(layer.rasterizationScale(), fnd::Device::current().mainScreenScale());
    // With a screen scale of 1 the equality above could not tell a scale that was set from a plain
    // 1, so the test also requires a larger one.
    EXPECT_GT(layer.rasterizationScale(), 1);
}

TEST_F(LabelShadowTest, ContrastingShadowFollowsTheTextColoursWhiteLevel) {
    struct Row {
        const char* name;
        Color text;
        Color shadow;
        double opacity;
    };
    // The limit is strict: a white level above 0.5 takes the black shadow at 0.7, while 0.5 itself
    // still takes light grey at 0.3. The tint is the most sensitive row. Weights of 0.2126, 0.7152
    // and 0.0722 give (14.0 + 104.4 + 13.6) / 255 = 0.518, but 0.299, 0.587 and 0.114 would give
    // 0.498 and select the other shadow.
    const std::vector<Row> table = {
        {"white", Color::white(), Color::black(), 0.7},
        {"black", Color::black(), Color::lightGray(), 0.3},
        {"grey at exactly 0.5", Color::fromWhite(0.5), Color::lightGray(), 0.3},
        {"grey just above 0.5", Color::fromWhite(0.51), Color::black(), 0.7},
        // RGB colours use their luminance: obsidian is dark, the tint (0.518) just light.
        {"obsidian", LumenoTheme::obsidianColor(), Color::lightGray(), 0.3},
        {"tint", LumenoTheme::dezodiBlueColor(), Color::black(), 0.7},
        {"pale yellow", Color(1, 1, 0.6), Color::black(), 0.7},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        auto label = ui::View::create<ui::Label>();
        // The text colour is passed as an argument and never set on the label here, so the choice
        // must come from the argument.
        Shadow::setDefaultShadowForTextColor(*label, row.text);
        const auto& layer = *label->layer();
        EXPECT_EQ(layer.shadowColor(), row.shadow);
        EXPECT_EQ(layer.shadowOpacity(), row.opacity);
        EXPECT_EQ(layer.shadowRadius(), 1);
        EXPECT_EQ(layer.shadowOffset(), (gfx::Size{0, 1}));
        // Unlike setDefaultShadow, this variant leaves rasterisation off. Radius and offset are
        // the same in both.
        EXPECT_FALSE(layer.shouldRasterize());
    }
}

TEST(VantorLumenoImages, OnePointImageStretchesToOneFlatColour) {
    const Color tint = LumenoTheme::dezodiBlueColor();
    auto image = VantorLumeno::imageWithColor(tint);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (gfx::Size{1, 1}));
    EXPECT_TRUE(image->isResizable());
    EXPECT_EQ(image->resizingMode(), gfx::ImageResizingMode::Stretch);
    EXPECT_EQ(image->capInsets(), gfx::EdgeInsets{});

    // At scale 1 one point is one pixel, so the last pixel of the 320 by 44 image is (319, 43).
    auto context = gfx::DrawingContext::beginImage({320, 44}, false, 1);
    context->drawImage(*image, {0, 0, 320, 44});
    auto drawn = context->makeImage();
    const gfx::RGBA8 expected{66, 146, 188, 255};
    // The samples take both edges, the pixel next to the left edge and the middle, because
    // stretching a single pixel with blending would show first as a fade at the borders.
    for (int x : {0, 1, 160, 319})
        for (int y : {0, 22, 43}) EXPECT_EQ(drawn->pixel(x, y), expected) << x << "," << y;
}

TEST(VantorLumenoImages, RectangleSizedImageAndEmptyRectangles) {
    auto image = VantorLumeno::imageWithColor(Color::fromWhite(1, 0.5), {0, 0, 30, 10});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 30);
    EXPECT_EQ(image->pixelHeight(), 10);
    EXPECT_EQ(image->scale(), 1);
    // Half of 255 is 127.5, which rounds up to 128. Pixel (29, 9) is the last one of the 30 by 10
    // image, so the fill has to reach the far corner.
    EXPECT_EQ(image->pixel(29, 9).a, 128);
    // A rectangle with no area yields no image at all, for a zero width as for a negative height.
    // Callers have to expect null.
    EXPECT_FALSE(VantorLumeno::imageWithColor(Color::red(), {0, 0, 0, 10}));
    EXPECT_FALSE(VantorLumeno::imageWithColor(Color::red(), {0, 0, 10, -1}));
}

class ProfileLogoTest : public ctltest::ControlFixture {
  protected:
    // The discriminator is shared by the whole process, so it is cleared after each test, before
    // the base fixture tears down. Otherwise the tenant would carry over into later tests.
    void TearDown() override {
        VLAppEnvironment::current().setDiscriminator(nullptr);
        ctltest::ControlFixture::TearDown();
    }
    void setTenant(int tenant) {
        auto d = VLDiscriminator::initSharedDiscriminatorWithJSON(fnd::Value::dictionary({{"name", "VTLM"}}));
        // The cast lets the table use numbers that stand for no known tenant, such as 5.
        d->setCurrentTenant(static_cast<VLRegionTenant>(tenant));
    }
};

TEST_F(ProfileLogoTest, NameByTypeTenantAndIdiom) {
    struct Row {
        int type;
        int tenant;  // -1: no discriminator yet
        fnd::UserInterfaceIdiom idiom;
        const char* name;
    };
    using I = fnd::UserInterfaceIdiom;
    // The type decides first: 1 and 7 give the Family logo whatever the tenant or idiom. For type
    // 0 the idiom picks iphone or ipad, with Unspecified counted as phone. The suffix then follows
    // the tenant: none for 0 or no discriminator, "_lumeno" for 2 and "_solara" for the others
    // tried. So {0, 5, Pad} gives "logo_geo_ipad_solara".
    const std::vector<Row> table = {
        {1, 2, I::Phone, "img_logo_vantor_family_large"},
        {1, -1, I::Pad, "img_logo_vantor_family_large"},
        {7, 1, I::Phone, "img_logo_vantor_family_large"},  // any value but 0 is Family
        {0, -1, I::Phone, "logo_geo_iphone"},
        {0, -1, I::Pad, "logo_geo_ipad"},
        {0, 0, I::Phone, "logo_geo_iphone"},
        {0, 2, I::Phone, "logo_geo_iphone_lumeno"},
        {0, 2, I::Pad, "logo_geo_ipad_lumeno"},
        {0, 1, I::Phone, "logo_geo_iphone_solara"},
        {0, 1, I::Pad, "logo_geo_ipad_solara"},
        {0, 5, I::Pad, "logo_geo_ipad_solara"},  // any other tenant number
        {0, 2, I::Unspecified, "logo_geo_iphone_lumeno"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name + std::string(" tenant ") + std::to_string(row.tenant));
        // Clearing comes before each row, because a row with tenant -1 sets none itself. The first
        // such phone row follows one with tenant 1 and would otherwise get the "_solara" name.
        VLAppEnvironment::current().setDiscriminator(nullptr);
        if (row.tenant >= 0) setTenant(row.tenant);
        fnd::Device::current().setUserInterfaceIdiom(row.idiom);
        const auto type = static_cast<ProfileLogoType>(row.type);
        EXPECT_EQ(VantorLumeno::profileSelectionLogoName(type), row.name);
        // Every logo is in the resources.
        auto image = VantorLumeno::profileSelectionLogo(type);
        // This check is fatal because the next line dereferences the image. A missing logo
        // therefore ends the test and the rows after it do not run.
        ASSERT_TRUE(image);
        EXPECT_EQ(image->name(), row.name);
    }
}

}  // namespace
