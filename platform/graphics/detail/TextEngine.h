#pragma once
// Internal to the graphics module: the pango side of fonts and text. Included only by .cpp files
// of platform/graphics, never by public headers.

#include <pango/pangocairo.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/AttributedString.h"
#include "graphics/Font.h"
#include "graphics/TextLayout.h"

namespace gfx::detail {

// Metrics per em; the descender is negative.
struct EmMetrics {
    double ascender = 0.9;
    double descender = -0.2;
    double lineGap = 0;
    double capHeight = 0.7;
    double xHeight = 0.5;
};

struct FontFace {
    std::string pangoFamily;  // the family asked of fontconfig
    int weight = 400;
    bool italic = false;
    std::string matchedFamily;
    std::string matchedStyle;
    EmMetrics metrics;
};

// Every pango call happens under this lock: the font map and its caches are shared.
std::mutex& textLock();
// The measuring context (lock held).
PangoContext* textContext();

std::shared_ptr<const FontFace> resolveFace(const std::string& pangoFamily, int weight, bool italic);
// A new description for the font at its absolute size; the caller frees it.
PangoFontDescription* newFontDescription(const Font& font);

// One laid-out text; construct and use with the lock held.
class LaidOutText {
  public:
    LaidOutText(const AttributedString& text, const TextLayoutOptions& options);
    ~LaidOutText();
    LaidOutText(const LaidOutText&) = delete;
    LaidOutText& operator=(const LaidOutText&) = delete;

    const TextLayoutResult& result() const { return result_; }
    // Draws the kept lines with their tops from rect's top, aligned within rect's width.
    void draw(cairo_t* cr, const Rect& rect) const;

  private:
    struct Line {
        PangoLayoutLine* line = nullptr;  // owned by layout_
        double width = 0;
        double logicalX = 0;
        double top = 0;
        double ascent = 0;
        double height = 0;
    };

    TextLayoutOptions options_;
    PangoLayout* layout_ = nullptr;
    std::vector<Line> lines_;
    // The last kept line again, with an ellipsis, when the limit dropped lines after it.
    std::unique_ptr<LaidOutText> tail_;
    TextLayoutResult result_;
};

}  // namespace gfx::detail
