// Captions over a picture: where their lines go for each placement a cue can ask for, how a cue moves
// off the ones placed before it, how regions stack their cues, how they grow with the picture, and
// what they look like drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Captions.h"
#include "graphics/DrawingContext.h"
#include "graphics/Font.h"
#include "graphics/Image.h"

namespace gfx {
namespace {

Caption plainCaption(std::string text) {
    Caption c;
    c.spans = {{std::move(text), {}}};
    return c;
}

// The box all the lines take together.
Rect captionBlock(const CaptionLayout& layout) {
    Rect all = Rect::null();
    for (const auto& line : layout.lines) all = all.isNull() ? line.backing : all.unionWith(line.backing);
    return all;
}

// A caption alone on a 640 x 360 picture (18-point text, a margin of 9 under the lowest line), and
// where the edges of its lines' backings go.
struct Placement {
    const char* name;
    Caption caption;
    std::optional<double> left, right, centreX, top, bottom, centreY;
};

Caption with(Caption c, auto&& change) {
    change(c);
    return c;
}

void expectPlacements(const std::vector<Placement>& cases) {
    const Rect picture(0, 0, 640, 360);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = layoutCaptions({c.caption}, picture);
        EXPECT_DOUBLE_EQ(layout.fontSize, 18);
        ASSERT_FALSE(layout.lines.empty());
        const Rect box = captionBlock(layout);
        EXPECT_TRUE(picture.contains(box));
        const std::pair<std::optional<double>, double> edges[] = {
            {c.left, box.minX()}, {c.right, box.maxX()},  {c.centreX, box.midX()},
            {c.top, box.minY()},  {c.bottom, box.maxY()}, {c.centreY, box.midY()},
        };
        for (const auto& [expected, actual] : edges)
            if (expected) {
                EXPECT_NEAR(actual, *expected, 1e-6);
            }
        // The text sits inside its backing.
        for (const auto& line : layout.lines) {
            EXPECT_GE(line.textRect.minX() + 1, line.backing.minX());
            EXPECT_LE(line.textRect.maxX() - 1, line.backing.maxX());
        }
    }
}

constexpr std::nullopt_t any = std::nullopt;  // an edge the case does not look at

TEST(CaptionsTest, LinesGoWhereTheCueSettingsPutThem) {
    const double lineHeight = Font::named("HelveticaNeue", 18).lineHeight();
    expectPlacements({
        {"centred near the bottom", plainCaption("Mind the tide"), any, any, 320, any, 351, any},
        {"align start: from the left edge",
         with(plainCaption("x"), [](Caption& c) { c.align = CaptionAlign::Start; }), 0, any, any, any, 351,
         any},
        {"align end: to the right edge",
         with(plainCaption("x"), [](Caption& c) { c.align = CaptionAlign::End; }), any, 640, any, any, 351,
         any},
        {"position 10% with the box's left there",
         with(plainCaption("x"),
              [](Caption& c) {
                  c.align = CaptionAlign::Left;
                  c.position = 10;
              }),
         64, any, any, any, any, any},
        {"position 90% with the box's right there",
         with(plainCaption("x"),
              [](Caption& c) {
                  c.align = CaptionAlign::Right;
                  c.position = 90;
                  c.positionAlign = CaptionPositionAlign::LineRight;
              }),
         any, 576, any, any, any, any},
        {"position 25% centred: a box half as wide",
         with(plainCaption("x"), [](Caption& c) { c.position = 25; }), any, any, 160, any, any, any},
        {"line 0: the top line", with(plainCaption("x"), [](Caption& c) { c.line = 0; }), any, any, 320, 0,
         any, any},
        {"line 2: two lines down", with(plainCaption("x"), [](Caption& c) { c.line = 2; }), any, any, any,
         2 * lineHeight, any, any},
        {"line -1: the bottom line, no margin", with(plainCaption("x"), [](Caption& c) { c.line = -1; }), any,
         any, any, any, 360, any},
        // Below the picture, it steps back up a line at a time: it ends on the last whole line.
        {"line 40: the lowest line on the picture", with(plainCaption("x"), [](Caption& c) { c.line = 40; }),
         any, any, any, any, std::floor(360 / lineHeight) * lineHeight, any},
        {"line 1.5: rounded to line 2", with(plainCaption("x"), [](Caption& c) { c.line = 1.5; }), any, any,
         any, 2 * lineHeight, any, any},
        {"line -2.6: rounded to line -3", with(plainCaption("x"), [](Caption& c) { c.line = -2.6; }), any,
         any, any, any, 360 - 2 * lineHeight, any},
        {"line -1 of two lines: moved up until both are on",
         with(plainCaption("a\nb"), [](Caption& c) { c.line = -1; }), any, any, any, 360 - 2 * lineHeight,
         360, any},
        {"line 0% of two lines",
         with(plainCaption("a\nb"),
              [](Caption& c) {
                  c.line = 0;
                  c.snapToLines = false;
              }),
         any, any, any, 0, any, any},
        {"line 100% from its top: moved up onto the picture",
         with(plainCaption("x"),
              [](Caption& c) {
                  c.line = 100;
                  c.snapToLines = false;
              }),
         any, any, any, any, 360, any},
    });
}

// The size narrows the box, held to the room the position leaves on the side its alignment says; the
// text's alignment shows the box's edges.
TEST(CaptionsTest, TheSizeNarrowsTheBoxWithinWhatThePositionLeaves) {
    expectPlacements({
        {"size 40%, text from its left: a box in the middle",
         with(plainCaption("x"),
              [](Caption& c) {
                  c.size = 40;
                  c.align = CaptionAlign::Start;
              }),
         192, any, any, any, 351, any},
        {"size 40%, text to its right",
         with(plainCaption("x"),
              [](Caption& c) {
                  c.size = 40;
                  c.align = CaptionAlign::End;
              }),
         any, 448, any, any, any, any},
        {"centred at 80%: held to the 40% it leaves",
         with(plainCaption("x"),
              [](Caption& c) {
                  c.position = 80;
                  c.align = CaptionAlign::Start;
              }),
         384, any, any, any, any, any},
        {"size 30% centred at 80%: narrower than what it leaves",
         with(plainCaption("x"),
              [](Caption& c) {
                  c.position = 80;
                  c.size = 30;
                  c.align = CaptionAlign::Start;
              }),
         416, any, any, any, any, any},
        {"size 50% from its left at 70%: held to 30%",
         with(plainCaption("x"),
              [](Caption& c) {
                  c.position = 70;
                  c.positionAlign = CaptionPositionAlign::LineLeft;
                  c.size = 50;
                  c.align = CaptionAlign::Start;
              }),
         448, any, any, any, any, any},
        {"size 50% to its right at 30%: held to 30%",
         with(plainCaption("x"),
              [](Caption& c) {
                  c.position = 30;
                  c.positionAlign = CaptionPositionAlign::LineRight;
                  c.size = 50;
                  c.align = CaptionAlign::Start;
              }),
         0, any, any, any, any, any},
        {"line 50% centred",
         with(plainCaption("a\nb"),
              [](Caption& c) {
                  c.line = 50;
                  c.snapToLines = false;
                  c.lineAlign = CaptionLineAlign::Center;
              }),
         any, any, any, any, any, 180},
        {"line 10% from its top",
         with(plainCaption("x"),
              [](Caption& c) {
                  c.line = 10;
                  c.snapToLines = false;
              }),
         any, any, any, 36, any, any},
        {"line 90% to its bottom",
         with(plainCaption("x"),
              [](Caption& c) {
                  c.line = 90;
                  c.snapToLines = false;
                  c.lineAlign = CaptionLineAlign::End;
              }),
         any, any, any, any, 324, any},
    });
}

TEST(CaptionsTest, LinesBreakWhereTheTextDoesAndCaptionsStackUpwards) {
    const Rect picture(100, 50, 320, 180);  // a picture off the origin: 9-point text
    auto first = plainCaption("One\nand two");
    first.spans.push_back({"\n", {}});  // an empty last line takes no room
    const auto second = plainCaption("Above");
    const auto layout = layoutCaptions({first, second}, picture);
    EXPECT_DOUBLE_EQ(layout.fontSize, 9);
    ASSERT_EQ(layout.lines.size(), 3u);
    EXPECT_EQ(layout.lines[0].text.string(), "One");
    EXPECT_EQ(layout.lines[1].text.string(), "and two");
    EXPECT_EQ(layout.lines[2].text.string(), "Above");
    // The first caption's lines one on the other, ending a margin above the picture's bottom; the second
    // caption on top of them.
    EXPECT_DOUBLE_EQ(layout.lines[1].backing.minY(), layout.lines[0].backing.maxY());
    EXPECT_NEAR(layout.lines[1].backing.maxY(), 230 - 4.5, 1e-9);
    EXPECT_DOUBLE_EQ(layout.lines[2].backing.maxY(), layout.lines[0].backing.minY());
    for (const auto& line : layout.lines) EXPECT_NEAR(line.backing.midX(), 260, 1e-9);
    EXPECT_GT(layout.lines[1].backing.width(), layout.lines[0].backing.width());

    // A line longer than the picture breaks within it; nothing at all takes no room.
    const auto wrapped = layoutCaptions(
        {plainCaption("a line of words much too long to stand on one line of a small picture, nor "
                      "even on two lines of it")},
        Rect(0, 0, 160, 90));
    ASSERT_EQ(wrapped.lines.size(), 1u);
    EXPECT_LE(wrapped.lines[0].backing.width(), 160);
    EXPECT_GT(wrapped.lines[0].backing.height(), 1.5 * Font::named("HelveticaNeue", 4.5).lineHeight());
    // In a narrowed box, within its width.
    auto narrowed = plainCaption("a line of words too long for a quarter of the picture");
    narrowed.size = 25;
    const auto broken = layoutCaptions({narrowed}, Rect(0, 0, 160, 90));
    ASSERT_EQ(broken.lines.size(), 1u);
    EXPECT_LE(broken.lines[0].backing.width(), 40);
    EXPECT_GT(broken.lines[0].backing.height(), 2.5 * Font::named("HelveticaNeue", 4.5).lineHeight());
    EXPECT_TRUE(layoutCaptions({plainCaption(""), plainCaption("\n")}, picture).lines.empty());
    EXPECT_TRUE(layoutCaptions({plainCaption("x")}, Rect(0, 0, 0, 0)).lines.empty());
}

// A strip kept clear at the picture's bottom (controls over it): stacked captions end a margin above
// it, at the size of the whole picture; a caption placed into the strip is lifted out of it (and off the
// caption already there), one placed above it stays; a strip taller than the picture leaves the
// captions at its top.
TEST(CaptionsTest, CaptionsStayAboveAStripKeptClearAtTheBottom) {
    const Rect picture(0, 0, 640, 360);  // 18-point text, a margin of 9 under the lowest line
    auto lowest = plainCaption("Mind the tide");
    auto near = plainCaption("x");
    near.line = 95;
    near.snapToLines = false;
    auto top = plainCaption("x");
    top.line = 0;
    const auto free = layoutCaptions({lowest, near, top}, picture);
    const auto raised = layoutCaptions({lowest, near, top}, picture, 60);
    ASSERT_EQ(raised.lines.size(), 3u);
    EXPECT_DOUBLE_EQ(raised.fontSize, 18);
    EXPECT_NEAR(raised.lines[0].backing.maxY(), 300 - 9, 1e-9);
    EXPECT_DOUBLE_EQ(raised.lines[0].backing.height(), free.lines[0].backing.height());
    EXPECT_NEAR(raised.lines[1].backing.maxY(), raised.lines[0].backing.minY(), 1e-9);
    EXPECT_EQ(raised.lines[2].backing, free.lines[2].backing);
    EXPECT_EQ(layoutCaptions({lowest}, picture, 0).lines[0].backing, free.lines[0].backing);
    EXPECT_DOUBLE_EQ(layoutCaptions({lowest}, picture, 500).lines[0].backing.minY(), 0);
}

// The box the last caption's lines take (as many lines as its text has).
Rect lastCaptionBlock(const CaptionLayout& layout, const std::vector<Caption>& captions) {
    const std::string text = captions.back().plainText();
    const auto count = std::size_t(std::count(text.begin(), text.end(), '\n') + 1);
    Rect all = Rect::null();
    for (std::size_t i = layout.lines.size() - std::min(count, layout.lines.size()); i < layout.lines.size();
         ++i)
        all = all.isNull() ? layout.lines[i].backing : all.unionWith(layout.lines[i].backing);
    return all;
}

// Where a cue would overlap one placed before it: a line at a time away from its line (towards the
// picture's middle, else the other way, else on its own line when none is free), or, placed by
// percentages, the nearest free place, the higher of two as near. Narrowed boxes side by side do not
// meet.
TEST(CaptionsTest, ACueMovesOffTheCuesPlacedBeforeIt) {
    const Rect picture(0, 0, 640, 360);  // 18-point text
    const double lineHeight = Font::named("HelveticaNeue", 18).lineHeight();
    const double fit = std::floor(360 / lineHeight);  // the whole lines the picture holds
    auto numbered = [](int count) {
        std::string text = "1";
        for (int i = 2; i <= count; ++i) text += "\n" + std::to_string(i);
        return text;
    };
    auto onLine = [](std::string text, double line) {
        auto c = plainCaption(std::move(text));
        c.line = line;
        return c;
    };
    // From its left at `position`, `size` wide, its top at `line` percent.
    auto placed = [](std::string text, std::optional<double> line, double position, double size) {
        auto c = plainCaption(std::move(text));
        if (line) {
            c.line = line;
            c.snapToLines = false;
        }
        c.position = position;
        c.positionAlign = CaptionPositionAlign::LineLeft;
        c.size = size;
        c.align = CaptionAlign::Start;
        return c;
    };
    struct Case {
        const char* name;
        std::vector<Caption> captions;
        std::optional<double> left, top, bottom;
    };
    const Case cases[] = {
        {"two on line 0: the second a line down", {onLine("a", 0), onLine("b", 0)}, any, lineHeight, any},
        {"two on line -1: the second a line up",
         {onLine("a", -1), onLine("b", -1)},
         any,
         any,
         360 - lineHeight},
        {"line 10 over ten lines at the bottom: down is taken, so up",
         {onLine(numbered(10), -1), onLine("b", 10)},
         any,
         (fit - 11) * lineHeight,
         any},
        {"no line free: on its own line",
         {onLine(numbered(int(fit)), 0), onLine("b", 3)},
         any,
         3 * lineHeight,
         any},
        {"narrowed side by side: both on the bottom line",
         {placed("a", any, 0, 40), placed("b", any, 60, 40)},
         384,
         any,
         351},
        {"at 50% twice: the second just above",
         {placed("a", 50, 0, 100), placed("b", 50, 0, 100)},
         0,
         any,
         180},
        {"aside is nearer than above or below",
         {placed("1\n2\n3", 50, 40, 20), placed("1\n2", 50, 55, 20)},
         384,
         180,
         any},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = layoutCaptions(c.captions, picture);
        const Rect box = lastCaptionBlock(layout, c.captions);
        ASSERT_FALSE(box.isNull());
        if (c.left) {
            EXPECT_NEAR(box.minX(), *c.left, 1e-6);
        }
        if (c.top) {
            EXPECT_NEAR(box.minY(), *c.top, 1e-6);
        }
        if (c.bottom) {
            EXPECT_NEAR(box.maxY(), *c.bottom, 1e-6);
        }
    }
}

// A region is a box at its anchors, as wide as its width and as high as the cues in it up to its number
// of lines (6 % of the picture's height a line), showing its last lines; a cue's position in it is a
// share of its width, and the cues outside keep off it.
TEST(CaptionsTest, RegionsStackTheirCuesFromTheirTopAndShowTheLastLines) {
    const Rect picture(0, 0, 640, 360);
    constexpr double kLine = 21.6;
    auto region = [](auto&& change) {
        CaptionRegion r;
        r.id = "r";
        change(r);
        return r;
    };
    auto in = [](const CaptionRegion& r, std::string text) {
        auto c = plainCaption(std::move(text));
        c.region = r;
        return c;
    };
    struct Case {
        const char* name;
        CaptionRegion region;
        std::vector<std::string> cues;
        double keptClear;
        std::optional<Rect> box;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"by default the picture's width, three lines, its bottom-left at the picture's",
         region([](CaptionRegion&) {}),
         {"One"},
         0,
         Rect(0, 360 - 3 * kLine, 640, kLine),
         {"One"}},
        {"40% wide, two lines, its bottom-left at 10%,90%",
         region([](CaptionRegion& r) {
             r.width = 40;
             r.lines = 2;
             r.viewportAnchor = {10, 90};
         }),
         {"One", "Two"},
         0,
         Rect(64, 324 - 2 * kLine, 256, 2 * kLine),
         {"One", "Two"}},
        {"its middle at the picture's middle",
         region([](CaptionRegion& r) {
             r.width = 50;
             r.lines = 2;
             r.anchor = r.viewportAnchor = {50, 50};
         }),
         {"One"},
         0,
         Rect(160, 180 - kLine, 320, kLine),
         {"One"}},
        {"its top-right at the picture's",
         region([](CaptionRegion& r) {
             r.width = 30;
             r.lines = 1;
             r.anchor = r.viewportAnchor = {100, 0};
         }),
         {"One"},
         0,
         Rect(448, 0, 192, kLine),
         {"One"}},
        {"three cues in two lines: the last two show",
         region([](CaptionRegion& r) { r.lines = 2; }),
         {"One", "Two", "Three"},
         0,
         Rect(0, 360 - 2 * kLine, 640, 2 * kLine),
         {"Two", "Three"}},
        {"no lines: nothing shows",
         region([](CaptionRegion& r) { r.lines = 0; }),
         {"One"},
         0,
         std::nullopt,
         {}},
        {"lifted out of a strip kept clear",
         region([](CaptionRegion&) {}),
         {"One"},
         60,
         Rect(0, 300 - kLine, 640, kLine),
         {"One"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Caption> captions;
        for (const auto& text : c.cues) captions.push_back(in(c.region, text));
        const auto layout = layoutCaptions(captions, picture, c.keptClear);
        std::vector<std::string> shown;
        for (const auto& line : layout.lines) shown.push_back(line.text.string());
        EXPECT_EQ(shown, c.shown);
        if (!c.box) {
            EXPECT_TRUE(layout.regions.empty());
            continue;
        }
        ASSERT_EQ(layout.regions.size(), 1u);
        const Rect box = layout.regions[0];
        EXPECT_NEAR(box.minX(), c.box->minX(), 1e-6);
        EXPECT_NEAR(box.minY(), c.box->minY(), 1e-6);
        EXPECT_NEAR(box.width(), c.box->width(), 1e-6);
        EXPECT_NEAR(box.height(), c.box->height(), 1e-6);
        for (std::size_t k = 0; k < layout.lines.size(); ++k) {
            EXPECT_NEAR(layout.lines[k].backing.midY(), box.minY() + (double(k) + 0.5) * kLine, 1e-6);
            ASSERT_TRUE(layout.lines[k].clip);
            EXPECT_EQ(*layout.lines[k].clip, box);
        }
    }

    // A cue that breaks takes two of its lines; a cue's position is a share of the region's width.
    const auto narrow = region([](CaptionRegion& r) { r.width = 15; });
    EXPECT_NEAR(layoutCaptions({in(narrow, "two words broken")}, picture).regions.at(0).height(), 2 * kLine,
                1e-6);
    const auto half = region([](CaptionRegion& r) { r.width = 50; });
    auto halfway = in(half, "x");
    halfway.position = 50;
    halfway.align = CaptionAlign::Left;
    EXPECT_NEAR(layoutCaptions({halfway}, picture).lines.at(0).backing.minX(), 160, 1e-6);
    // A full region at the bottom: a cue below no region steps up above it.
    const auto full = region([](CaptionRegion&) {});
    const auto around =
        layoutCaptions({in(full, "1"), in(full, "2"), in(full, "3"), plainCaption("x")}, picture);
    ASSERT_EQ(around.lines.size(), 4u);
    EXPECT_LE(around.lines[3].backing.maxY(), around.regions.at(0).minY() + 1e-6);
    EXPECT_GT(around.lines[3].backing.maxY(), around.regions.at(0).minY() - 2 * kLine);
}

TEST(CaptionsTest, DrawnWhiteOnADarkBackingAndStyledByTheirSpans) {
    // A mid-grey picture with a caption drawn over it, its text 18 pixels high.
    auto draw = [](const Caption& c) {
        auto context = DrawingContext::beginImage({640, 360}, true, 1);
        context->setFillColor(Color::fromWhite(0.5));
        context->fillRect({0, 0, 640, 360});
        const auto layout = layoutCaptions({c}, {0, 0, 640, 360});
        drawCaptions(*context, layout);
        return std::make_pair(context->makeImage(), layout);
    };
    auto [image, layout] = draw(plainCaption("WWW"));
    ASSERT_TRUE(image);
    ASSERT_EQ(layout.lines.size(), 1u);
    const Rect backing = layout.lines[0].backing;
    int white = 0, dark = 0;
    for (int y = int(backing.minY()) + 1; y < int(backing.maxY()) - 1; ++y)
        for (int x = int(backing.minX()) + 1; x < int(backing.maxX()) - 1; ++x) {
            const RGBA8 p = image->pixel(x, y);
            white += p.r > 240 && p.g > 240 && p.b > 240;
            dark += p.r < 40 && p.g < 40 && p.b < 40;
        }
    EXPECT_GT(white, 10) << "white text";
    EXPECT_GT(dark, white) << "on a dark backing";
    // Outside the backing the picture is as it was.
    EXPECT_EQ(image->pixel(int(backing.minX()) - 2, int(backing.midY())), image->pixel(5, 5));
    EXPECT_EQ(image->pixel(int(backing.midX()), int(backing.minY()) - 2), image->pixel(5, 5));

    // Bold takes more ink than regular, italic leans (other columns), underline adds a line under: the
    // light in each column of the caption's backing.
    auto styled = [&](CaptionStyle style) {
        Caption c;
        c.spans = {{"lllll", style}};
        const auto [picture, laidOut] = draw(c);
        const Rect box = laidOut.lines.at(0).backing;
        std::vector<long> columns(640);
        for (int y = int(box.minY()) + 1; y < int(box.maxY()); ++y)
            for (int x = int(box.minX()) + 1; x < int(box.maxX()); ++x)
                columns[std::size_t(x)] += picture->pixel(x, y).r;
        return columns;
    };
    const auto regular = styled({}), bold = styled({true, false, false}),
               italic = styled({false, true, false}), underline = styled({false, false, true});
    auto total = [](const std::vector<long>& columns) {
        long sum = 0;
        for (long n : columns) sum += n;
        return sum;
    };
    EXPECT_GT(total(bold), total(regular));
    EXPECT_NE(italic, regular);
    EXPECT_GT(total(underline), total(regular));
}

}  // namespace
}  // namespace gfx
