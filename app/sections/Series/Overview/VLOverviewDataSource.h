#pragma once
// The rows of the series screen's "Overview" tab and what they show, one source under both of its
// forms:
// - compact (phone): a header section (the series title, the series description) and a details
//   section (START WATCHING, then Rating, Genre, Cast, Creator and Year, each only when it has a value;
//   no Rating for the Family profile). Nothing until a first episode is shown.
// - regular (tablet): always the title, then START WATCHING beside the series description.
// The metadata comes from the first episode alone, recomputed from scratch for every episode shown.
// The tabs set up their cells on screen and their measuring copies through the same calls.
//
//   VLOverviewDataSource rows(VLOverviewDataSource::Form::Compact);
//   rows.showEpisode(*first, ProfileManager::activeProfile() == ProfileType::Kids);
//   rows.kindAt({1, 0});  // VLOverviewDetailRow::Episode
//
// No views of its own; main thread only, like the tabs.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/Geometry.h"

namespace ui {
class CollectionViewCell;
struct IndexPath;
}  // namespace ui
class Theme;
class VLItem;
class VLSeriesOverviewEpisodeThumbnail;

enum class VLOverviewHeaderRow : int { Title = 0, Description = 1 };
enum class VLOverviewDetailRow : int { Episode = 0, Rating = 1, Genre = 2, Cast = 3, Creator = 4, Year = 5 };

// The first episode's metadata as the overview shows it: lists joined with ", ", an unrated rating
// as none.
struct VLOverviewDetails {
    std::string rating;
    std::string genre;
    std::string cast;
    std::string creator;
    std::string year;

    static VLOverviewDetails ofEpisode(const VLItem& item);
};

class VLOverviewDataSource {
  public:
    enum class Form { Compact, Regular };

    explicit VLOverviewDataSource(Form form = Form::Compact);

    Form form() const { return form_; }
    void showEpisode(const VLItem& first, bool familyProfile);
    void setDetails(VLOverviewDetails details, bool familyProfile);
    const VLOverviewDetails& details() const { return details_; }

    // Each section's row kinds (VLOverviewHeaderRow, then VLOverviewDetailRow values).
    const std::optional<std::vector<std::vector<int>>>& sections() const { return sections_; }
    std::size_t numberOfSections() const;
    std::size_t numberOfItems(std::size_t section) const;
    // The row kind at a place, -1 outside the rows.
    int kindAt(const ui::IndexPath& indexPath) const;
    // A details row's title (the text before localizing, "Genre") and value; empty for other rows.
    std::pair<std::string, std::string> metadataRow(int kind) const;

    // START WATCHING for the first episode, its logo hidden; alike on screen and for measuring.
    static void configureEpisodeCell(VLSeriesOverviewEpisodeThumbnail& cell,
                                     const std::shared_ptr<VLItem>& first, double width, const Theme* theme);
    // A configured cell's compressed fitting size after its constraints and layout are brought up to date.
    static gfx::Size fittingSize(ui::CollectionViewCell& cell);

  private:
    Form form_;
    VLOverviewDetails details_;
    std::optional<std::vector<std::vector<int>>> sections_;
};
