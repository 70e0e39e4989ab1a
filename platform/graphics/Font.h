#pragma once
// Fonts: a face name (or the system font with a weight) and a size in points, with the metrics and
// the text measurement that labels, buttons and text fields lay out with.
//
//   gfx::Font light = gfx::Font::named("HelveticaNeue-Light", 14);
//   double w = light.widthOfText("Watch Now");
//   gfx::Size box = light.boundingSizeOfText(description, 300, 3);
//
// Text is shaped and broken into lines by pango over fontconfig. The design's faces are not installed
// here: every family is drawn with an installed face. The sans families (HelveticaNeue, the system
// font) draw Regular, Semibold and Bold with Liberation Sans, metric-compatible with Helvetica so that
// widths and truncation read as designed, and Thin, UltraLight, Light, Medium, Heavy and Black with
// Roboto's faces of those weights (Liberation Sans when Roboto is missing); other families take the
// nearest weight their face has. Layout uses unhinted metrics and unrounded glyph
// positions, so a measurement depends only on the text, the font and the installed face files.
// Thread-safe: text work is serialised on one lock.

#include <memory>
#include <string>
#include <string_view>

#include "graphics/Geometry.h"

namespace gfx {

// Weights on the OpenType scale.
enum class FontWeight : int {
    UltraLight = 100,
    Thin = 200,
    Light = 300,
    Regular = 400,
    Medium = 500,
    Semibold = 600,
    Bold = 700,
    Heavy = 800,
    Black = 900,
};

// How text that does not fit is broken or cut (raw values as the design's toolkit numbers them).
enum class LineBreakMode : int {
    WordWrap = 0,
    CharWrap = 1,
    Clip = 2,
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

namespace detail {
struct FontFace;
}

class Font {
  public:
    static constexpr double kSystemFontSize = 17;
    static constexpr double kSmallSystemFontSize = 12;

    Font();  // the system font at 17 points

    // A face by name: "HelveticaNeue", "HelveticaNeue-Light", "HelveticaNeue-BoldItalic"… The part after
    // the "-" names the weight and slant; an unknown family is drawn with the default sans face.
    static Font named(std::string_view name, double size);
    static Font system(double size, FontWeight weight = FontWeight::Regular);
    static Font boldSystem(double size);
    static Font italicSystem(double size);

    const std::string& name() const { return name_; }          // "HelveticaNeue-Light", "System-Medium"
    const std::string& familyName() const { return family_; }  // "HelveticaNeue", "System"
    double pointSize() const { return size_; }
    FontWeight weight() const { return weight_; }
    bool isItalic() const { return italic_; }
    bool isSystemFont() const;
    Font withSize(double size) const;

    // The installed face that draws this font.
    const std::string& matchedFamily() const;  // "Liberation Sans"
    const std::string& matchedStyle() const;   // "Regular", "Bold", "Italic"…

    // Metrics in points; the descender is negative (below the baseline).
    double ascender() const;
    double descender() const;
    double capHeight() const;
    double xHeight() const;
    double leading() const;     // the face's line gap
    double lineHeight() const;  // ascender − descender + leading

    // The width of the text without a width limit (of its widest line when it has line breaks).
    double widthOfText(std::string_view text) const;
    // The size of the text without a width limit; each line break starts a new line.
    Size sizeOfText(std::string_view text) const;
    // The size of the text broken into lines no wider than maxWidth, keeping at most maxLines lines
    // (0 = no limit). The width is that of the widest kept line.
    Size boundingSizeOfText(std::string_view text, double maxWidth, int maxLines = 0,
                            LineBreakMode mode = LineBreakMode::WordWrap) const;

    std::string description() const;  // "HelveticaNeue-Light 14"

    bool operator==(const Font& other) const { return name_ == other.name_ && size_ == other.size_; }

    // Internal: the resolved face.
    const detail::FontFace& face() const { return *face_; }

  private:
    Font(std::string name, std::string family, double size, FontWeight weight, bool italic);

    std::string name_;
    std::string family_;
    double size_ = kSystemFontSize;
    FontWeight weight_ = FontWeight::Regular;
    bool italic_ = false;
    std::shared_ptr<const detail::FontFace> face_;
};

}  // namespace gfx
