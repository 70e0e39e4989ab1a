#pragma once
// Timed text over moving pictures (subtitles), laid out in the rectangle the picture occupies as
// WebVTT's rendering rules lay out cue boxes: white text on a dark backing, a twentieth of the picture's
// height high, each line centred near the picture's bottom unless the caption places itself (the cue
// settings line, position, size and align), a cue moved off the others it would overlap, and the cues
// of a region stacked in its box.
//
//   gfx::Caption caption;
//   caption.spans = {{"Mind the ", {}}, {"tide", {.italic = true}}, {"\nnow", {}}};
//   gfx::CaptionLayout layout = gfx::layoutCaptions({caption}, pictureRect);
//   gfx::drawCaptions(context, layout);
//
// What is kept from one drawing to the next (a cue keeps its place while it shows, a region rolls up)
// is gfx::CaptionDisplay's. Left to right text only; no vertical text or ruby.

#include <optional>
#include <string>
#include <vector>

#include "graphics/AttributedString.h"
#include "graphics/Geometry.h"
#include "graphics/TextLayout.h"

namespace gfx {

class DrawingContext;

struct CaptionStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const CaptionStyle&) const = default;
};

// A run of one style; a line break in the text starts a new line.
struct CaptionSpan {
    std::string text;
    CaptionStyle style;
    bool operator==(const CaptionSpan&) const = default;
};

// How the lines sit in the caption's box.
enum class CaptionAlign { Start, Center, End, Left, Right };
// Which edge of the lines' block the line setting places (a percentage only).
enum class CaptionLineAlign { Start, Center, End };
// Which edge of the box the position setting places (Auto: as the text's alignment says).
enum class CaptionPositionAlign { Auto, LineLeft, Center, LineRight };

// A box of a number of lines at a place of the picture, in which the cues that name it stack from
// its top; once they fill it, the oldest go off its top (with scrollUp, moved up over a moment).
struct CaptionRegion {
    std::string id;
    double width = 100;  // percent of the picture's width
    int lines = 3;
    Point anchor{0, 100};          // this point of the region, in percent of its width and height,
    Point viewportAnchor{0, 100};  // sits at this point of the picture, in percent of its size
    bool scrollUp = false;
    bool operator==(const CaptionRegion&) const = default;
};

struct Caption {
    std::vector<CaptionSpan> spans;
    // Where the lines go from top to bottom: nothing stacks them at the bottom; with snapToLines a
    // line number (0 the top line, -1 the bottom one, rounded to the nearest), else a percentage of
    // the picture's height.
    std::optional<double> line;
    bool snapToLines = true;
    CaptionLineAlign lineAlign = CaptionLineAlign::Start;
    // Where the box goes from left to right, a percentage of the picture's width (nothing: by align).
    std::optional<double> position;
    CaptionPositionAlign positionAlign = CaptionPositionAlign::Auto;
    // The box's width in percent of the picture's, at most what the position leaves room for.
    double size = 100;
    CaptionAlign align = CaptionAlign::Center;
    // The region it shows in; its line and size then stay as they are by default, and its position is
    // a percentage of the region's width.
    std::optional<CaptionRegion> region;
    // When its cue starts on the media's timeline: tells apart two cues of the same text and settings,
    // so that a new one is seen as new.
    double start = 0;

    // The text without its styles.
    std::string plainText() const;
    bool operator==(const Caption&) const = default;
};

struct CaptionLayout {
    struct Line {
        AttributedString text;
        Rect textRect;  // where the text is drawn, broken to its width
        Rect backing;   // the dark box behind it
        TextAlignment alignment = TextAlignment::Center;
        std::optional<Rect> clip;  // a region's box: what lies beyond it is not drawn
    };
    std::vector<Rect> regions;  // the dark boxes of the regions that show cues, under their lines
    std::vector<Line> lines;
    double fontSize = 0;
    bool moving = false;  // a region is rolling up: the next frame looks different
};

// The lines of the captions in force, in `picture` (the rectangle the picture is drawn in, in the
// drawing's coordinates), all laid out afresh in their order: captions without a line setting stack
// upwards from the bottom, a caption that would overlap one before it moves off it, and regions show
// their last lines.
CaptionLayout layoutCaptions(const std::vector<Caption>& captions, const Rect& picture);
// The same with the lowest `keptClear` points of the picture left free (a player's controls over
// them): the captions stack upwards from above that strip and none goes into it; their size still
// follows the whole picture.
CaptionLayout layoutCaptions(const std::vector<Caption>& captions, const Rect& picture, double keptClear);
void drawCaptions(DrawingContext& context, const CaptionLayout& layout);

}  // namespace gfx
