/*
 * Turns an episode's ratings, genres and credits into display strings and decides which rows the
 * overview has. The details are stored first, then the compact form rebuilds its sections from
 * those that have a value, while the regular form keeps the fixed sections from its constructor.
 * Counts and row kinds are then read from that one table, so they agree with each other. Two
 * static helpers configure and measure cells without touching this state.
 */
#include "Series/Overview/VLOverviewDataSource.h"

#include <algorithm>

#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaCredit.h"
#include "Model/VLMediaRating.h"
#include "Series/Overview/VLOverviewCells.h"
#include "Series/VLEpisodeThumbnail.h"
#include "Theme/Theme.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"
#include "ui/IndexPath.h"

namespace {

// An exact, case-sensitive comparison with the listed values.
bool isUnrated(const std::string& value) {
    const auto& unrated = VLMediaRating::unratedValues();
    return std::find(unrated.begin(), unrated.end(), value) != unrated.end();
}

}  // namespace

// Only the first rating counts: if it is null or unrated, the rating stays empty even when a later
// one has a value. Credits keep their order and duplicates, so actors "A" and "B" become "A, B".
VLOverviewDetails VLOverviewDetails::ofEpisode(const VLItem& item) {
    VLOverviewDetails details;
    auto ratings = item.ratings();
    if (!ratings.empty() && ratings.front() && !isUnrated(ratings.front()->ratingValue()))
        details.rating = ratings.front()->ratingValue();
    details.genre = fnd::join(VLItemClassification::genreKeywords(item), ", ");
    std::vector<std::string> actors, creators, years;
    for (const auto& credit : item.credits()) {
        if (!credit) continue;
        if (credit->role() == "actor") actors.push_back(credit->value());
        if (credit->role() == "creator") creators.push_back(credit->value());
        if (credit->role() == "year") years.push_back(credit->value());
    }
    details.cast = fnd::join(actors, ", ");
    details.creator = fnd::join(creators, ", ");
    details.year = fnd::join(years, ", ");
    return details;
}

// In the regular form a 1 in the second section means the description, not
// VLOverviewDetailRow::Rating. The compact form leaves the sections unset until setDetails.
VLOverviewDataSource::VLOverviewDataSource(Form form) : form_(form) {
    // The title; START WATCHING and the description column.
    if (form_ == Form::Regular) sections_ = std::vector<std::vector<int>>{{0}, {0, 1}};
}

void VLOverviewDataSource::showEpisode(const VLItem& first, bool familyProfile) {
    setDetails(VLOverviewDetails::ofEpisode(first), familyProfile);
}

void VLOverviewDataSource::setDetails(VLOverviewDetails details, bool familyProfile) {
    details_ = std::move(details);
    if (form_ == Form::Regular) return;
    std::vector<int> rows{0, 1, 2, 3, 4, 5};
    // Kind 0, START WATCHING, falls to the default and stays. With only a genre and a year, {0, 2,
    // 5} remains. For a family profile just the row goes; the stored rating is kept.
    std::erase_if(rows, [this, familyProfile](int kind) {
        switch (static_cast<VLOverviewDetailRow>(kind)) {
            case VLOverviewDetailRow::Rating:
                return details_.rating.empty() || familyProfile;
            case VLOverviewDetailRow::Genre:
                return details_.genre.empty();
            case VLOverviewDetailRow::Cast:
                return details_.cast.empty();
            case VLOverviewDetailRow::Creator:
                return details_.creator.empty();
            case VLOverviewDetailRow::Year:
                return details_.year.empty();
            default:
                return false;
        }
    });
    sections_ = std::vector<std::vector<int>>{{0, 1}, std::move(rows)};
}

std::size_t VLOverviewDataSource::numberOfSections() const {
    return sections_ ? sections_->size() : 0;
}

// A compact source may have no sections yet, so only the regular form logs an unknown one.
std::size_t VLOverviewDataSource::numberOfItems(std::size_t section) const {
    if (sections_ && section < sections_->size()) return (*sections_)[section].size();
    if (form_ == Form::Regular) VLOG_ERROR("Unknown section");
    return 0;
}

// Position and kind differ once rows are dropped: with {0, 2, 5}, item 1 is kind 2, the genre.
int VLOverviewDataSource::kindAt(const ui::IndexPath& indexPath) const {
    if (!sections_ || indexPath.section >= sections_->size()) return -1;
    const auto& rows = (*sections_)[indexPath.section];
    return indexPath.item() < rows.size() ? rows[indexPath.item()] : -1;
}

// Meant for kinds from the compact details section; a header's 1 would read as the rating. START
// WATCHING and -1 give two empty strings.
std::pair<std::string, std::string> VLOverviewDataSource::metadataRow(int kind) const {
    switch (static_cast<VLOverviewDetailRow>(kind)) {
        case VLOverviewDetailRow::Rating:
            return {"Rating", details_.rating};
        case VLOverviewDetailRow::Genre:
            return {"Genre", details_.genre};
        case VLOverviewDetailRow::Cast:
            return {"Cast", details_.cast};
        case VLOverviewDetailRow::Creator:
            return {"Creator", details_.creator};
        case VLOverviewDetailRow::Year:
            return {"Year", details_.year};
        default:
            return {};
    }
}

void VLOverviewDataSource::configureEpisodeCell(VLSeriesOverviewEpisodeThumbnail& cell,
                                                const std::shared_ptr<VLItem>& first, double width,
                                                const Theme* theme) {
    if (theme) cell.apply(*theme);
    if (!first) return;
    cell.configureWithItem(first, width);
    // Comes after configureWithItem, which creates the thumbnail on first use.
    if (cell.thumbnail()) cell.thumbnail()->logoImage()->setHidden(true);
}

// Configure the cell first. Pending constraint changes are applied and laid out before the content
// view is asked for the smallest size that satisfies them.
gfx::Size VLOverviewDataSource::fittingSize(ui::CollectionViewCell& cell) {
    cell.setNeedsUpdateConstraints();
    cell.updateConstraintsIfNeeded();
    cell.setNeedsLayout();
    cell.layoutIfNeeded();
    return cell.contentView()->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize);
}
