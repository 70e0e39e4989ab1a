#pragma once
// A shelf row of the shelf pages: the shelf's title over a horizontally scrolling strip of tiles. The
// row reads its tiles from the store through its own fetch over the shelf's channel, asks the back end
// for the shelf's folder when the store holds nothing current for it, and turns a strip wider than the
// row into an endless one: it reports kInfiniteItemCount tiles and rests near their middle, so it can
// be scrolled either way without reaching an end.
//
//   auto row = table->dequeueReusableCell<HorizontalScrollingShelfTableViewCell>(
//       HorizontalScrollingShelfTableViewCell::kNibName, indexPath);
//   row->apply(theme);                                     // kept for the tiles
//   row->configureWithShelfItem(shelf, rememberedOffset);   // nothing for a row not seen before
//   row->setDelegate(page);                                 // hears itemSelected; held weakly
//   ...
//   rememberedOffset = row->currentScrollOffset();          // as the row leaves the screen
//
// An endless strip recentres once a deceleration ends (and when it is positioned): it moves by whole
// periods of its real tiles to the copy nearest the middle, so the same tiles stay in view. Main thread
// only; the download completion holds the row weakly.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "Home/ContinueWatchingDataSource.h"
#include "Theme/Theme.h"
#include "store/FetchedResultsController.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/LayoutConstraint.h"
#include "ui/TableViewCell.h"

namespace ui {
class Label;
}
namespace store {
class Predicate;
}
class VLItem;

enum class ScrollingShelfMode : int {
    Default = 0,
    AgeRange = 1,
    OtherRecommendedSeries = 2,
    Watchlist = 3,
    ContinueWatching = 4,
};

class HorizontalScrollingShelfTableViewCellDelegate {
  public:
    virtual ~HorizontalScrollingShelfTableViewCellDelegate() = default;
    virtual void itemSelected(const std::shared_ptr<VLItem>& item) = 0;
};

class HorizontalScrollingShelfTableViewCell : public ui::TableViewCell,
                                              public ui::CollectionViewDataSource,
                                              public ui::CollectionViewDelegateFlowLayout,
                                              public store::FetchedResultsControllerDelegate,
                                              public Themeable {
  public:
    static constexpr const char* kNibName = "HorizontalScrollingShelfTableViewCell";
    // The number of tiles an endless strip reports.
    static constexpr std::size_t kInfiniteItemCount = 10007;
    // Where a strip rests when nothing else is asked: its first tile this far in from the leading edge.
    static constexpr double kStartOffset = -20;
    static constexpr std::int64_t kMaxResults = 30;

    struct Metrics {
        double cellWidth;
        double cellHeight;
        double cellMargin;
        double titleBottom;
        double titleFontSize;
        double separatorWidth;
        double ageRangeStripHeight;
        double titleBandHeight;
    };
    // The tile and row measures of the device idiom.
    static Metrics metrics();
    static constexpr double kWatchlistTitleTop = 15;

    // The offset an endless strip at x moves to: the same place in the copy of its tiles nearest the
    // middle. x unchanged when there are no tiles or steps.
    static double recentredOffset(double x, double step, std::size_t itemCount);

    std::string className() const override { return "HorizontalScrollingShelfTableViewCell"; }
    ~HorizontalScrollingShelfTableViewCell() override;
    void awakeFromNib() override;
    void layoutSubviews() override;

    // ---- The page's calls ----
    static double heightForShelfItem(const VLItem& item);
    // Kept for the tiles, which are styled with it as they are handed out.
    void apply(const std::shared_ptr<Theme>& theme);
    // The same with one of the shared themes; another theme styles the row but not its tiles.
    void apply(const Theme& theme) override;
    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void configureWithShelfItem(const std::shared_ptr<VLItem>& item,
                                std::optional<double> initialScrollOffset);
    // The strip's horizontal offset when it is endless; nothing for a finite strip.
    std::optional<double> currentScrollOffset();
    std::shared_ptr<HorizontalScrollingShelfTableViewCellDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(const std::weak_ptr<HorizontalScrollingShelfTableViewCellDelegate>& delegate) {
        delegate_ = delegate;
    }
    // The row has scrolled out of its list: its tiles' picture downloads stop, and the next
    // configuration fills the tiles again.
    void stopPictureDownloads();

    // ---- State ----
    bool shouldBeInfinite();
    // The real number of tiles.
    std::size_t numberOfItems() const;
    std::shared_ptr<VLItem> itemForIndexPath(const ui::IndexPath& indexPath) const;
    const std::shared_ptr<store::FetchedResultsController>& fetch() const { return fetch_; }
    const std::shared_ptr<VLItem>& shelfItem() const { return shelfItem_; }
    ScrollingShelfMode mode() const { return mode_; }
    const std::optional<ContinueWatchingDataSource>& continueWatchingDataSource() const {
        return continueWatchingDataSource_;
    }
    const std::optional<double>& initialScrollOffset() const { return initialScrollOffset_; }

    // ---- Outlets ----
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::View>& separator() const { return separator_; }
    double titleTopConstant() const { return titleTop_; }
    double titleBottomConstant() const { return titleBottom_; }
    double separatorHeight() const { return separatorHeight_; }
    double separatorWidth() const { return separatorWidth_; }

    // ---- Steps, also callable on their own ----
    void setupCollectionView();
    void createFetchedResultsController();
    store::Predicate predicate() const;
    void downloadItems(const std::string& link);
    void restoreScrollOffset();

    // ---- The strip ----
    std::size_t numberOfItemsInSection(ui::CollectionView& collectionView, std::size_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                  const ui::IndexPath& indexPath) override;
    // A tile scrolled out of the strip stops its picture download; it is asked for again if it comes back.
    void didEndDisplayingCell(ui::CollectionView& collectionView,
                              const std::shared_ptr<ui::CollectionViewCell>& cell,
                              const ui::IndexPath& indexPath) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void controllerDidChangeContent(store::FetchedResultsController& controller) override;

    static void registerNib();

  private:
    void style(const Theme& theme);
    void recentre();
    // The strip shown again after its data or fetch changed: reloaded, laid out, positioned.
    void refreshStrip();

    std::shared_ptr<store::FetchedResultsController> fetch_;
    std::shared_ptr<VLItem> shelfItem_;
    std::shared_ptr<Theme> theme_;
    ScrollingShelfMode mode_ = ScrollingShelfMode::Default;
    std::weak_ptr<HorizontalScrollingShelfTableViewCellDelegate> delegate_;
    std::optional<ContinueWatchingDataSource> continueWatchingDataSource_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::View> separator_;
    double titleTop_ = 0;
    double titleBottom_ = 0;
    double separatorHeight_ = 1;
    double separatorWidth_ = 80;
    std::optional<double> initialScrollOffset_;
    bool positioning_ = false;
    // The strip has shown tiles since its configuration.
    bool positioned_ = false;
    bool picturesStopped_ = false;  // the tiles' downloads were stopped: the strip is filled again
};
