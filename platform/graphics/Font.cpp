/*
 * Turns font names and weights into installed faces through pango, lays attributed text out into
 * measured lines, draws those lines with cairo and remembers the measurements. A Font resolves its
 * face once, on construction, and scales that face's per-em metrics by its own size. Measuring
 * goes from measureText through a key and a cache to LaidOutText, whose constructor does the whole
 * layout; its draw just replays the stored lines. One mutex guards the shared pango context, the
 * face cache and the measurement cache. It is not recursive, so code holding it must not construct
 * a Font other than by copying, nor call measureText.
 */
#include "graphics/Font.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "foundation/Sanitizers.h"
#include "graphics/AttributedString.h"
#include "graphics/TextLayout.h"
#include "graphics/TextMeasurements.h"
#include "graphics/detail/TextEngine.h"

#if defined(VANTOR_ADDRESS_SANITIZER)
// Fontconfig stores the values of its cached patterns as offsets rather than pointers, so the leak
// checker cannot see that they are still reachable from pango's font map caches: every program that
// lays out text would report them. The one place this project tells the leak checker so; the
// session-bus library that the desktop window's SDL opens keeps a buffer for the process's life too,
// and the media session's bus library does not free a bus it failed to open (once, when no session bus
// is there). Of the X library, only what a connection broken while it was being opened leaves in
// flight: the screen's default graphics context it was making. The connection itself, left where it
// broke, stays held (display/DisplayGuard.cpp), and any other X allocation is reported.
extern "C" const char* __lsan_default_suppressions() {
    // The sanitizer's runtime finds this function by its exact name, hence the C linkage. Each
    // entry is matched as a substring of the module, function or source file names in an
    // allocation's stack.
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libsystemd.so\nleak:XCreateGC\n";
}
#endif

namespace gfx {

namespace detail {

// Held by measureText around a whole layout, and by resolveFace and purgeTextMeasurements.
// textContext() and LaidOutText do not take it themselves, so whoever calls them must already have
// it.
std::mutex& textLock() {
    static std::mutex lock;
    return lock;
}

// The static initializer makes creation thread-safe, but not later use: pango contexts and layouts
// must not be used from two threads at once, so callers work with the result under textLock().
PangoContext* textContext() {
    // Created once and kept for the life of the process.
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* ctx = pango_font_map_create_context(map);
        g_object_unref(map);  // the context keeps it
        cairo_font_options_t* fo = cairo_font_options_create();
        // Unhinted outlines and metrics: sizes scale linearly and do not depend on the device.
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx, fo);
        cairo_font_options_destroy(fo);
        // With rounding on, pango moves glyphs to whole units, and those errors would add up along
        // a line and make widths grow unevenly with the size.
        pango_context_set_round_glyph_positions(ctx, FALSE);
        // A fixed language keeps shaping and line breaking independent of the process's locale.
        // The base direction decides for paragraphs without strongly directional characters;
        // others still take their direction from their text, which is a layout's default.
        pango_context_set_language(ctx, pango_language_from_string("en"));
        pango_context_set_base_dir(ctx, PANGO_DIRECTION_LTR);
        return ctx;
    }();
    return context;
}

namespace {

// Per-em metrics of a loaded font, read from its tables as the design's toolkit reads them
// (horizontal header ascender, descender and line gap; OS/2 cap and x heights).
EmMetrics emMetricsOf(PangoFont* font) {
    // An early return hands back the defaults of EmMetrics, which are also the fallbacks for the
    // ascender and descender below.
    EmMetrics m;
    hb_font_t* pangoHb = pango_font_get_hb_font(font);
    if (!pangoHb) return m;
    hb_face_t* face = hb_font_get_face(pangoHb);
    unsigned upem = hb_face_get_upem(face);
    if (upem == 0) return m;
    // At a scale equal to the units per em, positions come back in the font's own units, whatever
    // size pango loaded it at. With 2048 units per em, an ascender of 1854 gives 1854 / 2048,
    // about 0.905. This font is ours to destroy; the one from pango belongs to the PangoFont.
    hb_font_t* unscaled = hb_font_create(face);  // scale = upem
    hb_font_set_scale(unscaled, static_cast<int>(upem), static_cast<int>(upem));
    auto read = [&](hb_ot_metrics_tag_t tag, double fallback) {
        hb_position_t position = 0;
        if (hb_ot_metrics_get_position(unscaled, tag, &position)) return position / double(upem);
        return fallback;
    };
    // HarfBuzz makes up a value when the font has no such metric, so no default is needed here,
    // unlike in read.
    auto readWithFallback = [&](hb_ot_metrics_tag_t tag) {
        hb_position_t position = 0;
        hb_ot_metrics_get_position_with_fallback(unscaled, tag, &position);
        return position / double(upem);
    };
    m.ascender = read(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, m.ascender);
    m.descender = read(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, m.descender);
    // The rest of the code counts on a descender that is negative below the baseline: lineHeight
    // subtracts it and the layout negates it. A font that stores it as a positive number is turned
    // round here.
    if (m.descender > 0) m.descender = -m.descender;
    m.lineGap = std::max(0.0, read(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, 0));
    m.capHeight = readWithFallback(HB_OT_METRICS_TAG_CAP_HEIGHT);
    m.xHeight = readWithFallback(HB_OT_METRICS_TAG_X_HEIGHT);
    hb_font_destroy(unscaled);
    return m;
}

// Pango stores sizes in 1/1024 units, so a stored 16384 is 16. This is the size per-em metrics are
// multiplied by for a loaded font, which may be a fallback that has no Font object.
double absoluteSizeOf(PangoFont* font) {
    PangoFontDescription* d = pango_font_describe_with_absolute_size(font);
    double size = pango_font_description_get_size(d) / double(PANGO_SCALE);
    pango_font_description_free(d);
    return size;
}

// The limits lie between the hundreds, so in-between weights get the nearest name: 380 is
// "Regular", 700 is "Bold". Oblique counts as italic. A regular italic is plain "Italic", a bold
// one "Bold Italic".
std::string styleName(PangoFontDescription* d) {
    int weight = pango_font_description_get_weight(d);
    bool italic = pango_font_description_get_style(d) != PANGO_STYLE_NORMAL;
    std::string style;
    if (weight <= 150)
        style = "Thin";
    else if (weight <= 250)
        style = "ExtraLight";
    else if (weight <= 350)
        style = "Light";
    else if (weight <= 450)
        style = italic ? "" : "Regular";
    else if (weight <= 550)
        style = "Medium";
    else if (weight <= 650)
        style = "SemiBold";
    else if (weight <= 750)
        style = "Bold";
    else if (weight <= 850)
        style = "ExtraBold";
    else
        style = "Black";
    if (italic) style += style.empty() ? "Italic" : " Italic";
    return style;
}

}  // namespace

// Never answers null. Pango may load a substitute for a family that is not installed, so callers
// compare matchedFamily to learn what they got; if nothing loads, it stays empty and the metrics
// keep their defaults. Takes textLock(), so it must not be called with the lock held.
std::shared_ptr<const FontFace> resolveFace(const std::string& pangoFamily, int weight, bool italic) {
    std::lock_guard<std::mutex> guard(textLock());
    static std::map<std::tuple<std::string, int, bool>, std::shared_ptr<const FontFace>> cache;
    auto key = std::make_tuple(pangoFamily, weight, italic);
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    auto face = std::make_shared<FontFace>();
    face->pangoFamily = pangoFamily;
    face->weight = weight;
    face->italic = italic;
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, pangoFamily.c_str());
    pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // The size does not affect the metrics, which emMetricsOf reads in font units. That is why the
    // cache key has no size and one face serves every size.
    pango_font_description_set_absolute_size(d, 16.0 * PANGO_SCALE);
    PangoContext* ctx = textContext();
    PangoFont* font = pango_font_map_load_font(pango_context_get_font_map(ctx), ctx, d);
    pango_font_description_free(d);
    if (font) {
        PangoFontDescription* matched = pango_font_describe(font);
        const char* family = pango_font_description_get_family(matched);
        face->matchedFamily = family ? family : "";
        face->matchedStyle = styleName(matched);
        pango_font_description_free(matched);
        face->metrics = emMetricsOf(font);
        g_object_unref(font);
    }
    // A face that failed to load is cached too, so it is not looked up again. Entries last as long
    // as the process; purgeTextMeasurements does not touch them.
    cache.emplace(key, face);
    return face;
}

// The caller owns the description and frees it. It asks for the family that was requested, not the
// matched one, so pango repeats the same match at the wanted size.
PangoFontDescription* newFontDescription(const Font& font) {
    const FontFace& face = font.face();
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, face.pangoFamily.c_str());
    pango_font_description_set_weight(d, static_cast<PangoWeight>(face.weight));
    pango_font_description_set_style(d, face.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    double size = std::max(0.0, font.pointSize());
    // An absolute size bypasses pango's dots-per-inch scaling, so one point stays one layout unit:
    // 12.5 becomes 12800. Zero and negative sizes end up at the smallest positive value, 1/1024.
    pango_font_description_set_absolute_size(d, std::max(1.0, std::round(size * PANGO_SCALE)));
    return d;
}

// ---- LaidOutText ----

namespace {

// A half-open byte range in the repaired UTF-8 text, not in the original run, whose length can
// differ. Entries stand in the same order as the string's runs, so one index serves both lists.
struct ByteRun {
    std::size_t start = 0, end = 0;
    Font font;
};

// A laid-out line's own text with its runs' attributes, then an ellipsis in the last one's: laid out
// alone on one line, pango shortens it when the ellipsis does not fit.
AttributedString lineWithEllipsis(const std::string& utf8, const std::vector<ByteRun>& byteRuns,
                                  const std::vector<AttributedString::Run>& runs,
                                  const PangoLayoutLine& line) {
    const std::size_t start = static_cast<std::size_t>(line.start_index);
    // The line break is trimmed next, or the ellipsis would land on a line of its own.
    std::size_t end = std::min(utf8.size(), start + static_cast<std::size_t>(line.length));
    while (end > start && (utf8[end - 1] == '\n' || utf8[end - 1] == '\r')) --end;
    AttributedString cut;
    const Attributes* lastAttributes = nullptr;
    // Each run adds the part of it that lies within the line. For a line over bytes 10 to 25 and
    // runs 0–12 and 12–30, the pieces are 10–12 and 12–25, and the ellipsis takes the second run's
    // attributes. On a blank line no run overlaps, so the ellipsis has no attributes and falls
    // back to the default font.
    for (std::size_t i = 0; i < byteRuns.size() && i < runs.size(); ++i) {
        const std::size_t from = std::max(start, byteRuns[i].start);
        const std::size_t to = std::min(end, byteRuns[i].end);
        if (from >= to) continue;
        cut.append(utf8.substr(from, to - from), runs[i].attributes);
        lastAttributes = &runs[i].attributes;
    }
    cut.append("\u2026", lastAttributes ? *lastAttributes : Attributes{});
    return cut;
}

guint16 channel16(double c) {
    return static_cast<guint16>(std::lround(std::clamp(c, 0.0, 1.0) * 65535.0));
}

// The list takes ownership of the attribute, so callers do not free it. Both indices are bytes,
// with the end exclusive.
void insert(PangoAttrList* list, PangoAttribute* attr, std::size_t start, std::size_t end) {
    attr->start_index = static_cast<guint>(start);
    attr->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, attr);
}

// Null both when the attribute is absent and when it holds another type, so a kerning stored as an
// integer, for example, is ignored rather than converted.
template <class T>
const T* get(const Attributes& attributes, const char* name) {
    auto it = attributes.find(name);
    return it == attributes.end() ? nullptr : std::get_if<T>(&it->second);
}

}  // namespace

// Runs under the caller's textLock(). The stored lines point into layout_, or into tail_'s layout
// for a shortened last line, so neither layout may be changed or freed while the lines are in use.
LaidOutText::LaidOutText(const AttributedString& text, const TextLayoutOptions& options) : options_(options) {
    layout_ = pango_layout_new(textContext());

    // Text and attributes, run by run; invalid UTF-8 is replaced so that pango takes the text whole.
    std::string utf8;
    std::vector<ByteRun> byteRuns;
    PangoAttrList* list = pango_attr_list_new();
    const std::vector<AttributedString::Run> runs = text.runs();
    for (const AttributedString::Run& run : runs) {
        // Offsets are taken from the growing repaired text, because a replacement character has
        // three bytes and can make a run longer than it was.
        std::size_t start = utf8.size();
        gchar* valid = g_utf8_make_valid(run.text.data(), static_cast<gssize>(run.text.size()));
        utf8 += valid;
        g_free(valid);
        std::size_t end = utf8.size();
        const Font* font = get<Font>(run.attributes, kFontAttribute);
        Font runFont = font ? *font : options.defaultFont;
        byteRuns.push_back({start, end, runFont});
        PangoFontDescription* d = newFontDescription(runFont);
        insert(list, pango_attr_font_desc_new(d), start, end);
        pango_font_description_free(d);
        if (const Color* c = get<Color>(run.attributes, kForegroundColorAttribute)) {
            insert(list, pango_attr_foreground_new(channel16(c->r), channel16(c->g), channel16(c->b)), start,
                   end);
            // Pango reads an alpha of 0 as "not set"; the smallest alpha stays invisible.
            guint16 alpha = std::max<guint16>(1, channel16(c->a));
            insert(list, pango_attr_foreground_alpha_new(alpha), start, end);
        }
        if (const Color* c = get<Color>(run.attributes, kBackgroundColorAttribute)) {
            insert(list, pango_attr_background_new(channel16(c->r), channel16(c->g), channel16(c->b)), start,
                   end);
            insert(list, pango_attr_background_alpha_new(std::max<guint16>(1, channel16(c->a))), start, end);
        }
        if (const double* rise = get<double>(run.attributes, kBaselineOffsetAttribute))
            insert(list, pango_attr_rise_new(static_cast<int>(std::lround(*rise * PANGO_SCALE))), start, end);
        if (const double* kern = get<double>(run.attributes, kKernAttribute))
            insert(list, pango_attr_letter_spacing_new(static_cast<int>(std::lround(*kern * PANGO_SCALE))),
                   start, end);
        // Any non-zero style draws a single underline.
        if (const long long* underline = get<long long>(run.attributes, kUnderlineStyleAttribute);
            underline && *underline != 0)
            insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
    }
    pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.size()));
    // The layout keeps its own reference to the list, so ours can go right away.
    pango_layout_set_attributes(layout_, list);
    pango_attr_list_unref(list);
    PangoFontDescription* defaultDescription = newFontDescription(options.defaultFont);
    pango_layout_set_font_description(layout_, defaultDescription);
    pango_font_description_free(defaultDescription);

    // Wrapping and truncation.
    const bool limited = std::isfinite(options.maxWidth) && options.maxWidth > 0;
    const int maxLines = std::max(0, options.maxLines);
    const LineBreakMode mode = options.lineBreakMode;
    const bool truncating = mode == LineBreakMode::TruncatingHead || mode == LineBreakMode::TruncatingTail ||
                            mode == LineBreakMode::TruncatingMiddle;
    bool wraps = limited;
    // A single clipped line is left unwrapped and may run past the width; wrapping would drop
    // whole words instead of cutting at the edge. A single truncating line keeps its width,
    // because pango needs one to place an ellipsis.
    if (limited && maxLines == 1 && (mode == LineBreakMode::Clip || truncating)) wraps = truncating;
    if (wraps) {
        // Rounded down, so that pango never gets more room than was asked for.
        pango_layout_set_width(layout_, static_cast<int>(std::floor(options.maxWidth * PANGO_SCALE)));
        // Outside character wrapping, lines break between words, and inside a word only when it
        // does not fit on a line by itself.
        pango_layout_set_wrap(layout_,
                              mode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        if (truncating && maxLines > 0) {
            pango_layout_set_ellipsize(layout_, mode == LineBreakMode::TruncatingHead ? PANGO_ELLIPSIZE_START
                                                : mode == LineBreakMode::TruncatingMiddle
                                                    ? PANGO_ELLIPSIZE_MIDDLE
                                                    : PANGO_ELLIPSIZE_END);
            // A negative height limits the lines of each paragraph, not of the whole text. With a
            // limit of 2, two long paragraphs can still give four lines, so the count is cut again
            // below.
            pango_layout_set_height(layout_, -maxLines);
        }
    } else {
        pango_layout_set_width(layout_, -1);
    }

    // Leaves no lines and a default result, so draw paints nothing. The check for a trailing line
    // break below needs at least one byte.
    if (utf8.empty()) return;

    auto fontAtByte = [&](std::size_t index) -> const Font& {
        for (const ByteRun& r : byteRuns)
            if (index >= r.start && index < r.end) return r.font;
        // Reached for an index at the very end of the text, which lies in no half-open run; the
        // last run's font stands in.
        return byteRuns.empty() ? options_.defaultFont : byteRuns.back().font;
    };

    int count = pango_layout_get_line_count(layout_);
    // A final line break ends the last line; it does not open an empty one.
    if (count > 1 && utf8.back() == '\n') {
        // For "a\n" pango reports two lines and one is counted; for "a\n\n" it reports three and
        // two are counted, so a deliberate blank line stays.
        PangoLayoutLine* last = pango_layout_get_line_readonly(layout_, count - 1);
        if (last && last->length == 0) --count;
    }
    const int kept = maxLines > 0 ? std::min(count, maxLines) : count;
    double top = 0, widest = 0;
    for (int i = 0; i < kept; ++i) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, i);
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        // The line's height comes from the fonts pango really used, fallback fonts included,
        // rather than from pango's own logical height. Each maximum is taken separately: runs with
        // ascent 10 and descent 3, and ascent 8 and descent 4, need 14 before the gap.
        double ascent = 0, descent = 0, gap = 0;
        bool any = false;
        for (GSList* item = line->runs; item; item = item->next) {
            auto* run = static_cast<PangoGlyphItem*>(item->data);
            PangoFont* font = run->item->analysis.font;
            if (!font) continue;
            EmMetrics m = emMetricsOf(font);
            double size = absoluteSizeOf(font);
            ascent = std::max(ascent, m.ascender * size);
            descent = std::max(descent, -m.descender * size);
            gap = std::max(gap, m.lineGap * size);
            any = true;
        }
        // A blank line has no glyph runs. It takes its height from the font at its position, so
        // that empty paragraphs do not collapse.
        if (!any) {
            const Font& font = fontAtByte(static_cast<std::size_t>(line->start_index));
            ascent = font.ascender();
            descent = -font.descender();
            gap = font.leading();
        }
        Line l;
        l.line = line;
        l.width = logical.width / double(PANGO_SCALE);
        l.logicalX = logical.x / double(PANGO_SCALE);
        l.top = top;
        l.ascent = ascent;
        // The gap lies below the descent, so the baseline is always the top plus the ascent.
        l.height = ascent + descent + gap;
        lines_.push_back(l);
        top += l.height;
        widest = std::max(widest, l.width);
    }
    // Lines dropped at the limit: the last kept one ends with an ellipsis, as a paragraph that runs
    // over its own lines does (pango counts the limit per paragraph and marks only those).
    if (wraps && mode == LineBreakMode::TruncatingTail && maxLines > 0 && kept < count && !lines_.empty()) {
        Line& last = lines_.back();
        // Copied rather than built afresh: a default TextLayoutOptions constructs a default Font,
        // which would take textLock() again and deadlock. The nested layout gets a single line's
        // text and a limit of one line, so the nesting ends there.
        TextLayoutOptions oneLine = options_;
        oneLine.maxLines = 1;
        tail_ = std::make_unique<LaidOutText>(lineWithEllipsis(utf8, byteRuns, runs, *last.line), oneLine);
        if (!tail_->lines_.empty()) {
            const Line& replacement = tail_->lines_.front();
            // The total already includes the old height, so only the difference is added: 40 in
            // all, with a last line going from 20 to 23, gives 43. The line's own top does not
            // move.
            top += replacement.height - last.height;
            last.line = replacement.line;
            last.width = replacement.width;
            last.logicalX = replacement.logicalX;
            last.ascent = replacement.ascent;
            last.height = replacement.height;
            // Recomputed from all lines, because the replaced line may have been the widest.
            widest = 0;
            for (const Line& line : lines_) widest = std::max(widest, line.width);
        }
    }
    // An unwrapped clipped line can be wider than the limit, but the reported size stays within
    // it.
    if (limited) widest = std::min(widest, options.maxWidth);
    result_.size = Size{widest, top};
    result_.lineCount = kept;
    result_.truncated = kept < count || pango_layout_is_ellipsized(layout_) ||
                        (limited && !wraps && lines_.size() == 1 && lines_[0].width > options.maxWidth);
    if (!lines_.empty()) {
        result_.firstBaseline = lines_.front().top + lines_.front().ascent;
        result_.lastBaseline = lines_.back().top + lines_.back().ascent;
    }
}

LaidOutText::~LaidOutText() {
    if (layout_) g_object_unref(layout_);
}

void LaidOutText::draw(cairo_t* cr, const Rect& rect) const {
    const Color& c = options_.defaultColor;
    // This colour shows wherever the text has no foreground attribute of its own; pango applies
    // those itself while drawing.
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    for (const Line& line : lines_) {
        // Subtracting the logical offset puts the line's logical box, not its origin, at the left
        // edge of the rectangle.
        double x = rect.minX() - line.logicalX;
        // Negative when the line is wider than the rectangle. With 100 of width and a line of 140,
        // a centred line starts 20 to the left and overhangs equally on both sides, and a
        // right-aligned one starts 40 to the left.
        double room = rect.width() - line.width;
        switch (options_.alignment) {
            case TextAlignment::Center:
                x += room / 2;
                break;
            case TextAlignment::Right:
                x += room;
                break;
            default:
                break;
        }
        // Pango draws a line with the current point as the left end of its baseline, hence the
        // added ascent.
        cairo_move_to(cr, x, rect.minY() + line.top + line.ascent);
        pango_cairo_show_layout_line(cr, line.line);
    }
}

}  // namespace detail

namespace {

// Measurements by everything that shapes the text (colours and alignment do not): a list lays out
// each row's texts twice (its height, then its frames) and again whenever the row scrolls back in.
// Two generations of at most kMeasurementsKept each: the older one is dropped when the newer fills,
// and a hit in the older one moves to the newer.
class MeasurementCache {
  public:
    static constexpr std::size_t kMeasurementsKept = 2048;

    // Builds a binary key in which different inputs must not run together: numbers are eight raw
    // bytes, names end in a zero byte, and texts are preceded by their length. A font's name
    // stands for its family, weight and slant, which follow from it. Anything new that changes a
    // layout's size has to be added here, or stale measurements will be returned.
    static std::string keyOf(const AttributedString& text, const TextLayoutOptions& options) {
        std::string key;
        key.reserve(text.string().size() + 64);
        auto addNumber = [&key](double value) {
            key.append(reinterpret_cast<const char*>(&value), sizeof value);
        };
        auto addFont = [&](const Font& font) {
            key += font.name();
            key += '\0';
            addNumber(font.pointSize());
        };
        addNumber(options.maxWidth);
        addNumber(options.maxLines);
        addNumber(static_cast<double>(options.lineBreakMode));
        addFont(options.defaultFont);
        for (const AttributedString::Run& run : text.runs()) {
            key += '\x1e';
            // With the length in front, a text that itself contains a separator byte cannot pass
            // for the start of another run.
            addNumber(static_cast<double>(run.text.size()));
            key += run.text;
            for (const auto& [name, value] : run.attributes) {
                // Leaving these out lets the same text in another colour reuse its measurement.
                if (name == kForegroundColorAttribute || name == kBackgroundColorAttribute) continue;
                key += '\x1f';
                key += name;
                key += '\0';
                std::visit(
                    [&](const auto& v) {
                        using V = std::decay_t<decltype(v)>;
                        if constexpr (std::is_same_v<V, Font>) {
                            addFont(v);
                        } else if constexpr (std::is_same_v<V, Color>) {
                            addNumber(v.r), addNumber(v.g), addNumber(v.b), addNumber(v.a);
                        } else if constexpr (std::is_same_v<V, std::string>) {
                            addNumber(static_cast<double>(v.size()));
                            key += v;
                        } else {
                            addNumber(static_cast<double>(v));
                        }
                    },
                    value);
            }
        }
        return key;
    }

    // Under the text lock.
    const TextLayoutResult* find(const std::string& key) {
        // The pointer leads into the cache and is good only until a later store or clear, so the
        // caller copies the result while it still holds the lock.
        if (auto it = current_.find(key); it != current_.end()) return &it->second;
        auto old = previous_.find(key);
        if (old == previous_.end()) return nullptr;
        // Copied before the erase, and before store, which may discard the whole older generation.
        TextLayoutResult result = old->second;
        previous_.erase(old);
        return &store(key, result);
    }
    const TextLayoutResult& store(const std::string& key, const TextLayoutResult& result) {
        if (current_.size() >= kMeasurementsKept) {
            // When the 2049th entry arrives, the full generation replaces the older one, whose
            // entries are lost unless a hit had moved them. The clear is needed because a
            // moved-from map has no specified contents.
            previous_ = std::move(current_);
            current_.clear();
        }
        return current_.emplace(key, result).first->second;
    }
    void clear() {
        current_.clear();
        previous_.clear();
    }

  private:
    std::unordered_map<std::string, TextLayoutResult> current_;
    std::unordered_map<std::string, TextLayoutResult> previous_;
};

MeasurementCache& measurements() {
    static auto* cache = new MeasurementCache;  // never destroyed: text may be measured at exit
    return *cache;
}

}  // namespace

// Empty text gets a default result without taking the lock. The key is built before locking to
// keep the locked part short. The layout is declared after the guard, so its pango objects are
// also released under the lock, and the result is copied out before unlocking.
TextLayoutResult measureText(const AttributedString& text, const TextLayoutOptions& options) {
    if (text.empty()) return {};
    const std::string key = MeasurementCache::keyOf(text, options);
    std::lock_guard<std::mutex> guard(detail::textLock());
    if (const TextLayoutResult* known = measurements().find(key)) return *known;
    detail::LaidOutText laidOut(text, options);
    return measurements().store(key, laidOut.result());
}

void purgeTextMeasurements() {
    std::lock_guard<std::mutex> guard(detail::textLock());
    measurements().clear();
}

// ---- Font ----

namespace {

struct ParsedName {
    std::string family;
    FontWeight weight = FontWeight::Regular;
    bool italic = false;
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// Splits at the first dash: "Helvetica-BoldOblique" gives family "Helvetica" and style
// "boldoblique", then italic and "bold". Without a dash the whole name is the family, so
// "Helvetica Bold" is Regular in weight.
ParsedName parseName(std::string_view name) {
    ParsedName parsed;
    std::size_t dash = name.find('-');
    parsed.family = std::string(name.substr(0, dash));
    if (dash == std::string_view::npos) return parsed;
    std::string style = lower(name.substr(dash + 1));
    for (const char* slant : {"italic", "oblique"}) {
        if (std::size_t at = style.find(slant); at != std::string::npos) {
            parsed.italic = true;
            // Erases through to the end, so whatever follows the slant, as in "ItalicMT", is not
            // searched for a weight.
            style.erase(at);
        }
    }
    // The first word found anywhere in the style wins, so longer words must come before those they
    // contain: with "bold" ahead of "semibold", a semibold face would turn out Bold. A style with
    // no known word stays Regular.
    static const std::pair<const char*, FontWeight> weights[] = {
        {"ultralight", FontWeight::UltraLight},
        {"extralight", FontWeight::UltraLight},
        {"thin", FontWeight::Thin},
        {"light", FontWeight::Light},
        {"regular", FontWeight::Regular},
        {"roman", FontWeight::Regular},
        {"book", FontWeight::Regular},
        {"medium", FontWeight::Medium},
        {"semibold", FontWeight::Semibold},
        {"demibold", FontWeight::Semibold},
        {"extrabold", FontWeight::Heavy},
        {"heavy", FontWeight::Heavy},
        {"bold", FontWeight::Bold},
        {"black", FontWeight::Black},
    };
    for (const auto& [word, weight] : weights) {
        if (style.find(word) != std::string::npos) {
            parsed.weight = weight;
            break;
        }
    }
    return parsed;
}

// The installed face for a family of the design.
std::string installedFamily(const std::string& family) {
    std::string f = lower(family);
    // Tested first, so that "Sans Mono" names count as monospaced. The serif test then leaves out
    // names containing "sans", or "Sans Serif" would match on "serif". All other families, the
    // system one included, get the sans face.
    if (f.find("courier") != std::string::npos || f.find("mono") != std::string::npos ||
        f.find("menlo") != std::string::npos)
        return "Liberation Mono";
    if ((f.find("times") != std::string::npos || f.find("georgia") != std::string::npos ||
         f.find("serif") != std::string::npos) &&
        f.find("sans") == std::string::npos)
        return "Liberation Serif";
    return "Liberation Sans";
}

// parseName reads each of these back as the same weight, so a system font's name and a font
// created from that name agree. Regular is empty, which leaves the name without a dash.
const char* weightSuffix(FontWeight weight) {
    switch (weight) {
        case FontWeight::UltraLight:
            return "UltraLight";
        case FontWeight::Thin:
            return "Thin";
        case FontWeight::Light:
            return "Light";
        case FontWeight::Regular:
            return "";
        case FontWeight::Medium:
            return "Medium";
        case FontWeight::Semibold:
            return "Semibold";
        case FontWeight::Bold:
            return "Bold";
        case FontWeight::Heavy:
            return "Heavy";
        case FontWeight::Black:
            return "Black";
    }
    return "";
}

constexpr const char* kSystemFamily = "System";

}  // namespace

// The sans family with its own Thin, Light, Medium and Black faces; Liberation Sans has only Regular
// and Bold, where every other weight would collapse.
constexpr const char* kWeightedSansFamily = "Roboto";

// Regular, Semibold and Bold stay on Liberation Sans, which is metric-compatible with the design's
// Helvetica family, so widths and truncation points of most text read as designed; the lighter and
// the heavier weights take Roboto's faces, when it is installed.
bool takesWeightedSans(FontWeight weight) {
    return weight != FontWeight::Regular && weight != FontWeight::Semibold && weight != FontWeight::Bold;
}

std::shared_ptr<const detail::FontFace> designFace(const std::string& family, FontWeight weight,
                                                   bool italic) {
    std::string installed = installedFamily(family);
    if (installed == "Liberation Sans" && takesWeightedSans(weight)) {
        auto face = detail::resolveFace(kWeightedSansFamily, static_cast<int>(weight), italic);
        // Pango answers with some substitute when the family is missing, so only an exact match is
        // taken; otherwise the choice falls back to Liberation Sans. Weight values are passed on
        // as pango's numeric weights.
        if (face->matchedFamily == kWeightedSansFamily) return face;
    }
    return detail::resolveFace(installed, static_cast<int>(weight), italic);
}

Font::Font(std::string name, std::string family, double size, FontWeight weight, bool italic)
    : name_(std::move(name)), family_(std::move(family)), size_(size), weight_(weight), italic_(italic) {
    // Looks the face up under textLock(), which is why no Font may be constructed by name or by
    // default while that lock is held. Copying one is fine, as it only shares the face.
    face_ = designFace(family_, weight_, italic_);
}

Font::Font() : Font(kSystemFamily, kSystemFamily, kSystemFontSize, FontWeight::Regular, false) {}

// Keeps the full name as given, for the measurement key and description(), while the family is
// just the part before the dash.
Font Font::named(std::string_view name, double size) {
    ParsedName parsed = parseName(name);
    return Font(std::string(name), parsed.family, size, parsed.weight, parsed.italic);
}

Font Font::system(double size, FontWeight weight) {
    std::string suffix = weightSuffix(weight);
    std::string name = suffix.empty() ? kSystemFamily : std::string(kSystemFamily) + "-" + suffix;
    return Font(name, kSystemFamily, size, weight, false);
}

Font Font::boldSystem(double size) {
    return system(size, FontWeight::Bold);
}

Font Font::italicSystem(double size) {
    return Font(std::string(kSystemFamily) + "-Italic", kSystemFamily, size, FontWeight::Regular, true);
}

bool Font::isSystemFont() const {
    return family_ == kSystemFamily;
}

Font Font::withSize(double size) const {
    // The copy shares the resolved face, whose metrics are per em, so a new size needs neither a
    // lookup nor the lock.
    Font copy = *this;
    copy.size_ = size;
    return copy;
}

const std::string& Font::matchedFamily() const {
    return face_->matchedFamily;
}
const std::string& Font::matchedStyle() const {
    return face_->matchedStyle;
}

double Font::ascender() const {
    return face_->metrics.ascender * size_;
}
double Font::descender() const {
    return face_->metrics.descender * size_;
}
double Font::capHeight() const {
    return face_->metrics.capHeight * size_;
}
double Font::xHeight() const {
    return face_->metrics.xHeight * size_;
}
double Font::leading() const {
    return face_->metrics.lineGap * size_;
}
double Font::lineHeight() const {
    // The descender is negative, so subtracting it adds its depth. Per-em values of 0.9, -0.2 and
    // 0.03 at size 10 give 9 + 2 + 0.3 = 11.3.
    return ascender() - descender() + leading();
}

double Font::widthOfText(std::string_view text) const {
    return sizeOfText(text).width;
}

Size Font::sizeOfText(std::string_view text) const {
    // Built before measureText takes the lock, as its default font is resolved under that same
    // lock.
    TextLayoutOptions options;
    options.defaultFont = *this;
    return measureText(AttributedString(std::string(text)), options).size;
}

// The returned width never exceeds a finite positive maxWidth, even for a clipped line that runs
// past it.
Size Font::boundingSizeOfText(std::string_view text, double maxWidth, int maxLines,
                              LineBreakMode mode) const {
    TextLayoutOptions options;
    options.defaultFont = *this;
    options.maxWidth = maxWidth;
    options.maxLines = maxLines;
    options.lineBreakMode = mode;
    return measureText(AttributedString(std::string(text)), options).size;
}

std::string Font::description() const {
    char size[32];
    // Trailing zeros are dropped, so a bold system font of 17 points reads "System-Bold 17".
    std::snprintf(size, sizeof size, "%g", size_);
    return name_ + " " + size;
}

}  // namespace gfx
