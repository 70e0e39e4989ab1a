#include "graphics/CaptionDisplay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "graphics/TextLayout.h"

namespace gfx {

namespace {

// Outside regions the text is a twentieth of the picture's height, as WebVTT's default; the backing
// reaches a quarter of that beyond the text on either side. Captions without a line setting end half
// that above the picture's bottom, where the platform's player puts them.
constexpr double kFontShare = 0.05;
constexpr double kPaddingEm = 0.25;
constexpr double kBottomMarginEm = 0.5;
// A region's lines are 6 % of the picture's height apart, its text 1.3 times smaller than that.
constexpr double kRegionLineShare = 0.06;
constexpr double kRegionFontRatio = 1.3;
// Boxes that touch do not overlap, whatever the rounding of the sums that placed them.
constexpr double kTolerance = 1e-6;

Font captionFont(const CaptionStyle& style, double size) {
    static constexpr const char* kNames[2][2] = {{"HelveticaNeue", "HelveticaNeue-Italic"},
                                                 {"HelveticaNeue-Bold", "HelveticaNeue-BoldItalic"}};
    return Font::named(kNames[style.bold][style.italic], size);
}

// The caption's text, one attributed string a line; empty lines are left out.
std::vector<AttributedString> captionLines(const Caption& caption, double size) {
    std::vector<AttributedString> lines(1);
    for (const CaptionSpan& span : caption.spans) {
        Attributes attributes{{kFontAttribute, captionFont(span.style, size)},
                              {kForegroundColorAttribute, Color::white()}};
        if (span.style.underline) attributes[kUnderlineStyleAttribute] = 1LL;
        std::size_t start = 0;
        while (start <= span.text.size()) {
            const std::size_t end = span.text.find('\n', start);
            const std::string piece = span.text.substr(start, end - start);
            if (!piece.empty()) lines.back().append(piece, attributes);
            if (end == std::string::npos) break;
            lines.emplace_back();
            start = end + 1;
        }
    }
    std::erase_if(lines, [](const AttributedString& line) { return line.empty(); });
    return lines;
}

double finiteOr(std::optional<double> value, double fallback) {
    return value && std::isfinite(*value) ? *value : fallback;
}

// The cue's box across `width` points from `left` (the picture's, or its region's): the computed
// position and its alignment, the size held to the room the position leaves on the alignment's side.
std::pair<double, double> boxAcross(const Caption& caption, double left, double width) {
    const CaptionAlign align = caption.align;
    const double position = std::clamp(finiteOr(caption.position, align == CaptionAlign::Left    ? 0.0
                                                                  : align == CaptionAlign::Right ? 100.0
                                                                                                 : 50.0),
                                       0.0, 100.0);
    CaptionPositionAlign anchor = caption.positionAlign;
    if (anchor == CaptionPositionAlign::Auto)
        anchor = align == CaptionAlign::Left    ? CaptionPositionAlign::LineLeft
                 : align == CaptionAlign::Right ? CaptionPositionAlign::LineRight
                                                : CaptionPositionAlign::Center;
    const double maximum = anchor == CaptionPositionAlign::LineLeft ? 100 - position
                           : anchor == CaptionPositionAlign::LineRight
                               ? position
                               : 2 * std::min(position, 100 - position);
    const double size = std::clamp(finiteOr(caption.size, 100), 0.0, maximum);
    const double x = anchor == CaptionPositionAlign::LineLeft    ? position
                     : anchor == CaptionPositionAlign::LineRight ? position - size
                                                                 : position - size / 2;
    return {left + x / 100 * width, size / 100 * width};
}

TextAlignment textAlignment(CaptionAlign align) {
    switch (align) {
        case CaptionAlign::Start:
        case CaptionAlign::Left:
            return TextAlignment::Left;
        case CaptionAlign::End:
        case CaptionAlign::Right:
            return TextAlignment::Right;
        default:
            return TextAlignment::Center;
    }
}

// A caption's lines measured in its box: each as high as the lines it breaks into (`slot` apart in a
// region, else as the text's own lines are).
struct Block {
    struct Measured {
        AttributedString text;
        Size size;
        double height = 0;
    };
    std::vector<Measured> lines;
    double height = 0;
    double firstLine = 0;  // the height of its first line as broken: a line number's step
};

Block measure(const Caption& caption, double fontSize, double textWidth, double slot) {
    TextLayoutOptions options;
    options.maxWidth = std::max(1.0, textWidth);
    options.defaultFont = captionFont({}, fontSize);
    Block block;
    for (auto& text : captionLines(caption, fontSize)) {
        const TextLayoutResult measured = measureText(text, options);
        const int broken = std::max(1, measured.lineCount);
        const double height = slot > 0 ? slot * broken : measured.size.height;
        if (block.lines.empty()) block.firstLine = height / broken;
        block.height += height;
        block.lines.push_back({std::move(text), measured.size, height});
    }
    return block;
}

// The block's lines with its top at `top`, in the box across from `left`, `width` wide.
std::vector<CaptionLayout::Line> placeLines(Block& block, double left, double width, double top,
                                            double padding, TextAlignment alignment,
                                            std::optional<Rect> clip) {
    std::vector<CaptionLayout::Line> lines;
    for (auto& m : block.lines) {
        const double w = m.size.width;
        const double x = alignment == TextAlignment::Left    ? left + padding
                         : alignment == TextAlignment::Right ? left + width - padding - w
                                                             : left + (width - w) / 2;
        const double textTop = top + (m.height - m.size.height) / 2;
        // A point to spare: broken again to exactly its widest line, a line could lose its last word.
        CaptionLayout::Line line{std::move(m.text), Rect(x, textTop, w + 1, m.size.height),
                                 Rect(x - padding, textTop, w + 2 * padding, m.size.height), alignment, clip};
        if (alignment == TextAlignment::Right)
            line.textRect.origin.x -= 1;
        else if (alignment == TextAlignment::Center)
            line.textRect.origin.x -= 0.5;
        top += m.height;
        if (clip && !line.backing.intersects(*clip)) continue;
        lines.push_back(std::move(line));
    }
    return lines;
}

bool within(const Rect& box, const Rect& area) {
    return box.minX() >= area.minX() - kTolerance && box.maxX() <= area.maxX() + kTolerance &&
           box.minY() >= area.minY() - kTolerance && box.maxY() <= area.maxY() + kTolerance;
}

bool overlapsAny(const Rect& box, const std::vector<Rect>& taken) {
    return std::any_of(taken.begin(), taken.end(), [&box](const Rect& other) {
        return std::min(box.maxX(), other.maxX()) - std::max(box.minX(), other.minX()) > kTolerance &&
               std::min(box.maxY(), other.maxY()) - std::max(box.minY(), other.minY()) > kTolerance;
    });
}

// How much of the box lies outside the area, from 0 to 1.
double outsideShare(const Rect& box, const Rect& area) {
    const double whole = box.width() * box.height();
    if (!(whole > 0)) return within(box, area) ? 0 : 1;
    const double w = std::max(0.0, std::min(box.maxX(), area.maxX()) - std::max(box.minX(), area.minX()));
    const double h = std::max(0.0, std::min(box.maxY(), area.maxY()) - std::max(box.minY(), area.minY()));
    return 1 - w * h / whole;
}

// A cue that snaps to lines: its line number's place in the title area, then a line at a time away from
// what it overlaps, first towards the area's middle, then the other way; where nothing is free, the
// place that left least of it outside the area.
double snappedTop(const Caption& caption, const Block& block, double left, double width, const Rect& area,
                  const std::vector<Rect>& taken) {
    const double step = block.firstLine;
    if (!(step > 0)) return area.minY();
    // Beyond the area every line number moves the same way; held near it, the steps stay few.
    const double reach = std::ceil(area.height() / step) + std::ceil(block.height / step) + 2;
    const double line =
        std::clamp(caption.line ? std::floor(finiteOr(caption.line, -1) + 0.5) : -1.0, -reach, reach);
    double top = area.minY() + step * line;
    double move = step;
    if (line < 0) {
        top += area.height();
        move = -step;
    }
    const double specified = top;
    std::optional<double> best;
    double bestScore = 0;
    bool switched = false;
    for (int tries = int(4 * reach) + 8; tries > 0; --tries) {
        const Rect box(left, top, width, block.height);
        if (within(box, area) && !overlapsAny(box, taken)) return top;
        const double score = outsideShare(box, area);
        if (!best || score < bestScore) {
            best = top;
            bestScore = score;
        }
        if ((move < 0 && top < area.minY() - kTolerance) ||
            (move > 0 && top + step > area.maxY() + kTolerance)) {
            if (switched) return *best;
            top = specified;
            move = -move;
            switched = true;
            continue;
        }
        top += move;
    }
    return best.value_or(specified);
}

// A cue placed by percentages that overlaps another or leaves the area: the nearest place where it does
// neither (the highest of equally near ones, then the leftmost); nothing when there is none or it need
// not move. The nearest free place touches the area's edges or another box, or keeps one of the box's
// own: a row of such places for each such top, the nearest rows first. In a row, the boxes it crosses
// block spans of lefts, swept once in order; a row farther than the best place found ends the search.
// With k boxes, a few rows of k places each in the usual case, and at worst about k^2 log k steps.
std::optional<Point> freePlace(const Rect& box, const Rect& area, const std::vector<Rect>& taken) {
    if (within(box, area) && !overlapsAny(box, taken)) return std::nullopt;
    const double w = box.width(), h = box.height();
    std::vector<double> xs{box.minX(), area.minX(), area.maxX() - w},
        ys{box.minY(), area.minY(), area.maxY() - h};
    for (const Rect& other : taken) {
        xs.insert(xs.end(), {other.minX() - w, other.maxX()});
        ys.insert(ys.end(), {other.minY() - h, other.maxY()});
    }
    // Only places within the area can do (each is checked exactly below), each once.
    auto keepWithin = [](std::vector<double>& values, double low, double high) {
        std::erase_if(values, [low, high](double v) {
            return !(v >= low - 2 * kTolerance && v <= high + 2 * kTolerance);
        });
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
    };
    keepWithin(xs, area.minX(), area.maxX() - w);
    keepWithin(ys, area.minY(), area.maxY() - h);
    std::sort(ys.begin(), ys.end(), [y0 = box.minY()](double a, double b) {
        return std::abs(a - y0) < std::abs(b - y0) || (std::abs(a - y0) == std::abs(b - y0) && a < b);
    });

    std::optional<Point> best;
    double bestDistance = 0;
    // The lefts each box crossing the row rules out: those where they would share more than the tolerance.
    std::vector<std::pair<double, double>> blocked;
    for (double y : ys) {
        if (best && std::abs(y - box.minY()) > bestDistance + kTolerance) break;
        blocked.clear();
        for (const Rect& other : taken)
            if (std::min(y + h, other.maxY()) - std::max(y, other.minY()) > kTolerance &&
                std::min(w, other.width()) > kTolerance)
                blocked.emplace_back(other.minX() - w + kTolerance, other.maxX() - kTolerance);
        std::sort(blocked.begin(), blocked.end());
        std::size_t next = 0;
        double reach = -std::numeric_limits<double>::infinity();  // the farthest end of the spans begun
        for (double x : xs) {
            for (; next < blocked.size() && blocked[next].first < x; ++next)
                reach = std::max(reach, blocked[next].second);
            if (reach > x || !within(Rect(x, y, w, h), area)) continue;
            const double distance = std::hypot(x - box.minX(), y - box.minY());
            const bool nearer = !best || distance < bestDistance - kTolerance;
            const bool asNear = best && std::abs(distance - bestDistance) <= kTolerance;
            if (nearer || (asNear && (y < best->y - kTolerance ||
                                      (std::abs(y - best->y) <= kTolerance && x < best->x)))) {
                best = Point{x, y};
                bestDistance = distance;
            }
        }
    }
    return best;
}

struct Placed {
    std::vector<CaptionLayout::Line> lines;
    Rect box;
};

// A cue outside any region, placed among the boxes already taken.
std::optional<Placed> placeCue(const Caption& caption, const Rect& picture, double floor,
                               const std::vector<Rect>& taken) {
    const double fontSize = picture.height() * kFontShare;
    const double padding = fontSize * kPaddingEm;
    auto [left, width] = boxAcross(caption, picture.minX(), picture.width());
    Block block = measure(caption, fontSize, width - 2 * padding, 0);
    if (block.lines.empty()) return std::nullopt;
    const bool snaps = !caption.line || !std::isfinite(*caption.line) || caption.snapToLines;
    double top = 0;
    if (snaps) {
        // Without a line setting, the last line is a margin above the picture's bottom, or above the
        // strip kept clear.
        Rect area = picture;
        if (!caption.line)
            area = Rect(picture.minX(), picture.minY(), picture.width(),
                        std::max(0.0, floor - fontSize * kBottomMarginEm - picture.minY()));
        top = snappedTop(caption, block, left, width, area, taken);
    } else {
        const double y = picture.minY() + *caption.line / 100 * picture.height();
        top = caption.lineAlign == CaptionLineAlign::Start    ? y
              : caption.lineAlign == CaptionLineAlign::Center ? y - block.height / 2
                                                              : y - block.height;
        if (auto moved = freePlace(Rect(left, top, width, block.height), picture, taken)) {
            left = moved->x;
            top = moved->y;
        }
    }
    // Where nothing fits, at least on the picture.
    if (!within(Rect(left, top, width, block.height), picture))
        top = std::clamp(top, picture.minY(), std::max(picture.minY(), picture.maxY() - block.height));
    return Placed{placeLines(block, left, width, top, padding, textAlignment(caption.align), std::nullopt),
                  Rect(left, top, width, block.height)};
}

// CSS's "ease": the curve a transition follows when it names none.
double ease(double progress) {
    auto bezier = [](double a, double b, double s) {
        return 3 * (1 - s) * (1 - s) * s * a + 3 * (1 - s) * s * s * b + s * s * s;
    };
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (bezier(0.25, 0.25, mid) < progress ? low : high) = mid;
    }
    return bezier(0.1, 1.0, (low + high) / 2);
}

}  // namespace

double CaptionDisplay::shiftAt(const ShownRegion& region, double now) {
    const double progress = (now - region.since) / kRollUpSeconds;
    if (region.fromShift == region.toShift || !(progress < 1)) return region.toShift;
    return region.fromShift + (region.toShift - region.fromShift) * ease(std::max(0.0, progress));
}

CaptionLayout CaptionDisplay::layout(const std::vector<Caption>& captions, const Rect& picture,
                                     double keptClear, double now) {
    CaptionLayout layout;
    if (picture.isEmpty()) {
        *this = CaptionDisplay();
        return layout;
    }
    const double clear = std::clamp(std::isfinite(keptClear) ? keptClear : 0.0, 0.0, picture.height());
    if (!(picture == picture_) || clear != keptClear_) {
        *this = CaptionDisplay();
        picture_ = picture;
        keptClear_ = clear;
    }
    layout.fontSize = picture.height() * kFontShare;
    // What a new cue must not overlap: the strip kept clear, the regions, the cues already placed.
    std::vector<Rect> taken;
    const double floor = picture.maxY() - clear;
    if (clear > 0) taken.emplace_back(picture.minX(), floor, picture.width(), clear);
    layOutRegions(captions, now, layout, taken);

    // The cues still shown keep their places; the new ones, in their order, go around them. No more are
    // laid out at once than the picture could show side by side: the first ones, the others in their
    // turn as those end, so that a file with thousands in force at once costs no more than one with a few.
    std::vector<const Caption*> outside;
    for (const Caption& caption : captions)
        if (!caption.region && outside.size() < kMostCues) outside.push_back(&caption);
    std::vector<PlacedCue> placed;
    std::vector<bool> kept(outside.size(), false);
    for (auto& cue : cues_)
        for (std::size_t i = 0; i < outside.size(); ++i)
            if (!kept[i] && *outside[i] == cue.caption) {
                kept[i] = true;
                taken.push_back(cue.box);
                placed.push_back(std::move(cue));
                break;
            }
    for (std::size_t i = 0; i < outside.size(); ++i) {
        if (kept[i]) continue;
        auto cue = placeCue(*outside[i], picture, floor, taken);
        if (!cue) continue;
        taken.push_back(cue->box);
        placed.push_back({*outside[i], std::move(cue->lines), cue->box});
    }
    for (const auto& cue : placed)
        layout.lines.insert(layout.lines.end(), cue.lines.begin(), cue.lines.end());
    cues_ = std::move(placed);
    return layout;
}

void CaptionDisplay::layOutRegions(const std::vector<Caption>& captions, double now, CaptionLayout& layout,
                                   std::vector<Rect>& taken) {
    const Rect picture = picture_;
    const double lineHeight = picture.height() * kRegionLineShare;
    const double fontSize = lineHeight / kRegionFontRatio;
    const double padding = fontSize * kPaddingEm;
    const double floor = picture.maxY() - keptClear_;
    // The regions in the order their first cues come, each with its cues in force in their order: no
    // more regions than kMostRegions, and of each its last kMostCues cues, the most it can show.
    std::vector<std::pair<const CaptionRegion*, std::vector<const Caption*>>> groups;
    for (const Caption& c : captions) {
        if (!c.region) continue;
        auto group =
            std::find_if(groups.begin(), groups.end(), [&c](const auto& g) { return *g.first == *c.region; });
        if (group == groups.end()) {
            if (groups.size() == kMostRegions) continue;
            group = groups.insert(groups.end(), {&*c.region, {}});
        }
        group->second.push_back(&c);
    }
    std::vector<ShownRegion> shown;
    for (auto& [shownRegion, inForce] : groups) {
        const CaptionRegion& region = *shownRegion;
        auto same = [&region](const auto& r) { return r.region == region; };
        if (inForce.size() > kMostCues)
            inForce.erase(inForce.begin(), inForce.end() - std::ptrdiff_t(kMostCues));
        // Its cues: those it showed before in their order, then the new ones in theirs.
        const auto before = std::find_if(regions_.begin(), regions_.end(), same);
        ShownRegion next{region, {}, {}, 0, 0, now};
        // How far down the first cue still shown was: the lines that went from above it.
        std::optional<double> keptFrom;
        if (before != regions_.end()) {
            double offset = 0;
            for (std::size_t i = 0; i < before->cues.size(); ++i) {
                const Caption& cue = before->cues[i];
                if (auto found = std::find_if(inForce.begin(), inForce.end(),
                                              [&cue](const Caption* c) { return c && *c == cue; });
                    found != inForce.end()) {
                    if (!keptFrom) keptFrom = offset;
                    next.cues.push_back(cue);
                    *found = nullptr;
                }
                offset += before->heights[i];
            }
        }
        bool added = false;
        for (const Caption* c : inForce)
            if (c) {
                next.cues.push_back(*c);
                added = true;
            }

        const double width = std::clamp(finiteOr(region.width, 100), 0.0, 100.0) / 100 * picture.width();
        const double full = std::max(0, region.lines) * lineHeight;
        const double left =
            picture.minX() + region.viewportAnchor.x / 100 * picture.width() - region.anchor.x / 100 * width;
        double top =
            picture.minY() + region.viewportAnchor.y / 100 * picture.height() - region.anchor.y / 100 * full;
        std::vector<Block> blocks;
        std::vector<std::pair<double, double>> across;
        double content = 0;
        for (const Caption& cue : next.cues) {
            across.push_back(boxAcross(cue, left, width));
            blocks.push_back(measure(cue, fontSize, across.back().second - 2 * padding, lineHeight));
            next.heights.push_back(blocks.back().height);
            content += blocks.back().height;
        }
        // As high as its lines, up to its number of lines; the last ones show.
        const double height = std::min(content, full);
        const double target = content - height;
        if (added && keptFrom && region.scrollUp) {
            // The lines that stay start where they were, and move up to make room for the new ones.
            next.fromShift = shiftAt(*before, now) - *keptFrom;
            next.toShift = target;
        } else if (!added && before != regions_.end() && next.cues.size() == before->cues.size()) {
            next.fromShift = before->fromShift;
            next.toShift = target;
            next.since = before->since;
        } else {
            next.fromShift = next.toShift = target;
        }
        const double shift = shiftAt(next, now);
        if (shift != next.toShift) layout.moving = true;
        // Out of the strip kept clear, as the other captions are.
        if (top + height > floor + kTolerance) top = std::max(picture.minY(), floor - height);
        const Rect box(left, top, width, height);
        double y = top - shift;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            auto lines = placeLines(blocks[i], across[i].first, across[i].second, y, padding,
                                    textAlignment(next.cues[i].align), box);
            y += blocks[i].height;
            layout.lines.insert(layout.lines.end(), lines.begin(), lines.end());
        }
        if (!box.isEmpty()) {
            layout.regions.push_back(box);
            taken.push_back(box);
        }
        shown.push_back(std::move(next));
    }
    regions_ = std::move(shown);
}

}  // namespace gfx
