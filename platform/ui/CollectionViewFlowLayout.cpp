/*
 * Breaks each section's items into lines, stores the resulting frames, and answers attribute
 * queries from them. prepareLayout does all the measuring and fills sections_ and contentSize_;
 * the queries only read these, so they describe the last pass until the next one runs. Both scroll
 * directions share one calculation in "across" and "along" coordinates, turned into x and y when a
 * frame is made. Pinned headers are the exception: their position is worked out per query from the
 * current content offset.
 */
#include "ui/CollectionViewFlowLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/detail/ListSupport.h"

namespace ui {

using detail::showsIn;

namespace {

// Sums of item widths meet the available width with rounding noise; a line takes an item within this.
constexpr double kFitTolerance = 1e-3;
constexpr long kPinnedHeaderZIndex = 10;

// Passes null through, so a section without a header or footer needs no check at the call. Copying
// keeps a caller's changes out of the stored attributes.
LayoutAttributesPtr copyOf(const LayoutAttributesPtr& attributes) {
    return attributes ? attributes->copy() : nullptr;
}

}  // namespace

CollectionViewFlowLayout::CollectionViewFlowLayout() = default;
CollectionViewFlowLayout::~CollectionViewFlowLayout() = default;

// ---- Properties ----

void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection direction) {
    // The setters don't compare with the old value, so setting an equal one invalidates too.
    // Stored frames stay as they are until prepareLayout runs again.
    scrollDirection_ = direction;
    invalidateLayout();
}

void CollectionViewFlowLayout::setItemSize(gfx::Size size) {
    itemSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
    minimumLineSpacing_ = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
    minimumInteritemSpacing_ = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(gfx::Size size) {
    headerReferenceSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(gfx::Size size) {
    footerReferenceSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const gfx::EdgeInsets& insets) {
    sectionInset_ = insets;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionHeadersPinToVisibleBounds(bool pin) {
    pinHeaders_ = pin;
    invalidateLayout();
}

// ---- The layout pass ----

void CollectionViewFlowLayout::prepareLayout() {
    // Cleared before the collection view is looked up, so a detached layout answers with no
    // elements rather than those of an earlier pass.
    sections_.clear();
    contentSize_ = {};
    auto cv = collectionView();
    if (!cv) return;
    auto d = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(cv->delegate());
    const bool v = vertical();
    const gfx::Rect b = cv->bounds();
    const gfx::EdgeInsets ci = cv->contentInset();
    // Content insets are taken off here, so headers, footers and the content size all use the
    // reduced length. A width of 320 with insets of 10 on both sides gives 300.
    const double across = std::max(0.0, v ? b.width() - ci.left - ci.right : b.height() - ci.top - ci.bottom);
    boundsAcross_ = v ? b.width() : b.height();
    // (position across, position along, length across, length along) to a frame.
    auto frame = [v](double a, double l, double aLen, double lLen) {
        return v ? gfx::Rect(a, l, aLen, lLen) : gfx::Rect(l, a, lLen, aLen);
    };
    auto acrossOf = [v](gfx::Size s) { return v ? s.width : s.height; };
    auto alongOf = [v](gfx::Size s) { return v ? s.height : s.width; };

    const std::size_t sectionCount = cv->numberOfSections();
    double along = 0;
    sections_.reserve(sectionCount);
    for (std::size_t s = 0; s < sectionCount; ++s) {
        Section section;
        section.start = along;
        const std::size_t count = cv->numberOfItemsInSection(s);
        gfx::EdgeInsets insets = sectionInset_;
        double lineSpacing = minimumLineSpacing_, interSpacing = minimumInteritemSpacing_;
        gfx::Size headerSize = headerReferenceSize_, footerSize = footerReferenceSize_;
        // An empty answer leaves the layout's own property in force, value by value, so a delegate
        // may override just some of them.
        if (d) {
            if (auto answer = d->insetForSectionAtIndex(*cv, *this, s)) insets = *answer;
            if (auto answer = d->minimumLineSpacingForSectionAtIndex(*cv, *this, s)) lineSpacing = *answer;
            if (auto answer = d->minimumInteritemSpacingForSectionAtIndex(*cv, *this, s))
                interSpacing = *answer;
            if (auto answer = d->referenceSizeForHeaderInSection(*cv, *this, s)) headerSize = *answer;
            if (auto answer = d->referenceSizeForFooterInSection(*cv, *this, s)) footerSize = *answer;
        }
        const double insetAcrossStart = v ? insets.left : insets.top;
        const double insetAcrossEnd = v ? insets.right : insets.bottom;
        const double insetAlongStart = v ? insets.top : insets.left;
        const double insetAlongEnd = v ? insets.bottom : insets.right;

        // A zero length leaves the header null, and the queries take null to mean that the section
        // has none. The header ignores the section inset and starts at 0 across.
        if (double length = alongOf(headerSize); length > 0) {
            section.header =
                LayoutAttributes::forSupplementaryViewOfKind(kCollectionElementKindSectionHeader, {s, 0});
            section.header->setFrame(frame(0, along, across, length));
            along += length;
        }
        along += insetAlongStart;

        std::vector<gfx::Size> sizes(count, itemSize_);
        if (d) {
            for (std::size_t i = 0; i < count; ++i) {
                if (auto answer = d->sizeForItemAtIndexPath(*cv, *this, {s, i})) sizes[i] = *answer;
            }
        }
        // Negative sizes become zero, so an item can't shorten its line or move the lines after it
        // backwards.
        for (auto& size : sizes) size = {std::max(0.0, size.width), std::max(0.0, size.height)};

        const double available = across - insetAcrossStart - insetAcrossEnd;
        section.items.reserve(count);
        // The gap of a full line of this section, which a shorter last line keeps so its items stand
        // in the columns above them: the last full line's, else that of a line full of the last
        // line's first item.
        std::optional<double> fullLineGap;
        // Needs a valid item index. With 300 available, items 90 wide and a minimum gap of 10,
        // three fit, and the gap is (300 - 270) / 2 = 15.
        auto columnGap = [&](std::size_t first) -> std::optional<double> {
            if (fullLineGap) return fullLineGap;
            const double w = acrossOf(sizes[first]);
            if (w <= 0) return std::nullopt;
            // n items need n widths and n - 1 gaps; adding one gap to both sides gives this
            // division. Above, 310 / 100 rounds down to 3.
            const double fit = std::floor((available + interSpacing + kFitTolerance) / (w + interSpacing));
            // A single column has no gap, and the division below would be by zero.
            if (fit < 2) return std::nullopt;
            return (available - fit * w) / (fit - 1);
        };
        // Columns exist only when all widths in the section are equal; the comparison is exact.
        bool uniform = true;
        for (std::size_t m = 1; m < count; ++m)
            if (acrossOf(sizes[m]) != acrossOf(sizes[0])) uniform = false;
        std::size_t i = 0;
        while (i < count) {
            // The first item is taken without a fit test, so an item wider than the line still
            // gets one and the loop always advances.
            double lineLength = acrossOf(sizes[i]);
            std::size_t j = i + 1;
            while (j < count && lineLength + interSpacing + acrossOf(sizes[j]) <= available + kFitTolerance) {
                lineLength += interSpacing + acrossOf(sizes[j]);
                ++j;
            }
            const std::size_t k = j - i;
            const bool lastLine = j == count;
            double thickness = 0, itemsLength = 0;
            for (std::size_t m = i; m < j; ++m) {
                thickness = std::max(thickness, alongOf(sizes[m]));
                itemsLength += acrossOf(sizes[m]);
            }
            double position = insetAcrossStart, gap = interSpacing;
            const bool onlyLine = i == 0 && lastLine;
            // Decides whether the last line follows the columns. A lone item after full lines
            // stands in the first column, while a section's only item is left to the centring
            // below. With mixed widths a last line of several items keeps the minimum gap.
            const std::optional<double> column =
                lastLine && uniform && (!onlyLine || k > 1) ? columnGap(i) : std::nullopt;
            if (column) {
                // The fit tolerance can make the computed gap a hair smaller than the minimum, so
                // the minimum wins.
                gap = std::max(interSpacing, *column);
            } else if (k == 1) {
                double length = acrossOf(sizes[i]);
                // An item as wide as the line or wider stays at the inset; centring it would push
                // its start before the inset.
                if (length < available) position += (available - length) / 2;
            } else if (!lastLine) {
                // The items' own lengths are summed without gaps, so all leftover space is shared
                // among the k - 1 gaps. k is at least 2 here.
                gap = (available - itemsLength) / static_cast<double>(k - 1);
                fullLineGap = gap;
            }
            for (std::size_t m = i; m < j; ++m) {
                double a = acrossOf(sizes[m]), l = alongOf(sizes[m]);
                // Shorter items are centred in the line: a length of 30 in a line of 50 starts 10
                // further along.
                section.items.push_back(frame(position, along + (thickness - l) / 2, a, l));
                position += a + gap;
            }
            // Ends are checked as well as starts. With a spacing of -20, a line from 0 to 50 may
            // be followed by one from 30 to 40, whose start advances but whose end goes back.
            if (!section.lines.empty() &&
                (along < section.lines.back().start || along + thickness < section.lines.back().end))
                section.linesInOrder = false;
            section.lines.push_back({i, along, along + thickness});
            along += thickness;
            // No spacing follows the last line, so only the inset separates it from the footer.
            if (!lastLine) along += lineSpacing;
            i = j;
        }
        along += insetAlongEnd;
        // Taken after the closing inset and before the footer; this is the limit for a pinned
        // header.
        section.itemsEnd = along;

        if (double length = alongOf(footerSize); length > 0) {
            section.footer =
                LayoutAttributes::forSupplementaryViewOfKind(kCollectionElementKindSectionFooter, {s, 0});
            section.footer->setFrame(frame(0, along, across, length));
            along += length;
        }
        section.end = along;
        sections_.push_back(std::move(section));
    }
    contentSize_ = v ? gfx::Size{across, along} : gfx::Size{along, across};
}

gfx::Size CollectionViewFlowLayout::collectionViewContentSize() {
    return contentSize_;
}

// The section index must be in range. The stored header keeps its natural frame and only the copy
// moves, so each query starts afresh from the unpinned position.
LayoutAttributesPtr CollectionViewFlowLayout::pinnedHeader(std::size_t section) const {
    const Section& s = sections_[section];
    auto header = copyOf(s.header);
    if (!header || !pinHeaders_) return header;
    auto cv = collectionView();
    if (!cv) return header;
    gfx::Rect f = header->frame();
    if (vertical()) {
        double pin = cv->contentOffset().y + cv->contentInset().top;
        // The header follows the visible top, but not beyond the items' end and never before its
        // natural place. For a height of 40 and itemsEnd of 500, a pin of 200 gives 200 and a pin
        // of 480 gives 460, where the next section pushes it out.
        f.origin.y = std::max(f.origin.y, std::min(pin, s.itemsEnd - f.size.height));
    } else {
        double pin = cv->contentOffset().x + cv->contentInset().left;
        f.origin.x = std::max(f.origin.x, std::min(pin, s.itemsEnd - f.size.width));
    }
    header->setFrame(f);
    // Applied whenever pinning is on, even while the header is still at its natural place.
    header->setZIndex(kPinnedHeaderZIndex);
    return header;
}

// Both indexes must be in range; the callers check them or loop within the stored counts.
LayoutAttributesPtr CollectionViewFlowLayout::itemAttributes(std::size_t section, std::size_t item) const {
    auto attributes = LayoutAttributes::forCellWithIndexPath({section, item});
    // Attributes hold a centre and a size, so the frame read back can differ from the stored one
    // by rounding.
    attributes->setFrame(sections_[section].items[item]);
    return attributes;
}

// Results come section by section, as header, items, footer.
LayoutAttributesList CollectionViewFlowLayout::layoutAttributesForElementsInRect(const gfx::Rect& rect) {
    LayoutAttributesList result;
    const bool v = vertical();
    const double from = v ? rect.minY() : rect.minX(), to = v ? rect.maxY() : rect.maxX();
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        // A coarse test that keeps sections merely touching the rect; showsIn decides for each
        // element. Pinning moves a header no further than itemsEnd, so the section's range still
        // covers it.
        if (section.end < from || section.start > to) continue;
        if (auto header = pinnedHeader(s); header && showsIn(header->frame(), rect)) result.push_back(header);
        auto add = [&](std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i) {
                // Tested on the attributes' own frame, as the item query hands it out.
                auto attributes = itemAttributes(s, i);
                if (showsIn(attributes->frame(), rect)) result.push_back(std::move(attributes));
            }
        };
        if (!section.linesInOrder) {
            // Lines out of order rule out the binary search and the early stop below, so every
            // item is tested.
            add(0, section.items.size());
        } else {
            // Only the lines that reach into the rect: a shelf may hold thousands of items, and the
            // visible ones are asked for at every scroll and layout pass.
            const auto& lines = section.lines;
            // Finds the first line that doesn't end before the rect. With lines at 0-50, 60-110
            // and 120-170 and a rect from 115, it starts at the third.
            auto line = std::partition_point(lines.begin(), lines.end(),
                                             [from](const Line& l) { return l.end < from; });
            for (; line != lines.end() && line->start <= to; ++line)
                add(line->first, line + 1 != lines.end() ? (line + 1)->first : section.items.size());
        }
        if (section.footer && showsIn(section.footer->frame(), rect))
            result.push_back(section.footer->copy());
    }
    return result;
}

LayoutAttributesPtr CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) {
    // Also covers a query before the first pass, when there are no sections.
    if (indexPath.section >= sections_.size()) return nullptr;
    const auto& items = sections_[indexPath.section].items;
    if (indexPath.row >= items.size()) return nullptr;
    return itemAttributes(indexPath.section, indexPath.row);
}

LayoutAttributesPtr CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const IndexPath& indexPath) {
    if (indexPath.section >= sections_.size()) return nullptr;
    // Only the section of the index path is used. A header comes back with its pinned position,
    // the same as in the rect query.
    if (kind == kCollectionElementKindSectionHeader) return pinnedHeader(indexPath.section);
    if (kind == kCollectionElementKindSectionFooter) return copyOf(sections_[indexPath.section].footer);
    return nullptr;
}

bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) {
    if (pinHeaders_) return true;
    auto cv = collectionView();
    // Without a collection view there is no old size to compare with, so the answer is to
    // invalidate.
    if (!cv) return true;
    return newBounds.size != cv->bounds().size;
}

}  // namespace ui
