// The two themes' apply operations on real views, from shared tables whose rows hold the adult and the
// Family value side by side; the enumeration fallbacks; the theme of the active profile.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "API/VLDiscriminator.h"
#include "KidsMode/PINDigitView.h"
#include "Model/ProfileManager.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/Theme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIColor+vantorlumeno.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/SearchThemeableTextField.h"
#include "Views/ThemeableTextField.h"
#include "Views/VLNavigationTitleView.h"
#include "foundation/Device.h"
#include "foundation/UserDefaults.h"
#include "graphics/DrawingContext.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"
#include "uitest/ControlTestSupport.h"

namespace {

using gfx::Color;
using S = ui::ControlState;
using Idiom = fnd::UserInterfaceIdiom;

// Values no theme uses, to see what an operation leaves alone.
const Color kUntouched = Color(0.1, 0.2, 0.3, 1);
// A second mark for tests that put two on one object. On a text field, for instance, the state
// borders carry this one and the tints the other, so a value copied between them would be noticed.
const Color kUntouched2 = Color(0.4, 0.5, 0.6, 1);

// The expected colours are spelled out as numbers and not taken from the theme's own named
// colours. A changed theme colour then fails the tests instead of moving both sides of the
// comparison.
const Color kTint = Color::fromRGB255(66, 146, 188);
const Color kSlab = Color::fromRGB255(200, 200, 200);
const Color kGrayText = Color::fromRGB255(132, 132, 132);
// Each theme has a page background and a slightly different asset background. The tables below
// rely on the four values being distinct, so a mix-up between roles or themes shows.
const Color kAdultBackground = Color::fromRGB255(22, 22, 22);
const Color kAdultAsset = Color::fromRGB255(42, 42, 42);
const Color kFamilyBackground = Color::fromRGB255(245, 249, 251);
const Color kFamilyAsset = Color::fromRGB255(217, 226, 230);

// The name does two jobs: it labels failures, and PerTheme::of uses it to choose the expected
// value.
struct ThemeColumn {
    const char* name;
    std::shared_ptr<Theme> theme;
};

// Both entries are the shared singletons, reached through the base class as callers would reach
// them. Loops over this list run every row for the adult theme first and then for the Family one.
std::vector<ThemeColumn> bothThemes() {
    return {{"adult", AdultModeTheme::singleton()}, {"family", KidsModeTheme::singleton()}};
}

// A value of each theme's column.
template <class T>
struct PerTheme {
    // Braced rows fill these by position, adult first and Family second.
    T adult;
    T family;
    const T& of(const ThemeColumn& column) const {
        // Both names are char pointers, so one side is made a std::string to compare the text and
        // not the addresses. Any name but "adult" selects the Family value.
        return column.name == std::string("adult") ? adult : family;
    }
};

// Adding 0.5 before the cast rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128, and 66 /
// 255.0 comes back as 66. Nothing is clamped, so components must lie between 0 and 1. The colour
// is not multiplied by its alpha, which makes no difference for the opaque colours compared here.
gfx::RGBA8 rgba8(const Color& c) {
    auto byte = [](double v) { return static_cast<std::uint8_t>(v * 255.0 + 0.5); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

// The flat colour of a one-colour image (clear reads as all zeros).
std::optional<gfx::RGBA8> flatColor(const gfx::ImagePtr& image) {
    // A missing image gives nothing instead of a crash, and nothing never equals an expected
    // pixel, so the comparison fails in the normal way. Only the top left pixel is read, so this
    // suits images of a single colour.
    if (!image) return std::nullopt;
    return image->pixel(0, 0);
}

gfx::RGBA8 expectedPixel(const Color& c) {
    // A fully transparent pixel is stored as four zeros whatever colour the components name, so
    // the channels must not be converted here.
    if (c.a == 0) return {0, 0, 0, 0};
    return rgba8(c);
}

class ThemeTest : public ctltest::ControlFixture {
  protected:
    // Discriminator and image folders are process-wide. Both are put back before the base fixture
    // tears down, so a tenant or an empty folder list set by one test does not reach the next.
    void TearDown() override {
        VLAppEnvironment::current().setDiscriminator(nullptr);
        gfx::Image::setResourceDirectories(savedImageDirectories_);
        ctltest::ControlFixture::TearDown();
    }
    void setIdiom(Idiom idiom) { fnd::Device::current().setUserInterfaceIdiom(idiom); }

  private:
    // Initialised when the fixture is constructed, before the test body runs, so it holds the
    // folders as they were before any test replaced them. A new fixture object is made for each
    // test.
    std::vector<std::string> savedImageDirectories_ = gfx::Image::resourceDirectories();
};

// ---- Enumerations and shared operations ----

TEST(ThemeEnumerations, RawValueConversionsKnowOnlyTheirCases) {
    // Each conversion returns an optional of its own enumeration. The lambdas reduce them to a
    // plain yes or no so that one table can hold them all, and last is the highest raw value with
    // a case.
    struct Row {
        const char* name;
        std::function<bool(std::int64_t)> converts;
        std::int64_t last;
    };
    const std::vector<Row> table = {
        {"FontWeight", [](std::int64_t v) { return ThemeFontWeightFromRawValue(v).has_value(); }, 4},
        {"TextColor", [](std::int64_t v) { return ThemeTextColorFromRawValue(v).has_value(); }, 4},
        {"ButtonType", [](std::int64_t v) { return ThemeButtonTypeFromRawValue(v).has_value(); }, 2},
        {"TextFieldType", [](std::int64_t v) { return ThemeTextFieldTypeFromRawValue(v).has_value(); }, 1},
        {"NavigationBarType",
         [](std::int64_t v) { return ThemeNavigationBarTypeFromRawValue(v).has_value(); }, 1},
        {"ViewType", [](std::int64_t v) { return ThemeViewTypeFromRawValue(v).has_value(); }, 3},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        for (std::int64_t v = 0; v <= row.last; ++v) EXPECT_TRUE(row.converts(v)) << v;
        // These are the neighbours on both sides of the range and a value beyond 32 bits. Cut down
        // to 32 bits, 1 << 40 would be 0, which is a known case, so the large value shows whether
        // the raw value was narrowed before the check.
        for (std::int64_t v : {std::int64_t{-1}, row.last + 1, std::int64_t{1} << 40})
            EXPECT_FALSE(row.converts(v)) << v;
    }
    // The loop only asks whether a case exists. This line also fixes which one belongs to a
    // number, and an empty result would not compare equal.
    EXPECT_EQ(ThemeViewTypeFromRawValue(1), ThemeViewType::PINDigit);
}

TEST(ThemeShared, FontNamesByWeightWithRegularUnsuffixed) {
    // Raw values 0 to 4 are the five weights. 5 and -3 match none and fall back to the regular
    // face, the only name without a suffix.
    const std::vector<std::pair<std::int64_t, const char*>> table = {
        {0, "HelveticaNeue-Thin"},   {1, "HelveticaNeue-Light"}, {2, "HelveticaNeue"},
        {3, "HelveticaNeue-Medium"}, {4, "HelveticaNeue-Bold"},  {5, "HelveticaNeue"},
        {-3, "HelveticaNeue"},
    };
    for (const auto& [raw, name] : table)
        EXPECT_EQ(Theme::fontNameForThemeFontWeight(static_cast<ThemeFontWeight>(raw)), name) << raw;
}

TEST(ThemeShared, SingletonsAreOneObjectEach) {
    // Shared pointers compare by address, so this asks for the very same object on each call, not
    // just an equal one.
    EXPECT_EQ(AdultModeTheme::singleton(), AdultModeTheme::singleton());
    EXPECT_EQ(KidsModeTheme::singleton(), KidsModeTheme::singleton());
    EXPECT_NE(AdultModeTheme::singleton(), KidsModeTheme::singleton());
    // The cast gives null when the object is of another class, so a singleton that handed out the
    // wrong theme would fail here.
    EXPECT_TRUE(dynamic_cast<AdultModeTheme*>(AdultModeTheme::singleton().get()));
    EXPECT_TRUE(dynamic_cast<KidsModeTheme*>(KidsModeTheme::singleton().get()));
}

TEST_F(ThemeTest, ClearBackgroundAndNamedFamilyBackground) {
    auto view = ui::View::create(gfx::Rect{0, 0, 10, 10});
    // Marking the view first proves that the clear colour comes from the call and not from the
    // view's initial state.
    view->setBackgroundColor(kUntouched);
    Theme::applyClearBackgroundToView(*view);
    EXPECT_EQ(view->backgroundColor(), Color::clear());
    EXPECT_EQ(VantorLumeno::kidsModeDefaultBackgroundColor(), kFamilyBackground);
}

// ---- Colour queries ----

TEST(ThemeColors, QueriesOfBothThemes) {
    // The query takes the base class, so each question goes through the same virtual call the app
    // makes and not straight to a concrete theme.
    struct Row {
        const char* name;
        std::function<Color(const Theme&)> query;
        PerTheme<Color> expected;
    };
    // The Family theme uses its asset colour for an empty progress bar too, while the adult theme
    // has a separate faint white for it. The two columns therefore do not differ in the same way
    // from row to row.
    const std::vector<Row> table = {
        {"defaultBackgroundColor",
         [](const Theme& t) { return t.defaultBackgroundColor(); },
         {kAdultBackground, kFamilyBackground}},
        {"colorForAssestBackground",
         [](const Theme& t) { return t.colorForAssestBackground(); },
         {kAdultAsset, kFamilyAsset}},
        {"colorForEmptyProgressBar",
         [](const Theme& t) { return t.colorForEmptyProgressBar(); },
         {Color::fromWhite(1, 0.1), kFamilyAsset}},
        {"colorForExpandedIndicator",
         [](const Theme& t) { return t.colorForExpandedIndicator(); },
         {Color::lightText(), kGrayText}},
    };
    for (const auto& column : bothThemes()) {
        for (const auto& row : table) {
            SCOPED_TRACE(std::string(column.name) + " " + row.name);
            EXPECT_EQ(row.query(*column.theme), row.expected.of(column));
        }
    }
    EXPECT_EQ(AdultModeTheme::singleton()->defaultBlurEffectStyle(), ui::BlurEffectStyle::Dark);
    // The raw numbers are pinned besides the named style, so renumbering the enumeration would be
    // noticed. The Family style is checked by its number only.
    EXPECT_EQ(static_cast<int>(AdultModeTheme::singleton()->defaultBlurEffectStyle()), 2);
    EXPECT_EQ(static_cast<int>(KidsModeTheme::singleton()->defaultBlurEffectStyle()), 1);
}

TEST(ThemeColors, TextColourRolesWithPrimaryForUnknownValues) {
    // Of the known roles 0 to 4, only 0 differs between the themes: white text for adult, black
    // for Family. The unknown values 5 and -1 must answer like role 0, so they differ in the same
    // way.
    const std::vector<std::pair<std::int64_t, PerTheme<Color>>> table = {
        {0, {Color::white(), Color::black()}},
        {1, {kGrayText, kGrayText}},
        {2, {kTint, kTint}},
        {3, {Color::white(), Color::white()}},
        {4, {Color::white(), Color::white()}},
        {5, {Color::white(), Color::black()}},
        {-1, {Color::white(), Color::black()}},
    };
    for (const auto& column : bothThemes()) {
        for (const auto& [raw, expected] : table) {
            EXPECT_EQ(column.theme->colorForThemeTextColor(static_cast<ThemeTextColor>(raw)),
                      expected.of(column))
                << column.name << " " << raw;
        }
    }
}

TEST(ThemeColors, TranslucentBars) {
    // Translucency needs both the adult theme and bar type 0. Unknown types answer false, in line
    // with their being styled as modal bars further down.
    const std::vector<std::pair<std::int64_t, PerTheme<bool>>> table = {
        {0, {true, false}}, {1, {false, false}}, {2, {false, false}}, {-1, {false, false}}};
    for (const auto& column : bothThemes())
        for (const auto& [raw, expected] : table)
            EXPECT_EQ(column.theme->hasTranslucentBarForType(static_cast<ThemeNavigationBarType>(raw)),
                      expected.of(column))
                << column.name << " " << raw;
}

// ---- Views ----

TEST_F(ThemeTest, ViewTypesWithPINDigitsBordersAndFallback) {
    // Type is a plain number so that rows can also hold values that are no case of the
    // enumeration.
    struct Row {
        std::int64_t type;
        PerTheme<Color> background;
        PerTheme<std::optional<Color>> digits;  // nothing: the labels keep their colour
        bool bordered;
    };
    // Types 7 and -2 are unknown and must look exactly like type 0. Type 1 is the only one that
    // recolours digit labels, and type 3 the only one with a border.
    const std::vector<Row> table = {
        {0, {kAdultBackground, kFamilyBackground}, {std::nullopt, std::nullopt}, false},
        {1, {Color::fromWhite(1, 0.3), Color::clear()}, {kSlab, kTint}, false},
        {2, {kAdultAsset, kFamilyAsset}, {std::nullopt, std::nullopt}, false},
        {3, {Color::clear(), Color::clear()}, {std::nullopt, std::nullopt}, true},
        {7, {kAdultBackground, kFamilyBackground}, {std::nullopt, std::nullopt}, false},
        {-2, {kAdultBackground, kFamilyBackground}, {std::nullopt, std::nullopt}, false},
    };
    for (const auto& column : bothThemes()) {
        for (const auto& row : table) {
            SCOPED_TRACE(std::string(column.name) + " type " + std::to_string(row.type));
            // Each type is applied to a digit view and to a plain view. Both must get the same
            // background, although only the first has labels that type 1 can colour.
            auto digit = PINDigitView::build();
            digit->setFrame(gfx::Rect{0, 0, 40, 50});
            // The digit view comes with children of its own, so they are counted before styling
            // and compared afterwards instead of being expected to be absent.
            const auto ownViews = digit->subviews().size();
            ASSERT_TRUE(digit->digitLabel() && digit->dotLabel());
            digit->digitLabel()->setTextColor(kUntouched);
            digit->dotLabel()->setTextColor(kUntouched);
            auto plain = ui::View::create(gfx::Rect{0, 0, 40, 50});
            const auto type = static_cast<ThemeViewType>(row.type);
            column.theme->applyToView(*digit, type);
            column.theme->applyToView(*plain, type);

            EXPECT_EQ(digit->backgroundColor(), row.background.of(column));
            EXPECT_EQ(plain->backgroundColor(), row.background.of(column));
            // Where the row expects no label colour, the mark set above must still be there. For
            // type 1 in the adult theme both labels must be slab grey instead.
            const Color digits = row.digits.of(column).value_or(kUntouched);
            EXPECT_EQ(digit->digitLabel()->textColor(), digits);
            EXPECT_EQ(digit->dotLabel()->textColor(), digits);
            // Nothing is added to either view.
            EXPECT_EQ(digit->subviews().size(), ownViews);
            // With no added views or layers, a border can only be a property of the view's own
            // layer, which is what the bordered branch then reads.
            EXPECT_TRUE(plain->subviews().empty());
            EXPECT_TRUE(plain->layer()->sublayers().empty());
            if (row.bordered) {
                EXPECT_EQ(plain->layer()->borderWidth(), 2);
                EXPECT_EQ(plain->layer()->cornerRadius(), 2);
                EXPECT_EQ(plain->layer()->borderColor(), Color::fromWhite(1, 0.1));
            } else {
                // A width of 0 is enough to show that there is no border. Its colour and corner
                // radius are left unchecked for these types.
                EXPECT_EQ(plain->layer()->borderWidth(), 0);
            }
        }
    }
}

TEST_F(ThemeTest, BorderedTwiceKeepsOneOwnBorder) {
    auto view = ui::View::create(gfx::Rect{0, 0, 40, 50});
    // Applying the type again must set the same layer properties once more. A border built from
    // added layers would pile up with each call, as can happen when a view is styled again.
    AdultModeTheme::singleton()->applyToView(*view, ThemeViewType::Bordered);
    AdultModeTheme::singleton()->applyToView(*view, ThemeViewType::Bordered);
    EXPECT_EQ(view->layer()->borderWidth(), 2);
    EXPECT_TRUE(view->layer()->sublayers().empty());
}

// ---- Labels ----

TEST_F(ThemeTest, LabelStylingWithAndWithoutShadow) {
    // Colour and weight are raw numbers, cast at the call, so that a row can also try a role that
    // does not exist.
    struct Row {
        std::int64_t color;
        std::int64_t weight;
        double size;
        bool shadow;
        const char* face;
        PerTheme<Color> text;
        PerTheme<Color> shadowColor;  // kUntouched: the earlier shadow stays
        PerTheme<double> shadowOpacity;
    };
    // The shadow follows the text colour that the theme chose. In the second row, role 0 is white
    // for adult, giving a black shadow at 0.7, but black for Family, giving light grey at 0.3.
    // Role 9 in the last row is unknown and takes the same text colours as role 0, while its
    // weight 4 is still honoured as bold.
    const std::vector<Row> table = {
        {3,
         3,
         16,
         true,
         "HelveticaNeue-Medium",
         {Color::white(), Color::white()},
         {Color::black(), Color::black()},
         {0.7, 0.7}},
        {0,
         2,
         14,
         true,
         "HelveticaNeue",
         {Color::white(), Color::black()},
         {Color::black(), Color::lightGray()},
         {0.7, 0.3}},
        {1,
         0,
         12.5,
         false,
         "HelveticaNeue-Thin",
         {kGrayText, kGrayText},
         {kUntouched, kUntouched},
         {0.25, 0.25}},
        {9,
         4,
         20,
         false,
         "HelveticaNeue-Bold",
         {Color::white(), Color::black()},
         {kUntouched, kUntouched},
         {0.25, 0.25}},
    };
    for (const auto& column : bothThemes()) {
        for (const auto& row : table) {
            SCOPED_TRACE(std::string(column.name) + " " + row.face);
            auto label = ui::View::create<ui::Label>();
            // These marks stand for a shadow set earlier. When the caller asks for none, the old
            // colour and the 0.25 opacity have to survive, so styling without a shadow does not
            // clear one.
            label->layer()->setShadowColor(kUntouched);
            label->layer()->setShadowOpacity(0.25);
            column.theme->applyToLabel(*label, static_cast<ThemeTextColor>(row.color),
                                       static_cast<ThemeFontWeight>(row.weight), row.size, row.shadow);
            EXPECT_EQ(label->font(), gfx::Font::named(row.face, row.size));
            EXPECT_EQ(label->textColor(), row.text.of(column));
            EXPECT_EQ(label->layer()->shadowColor(), row.shadowColor.of(column));
            EXPECT_EQ(label->layer()->shadowOpacity(), row.shadowOpacity.of(column));
            // Radius and offset belong to the shadow, so they are checked only in rows that ask
            // for one.
            if (row.shadow) {
                EXPECT_EQ(label->layer()->shadowRadius(), 1);
                EXPECT_EQ(label->layer()->shadowOffset(), (gfx::Size{0, 1}));
            }
        }
    }
}

// The colour question goes to the receiving theme.
class GreenTextTheme : public AdultModeTheme {
  public:
    // Only the colour question is overridden. The adult theme would answer white for the primary
    // role, so green on the label can only come from applyToLabel calling this method virtually.
    gfx::Color colorForThemeTextColor(ThemeTextColor) const override { return Color::green(); }
};

TEST_F(ThemeTest, LabelColourIsAskedOfTheReceivingTheme) {
    // A local object does here, since styling needs no singleton. A subclass can therefore change
    // one colour and keep the rest of the adult look.
    GreenTextTheme theme;
    auto label = ui::View::create<ui::Label>();
    theme.applyToLabel(*label, ThemeTextColor::Primary, ThemeFontWeight::Regular, 14, true);
    EXPECT_EQ(label->textColor(), Color::green());
    // Green is light: the dark shadow.
    EXPECT_EQ(label->layer()->shadowColor(), Color::black());
}

// ---- Text fields ----

struct FieldExpect {
    // The expectations below are filled by position, so the order of these members has to match
    // every braced row. Adjacent colours could be swapped without any complaint from the compiler.
    gfx::Font font;
    Color text;
    Color placeholder;
    Color border;
    Color highlightedBorder;  // kUntouched2 when not set
    Color erroredBorder;      // kUntouched2 when not set
    Color tint;               // kUntouched when not set
    Color rightTint;          // kUntouched when not set
};

// Each row is applied to a newly loaded field, so nothing that an earlier type set can make a
// later one pass.
TEST_F(ThemeTest, TextFieldsByTypeAndIdiom) {
    struct Row {
        std::int64_t type;
        Idiom idiom;
        PerTheme<FieldExpect> expected;
    };
    const gfx::Font regular14 = gfx::Font::named("HelveticaNeue", 14);
    const gfx::Font light14 = gfx::Font::named("HelveticaNeue-Light", 14);
    // A form placeholder is grey in both themes, not the text's own colour.
    const FieldExpect adultForm{regular14,   Color::white(), kSlab,      Color::white(),
                                kUntouched2, kUntouched2,    kUntouched, kUntouched};
    // The Family form is the only style in this table that sets a border for the errored state.
    // Its placeholder is 0.7 white, grey on a pale page, and the typed text is black.
    const FieldExpect familyForm{regular14,  Color::black(), Color::fromWhite(0.7),
                                 kTint,      kUntouched2,    Color::red(),
                                 kUntouched, kUntouched};
    // For an adult search field only the normal border depends on the device: slab grey on a pad,
    // white on a phone or an unspecified idiom. The other values are the same in each row, so the
    // border is the only parameter.
    auto adultSearch = [&](Color border) {
        return FieldExpect{light14, Color::white(), kSlab, border, kTint, kUntouched2, kTint, Color::gray()};
    };
    // Family search text is white, not the black of the form, and its placeholder is the same
    // white at half strength. No highlighted border is set, so the mark for that state must
    // remain.
    const FieldExpect familySearch{light14,     Color::white(), Color::fromWhite(1, 0.5), Color::white(),
                                   kUntouched2, kUntouched2,    Color::white(),           Color::white()};
    // Unknown types are treated as search fields here, not as forms: 4 on a pad gets the slab
    // border of adult search, and -1 on a phone the white one. This differs from buttons, where an
    // unknown type falls back to type 0.
    const std::vector<Row> table = {
        {0, Idiom::Phone, {adultForm, familyForm}},
        {0, Idiom::Pad, {adultForm, familyForm}},
        {1, Idiom::Phone, {adultSearch(Color::white()), familySearch}},
        {1, Idiom::Pad, {adultSearch(kSlab), familySearch}},
        {1, Idiom::Unspecified, {adultSearch(Color::white()), familySearch}},
        {4, Idiom::Pad, {adultSearch(kSlab), familySearch}},
        {-1, Idiom::Phone, {adultSearch(Color::white()), familySearch}},
    };
    for (const auto& column : bothThemes()) {
        for (const auto& row : table) {
            SCOPED_TRACE(std::string(column.name) + " type " + std::to_string(row.type) + " idiom " +
                         std::to_string(static_cast<int>(row.idiom)));
            // The idiom has to be in place before styling, because the adult search border is
            // chosen while the theme is being applied.
            setIdiom(row.idiom);
            auto field = ui::View::createFromNib<ThemeableTextField>();
            auto right = ui::View::create(gfx::Rect{0, 0, 16, 16});
            // The right view gets its own mark. Search styling must tint it, in grey for adult and
            // white for Family, while form styling must leave it alone.
            right->setTintColor(kUntouched);
            field->setRightView(right);
            field->setTintColor(kUntouched);
            // Borders for the two special states are marked too. A style that does not set them
            // must leave these values, so a stray assignment shows even though the field is in
            // neither state.
            field->setBorderColor(kUntouched2, S::Highlighted);
            field->setBorderColor(kUntouched2, ControlStateErrored);
            field->setBackgroundColor(kUntouched);
            column.theme->applyToThemeableTextField(*field, static_cast<ThemeTextFieldType>(row.type));
            const FieldExpect& e = row.expected.of(column);
            EXPECT_EQ(field->font(), e.font);
            EXPECT_EQ(field->getTextColorForState(S::Normal), e.text);
            EXPECT_EQ(field->textColor(), e.text);  // the field is in the normal state: applied at once
            EXPECT_EQ(field->placeholderTextColor(), e.placeholder);
            EXPECT_EQ(field->backgroundColor(), Color::clear());
            EXPECT_EQ(field->getBorderColorForState(S::Normal), e.border);
            // The stored colour for the normal state and the colour on the layer are checked
            // separately: a field that is already on screen has to change at once, without waiting
            // for its next change of state.
            EXPECT_EQ(field->layer()->borderColor(), e.border);
            EXPECT_EQ(field->getBorderColorForState(S::Highlighted), e.highlightedBorder);
            EXPECT_EQ(field->getBorderColorForState(ControlStateErrored), e.erroredBorder);
            EXPECT_EQ(field->layer()->borderWidth(), 1);
            EXPECT_EQ(field->layer()->cornerRadius(), 3);
            EXPECT_EQ(field->tintColor(), e.tint);
            EXPECT_EQ(right->tintColor(), e.rightTint);
        }
    }
}

TEST_F(ThemeTest, SearchFieldWithoutRightViewChangesOnlyItsOwnTint) {
    for (const auto& column : bothThemes()) {
        auto field = ui::View::createFromNib<ThemeableTextField>();
        // The test is meaningless if the nib supplies a right view, so its absence is made sure of
        // first. Search styling then has to cope with null and still tint the field itself.
        ASSERT_FALSE(field->rightView());
        column.theme->applyToThemeableTextField(*field, ThemeTextFieldType::Search);
        EXPECT_EQ(field->ownTintColor(), column.name == std::string("adult") ? kTint : Color::white());
    }
}

// A form field's placeholder reads as a hint, not as something typed: in each theme, on the theme's
// background, its glyphs are drawn in another colour than typed text (as the sign-in form's grey ones).
TEST_F(ThemeTest, AFormPlaceholderIsNotDrawnLikeTypedText) {
    for (const auto& column : bothThemes()) {
        SCOPED_TRACE(column.name);
        // How near the drawn glyphs come to the text colour: the smallest distance of a pixel of the text
        // area (the border left out) to it, in 0-255 steps of the farthest channel.
        auto nearestToTheTextColour = [&](bool placeholder) {
            // A new field is made per measurement, so typed text and placeholder are never present
            // together.
            auto field = ui::View::createFromNib<ThemeableTextField>();
            field->setFrame({0, 0, 200, 44});
            column.theme->applyToThemeableTextField(*field, ThemeTextFieldType::Form);
            // The target is the text colour in both measurements. For the placeholder it is the
            // colour the glyphs must stay away from.
            const Color text = *field->getTextColorForState(ui::ControlState::Normal);
            if (placeholder)
                field->setPlaceholder("MMMM");
            else
                field->setText("MMMM");
            auto context = gfx::DrawingContext::beginImage(field->bounds().size, true, 2);
            // The styled field has a clear background, so the theme's page colour is painted
            // underneath. The smoothed edges of the glyphs then blend into the colour they would
            // meet in the app.
            context->setFillColor(column.theme->defaultBackgroundColor());
            context->fillRect(field->bounds());
            // Drawing goes into the current context, so this has to come after the background fill
            // and before the image is taken.
            field->drawViewHierarchyInRect(field->bounds());
            auto image = context->makeImage();
            // The adult form border is white like the typed text. Scanning it as well would bring
            // the distance near 0 even for a grey placeholder, so only the text area is read.
            const auto area = field->textRectForBounds(field->bounds());
            // 255 is the largest distance a channel can have, so the first pixel read can only
            // lower it or leave it.
            double nearest = 255;
            // The image has two pixels per point, so the bounds in points are doubled to get pixel
            // positions.
            for (int y = int(area.minY() * 2); y < int(area.maxY() * 2); ++y)
                for (int x = int(area.minX() * 2); x < int(area.maxX() * 2); ++x) {
                    const auto p = image->pixel(x, y);
                    // A pixel counts as near only if its farthest channel is near, and the nearest
                    // pixel of all is kept. One glyph pixel fully covered by ink is enough to
                    // bring the result close to 0.
                    nearest = std::min(nearest,
                                       std::max({std::abs(text.r * 255 - p.r), std::abs(text.g * 255 - p.g),
                                                 std::abs(text.b * 255 - p.b)}));
                }
            return nearest;
        };
        // For the adult form the placeholder is 200 and the text 255, a distance of 55, and
        // smoothed pixels only move further off towards the background of 22. That clears the
        // limit of 40, while the limit of 24 leaves typed text some room for smoothing.
        EXPECT_LT(nearestToTheTextColour(false), 24) << "typed text";
        EXPECT_GT(nearestToTheTextColour(true), 40) << "the placeholder";
    }
}

TEST_F(ThemeTest, FamilyFormFieldTurnsRedWhenErroredButSearchFieldDoesNot) {
    auto form = ui::View::createFromNib<ThemeableTextField>();
    KidsModeTheme::singleton()->applyToThemeableTextField(*form, ThemeTextFieldType::Form);
    // No second styling call follows. The red and the blue stored for the two states must reach
    // the layer through the field's own change of state.
    form->setErrored(true);
    EXPECT_EQ(form->layer()->borderColor(), Color::red());
    form->setErrored(false);
    EXPECT_EQ(form->layer()->borderColor(), kTint);

    // Search styling stores no errored colour, so the field has to keep its normal white border
    // when the error is set.
    auto search = ui::View::createFromNib<SearchThemeableTextField>();
    KidsModeTheme::singleton()->applyToThemeableTextField(*search, ThemeTextFieldType::Search);
    search->setErrored(true);
    EXPECT_EQ(search->layer()->borderColor(), Color::white());
}

// ---- Buttons ----

struct ButtonExpect {
    // An empty optional means that the theme must not touch the value, and the test then expects
    // the mark it set beforehand. That is different from expecting a clear colour, which the theme
    // has to set itself.
    std::optional<Color> background;  // nothing: not set (kUntouched stays)
    bool font;                        // "HelveticaNeue" 14 set
    Color normalTitle;
    std::optional<Color> disabledTitle;  // nothing: not set
    std::optional<Color> normalImage;    // nothing: not set
    std::optional<Color> disabledImage;  // nothing: not set
    bool rounded;                        // corner radius 3 and clipping
};

TEST_F(ThemeTest, ButtonsByType) {
    // A primary button gets its colour from background images, tint when normal and slab when
    // disabled, so its plain background colour is left alone. A link does the opposite: a clear
    // background colour and no images.
    const ButtonExpect primary{std::nullopt, true, Color::white(), Color::white(), kTint, kSlab, true};
    const ButtonExpect link{Color::clear(), true, kTint, std::nullopt, std::nullopt, std::nullopt, false};
    // Type 2 sets only the normal title and the normal image, and it is the only type whose look
    // differs between the themes. Unknown types -5 and 3 must match type 0 in full, rounding
    // included.
    const std::vector<std::pair<std::int64_t, PerTheme<ButtonExpect>>> table = {
        {0, {primary, primary}},
        {1, {link, link}},
        {2,
         {{std::nullopt, false, Color::white(), std::nullopt, Color::clear(), std::nullopt, false},
          {std::nullopt, false, Color::black(), std::nullopt, kFamilyBackground, std::nullopt, false}}},
        {-5, {primary, primary}},
        {3, {primary, primary}},
    };
    // Face and size both differ from what any button type sets, so a half-applied font would show.
    const gfx::Font sentinelFont = gfx::Font::named("HelveticaNeue-Thin", 9);
    for (const auto& column : bothThemes()) {
        for (const auto& [raw, expected] : table) {
            SCOPED_TRACE(std::string(column.name) + " type " + std::to_string(raw));
            auto button = ui::View::create<ui::Button>(gfx::Rect{0, 0, 200, 44});
            button->setTitle("Play", S::Normal);
            button->setBackgroundColor(kUntouched);
            button->titleLabel()->setFont(sentinelFont);
            button->setTitleColor(kUntouched2, S::Disabled);
            // One image object marks both states. The checks below compare the pointers, so an
            // image that was replaced is told apart from one that was left alone without looking
            // at its pixels.
            auto sentinelImage = gfx::Image::withColor(kUntouched);
            button->setBackgroundImage(sentinelImage, S::Normal);
            button->setBackgroundImage(sentinelImage, S::Disabled);
            column.theme->applyToButton(*button, static_cast<ThemeButtonType>(raw));
            const ButtonExpect& e = expected.of(column);

            // The mark is expected wherever the row holds nothing. A link, for example, must have
            // cleared the background, while a primary button must still show the mark.
            EXPECT_EQ(button->backgroundColor(), e.background.value_or(kUntouched));
            EXPECT_EQ(button->titleLabel()->font(),
                      e.font ? gfx::Font::named("HelveticaNeue", 14) : sentinelFont);
            EXPECT_EQ(button->titleColorForState(S::Normal), e.normalTitle);
            EXPECT_EQ(button->titleColorForState(S::Disabled), e.disabledTitle.value_or(kUntouched2));
            auto normal = button->backgroundImageForState(S::Normal);
            auto disabled = button->backgroundImageForState(S::Disabled);
            if (e.normalImage) {
                // Fatal, because the pixel and resizing checks make sense only for an image the
                // theme has set. The comparison after it also fails on null, as flatColor then
                // returns nothing.
                ASSERT_NE(normal, sentinelImage);
                EXPECT_EQ(flatColor(normal), expectedPixel(*e.normalImage));
                EXPECT_TRUE(normal->isResizable());
            } else {
                EXPECT_EQ(normal, sentinelImage);
            }
            if (e.disabledImage) {
                ASSERT_NE(disabled, sentinelImage);
                EXPECT_EQ(flatColor(disabled), expectedPixel(*e.disabledImage));
            } else {
                EXPECT_EQ(disabled, sentinelImage);
            }
            // The button is new, so square corners read 0. Rounding and clipping are expected
            // together, because without clipping the square background image would cover the
            // rounded corners.
            EXPECT_EQ(button->layer()->cornerRadius(), e.rounded ? 3 : 0);
            EXPECT_EQ(button->clipsToBounds(), e.rounded);
        }
    }
}

TEST_F(ThemeTest, DisabledPrimaryButtonShowsWhiteTitleOnSlab) {
    for (const auto& column : bothThemes()) {
        auto button = ui::View::create<ui::Button>(gfx::Rect{0, 0, 200, 44});
        button->setTitle("Continue", S::Normal);
        column.theme->applyToButton(*button, ThemeButtonType::Primary);
        // Disabling comes after styling, and the values are then read through the button's current
        // state. This checks what the user sees, not just what was stored per state.
        button->setEnabled(false);
        EXPECT_EQ(button->currentTitleColor(), Color::white()) << column.name;
        EXPECT_EQ(flatColor(button->currentBackgroundImage()), expectedPixel(kSlab)) << column.name;
        EXPECT_EQ(button->layer()->cornerRadius(), 3);
    }
}

// ---- Navigation bars and title views ----

struct BarExpect {
    // Bar style and translucency are plain values because each type is expected to have both. The
    // two optionals below separate colouring by bar tint from colouring by image.
    bool translucent;
    ui::BarStyle style;
    std::optional<Color> barTint;          // nothing: not set
    std::optional<Color> backgroundImage;  // nothing: not set
    Color tint;
    Color title;
    double titleSize;
};

// The fatal assertion in here returns from this helper only, and such assertions need a void
// function. A failure therefore ends the checks of one bar, and the table goes on to the next row.
void expectBar(ui::NavigationBar& bar, const BarExpect& e) {
    EXPECT_EQ(bar.isTranslucent(), e.translucent);
    EXPECT_EQ(bar.barStyle(), e.style);
    // Where no bar tint is expected, the mark set by the caller must remain, so callers have to
    // set it before applying the theme.
    EXPECT_EQ(bar.barTintColor(), e.barTint ? e.barTint : std::optional<Color>(kUntouched));
    auto background = bar.backgroundImageForBarMetrics(ui::BarMetrics::Default);
    if (e.backgroundImage) {
        EXPECT_EQ(flatColor(background), expectedPixel(*e.backgroundImage));
        // The shadow image gets the same colour as the background, so the line under a modal bar
        // blends in with it.
        EXPECT_EQ(flatColor(bar.shadowImage()), expectedPixel(*e.backgroundImage));
    } else {
        EXPECT_FALSE(background);
        EXPECT_FALSE(bar.shadowImage());
    }
    EXPECT_EQ(bar.ownTintColor(), e.tint);
    const auto& attributes = bar.titleTextAttributes();
    // Exactly two attributes must be left. The caller puts in three, among them a baseline offset,
    // so a theme that merged its values into the old ones would end with three and fail.
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(std::get<Color>(attributes.at(gfx::kForegroundColorAttribute)), e.title);
    EXPECT_EQ(std::get<gfx::Font>(attributes.at(gfx::kFontAttribute)),
              gfx::Font::named("HelveticaNeue-Medium", e.titleSize));
}

TEST_F(ThemeTest, NavigationBarsByType) {
    // Default bars are coloured by bar tint and modal bars by images, never both. Title size
    // depends on the theme, 18 for adult and 17 for Family, and the adult default bar is the only
    // translucent one.
    const BarExpect adultDefault{
        true, ui::BarStyle::Black, kAdultBackground, std::nullopt, Color::white(), Color::white(), 18};
    const BarExpect adultModal{
        false, ui::BarStyle::Default, std::nullopt, kAdultBackground, kTint, Color::white(), 18};
    const BarExpect familyDefault{false,          ui::BarStyle::Black, kTint, std::nullopt,
                                  Color::white(), Color::white(),      17};
    const BarExpect familyModal{false, ui::BarStyle::Default, std::nullopt, kFamilyBackground, kTint, kTint,
                                17};
    // Unknown types take the modal look and not the default one, even though default is type 0.
    const std::vector<std::pair<std::int64_t, PerTheme<BarExpect>>> table = {
        {0, {adultDefault, familyDefault}},
        {1, {adultModal, familyModal}},
        {2, {adultModal, familyModal}},
        {-1, {adultModal, familyModal}},
    };
    for (const auto& column : bothThemes()) {
        for (const auto& [raw, expected] : table) {
            SCOPED_TRACE(std::string(column.name) + " type " + std::to_string(raw));
            auto bar = ui::View::create<ui::NavigationBar>(gfx::Rect{0, 0, 375, 44});
            bar->setBarTintColor(kUntouched);
            // The old title attributes differ from any themed value, and the offset is one that no
            // theme sets.
            bar->setTitleTextAttributes({{gfx::kForegroundColorAttribute, kUntouched},
                                         {gfx::kFontAttribute, gfx::Font::named("HelveticaNeue", 9)},
                                         {gfx::kBaselineOffsetAttribute, 2.0}});
            column.theme->applyToNavigationBar(*bar, static_cast<ThemeNavigationBarType>(raw));
            expectBar(*bar, expected.of(column));
        }
    }
}

TEST_F(ThemeTest, ModalThenDefaultKeepsTheModalImages) {
    for (const auto& column : bothThemes()) {
        auto bar = ui::View::create<ui::NavigationBar>(gfx::Rect{0, 0, 375, 44});
        column.theme->applyToNavigationBar(*bar, ThemeNavigationBarType::Modal);
        auto background = bar->backgroundImageForBarMetrics(ui::BarMetrics::Default);
        auto shadow = bar->shadowImage();
        // Both images must exist before going on. With two nulls, the comparisons after the second
        // call would hold without proving anything.
        ASSERT_TRUE(background && shadow);
        // The default type sets no images and does not remove those that are there, so a bar
        // styled as modal keeps its flat background when it is reused. The black style at the end
        // confirms that the second call took effect.
        column.theme->applyToNavigationBar(*bar, ThemeNavigationBarType::Default);
        EXPECT_EQ(bar->backgroundImageForBarMetrics(ui::BarMetrics::Default), background) << column.name;
        EXPECT_EQ(bar->shadowImage(), shadow) << column.name;
        EXPECT_EQ(bar->barStyle(), ui::BarStyle::Black);
    }
}

TEST_F(ThemeTest, NavigationTitleViews) {
    // Adult titles are white on each type. Family titles are white on the default bar, whose
    // background is the tint, and take the tint itself on the pale modal bar. Unknown type 5
    // follows modal.
    const std::vector<std::pair<std::int64_t, PerTheme<Color>>> table = {
        {0, {Color::white(), Color::white()}}, {1, {Color::white(), kTint}}, {5, {Color::white(), kTint}}};
    for (const auto& column : bothThemes()) {
        for (const auto& [raw, expected] : table) {
            auto titleView = ui::View::create<VLNavigationTitleView>(gfx::Rect{0, 0, 200, 44});
            titleView->setBackgroundColor(kUntouched);
            column.theme->applyToNavigationTitleView(*titleView, static_cast<ThemeNavigationBarType>(raw));
            // The title view uses size 18 in both themes, so in the Family theme it is one point
            // larger than the bar's own title.
            EXPECT_EQ(titleView->titleLabel()->font(), gfx::Font::named("HelveticaNeue-Medium", 18));
            EXPECT_EQ(titleView->titleLabel()->textColor(), expected.of(column)) << column.name << " " << raw;
            EXPECT_EQ(titleView->backgroundColor(), Color::clear());
        }
    }
}

// ---- Cells and placeholders ----

TEST_F(ThemeTest, CellsAreDarkInBothThemes) {
    for (const auto& column : bothThemes()) {
        auto cell = ui::TableViewCell::create<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
        column.theme->applyToCell(*cell);
        // The cell and its content view get different colours, and both are checked, because the
        // content view lies over the cell and hides most of its background.
        EXPECT_EQ(cell->backgroundColor(), Color(0.22, 0.22, 0.22, 1)) << column.name;
        EXPECT_EQ(cell->contentView()->backgroundColor(), Color::fromRGB255(36, 41, 48)) << column.name;
    }
}

TEST_F(ThemeTest, PlaceholderLogosAsFaintTemplates) {
    struct Row {
        const char* theme;
        int tenant;  // -1: before tenant discovery
        Idiom idiom;
        const char* image;
        Color tint;
    };
    // The adult logo depends on the tenant, with no suffix before one is known. The Family logo
    // ignores it: tenants 2 and 1 both end in "_family" and differ only by device. The tint is one
    // tenth white on the dark theme and one tenth black on the light one.
    const std::vector<Row> table = {
        {"adult", 2, Idiom::Phone, "logo_geo_iphone_lumeno", Color::fromWhite(1, 0.1)},
        {"adult", 1, Idiom::Pad, "logo_geo_ipad_solara", Color::fromWhite(1, 0.1)},
        {"adult", -1, Idiom::Phone, "logo_geo_iphone", Color::fromWhite(1, 0.1)},
        {"family", 2, Idiom::Pad, "logo_geo_ipad_family", Color::fromWhite(0, 0.1)},
        {"family", 1, Idiom::Phone, "logo_geo_iphone_family", Color::fromWhite(0, 0.1)},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.theme) + " " + row.image);
        // Cleared for each row, since a row with tenant -1 sets nothing itself and would keep the
        // "_solara" of the row before it.
        VLAppEnvironment::current().setDiscriminator(nullptr);
        if (row.tenant >= 0) {
            VLDiscriminator::initSharedDiscriminatorWithJSON(fnd::Value::dictionary({{"name", "VTLM"}}))
                ->setCurrentTenant(static_cast<VLRegionTenant>(row.tenant));
        }
        setIdiom(row.idiom);
        auto theme =
            row.theme == std::string("adult") ? AdultModeTheme::singleton() : KidsModeTheme::singleton();
        auto imageView = ui::View::create<ui::ImageView>(gfx::Rect{0, 0, 100, 100});
        theme->applyToPlaceholderImageView(*imageView);
        ASSERT_TRUE(imageView->image());
        EXPECT_EQ(imageView->image()->name(), row.image);
        // A template image is drawn in the view's tint, so the faint colour has an effect only if
        // both this flag and the tint are set.
        EXPECT_TRUE(imageView->image()->isTemplate());
        EXPECT_EQ(imageView->ownTintColor(), row.tint);
    }
}

TEST_F(ThemeTest, MissingLogoLeavesThePlaceholderAsItWas) {
    // The folder list is process-wide, and TearDown restores it from the copy taken when the
    // fixture was constructed.
    gfx::Image::setResourceDirectories({home()});  // an empty folder: no image by name
    for (const auto& column : bothThemes()) {
        auto imageView = ui::View::create<ui::ImageView>(gfx::Rect{0, 0, 100, 100});
        // The earlier image is compared by pointer afterwards. Neither it nor the tint may change:
        // a tint set without its logo would recolour whatever the view already shows.
        auto earlier = gfx::Image::withColor(kUntouched);
        imageView->setImage(earlier);
        imageView->setTintColor(kUntouched2);
        column.theme->applyToPlaceholderImageView(*imageView);
        EXPECT_EQ(imageView->image(), earlier) << column.name;
        EXPECT_EQ(imageView->ownTintColor(), kUntouched2) << column.name;
    }
}

// ---- The theme of the active profile ----

TEST_F(ThemeTest, ThemeForActiveProfileFollowsInKidsMode) {
    // The lambdas in the table hold a reference to this object, so each of them writes to the same
    // store that the theme lookup reads.
    auto& defaults = fnd::UserDefaults::standard();
    struct Row {
        const char* name;
        std::function<void()> store;
        bool family;
    };
    // Rows run in order on one key, each replacing what the last one stored. The word comes right
    // after YES and must switch back to the adult theme. A list or dictionary counts as false even
    // though it contains a true value, so nothing inside it is looked at.
    const std::vector<Row> table = {
        {"absent", [&] { defaults.removeObjectForKey(kProfileManagerInKidsModeKey); }, false},
        {"NO", [&] { defaults.setBool(kProfileManagerInKidsModeKey, false); }, false},
        {"YES", [&] { defaults.setBool(kProfileManagerInKidsModeKey, true); }, true},
        {"a word", [&] { defaults.setObject(kProfileManagerInKidsModeKey, fnd::Value("banana")); }, false},
        {"a list",
         [&] { defaults.setObject(kProfileManagerInKidsModeKey, fnd::Value(fnd::Array{fnd::Value(true)})); },
         false},
        {"a dictionary",
         [&] {
             defaults.setObject(kProfileManagerInKidsModeKey, fnd::Value::dictionary({{"inKidsMode", true}}));
         },
         false},
    };
    for (const auto& row : table) {
        row.store();
        // The lookup is repeated after every write in the same process, so an answer remembered
        // from an earlier row would fail. Comparing pointers also shows that the singletons are
        // returned and not new themes.
        EXPECT_EQ(Theme::forActiveProfile(),
                  row.family ? KidsModeTheme::singleton() : AdultModeTheme::singleton())
            << row.name;
    }
    // Setting a profile has to overwrite the dictionary that the last row left under the key. From
    // here on the test goes through ProfileManager instead of writing the value itself.
    ProfileManager::setActiveProfile(ProfileType::Kids);
    EXPECT_EQ(Theme::forActiveProfile(), KidsModeTheme::singleton());
    // With no profile chosen the adult theme applies, the same as when the key is absent.
    ProfileManager::setActiveProfile(ProfileType::None);
    EXPECT_EQ(Theme::forActiveProfile(), AdultModeTheme::singleton());
}

}  // namespace
