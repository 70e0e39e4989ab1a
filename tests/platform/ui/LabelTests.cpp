/*
 * Checks how a label turns its text, font, line limit and wrap width into a size, mostly by asking
 * the font for the same measurement and rounding it up to whole points. The tests go from labels
 * on their own, through labels placed by constraints, to cells that are measured with a fitting
 * size. In the constraint tests the views are built and joined first, and layoutIfNeeded must run
 * before a frame is read. The last test uses no font figures: it compares a view that is reused
 * across states with one built afresh for each state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "graphics/AttributedString.h"
#include "graphics/Font.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "uitest/ControlTestSupport.h"

namespace {

class LabelTest : public ctltest::ControlFixture {};

// Long enough to need at least three lines at 200 points in the first test's 16-point font, so
// both wrapping and a two-line limit show an effect.
const char* kDescription =
    "A family of four discovers that the quiet house at the end of the lane keeps a secret of its own.";

TEST_F(LabelTest, IntrinsicSizeForOneLineWrappedAndLimitedText) {
    gfx::Font font = gfx::Font::named("HelveticaNeue-Light", 16);
    auto label = ui::View::create<ui::Label>();
    label->setFont(font);
    // A font is set but there is no text: the size is zero in both directions, not one empty line
    // high.
    EXPECT_EQ(label->intrinsicContentSize(), (gfx::Size{0, 0}));  // empty

    label->setText(kDescription);
    gfx::Size line = font.sizeOfText(kDescription);
    // Each side is rounded up, not to the nearest, so a frame of this size is at least as large as
    // the text.
    EXPECT_EQ(label->intrinsicContentSize(), (gfx::Size{std::ceil(line.width), std::ceil(line.height)}));

    // Several lines need a preferred width to wrap at; without one the text stays on one line.
    label->setNumberOfLines(0);
    EXPECT_EQ(label->intrinsicContentSize().width, std::ceil(line.width));
    label->setPreferredMaxLayoutWidth(200);
    gfx::Size wrapped = label->intrinsicContentSize();
    // The last argument is the line limit, where 0 means no limit, matching setNumberOfLines(0).
    gfx::Size expected = font.boundingSizeOfText(kDescription, 200, 0);
    EXPECT_EQ(wrapped, (gfx::Size{std::ceil(expected.width), std::ceil(expected.height)}));
    EXPECT_LE(wrapped.width, 200);
    // Dividing the height by the line height gives the line count, and rounding absorbs
    // floating-point error. With fewer than three lines, the two-line limit below would have
    // nothing to cut.
    int lines = static_cast<int>(std::lround(expected.height / font.lineHeight()));
    EXPECT_GE(lines, 3);

    label->setNumberOfLines(2);
    EXPECT_EQ(label->intrinsicContentSize().height, std::ceil(2 * font.lineHeight()));
    // The given width of 120 is narrower than the preferred 200 and the height of 0 does not
    // restrict the answer: the limit of two lines alone decides the height.
    EXPECT_EQ(label->sizeThatFits({120, 0}).height, std::ceil(2 * font.lineHeight()));
}

// A setter given the value already held must not ask for a new layout, while a text of another
// size must. The first layout has to come before the checks, because it clears the flag that
// building the views raised.
TEST_F(LabelTest, EqualValuesDoNotDirtyTheLayout) {
    auto container = ui::View::create({0, 0, 320, 100});
    window()->addSubview(container);
    auto label = ui::View::create<ui::Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setText("Next Episode");
    container->addSubview(label);
    // Only the left and top edges are pinned, so the label's size comes from its intrinsic content
    // size. That is why a new text has to reach the container as a request for layout.
    container->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("|-(25)-[label]", {}, {}, {{"label", label}}));
    container->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("V:|[label]", {}, {}, {{"label", label}}));
    window()->layoutIfNeeded();
    EXPECT_EQ(label->frame().size, label->intrinsicContentSize());

    label->setText("Next Episode");
    label->setFont(label->font());
    // No line limit was set before this, so the check relies on 1 being the default.
    label->setNumberOfLines(1);
    EXPECT_FALSE(container->needsLayout());

    label->setText("Next Episode Starts in 15 seconds");
    EXPECT_TRUE(container->needsLayout());
    window()->layoutIfNeeded();
    EXPECT_EQ(label->frame().size, label->intrinsicContentSize());
}

// Follows attributed text through three changes: setting it keeps its runs apart, a label colour
// overrides the colour of both runs, and plain text drops the runs.
TEST_F(LabelTest, AttributedTextKeepsItsRunsAndTakesTheLabelsFont) {
    gfx::Font medium = gfx::Font::system(30, gfx::FontWeight::Medium);
    gfx::Font light = gfx::Font::system(30, gfx::FontWeight::Light);
    gfx::AttributedString title;
    // This run covers index 0 and the next one starts at index 1, so the colour checks at 0 and 3
    // below read one character from each run.
    title.append("3", {{gfx::kFontAttribute, medium}, {gfx::kForegroundColorAttribute, gfx::Color::blue()}});
    title.append(" Pilot",
                 {{gfx::kFontAttribute, light}, {gfx::kForegroundColorAttribute, gfx::Color::white()}});

    auto label = ui::View::create<ui::Label>();
    label->setAttributedText(title);
    EXPECT_EQ(label->text(), "3 Pilot");
    EXPECT_EQ(label->attributedText().runs().size(), 2u);
    // Setting text does not size the label: the frame stays empty until layout or setFrame gives
    // it one.
    EXPECT_EQ(label->description(), "Label frame={{0, 0}, {0, 0}} text=\"3 Pilot\" noninteractive");

    // The platform applies a new font or colour to the whole attributed text.
    label->setTextColor(gfx::Color::red());
    auto runs = label->attributedText().runs();
    // Both runs now share a colour but still differ in font, so they must stay two.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(label->attributedText().foregroundColorAt(0), gfx::Color::red());
    EXPECT_EQ(label->attributedText().foregroundColorAt(3), gfx::Color::red());

    // Plain text replaces the runs with the label's own attributes.
    label->setText("Pilot");
    // The label no longer counts as attributed, yet attributedText still answers, with the plain
    // text in the label's own font.
    EXPECT_FALSE(label->hasAttributedText());
    EXPECT_EQ(label->attributedText().fontAt(0), label->font());
}

// The font shrinks by the ratio of frame width to text width, but not below the minimum scale and
// not above the size that was set. Half the width takes 20 points to about 10; a minimum scale of
// 0.75 stops it at 20 × 0.75 = 15, even though the text is then still too wide.
TEST_F(LabelTest, AdjustsTheFontSizeDownToTheMinimumScale) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(gfx::Font::system(20));
    label->setText(kDescription);
    double full = label->intrinsicContentSize().width;
    label->setFrame({0, 0, full / 2, 30});
    EXPECT_EQ(label->displayedFont().pointSize(), 20);  // not adjusting

    label->setAdjustsFontSizeToFitWidth(true);
    // Only near 10, because the measured width was rounded up and text need not scale exactly with
    // its point size. The minimum scale is not set yet, so this also relies on a default that
    // allows half size.
    EXPECT_NEAR(label->displayedFont().pointSize(), 10, 0.5);
    label->setMinimumScaleFactor(0.75);
    EXPECT_EQ(label->displayedFont().pointSize(), 15);
    // With room to spare the font returns to its full size: the reduced size follows the current
    // frame and does not replace the font that was set.
    label->setFrame({0, 0, full + 10, 30});
    EXPECT_EQ(label->displayedFont().pointSize(), 20);
}

// Multi-line labels without a preferred width wrap at the width layout gives them: text length ×
// container width × number of lines → height, the same in a window's layout, outside a window and
// in a fitting size.
TEST_F(LabelTest, MultiLineLabelsWrapAtTheirLaidOutWidth) {
    gfx::Font font = gfx::Font::named("HelveticaNeue", 16);
    std::string longText = std::string(kDescription) + " " + kDescription;
    struct Case {
        std::string text;
        double containerWidth;
        // The limit given to both the label and the font; 0 means as many lines as the text needs.
        int lines;
    };
    const Case cases[] = {
        {kDescription, 320, 0}, {kDescription, 200, 0}, {longText, 320, 0}, {longText, 200, 0},
        {longText, 320, 2},     {"Short", 320, 0},      {longText, 320, 3}, {kDescription, 414, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.text.size()) + " chars at " + std::to_string(c.containerWidth) + ", " +
                     std::to_string(c.lines) + " lines");
        // The constraints below leave 20 points on each side, so a 320-point container offers the
        // text 280.
        double available = c.containerWidth - 40;
        gfx::Size one = font.sizeOfText(c.text);
        gfx::Size wrapped = font.boundingSizeOfText(c.text, available, c.lines);
        // A text that fits on one line keeps its own width, while a longer one takes all the
        // available width, not that of its longest line. The description in a 200-point container
        // is therefore 160 wide, and a short text stays narrow.
        double expectedWidth = std::min(std::ceil(one.width), available);
        double expectedHeight = std::ceil(wrapped.height);

        for (bool inWindow : {true, false}) {
            auto container = ui::View::create({0, 0, c.containerWidth, 600});
            // Without a window the container is the top of its own tree, and layout started from
            // it must give the same sizes.
            if (inWindow) window()->addSubview(container);
            auto label = ui::View::create<ui::Label>();
            label->setTranslatesAutoresizingMaskIntoConstraints(false);
            label->setFont(font);
            label->setNumberOfLines(c.lines);
            label->setText(c.text);
            container->addSubview(label);
            // The margins are minimums, so a short label may stay narrower than the space between
            // them. Nothing pins the bottom edge, so the height comes from the wrapped text.
            container->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
                "|-(>=20)-[label]-(>=20)-|", {}, {}, {{"label", label}}));
            container->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
                "V:|-(10)-[label]", {}, {}, {{"label", label}}));
            container->layoutIfNeeded();
            EXPECT_EQ(label->frame().size.height, expectedHeight) << (inWindow ? "in a window" : "alone");
            EXPECT_EQ(label->frame().size.width, expectedWidth);
            container->removeFromSuperview();
        }

        // A cell-like view that hugs its label: the fitting height follows the wrapped text.
        auto cell = ui::View::create({0, 0, c.containerWidth, 44});
        auto label = ui::View::create<ui::Label>();
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        label->setFont(font);
        label->setNumberOfLines(c.lines);
        label->setText(c.text);
        cell->addSubview(label);
        cell->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("|-(20)-[label]-(20)-|", {},
                                                                               {}, {{"label", label}}));
        cell->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("V:|-(10)-[label]-(10)-|", {},
                                                                               {}, {{"label", label}}));
        // The width is required, but the target height of 0 has only the low fitting priority, so
        // the label's content decides the height. The cell's own 44 points play no part. The 20
        // added to the expected height is the 10-point margin above and below the label.
        gfx::Size fitted = cell->systemLayoutSizeFittingSize(
            {c.containerWidth, 0}, ui::LayoutPriorities::required, ui::LayoutPriorities::fittingSizeLevel);
        EXPECT_EQ(fitted, (gfx::Size{c.containerWidth, expectedHeight + 20}));
    }
}

// A label that takes its preferred width from its bounds (set in setBounds, constraints marked for
// update) is right after one layoutIfNeeded: the passes repeat until the sizes settle.
class BoundsWidthLabel : public ui::Label {
  public:
    void setBounds(const gfx::Rect& bounds) override {
        ui::Label::setBounds(bounds);
        // This comparison lets layout settle: a pass that gives the same width again changes
        // nothing and requests nothing. Without it, each call would ask for another update of the
        // constraints.
        if (bounds.width() != preferredMaxLayoutWidth()) {
            setPreferredMaxLayoutWidth(bounds.width());
            setNeedsUpdateConstraints();
        }
    }
};

// The container offers 320 − 20 − 20 = 280 points. The label learns that width only when layout
// sets its bounds, so its height can be right only if the same layoutIfNeeded call goes on to
// measure it again.
TEST_F(LabelTest, ALabelThatSetsItsPreferredWidthFromItsBoundsSettlesInOnePass) {
    gfx::Font font = gfx::Font::named("HelveticaNeue", 16);
    for (bool inWindow : {true, false}) {
        auto container = ui::View::create({0, 0, 320, 600});
        if (inWindow) window()->addSubview(container);
        auto label = ui::View::create<BoundsWidthLabel>();
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setText(kDescription);
        container->addSubview(label);
        container->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
            "|-(20)-[label]-(20)-|", {}, {}, {{"label", label}}));
        container->addConstraints(
            ui::LayoutConstraint::constraintsWithVisualFormat("V:|[label]", {}, {}, {{"label", label}}));
        container->layoutIfNeeded();
        EXPECT_EQ(label->preferredMaxLayoutWidth(), 280);
        EXPECT_EQ(label->frame().size.height,
                  std::ceil(font.boundingSizeOfText(kDescription, 280, 0).height));
        // Nothing may be left pending, or the height just checked could still change in a later
        // layout.
        EXPECT_FALSE(label->needsLayout());
        container->removeFromSuperview();
    }
}

}  // namespace

// A sizing view is measured again and again (a list's sizing cell): each answer equals what a view
// built afresh in that state measures, whatever changed since the last call.
TEST_F(LabelTest, MeasuringTheSameViewAgainFollowsEveryChangeSinceTheLastMeasure) {
    gfx::Font font = gfx::Font::named("HelveticaNeue", 16);
    std::string longText = std::string(kDescription) + " " + kDescription;
    struct State {
        std::string title;
        std::string detail;  // empty: no detail label in the view
        double width;
        // Distance from the title's bottom to the detail's top; not used when there is no detail.
        double gap;
    };
    // Creates both labels but puts only the title in the cell. The detail label waits outside
    // until apply meets a state that needs it, so reused and fresh views share the same starting
    // structure.
    auto build = [&](const State& s, std::shared_ptr<ui::View>& cell, std::shared_ptr<ui::Label>& title,
                     std::shared_ptr<ui::Label>& detail) {
        cell = ui::View::create({0, 0, 320, 44});
        title = ui::View::create<ui::Label>();
        detail = ui::View::create<ui::Label>();
        for (const auto& label : {title, detail}) {
            label->setTranslatesAutoresizingMaskIntoConstraints(false);
            label->setFont(font);
            label->setNumberOfLines(0);
        }
        cell->addSubview(title);
        cell->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("|-(20)-[title]-(20)-|", {},
                                                                               {}, {{"title", title}}));
        // The bottom margin is a minimum, which leaves room for a detail label to push the cell's
        // bottom further down. With the title alone, the fitting height settles on exactly 10
        // points below it.
        cell->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("V:|-(10)-[title]-(>=10)-|",
                                                                               {}, {}, {{"title", title}}));
    };
    // Applies a state to a built view: texts, the detail label in or out, the gap above it.
    auto apply = [](const State& s, const std::shared_ptr<ui::View>& cell,
                    const std::shared_ptr<ui::Label>& title, const std::shared_ptr<ui::Label>& detail) {
        title->setText(s.title);
        detail->setText(s.detail);
        if (s.detail.empty()) {
            detail->removeFromSuperview();
            return;
        }
        // The detail label has to be in the cell before the cell is given constraints that mention
        // it. If the last state had one too, it is already there.
        if (!detail->superview()) cell->addSubview(detail);
        // This clears only constraints held by the label itself. Those held by the cell are
        // removed in the loop further down, before apply runs.
        detail->removeConstraints(ui::LayoutConstraints(detail->constraints()));
        cell->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("|-(20)-[detail]-(20)-|", {},
                                                                               {}, {{"detail", detail}}));
        // Reads as detail.top = title.bottom × 1 + gap.
        auto gap = ui::LayoutConstraint::constraintWithItem(detail, ui::LayoutAttribute::Top,
                                                            ui::LayoutRelation::Equal, title,
                                                            ui::LayoutAttribute::Bottom, 1, s.gap);
        // Reads as cell.bottom ≥ detail.bottom + 10, the same margin the title has. The cell comes
        // first so that the constant is positive.
        auto bottom = ui::LayoutConstraint::constraintWithItem(cell, ui::LayoutAttribute::Bottom,
                                                               ui::LayoutRelation::GreaterThanOrEqual, detail,
                                                               ui::LayoutAttribute::Bottom, 1, 10);
        cell->addConstraint(gap);
        cell->addConstraint(bottom);
    };
    // The order matters, since each state is reached from the one before: the text shrinks, then
    // grows, the width narrows, a detail appears, both texts become long, the detail goes, and it
    // returns with another gap.
    const State states[] = {
        {kDescription, "", 320, 0},  {"Short", "", 320, 0},
        {longText, "", 320, 0},      {longText, "", 200, 0},
        {"Short", "Detail", 200, 4}, {longText, longText, 320, 4},
        {"Short", "", 414, 0},       {kDescription, "Detail", 414, 12},
    };
    std::shared_ptr<ui::View> reused;
    std::shared_ptr<ui::Label> reusedTitle, reusedDetail;
    build(states[0], reused, reusedTitle, reusedDetail);
    for (const State& s : states) {
        SCOPED_TRACE(s.title.substr(0, 12) + " / " + s.detail.substr(0, 12) + " at " +
                     std::to_string(s.width));
        // The reused view keeps its old detail constraints when the state drops them: start clean.
        if (reusedDetail->superview()) {
            // Walks a copy, because removeConstraint changes the view's own list during the loop.
            for (const auto& c : ui::LayoutConstraints(reused->constraints())) {
                // Both ends are checked: the gap constraint has the detail label as its first
                // item, the bottom constraint as its second.
                if (c->firstItem() == reusedDetail || c->secondItem() == reusedDetail)
                    reused->removeConstraint(c);
            }
        }
        apply(s, reused, reusedTitle, reusedDetail);
        std::shared_ptr<ui::View> fresh;
        std::shared_ptr<ui::Label> freshTitle, freshDetail;
        build(s, fresh, freshTitle, freshDetail);
        apply(s, fresh, freshTitle, freshDetail);
        auto measure = [&s](const std::shared_ptr<ui::View>& view) {
            return view->systemLayoutSizeFittingSize({s.width, 0}, ui::LayoutPriorities::required,
                                                     ui::LayoutPriorities::fittingSizeLevel);
        };
        gfx::Size expected = measure(fresh);
        // The first measurement follows a change and the second follows none, so an answer
        // remembered from an earlier call has to be dropped in one case and still be right in the
        // other.
        EXPECT_EQ(measure(reused), expected);
        EXPECT_EQ(measure(reused), expected) << "measured twice in the same state";
    }
}
