#pragma once
// Measures attributed text the way labels and text fields lay it out: broken into lines for a width,
// limited to a number of lines, with the line-break mode deciding wrapping and truncation.
//
//   gfx::TextLayoutOptions options;
//   options.maxWidth = 280;
//   options.maxLines = 2;
//   options.defaultFont = label.font();
//   gfx::Size size = gfx::measureText(label.attributedText(), options).size;
//
// Each line is as high as the tallest font on it (ascender − descender + leading of that font).
// An empty text measures zero; a final line break adds no empty line.

#include <limits>

#include "graphics/AttributedString.h"
#include "graphics/Font.h"
#include "graphics/Geometry.h"

namespace gfx {

enum class TextAlignment : int { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

struct TextLayoutOptions {
    double maxWidth = std::numeric_limits<double>::infinity();
    int maxLines = 0;  // 0 = no limit
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    Font defaultFont;                                  // for text without a font attribute
    Color defaultColor = Color::black();               // for text without a foreground colour (drawing)
    TextAlignment alignment = TextAlignment::Natural;  // drawing
};

struct TextLayoutResult {
    Size size;                 // fractional; callers that need whole points round up
    int lineCount = 0;         // lines kept
    bool truncated = false;    // lines were dropped or a line was cut with an ellipsis
    double firstBaseline = 0;  // from the top
    double lastBaseline = 0;
};

TextLayoutResult measureText(const AttributedString& text, const TextLayoutOptions& options);

}  // namespace gfx
