#pragma once
// Timed text over moving pictures (subtitles), laid out in the rectangle the picture occupies the way
// the platform's player shows them: white text on a dark backing, a twentieth of the picture's height
// high, each line centred near the picture's bottom unless the caption places itself (the WebVTT cue
// settings line, position and align).
//
//   gfx::Caption caption;
//   caption.spans = {{"Mind the ", {}}, {"tide", {.italic = true}}, {"\nnow", {}}};
//   gfx::CaptionLayout layout = gfx::layoutCaptions({caption}, pictureRect);
//   gfx::drawCaptions(context, layout);
//
// Left to right text only; no regions, vertical text or ruby.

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

struct Caption {
    std::vector<CaptionSpan> spans;
    // Where the lines go from top to bottom: nothing stacks them at the bottom; with snapToLines a
    // line number (0 the top line, -1 the bottom one), else a percentage of the picture's height.
    std::optional<double> line;
    bool snapToLines = true;
    CaptionLineAlign lineAlign = CaptionLineAlign::Start;
    // Where the box goes from left to right, a percentage of the picture's width (nothing: by align).
    std::optional<double> position;
    CaptionPositionAlign positionAlign = CaptionPositionAlign::Auto;
    CaptionAlign align = CaptionAlign::Center;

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
    };
    std::vector<Line> lines;
    double fontSize = 0;
};

// The lines of the captions in force, in `picture` (the rectangle the picture is drawn in, in the
// drawing's coordinates). Captions without a line setting stack upwards from the bottom in order.
CaptionLayout layoutCaptions(const std::vector<Caption>& captions, const Rect& picture);
// The same with the lowest `keptClear` points of the picture left free (a player's controls over
// them): the captions stack upwards from above that strip and none goes into it; their size still
// follows the whole picture.
CaptionLayout layoutCaptions(const std::vector<Caption>& captions, const Rect& picture, double keptClear);
void drawCaptions(DrawingContext& context, const CaptionLayout& layout);

}  // namespace gfx
