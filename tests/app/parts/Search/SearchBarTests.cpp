// The search bar on its own, in a key window on the manual clock: what it tells its delegate, its
// clear button, and the Search key.
#include <gtest/gtest.h>

#include "Search/VLCustomSearchBar.h"
#include "Search/VLSearchTextField.h"
#include "TestSupport.h"
#include "Theme/Theme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Views/SearchThemeableTextField.h"
#include "foundation/NotificationCenter.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/NibLoading.h"
#include "ui/Render.h"
#include "ui/Window.h"

namespace {

// Logs what the bar tells its delegate, with reported texts in one list and editing events in the
// other. A test can then compare either list whole, which also catches calls that are repeated or
// out of order.
class Recorder : public VLCustomSearchBarDelegate {
  public:
    std::vector<std::string> changes;
    std::vector<std::string> events;
    // The answer to "should begin": empty means no opinion, which the bar treats like true; only
    // false refuses.
    std::optional<bool> allowEditing;

    void searchBarSearchButtonClicked(const std::shared_ptr<VLCustomSearchBar>&) override {
        events.push_back("search");
    }
    std::optional<bool> searchBarShouldBeginEditing(const std::shared_ptr<VLCustomSearchBar>&) override {
        // Logged before answering, so a refused attempt still leaves "should begin", with no
        // "began" after it.
        events.push_back("should begin");
        return allowEditing;
    }
    void searchBarTextDidBeginEditing(const std::shared_ptr<VLCustomSearchBar>&) override {
        events.push_back("began");
    }
    void searchBarTextDidEndEditing(const std::shared_ptr<VLCustomSearchBar>&) override {
        events.push_back("ended");
    }
    void searchBarTextDidChange(const std::shared_ptr<VLCustomSearchBar>&, const std::string& text) override {
        changes.push_back(text);
    }
};

class SearchBarTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        ui::Application::shared().resetForTesting();
        // The nib must be registered before it can be loaded by name on the next line.
        VLCustomSearchBar::registerNib();
        bar_ = ui::loadInstanceFromNib<VLCustomSearchBar>(VLCustomSearchBar::kNibName);
        // A fatal failure in SetUp makes the framework skip the test body, so the tests may use
        // bar_ without checking it.
        ASSERT_TRUE(bar_);
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
        window_->addSubview(bar_);
        bar_->setFrame({0, 20, 320, 38});
        bar_->layoutIfNeeded();
    }
    void TearDown() override {
        // The views go before the application is reset, and the base fixture comes last, the
        // reverse of SetUp.
        bar_.reset();
        window_.reset();
        ui::Application::shared().resetForTesting();
        Fixture::TearDown();
    }
    std::shared_ptr<SearchThemeableTextField> field() { return bar_->searchTextField(); }
    // The field's right view is the clear button; it is hidden by alpha, 0 or 1, and stays in
    // place.
    double clearAlpha() { return field()->rightView()->alpha(); }

    std::shared_ptr<VLCustomSearchBar> bar_;
    std::shared_ptr<ui::Window> window_;
    ui::Driver driver_;
};

TEST_F(SearchBarTest, TheClearButtonShowsWhileThereIsTextAndClearingReportsTheEmptyText) {
    auto recorder = std::make_shared<Recorder>();
    bar_->setDelegate(recorder);
    EXPECT_EQ(field()->returnKeyType(), ui::ReturnKeyType::Search);
    EXPECT_EQ(clearAlpha(), 0);

    ASSERT_TRUE(driver_.typeText(field(), "Ö"));
    EXPECT_EQ(clearAlpha(), 1) << "the first character";
    // "Ö" takes more than one byte in UTF-8; one delete must remove the whole character and report
    // "".
    field()->deleteBackward();
    EXPECT_EQ(clearAlpha(), 0) << "the last character deleted";

    ASSERT_TRUE(driver_.typeText(field(), "ör"));
    EXPECT_EQ(bar_->text(), "ör");
    // The action is sent straight to the button, so no hit testing is involved here; the next test
    // taps it instead.
    auto clear = std::dynamic_pointer_cast<ui::Button>(field()->rightView());
    ASSERT_TRUE(clear);
    clear->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    EXPECT_EQ(clearAlpha(), 0);
    EXPECT_EQ(bar_->text(), "");
    // Typing "Ö" and deleting it gives the first two entries, "ör" arrives one character at a time
    // as "ö" and "ör", and the clear button adds the last "".
    EXPECT_EQ(recorder->changes, (std::vector<std::string>{"Ö", "", "ö", "ör", ""}));

    // A program's change is not typing: nothing is reported.
    bar_->setText("Café");
    EXPECT_EQ(field()->text(), "Café");
    EXPECT_EQ(recorder->changes.size(), 5u);
}

// × on a field that is not being edited (a search was submitted) empties it and begins editing, as
// the delegate allows: the empty text is reported first, then the editing.
TEST_F(SearchBarTest, TheClearButtonBeginsEditingWhereTheDelegateAllowsIt) {
    struct Case {
        std::optional<bool> allow;
        bool editing;
    } const cases[] = {{std::nullopt, true}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allow ? (*c.allow ? "allowed" : "refused") : "no opinion");
        // The bar is reused for all three rows, so each gets a new recorder and starts with empty
        // lists.
        auto recorder = std::make_shared<Recorder>();
        bar_->setDelegate(recorder);
        bar_->setText("harbour");
        // Raised by hand, so that the tap meets a visible button without relying on setText to
        // show it.
        field()->rightView()->setAlpha(1);
        ASSERT_FALSE(field()->isFirstResponder());
        recorder->allowEditing = c.allow;
        ASSERT_TRUE(driver_.tap(field()->rightView())) << driver_.lastError();
        EXPECT_EQ(field()->text(), "");
        EXPECT_EQ(recorder->changes, std::vector<std::string>{""});
        EXPECT_EQ(field()->isFirstResponder(), c.editing);
        // A refusal stops only the editing: the text is emptied and reported in all three rows.
        const std::vector<std::string> began{"should begin", "began"}, refused{"should begin"};
        EXPECT_EQ(recorder->events, c.editing ? began : refused);
        EXPECT_EQ(clearAlpha(), 0);
        // Ends editing so that the next row starts from a field that is not first responder, as
        // its ASSERT_FALSE requires.
        bar_->resignFirstResponder();
    }
}

TEST_F(SearchBarTest, AnotherFieldsTypingIsNotReported) {
    auto recorder = std::make_shared<Recorder>();
    bar_->setDelegate(recorder);
    // The second field shares the window with the bar, so a bar that listened to every field's
    // changes would report "a", "ab" and "abc" here.
    auto other = ui::View::create<ui::TextField>(gfx::Rect{0, 100, 200, 30});
    window_->addSubview(other);
    ASSERT_TRUE(driver_.typeText(other, "abc"));
    EXPECT_TRUE(recorder->changes.empty());
}

TEST_F(SearchBarTest, EditingEventsReachTheDelegateAndTheSearchKeyAlwaysReturns) {
    auto recorder = std::make_shared<Recorder>();
    bar_->setDelegate(recorder);
    ASSERT_TRUE(bar_->becomeFirstResponder());
    EXPECT_TRUE(bar_->isFirstResponder());
    field()->returnKey();
    EXPECT_TRUE(bar_->resignFirstResponder());
    EXPECT_FALSE(bar_->isFirstResponder());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"should begin", "began", "search", "ended"}));

    // A delegate that refuses keeps the field from editing.
    recorder->allowEditing = false;
    // The bar passes the refusal on as its own result, so a caller can tell that editing did not
    // begin.
    EXPECT_FALSE(bar_->becomeFirstResponder());
}

TEST_F(SearchBarTest, WithoutADelegateEditingBeginsAndTheSearchKeyReturnsYes) {
    // Compared with a filled optional: without a delegate the bar must still answer true, and an
    // empty result would fail.
    EXPECT_EQ(bar_->textFieldShouldReturn(field()), std::optional<bool>(true));
    EXPECT_EQ(bar_->textFieldShouldBeginEditing(field()), std::optional<bool>(true));
    EXPECT_TRUE(bar_->becomeFirstResponder());
    ASSERT_TRUE(driver_.typeText(field(), "x"));
    EXPECT_EQ(clearAlpha(), 1);
}

// The placeholder is level with the magnifier, in the bar's own height and in the taller one the
// tablet's navigation bar gives it: by the frames, and in the picture (the rows its letters and the
// icon cover, at 2 pixels a point).
TEST_F(SearchBarTest, ThePlaceholderIsLevelWithTheMagnifier) {
    for (double height : {38.0, 44.0}) {
        SCOPED_TRACE("a bar " + std::to_string(height) + " high");
        bar_->setFrame({0, 20, 225, height});
        bar_->apply(*Theme::forActiveProfile());
        field()->setPlaceholder("Search");
        bar_->layoutIfNeeded();
        auto magnifier = field()->leftView();
        ASSERT_TRUE(magnifier);
        const gfx::Rect rect = field()->placeholderRectForBounds(field()->bounds());
        // The placeholder's rectangle includes its baseline offset. Taking that out gives the top
        // of the unshifted line, and half a line height below it is the middle that must match the
        // magnifier's.
        const double lineTop = rect.minY() - SearchThemeableTextField::kPlaceholderBaselineOffset;
        EXPECT_NEAR(lineTop + field()->font().lineHeight() / 2, magnifier->frame().midY(), 0.01);

        auto picture = ui::render(*field(), 2);
        ASSERT_TRUE(picture);
        // Returns the middle row of the ink between two pixel columns, fromX included and toX not.
        // The first row with ink sets top and each later one moves bottom, so ink from row 30 to
        // row 45 gives 37.5.
        auto inkMiddle = [&picture](int fromX, int toX) {
            int top = -1, bottom = -1;
            for (int y = 4; y < picture->pixelHeight() - 4; ++y)  // inside the border
                for (int x = fromX; x < toX; ++x) {
                    const auto pixel = picture->pixel(x, y);
                    // Ink is a pixel more than half opaque and bright enough: 60, 60, 60 adds up
                    // to 180 and counts, 40, 40, 40 makes 120 and is taken as background.
                    if (pixel.a > 128 && pixel.r + pixel.g + pixel.b > 150) {
                        if (top < 0) top = y;
                        bottom = y;
                        // One such pixel settles the row, so the scan goes on to the next row.
                        break;
                    }
                }
            // The value for no ink lies far from any real row, so a single empty range cannot pass
            // the comparison below.
            return top < 0 ? -100.0 : (top + bottom) / 2.0;
        };
        // The magnifier's columns, then the placeholder's.
        const double icon = inkMiddle(2 * 8, 2 * 28);
        // Columns are points times 2, the scale of the picture: points 32 to 100 are pixels 64 to
        // 199, clear of the icon's range, which ends before pixel 56. The tolerance of 2 pixels is
        // one point.
        const double text = inkMiddle(2 * 32, 2 * 100);
        EXPECT_NEAR(text, icon, 2.0);
    }
}

TEST_F(SearchBarTest, TheStandAloneFieldPlacesItsViewsClearsAndDrawsThePlaceholderInSlab) {
    auto field = ui::View::create<VLSearchTextField>(gfx::Rect{0, 0, 300, 38});
    window_->addSubview(field);
    EXPECT_EQ(field->borderStyle(), ui::TextBorderStyle::None);
    EXPECT_EQ(field->clearButtonMode(), ui::TextFieldViewMode::Never);
    const gfx::Rect bounds = field->bounds();
    const gfx::Rect left = field->leftViewRectForBounds(bounds);
    EXPECT_EQ(left.origin.x, 8);
    EXPECT_EQ(left.size.width, 20);
    // The qualified call asks the base class for its own rectangle, so the check is on the shift
    // of 8 points to the left, whatever the base's figures are.
    EXPECT_EQ(field->rightViewRectForBounds(bounds).origin.x,
              field->ui::TextField::rightViewRectForBounds(bounds).origin.x - 8);
    ASSERT_TRUE(field->rightView());
    EXPECT_EQ(field->rightView()->alpha(), 0);

    // White is given on purpose: the drawn placeholder must keep the string but replace this
    // colour with the slab colour.
    field->setAttributedPlaceholder(
        gfx::AttributedString("Sök", {{gfx::kForegroundColorAttribute, gfx::Color::white()}}));
    const auto drawn = field->placeholderForDrawing();
    EXPECT_EQ(drawn.string(), "Sök");
    const auto& attributes = drawn.attributesAt(0);
    EXPECT_EQ(std::get<gfx::Color>(attributes.at(gfx::kForegroundColorAttribute)), LumenoTheme::slabColor());
    EXPECT_EQ(std::get<double>(attributes.at(gfx::kBaselineOffsetAttribute)), -5.0);

    int posts = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, nullptr,
        [&posts](const fnd::Notification&) { ++posts; });  // capture: synchronous
    // The counter runs over both calls, so setting the text and then clearing it must post exactly
    // one notification in total.
    field->setText("Ängel");
    field->clearButtonPressed(nullptr);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(field->rightView()->alpha(), 0);
    EXPECT_TRUE(field->isFirstResponder()) << "what is typed next goes into it";
}

}  // namespace
