// Captions over a picture: where their lines go for each placement a cue can ask for, how they grow with
// the picture, and what they look like drawn.
#include <gtest/gtest.h>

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

TEST(CaptionsTest, LinesGoWhereTheCueSettingsPutThem) {
    const Rect picture(0, 0, 640, 360);  // 18-point text, a margin of 9 under the lowest line
    const double lineHeight = Font::named("HelveticaNeue", 18).lineHeight();
    struct Case {
        const char* name;
        Caption caption;
        std::optional<double> left, right, centreX, top, bottom, centreY;
    };
    auto with = [](Caption c, auto&& change) {
        change(c);
        return c;
    };
    const std::nullopt_t any = std::nullopt;
    const Case cases[] = {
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
        {"line 40: held on the picture", with(plainCaption("x"), [](Caption& c) { c.line = 40; }), any, any,
         any, any, 360, any},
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = layoutCaptions({c.caption}, picture);
        EXPECT_DOUBLE_EQ(layout.fontSize, 18);
        ASSERT_FALSE(layout.lines.empty());
        const Rect box = captionBlock(layout);
        EXPECT_TRUE(picture.contains(box));
        if (c.left) {
            EXPECT_NEAR(box.minX(), *c.left, 1e-6);
        }
        if (c.right) {
            EXPECT_NEAR(box.maxX(), *c.right, 1e-6);
        }
        if (c.centreX) {
            EXPECT_NEAR(box.midX(), *c.centreX, 1e-6);
        }
        if (c.top) {
            EXPECT_NEAR(box.minY(), *c.top, 1e-6);
        }
        if (c.bottom) {
            EXPECT_NEAR(box.maxY(), *c.bottom, 1e-6);
        }
        if (c.centreY) {
            EXPECT_NEAR(box.midY(), *c.centreY, 1e-6);
        }
        // The text sits inside its backing.
        for (const auto& line : layout.lines) {
            EXPECT_GE(line.textRect.minX() + 1, line.backing.minX());
            EXPECT_LE(line.textRect.maxX() - 1, line.backing.maxX());
        }
    }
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
    EXPECT_TRUE(layoutCaptions({plainCaption(""), plainCaption("\n")}, picture).lines.empty());
    EXPECT_TRUE(layoutCaptions({plainCaption("x")}, Rect(0, 0, 0, 0)).lines.empty());
}

// A strip kept clear at the picture's bottom (controls over it): stacked captions end a margin above
// it, at the size of the whole picture; a caption placed into the strip is lifted out of it, one placed
// above it stays; a strip taller than the picture leaves the captions at its top.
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
    EXPECT_NEAR(raised.lines[1].backing.maxY(), 300, 1e-9);
    EXPECT_EQ(raised.lines[2].backing, free.lines[2].backing);
    EXPECT_EQ(layoutCaptions({lowest}, picture, 0).lines[0].backing, free.lines[0].backing);
    EXPECT_DOUBLE_EQ(layoutCaptions({lowest}, picture, 500).lines[0].backing.minY(), 0);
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
