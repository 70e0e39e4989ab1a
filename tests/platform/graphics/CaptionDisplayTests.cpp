// Captions laid out drawing after drawing: a cue keeps its place while it shows and a new one goes
// around it, and a region that scrolls up rolls its lines up over a moment when a new cue comes in,
// its lines cut at its edges.
#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <utility>
#include <vector>

#include "graphics/CaptionDisplay.h"
#include "graphics/DrawingContext.h"
#include "graphics/Font.h"
#include "graphics/Image.h"

namespace gfx {
namespace {

// Any clock: only the differences count.
constexpr double kEpoch = 1'765'000'000;

Caption cue(std::string text, double start) {
    Caption c;
    c.spans = {{std::move(text), {}}};
    c.start = start;
    return c;
}

Rect backingOf(const CaptionLayout& layout, const std::string& text) {
    for (const auto& line : layout.lines)
        if (line.text.string() == text) return line.backing;
    return Rect::null();
}

std::vector<std::string> textsOf(const CaptionLayout& layout) {
    std::vector<std::string> texts;
    for (const auto& line : layout.lines) texts.push_back(line.text.string());
    return texts;
}

std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> texts;
    for (int i = from; i < to; ++i) texts.push_back("Cue " + std::to_string(i));
    return texts;
}

// The first two backings that overlap, if any.
std::string overlapIn(const CaptionLayout& layout) {
    for (std::size_t i = 0; i < layout.lines.size(); ++i)
        for (std::size_t j = i + 1; j < layout.lines.size(); ++j) {
            const Rect a = layout.lines[i].backing, b = layout.lines[j].backing;
            if (std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX()) > 1e-6 &&
                std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY()) > 1e-6)
                return layout.lines[i].text.string() + " and " + layout.lines[j].text.string();
        }
    return "";
}

// The CPU time this thread has taken: what a layout costs, however loaded the machine is.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TEST(CaptionDisplayTest, ACueKeepsItsPlaceWhileItShows) {
    const Rect picture(0, 0, 640, 360);  // 18-point text, the lowest line ending at 351
    CaptionDisplay display;
    const Caption first = cue("First", 0), second = cue("Second", 1), third = cue("Third", 2);
    const auto both = display.layout({first, second}, picture, 0, kEpoch);
    const Rect above = backingOf(both, "Second");
    EXPECT_NEAR(above.maxY(), backingOf(both, "First").minY(), 1e-6);

    // The first ends: the second stays where it is, where a layout afresh would drop it to the bottom.
    EXPECT_EQ(backingOf(display.layout({second}, picture, 0, kEpoch + 1), "Second"), above);
    EXPECT_NEAR(backingOf(layoutCaptions({second}, picture), "Second").maxY(), 351, 1e-6);
    // A new one takes the free line under it.
    const auto joined = display.layout({second, third}, picture, 0, kEpoch + 2);
    EXPECT_EQ(backingOf(joined, "Second"), above);
    EXPECT_NEAR(backingOf(joined, "Third").maxY(), 351, 1e-6);
    // The same text again, from a later cue, is a new cue.
    EXPECT_NEAR(backingOf(display.layout({cue("Second", 5)}, picture, 0, kEpoch + 5), "Second").maxY(), 351,
                1e-6);

    // A new picture, or a new strip kept clear, lays them out afresh in their order.
    display.layout({second, third}, picture, 0, kEpoch + 6);
    const Rect taller(0, 0, 640, 480);  // 24-point text, the lowest line ending at 468
    const auto resized = display.layout({second, third}, taller, 0, kEpoch + 7);
    EXPECT_NEAR(backingOf(resized, "Second").maxY(), 468, 1e-6);
    EXPECT_NEAR(backingOf(resized, "Third").maxY(), backingOf(resized, "Second").minY(), 1e-6);
    const auto cleared = display.layout({third, second}, taller, 100, kEpoch + 8);
    EXPECT_NEAR(backingOf(cleared, "Third").maxY(), 368, 1e-6);
}

// A region of two lines at the picture's bottom-left, 21.6 points a line: the frames of a roll-up, its
// cues ending as they leave or staying on above it. The box grows with its first lines; from then on a
// new cue comes in below it and the lines move up a line over 0.433 s, eased.
TEST(CaptionDisplayTest, ARegionThatScrollsUpRollsItsLinesUpWhenANewCueComes) {
    const Rect picture(0, 0, 640, 360);
    constexpr double kLine = 21.6;
    CaptionRegion rolling;
    rolling.id = "captions";
    rolling.width = 50;
    rolling.lines = 2;
    rolling.scrollUp = true;
    auto in = [](const CaptionRegion& region, std::string text, double start) {
        Caption c = cue(std::move(text), start);
        c.region = region;
        return c;
    };
    const Caption a = in(rolling, "A", 0), b = in(rolling, "B", 1), c = in(rolling, "C", 2),
                  d = in(rolling, "D", 4);
    struct Frame {
        double at;
        std::vector<Caption> cues;
        std::vector<std::pair<std::string, double>> lines;  // each line shown, at its line of the box
        bool moving;
    };
    const double end = CaptionDisplay::kRollUpSeconds;
    const Frame frames[] = {
        {0, {a}, {{"A", 0}}, false},
        {1, {a, b}, {{"A", 0}, {"B", 1}}, false},
        {2, {a, b, c}, {{"A", 0}, {"B", 1}}, true},
        {2 + end, {a, b, c}, {{"B", 0}, {"C", 1}}, false},
        {3, {b, c}, {{"B", 0}, {"C", 1}}, false},
        // B ends as D comes: C starts from the line it was on.
        {4, {c, d}, {{"C", 1}}, true},
        {4 + end, {c, d}, {{"C", 0}, {"D", 1}}, false},
    };
    CaptionDisplay display;
    auto lineOf = [](const CaptionLayout& layout, const std::string& text) {
        return (backingOf(layout, text).midY() - layout.regions.at(0).minY()) / kLine - 0.5;
    };
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.at);
        const auto layout = display.layout(frame.cues, picture, 0, kEpoch + frame.at);
        ASSERT_EQ(layout.regions.size(), 1u);
        EXPECT_NEAR(layout.regions[0].maxY(), frame.cues.size() == 1 ? 360 - kLine : 360, 1e-6);
        std::vector<std::string> shown;
        for (const auto& line : layout.lines) shown.push_back(line.text.string());
        std::vector<std::string> expected;
        for (const auto& [text, line] : frame.lines) {
            expected.push_back(text);
            EXPECT_NEAR(lineOf(layout, text), line, 1e-6) << text;
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(layout.moving, frame.moving);
    }

    // Half way through the time, past half way up (eased), and the line below on its way in.
    CaptionDisplay halfway;
    halfway.layout({a, b}, picture, 0, kEpoch);
    halfway.layout({a, b, c}, picture, 0, kEpoch + 1);
    const auto moving = halfway.layout({a, b, c}, picture, 0, kEpoch + 1 + end / 2);
    EXPECT_TRUE(moving.moving);
    EXPECT_GT(lineOf(moving, "B"), 0);
    EXPECT_LT(lineOf(moving, "B"), 0.5);
    EXPECT_NEAR(lineOf(moving, "C"), lineOf(moving, "B") + 1, 1e-6);

    // A region that does not scroll shows its last lines at once.
    CaptionRegion still = rolling;
    still.scrollUp = false;
    const Caption sa = in(still, "A", 0), sb = in(still, "B", 1), sc = in(still, "C", 2);
    CaptionDisplay jumping;
    jumping.layout({sa, sb}, picture, 0, kEpoch);
    const auto jumped = jumping.layout({sa, sb, sc}, picture, 0, kEpoch + 1);
    EXPECT_FALSE(jumped.moving);
    EXPECT_NEAR(lineOf(jumped, "B"), 0, 1e-6);
    EXPECT_NEAR(lineOf(jumped, "C"), 1, 1e-6);
}

// Mid-roll, drawn over a mid-grey picture: the region dark, and the lines leaving and entering cut at
// its top and bottom edges.
TEST(CaptionDisplayTest, ARegionIsDrawnDarkWithItsLinesCutAtItsEdges) {
    const Rect picture(0, 0, 640, 360);
    CaptionRegion region;
    region.id = "r";
    region.lines = 2;
    region.width = 50;
    region.viewportAnchor = {0, 80};
    region.scrollUp = true;
    std::vector<Caption> cues;
    for (const char* text : {"WWW", "WWW", "WWW"}) {
        cues.push_back(cue(text, double(cues.size())));
        cues.back().region = region;
    }
    CaptionDisplay display;
    display.layout({cues[0], cues[1]}, picture, 0, kEpoch);
    display.layout(cues, picture, 0, kEpoch + 1);
    const auto layout = display.layout(cues, picture, 0, kEpoch + 1.1);
    ASSERT_TRUE(layout.moving);
    ASSERT_EQ(layout.regions.size(), 1u);
    const Rect box = layout.regions[0];
    ASSERT_EQ(layout.lines.size(), 3u);
    EXPECT_LT(layout.lines.front().backing.minY(), box.minY()) << "the first line is leaving";
    EXPECT_GT(layout.lines.back().backing.maxY(), box.maxY()) << "the last line is coming in";

    auto context = DrawingContext::beginImage({640, 360}, true, 1);
    context->setFillColor(Color::fromWhite(0.5));
    context->fillRect(picture);
    drawCaptions(*context, layout);
    const auto image = context->makeImage();
    ASSERT_TRUE(image);
    const RGBA8 grey = image->pixel(600, 10);
    EXPECT_LT(image->pixel(int(box.maxX()) - 3, int(box.midY())).r, 60) << "dark inside the region";
    for (int x = int(box.minX()); x < int(box.maxX()); ++x) {
        EXPECT_EQ(image->pixel(x, int(box.minY()) - 2), grey) << x;
        EXPECT_EQ(image->pixel(x, int(box.maxY()) + 1), grey) << x;
    }
}

// Hundreds of cues in force at once, each placed by percentages over the picture's middle, cost seconds a
// layout when each new one looked for its place among every edge of every other: now the first ones
// are laid out, in rows and columns around the first without overlapping, and the others in their turn
// as those end. Laying them out afresh for a strip kept clear, and frame after frame, stays cheap:
// within a bound in CPU time that leaves a sanitizer on a loaded machine a hundred times what it needs.
TEST(CaptionDisplayTest, ManyCuesPlacedByPercentagesLayOutInBoundedWork) {
    const Rect picture(0, 0, 1280, 720);  // 36-point text: five 256-point boxes side by side, 14 rows
    std::vector<Caption> cues;
    for (int i = 0; i < 300; ++i) {
        Caption c = cue("Cue " + std::to_string(i), i * 1e-3);
        c.line = 50;
        c.snapToLines = false;
        c.size = 20;
        cues.push_back(std::move(c));
    }
    const int most = int(CaptionDisplay::kMostCues);
    const double started = threadSeconds();
    CaptionDisplay display;
    const auto first = display.layout(cues, picture, 0, kEpoch);
    ASSERT_EQ(textsOf(first), numbered(0, most));
    EXPECT_EQ(overlapIn(first), "");
    EXPECT_NEAR(backingOf(first, "Cue 0").midX(), 640, 1e-6);
    EXPECT_NEAR(backingOf(first, "Cue 0").minY(), 360, 1e-6);

    // The controls come up: laid out afresh above them.
    const auto raised = display.layout(cues, picture, 100, kEpoch + 1);
    ASSERT_EQ(textsOf(raised), numbered(0, most));
    EXPECT_EQ(overlapIn(raised), "");
    for (const auto& line : raised.lines) EXPECT_LE(line.backing.maxY(), 620 + 1e-6) << line.text.string();
    for (int frame = 1; frame <= 30; ++frame) display.layout(cues, picture, 100, kEpoch + 1 + frame / 30.0);

    // The first ten end: the next ten come in, and those still in force stay where they were.
    const std::vector<Caption> later(cues.begin() + 10, cues.end());
    const auto next = display.layout(later, picture, 100, kEpoch + 3);
    ASSERT_EQ(textsOf(next), numbered(10, most + 10));
    EXPECT_EQ(overlapIn(next), "");
    for (int i = 10; i < most; ++i) {
        const std::string text = "Cue " + std::to_string(i);
        EXPECT_EQ(backingOf(next, text), backingOf(raised, text)) << text;
    }
    EXPECT_LT(threadSeconds() - started, 2.0) << "CPU seconds";
}

// Two thousand cues in force at once, in each of the other ways a cue can be placed: no more lines than
// the first kMostCues cues have, no more regions than kMostRegions, and a region rolled up to its last
// lines as it would be with a few; each within a bound in CPU time as generous as above.
TEST(CaptionDisplayTest, ThousandsOfCuesInForceCostNoMoreThanTheFirstOnes) {
    const Rect picture(0, 0, 1280, 720);
    constexpr int kCount = 2000;
    const int most = int(CaptionDisplay::kMostCues);
    struct Case {
        const char* name;
        void (*place)(Caption&, int);
        std::vector<std::string> shown;
        std::size_t regions;
    };
    const Case cases[] = {
        {"stacked at the bottom", [](Caption&, int) {}, numbered(0, most), 0},
        {"on line numbers", [](Caption& c, int i) { c.line = i % 20 - 10; }, numbered(0, most), 0},
        {"a region each",
         [](Caption& c, int i) {
             CaptionRegion region;
             region.id = "r" + std::to_string(i);
             region.width = 10;
             region.lines = 1;
             region.viewportAnchor = {double(i % 10) * 10, double(i / 10 % 10) * 10 + 10};
             c.region = region;
         },
         numbered(0, int(CaptionDisplay::kMostRegions)), CaptionDisplay::kMostRegions},
        {"one region rolling up",
         [](Caption& c, int) {
             CaptionRegion region;
             region.id = "captions";
             region.lines = 2;
             region.scrollUp = true;
             c.region = region;
         },
         numbered(kCount - 2, kCount), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Caption> cues;
        for (int i = 0; i < kCount; ++i) {
            cues.push_back(cue("Cue " + std::to_string(i), i * 1e-3));
            c.place(cues.back(), i);
        }
        const double started = threadSeconds();
        CaptionDisplay display;
        const auto layout = display.layout(cues, picture, 0, kEpoch);
        display.layout(cues, picture, 0, kEpoch + 1);
        EXPECT_LT(threadSeconds() - started, 1.0) << "CPU seconds";
        EXPECT_EQ(textsOf(layout), c.shown);
        EXPECT_EQ(layout.regions.size(), c.regions);
    }
}

}  // namespace
}  // namespace gfx
