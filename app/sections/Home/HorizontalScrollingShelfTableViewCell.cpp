/*
 * Runs a shelf row from configuration to endless scrolling. Configuring drops the previous fetch,
 * builds one for the new shelf and picks a mode; the strip is then reloaded from the store, or the
 * folder is requested when the fetch is empty. Tile counts, lookups and tile types depend on the
 * mode, so it has to be set before the strip reloads. Positioning needs laid-out tiles, which is
 * why a refresh reloads, lays out and only then restores the offset. Rows of an endless strip map
 * to real items by remainder, and recentring keeps that remainder.
 */
#include "Home/HorizontalScrollingShelfTableViewCell.h"

#include <cmath>

#include "API/VLAnalytics.h"
#include "API/VLHTTPClient.h"
#include "Home/ItemBindable.h"
#include "Home/ScrollingShelfCell.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "ScreenKit/VLFetchedListAdapter.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/NSLocale+VTLM.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Date.h"
#include "foundation/Device.h"
#include "foundation/Strings.h"
#include "store/Predicate.h"
#include "ui/CollectionView.h"
#include "ui/Label.h"
#include "ui/Nib.h"

namespace {

// The title and the rule start where the strip's first tile stands at rest.
constexpr double kLeadingInset = 20;

}  // namespace

// Both lists follow the field order of Metrics, so a field added or moved there must change here
// too.
HorizontalScrollingShelfTableViewCell::Metrics HorizontalScrollingShelfTableViewCell::metrics() {
    if (VLAppEnvironment::current().isPad()) return {175, 194, 7, 10, 16, 160, 173, 20};
    return {140, 136, 5, 5, 14, 80, 127, 17};
}

// Finds the last start of a whole run of tiles at or before the middle and adds how far x stands
// into its own run. With 4 tiles and a step of 145 a run is 580 long and the middle is 725507.5,
// so the run starts at 725000; x = 700 is 120 into its run and moves to 725120, showing the same
// tile. fmod keeps the sign of x, so the resting -20 becomes 724980 and the lead before the first
// tile survives.
double HorizontalScrollingShelfTableViewCell::recentredOffset(double x, double step, std::size_t itemCount) {
    const double period = static_cast<double>(itemCount) * step;
    // No tiles, or no width to them: there is no copy to move to.
    if (itemCount == 0 || !(period > 0)) return x;
    const double middle = step * static_cast<double>(kInfiniteItemCount) * 0.5;
    return middle - std::fmod(middle, period) + std::fmod(x, period);
}

void HorizontalScrollingShelfTableViewCell::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto row = ui::View::createFromNib<HorizontalScrollingShelfTableViewCell>();
        // These are the phone measures: a title band of 17 and a gap of 5 put the strip at 22, and
        // a tile height of 136 makes 158. layoutSubviews sets the inner frames anew.
        row->setFrame({0, 0, 320, 158});
        auto content = row->contentView();
        row->separator_ = ui::View::createFromNib<ui::View>();
        row->titleLabel_ = ui::View::createFromNib<ui::Label>();
        row->titleLabel_->setNumberOfLines(1);
        auto layout = ui::CollectionViewFlowLayout::create();
        row->collectionView_ = ui::CollectionView::create({0, 22, 320, 136}, layout);
        row->collectionView_->setShowsHorizontalScrollIndicator(false);
        row->collectionView_->setShowsVerticalScrollIndicator(false);
        row->collectionView_->setAlwaysBounceHorizontal(true);
        // The 20-point lead before the first tile (the strip's resting offset) is part of the strip.
        row->collectionView_->setContentInset({0, kLeadingInset, 0, kLeadingInset});
        row->collectionView_->setAccessibilityIdentifier("shelfStrip");
        content->addSubview(row->separator_);
        content->addSubview(row->titleLabel_);
        content->addSubview(row->collectionView_);
        // Comes after the strip is made, since setupCollectionView does nothing without one.
        row->awakeFromNib();
        return std::static_pointer_cast<ui::View>(row);
    });
}

HorizontalScrollingShelfTableViewCell::~HorizontalScrollingShelfTableViewCell() {
    // fetch() hands the controller out, so it may outlive the row and must stop reporting to it.
    if (fetch_) fetch_->setDelegate({});
}

void HorizontalScrollingShelfTableViewCell::awakeFromNib() {
    TableViewCell::awakeFromNib();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setupCollectionView();
}

void HorizontalScrollingShelfTableViewCell::setupCollectionView() {
    if (!collectionView_) return;
    collectionView_->registerNib(AgeRangeScrollingShelfCell::kNibName, AgeRangeScrollingShelfCell::kNibName);
    collectionView_->registerNib(ScrollingShelfCell::kNibName, ScrollingShelfCell::kNibName);
    if (auto flow = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(
            collectionView_->collectionViewLayout())) {
        const auto m = metrics();
        flow->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
        flow->setItemSize({m.cellWidth, m.cellHeight});
        flow->setMinimumInteritemSpacing(0);
        // shouldBeInfinite and recentre take cellWidth plus cellMargin as one step of the strip.
        // Another spacing here would make recentring jump to a different place within a tile.
        flow->setMinimumLineSpacing(m.cellMargin);
    }
    auto self = fnd::sharedSelf(this);
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
}

void HorizontalScrollingShelfTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    const auto m = metrics();
    if (separator_) separator_->setFrame({kLeadingInset, 0, separatorWidth_, separatorHeight_});
    // An empty title takes no room, as a label without text has no height.
    const bool hasTitle = titleLabel_ && !titleLabel_->text().empty();
    const double titleHeight = hasTitle ? m.titleBandHeight : 0;
    if (titleLabel_)
        titleLabel_->setFrame({kLeadingInset, titleTop_, bounds.width() - 2 * kLeadingInset, titleHeight});
    const double stripTop = titleTop_ + titleHeight + titleBottom_;
    if (collectionView_)
        collectionView_->setFrame({0, stripTop, bounds.width(), std::max(0.0, bounds.height() - stripTop)});
    // Set while restoreScrollOffset moves the strip: a layout pass in that time must not start
    // another positioning.
    if (positioning_ || !collectionView_) return;
    // restoreScrollOffset looks at the visible cells, so the tiles have to be laid out first. A
    // finite strip has no place to keep and goes back to its start here.
    collectionView_->layoutIfNeeded();
    // A strip the user already sees keeps its tiles in view through a new width (a rotation).
    if (positioned_ && shouldBeInfinite()) initialScrollOffset_ = collectionView_->contentOffset().x;
    restoreScrollOffset();
}

// ---- The page's calls ----

double HorizontalScrollingShelfTableViewCell::heightForShelfItem(const VLItem& item) {
    using namespace VLItemClassification;
    // Has to agree with the title top, band and gap that layoutSubviews uses, because the strip
    // gets whatever height is left. On a phone a plain shelf is 136 + 5 + 17 = 158. The watchlist
    // adds 15 for 173; its strip starts at 15 + 17 + 5 = 37, which again leaves 136. A recommended
    // shelf shows neither title nor gap, so the tile height is enough.
    const auto m = metrics();
    if (isAgeRangeShelf(item)) return m.ageRangeStripHeight + m.titleBottom + m.titleBandHeight;
    if (isRecommendedShelf(item)) return m.cellHeight;
    const double height = m.cellHeight + m.titleBottom + m.titleBandHeight;
    return isWatchlist(item) ? height + kWatchlistTitleTop : height;
}

void HorizontalScrollingShelfTableViewCell::apply(const std::shared_ptr<Theme>& theme) {
    if (!theme) return;
    theme_ = theme;
    style(*theme);
}

void HorizontalScrollingShelfTableViewCell::apply(const Theme& theme) {
    // The tiles are styled later with the theme kept here: the shared instance this one is.
    theme_.reset();
    // A plain reference carries no ownership, so the theme is recognised by its address among the
    // shared ones.
    for (auto shared : {AdultModeTheme::singleton(), KidsModeTheme::singleton()}) {
        if (shared.get() == &theme) theme_ = shared;
    }
    style(theme);
}

void HorizontalScrollingShelfTableViewCell::style(const Theme& theme) {
    const auto m = metrics();
    theme.applyToView(*this, ThemeViewType::Default);
    if (collectionView_) theme.applyToView(*collectionView_, ThemeViewType::Default);
    if (titleLabel_)
        theme.applyToLabel(*titleLabel_, ThemeTextColor::Secondary, ThemeFontWeight::Bold, m.titleFontSize,
                           false);
    if (separator_) separator_->setBackgroundColor(LumenoTheme::dezodiBlueColor());
    // One device pixel, which is half a point at a scale of 2. Both sizes take effect in the
    // layout requested below.
    separatorHeight_ = 1.0 / fnd::Device::current().mainScreenScale();
    separatorWidth_ = m.separatorWidth;
    setNeedsLayout();
}

void HorizontalScrollingShelfTableViewCell::configureWithShelfItem(
    const std::shared_ptr<VLItem>& item, std::optional<double> initialScrollOffset) {
    using namespace VLItemClassification;
    // Detached before anything else changes, so that a late change in the previous shelf cannot
    // reach the row during the switch.
    if (fetch_) fetch_->setDelegate({});
    fetch_.reset();
    if (collectionView_) collectionView_->collectionViewLayout()->invalidateLayout();
    initialScrollOffset_ = initialScrollOffset;
    positioned_ = false;
    shelfItem_ = item;
    continueWatchingDataSource_.reset();
    // Back to the default before the new fetch is made: with the old mode still set,
    // createFetchedResultsController would build a continue-watching list for a shelf that may be
    // of another kind.
    mode_ = ScrollingShelfMode::Default;
    if (!item) return;
    createFetchedResultsController();
    if (picturesStopped_ && collectionView_) collectionView_->reloadData();
    picturesStopped_ = false;

    const auto m = metrics();
    auto title = episodeTitle(*item);
    if (titleLabel_) titleLabel_->setText(title ? fnd::uppercase(*title) : std::string());
    titleBottom_ = m.titleBottom;
    const bool watchlist = isWatchlist(*item);
    titleTop_ = watchlist ? kWatchlistTitleTop : 0;
    if (separator_) separator_->setHidden(!watchlist);

    const auto& environment = VLAppEnvironment::current();
    // The first match wins. Age-range and recommended shelves are told by their classification,
    // the other two by being the very object the environment holds.
    if (isAgeRangeShelf(*item)) {
        mode_ = ScrollingShelfMode::AgeRange;
    } else if (isRecommendedShelf(*item)) {
        mode_ = ScrollingShelfMode::OtherRecommendedSeries;
        // The section header above shows the title.
        if (titleLabel_) titleLabel_->setText("");
        titleBottom_ = 0;
    } else if (environment.watchlistItem() == item) {
        mode_ = ScrollingShelfMode::Watchlist;
    } else if (environment.recentlyWatchedItem() == item) {
        mode_ = ScrollingShelfMode::ContinueWatching;
        // Built here because the mode was still the default one when the fetch was created above.
        if (fetch_) continueWatchingDataSource_.emplace(fetch_->fetchedObjects());
    } else {
        mode_ = ScrollingShelfMode::Default;
    }
    // Follows the choice of mode, since a store that already holds tiles makes this reload the
    // strip at once.
    downloadItems(item->link());
    // Needed even if the strip was not refreshed: the title and its gaps have changed while the
    // tiles may still be on their way.
    setNeedsLayout();
    layoutIfNeeded();
    restoreScrollOffset();
}

void HorizontalScrollingShelfTableViewCell::stopPictureDownloads() {
    if (!collectionView_) return;
    VLNetworking::cancelImageRequestOperations(*collectionView_);
    picturesStopped_ = true;
}

void HorizontalScrollingShelfTableViewCell::didEndDisplayingCell(
    ui::CollectionView&, const std::shared_ptr<ui::CollectionViewCell>& cell, const ui::IndexPath&) {
    if (cell) VLNetworking::cancelImageRequestOperations(*cell);
}

std::optional<double> HorizontalScrollingShelfTableViewCell::currentScrollOffset() {
    // The page stores the empty answer too, and a finite strip then starts from its resting place
    // next time.
    if (!collectionView_ || !shouldBeInfinite()) return std::nullopt;
    return collectionView_->contentOffset().x;
}

// ---- The fetch and the download ----

void HorizontalScrollingShelfTableViewCell::createFetchedResultsController() {
    auto service = VLCoreDataService::registeredService();
    if (!service || !service->mainContext() || !shelfItem_) return;
    auto fetch = VLItem::fetchedResultsController(service->mainContext(), "", predicate(),
                                                  VLItemAttributes::indexInChannel, true);
    fetch->setDelegate(fnd::sharedSelf(this));
    // A fetch that fails is logged and shows no tiles; the next configuration tries again.
    (void)VLFetchedListAdapter::refetch(*fetch);
    if (fetch_) fetch_->setDelegate({});
    fetch_ = std::move(fetch);
    // Continue-watching tiles are the fetch's items filtered: they follow the new fetch.
    if (mode_ == ScrollingShelfMode::ContinueWatching)
        continueWatchingDataSource_.emplace(fetch_->fetchedObjects());
}

store::Predicate HorizontalScrollingShelfTableViewCell::predicate() const {
    using store::Key;
    using namespace VLItemClassification;
    // The expiry is compared with the time at which the predicate is built, so a fetch goes on
    // using that moment until another fetch replaces it.
    auto result = Key("channel.guid") == (shelfItem_ ? shelfItem_->navigationalGUID() : std::string()) &&
                  Key("channel.ttlExpiration") > fnd::Date::now() &&
                  Key("channel.userLanguage") == VTLM::system_preferredLanguageString();
    if (shelfItem_ && isWatchlist(*shelfItem_))
        result = result && Key(VLItemAttributes::isInWatchlist) > 0 && filterPredicate();
    else if (shelfItem_ && isRecentlyWatched(*shelfItem_))
        result = result && filterPredicate();
    return result;
}

void HorizontalScrollingShelfTableViewCell::downloadItems(const std::string& link) {
    // Looks at the fetch itself, not at the filtered continue-watching list: items the filter
    // drops still count as present, and no request is made.
    if (fetch_ && !fetch_->fetchedObjects().empty()) {
        refreshStrip();
        return;
    }
    auto client = VLHTTPClient::sharedClient();
    // Without a link there is no folder to ask for (the client's default path is another channel).
    if (!client || link.empty()) return;
    std::weak_ptr<HorizontalScrollingShelfTableViewCell> weak = fnd::sharedSelf(this);
    client->browseToPath(link, std::nullopt, static_cast<std::uint64_t>(kMaxResults), std::nullopt, false,
                         false, true, [weak](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
                             auto row = weak.lock();
                             // An answer that is not a channel leaves the row as it was. The row
                             // may have been given another shelf in the meantime; the fetch made
                             // here reads shelfItem_, so it belongs to the current shelf whichever
                             // request has ended.
                             if (!row || !std::dynamic_pointer_cast<VLChannel>(result)) return;
                             row->createFetchedResultsController();
                             row->refreshStrip();
                         });
}

void HorizontalScrollingShelfTableViewCell::refreshStrip() {
    if (collectionView_) collectionView_->reloadData();
    setNeedsLayout();
    layoutIfNeeded();
    restoreScrollOffset();
}

// ---- The endless strip ----

std::size_t HorizontalScrollingShelfTableViewCell::numberOfItems() const {
    if (mode_ == ScrollingShelfMode::ContinueWatching)
        return continueWatchingDataSource_ ? continueWatchingDataSource_->items().size() : 0;
    return fetch_ ? fetch_->fetchedObjects().size() : 0;
}

bool HorizontalScrollingShelfTableViewCell::shouldBeInfinite() {
    if (mode_ == ScrollingShelfMode::AgeRange) return false;
    const auto m = metrics();
    // On a phone row 320 wide, two tiles take 2 * 145 = 290 and stay finite, while three take 435
    // and become endless. An endless strip thus has at least one item, which gives recentre a
    // period to work with.
    return frame().width() < (m.cellWidth + m.cellMargin) * static_cast<double>(numberOfItems());
}

std::size_t HorizontalScrollingShelfTableViewCell::numberOfItemsInSection(ui::CollectionView&, std::size_t) {
    return shouldBeInfinite() ? kInfiniteItemCount : numberOfItems();
}

void HorizontalScrollingShelfTableViewCell::scrollViewDidEndDecelerating(ui::ScrollView&) {
    recentre();
}

void HorizontalScrollingShelfTableViewCell::recentre() {
    // A finite strip must be left out: moved to the middle of kInfiniteItemCount tiles it would
    // stand far past its last one.
    if (!collectionView_ || collectionView_->visibleCells().empty() || !shouldBeInfinite()) return;
    const auto m = metrics();
    const double x = collectionView_->contentOffset().x;
    collectionView_->setContentOffset({recentredOffset(x, m.cellWidth + m.cellMargin, numberOfItems()), 0});
}

void HorizontalScrollingShelfTableViewCell::restoreScrollOffset() {
    if (!collectionView_) return;
    positioning_ = true;
    // A remembered offset counts only for an endless strip with tiles on show. Otherwise the strip
    // goes to its start, and an endless one is moved on from there to the middle, so four phone
    // tiles come to rest at 724980.
    if (initialScrollOffset_ && !collectionView_->visibleCells().empty() && shouldBeInfinite()) {
        collectionView_->setContentOffset({*initialScrollOffset_, 0});
    } else {
        collectionView_->setContentOffset({kStartOffset, 0});
        recentre();
    }
    // Stays false while the strip is empty, so that layoutSubviews does not take an empty strip's
    // offset for a place the user scrolled to.
    positioned_ = !collectionView_->visibleCells().empty();
    positioning_ = false;
}

// ---- Tiles ----

std::shared_ptr<VLItem> HorizontalScrollingShelfTableViewCell::itemForIndexPath(
    const ui::IndexPath& indexPath) const {
    const std::size_t n = numberOfItems();
    // No tiles: no remainder to take.
    if (n == 0) return nullptr;
    // In a strip of four items, row 5001 is item 1, as 5001 % 4 = 1. In a finite strip the
    // remainder is the row itself.
    const std::size_t index = indexPath.row % n;
    if (mode_ == ScrollingShelfMode::ContinueWatching)
        return continueWatchingDataSource_ ? continueWatchingDataSource_->items()[index] : nullptr;
    if (!fetch_) return nullptr;
    return std::dynamic_pointer_cast<VLItem>(fetch_->fetchedObjects()[index]);
}

std::shared_ptr<ui::CollectionViewCell> HorizontalScrollingShelfTableViewCell::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    const char* identifier = mode_ == ScrollingShelfMode::AgeRange ? AgeRangeScrollingShelfCell::kNibName
                                                                   : ScrollingShelfCell::kNibName;
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(identifier, indexPath);
    // Both tile classes are reached through the Themeable and ItemBindable interfaces, so this
    // path need not know which one was dequeued. A row without an item still gets a cell, left
    // unbound.
    if (auto* themed = dynamic_cast<Themeable*>(cell.get()); themed && theme_) themed->apply(*theme_);
    if (auto item = itemForIndexPath(indexPath)) {
        if (auto* bindable = dynamic_cast<ItemBindable*>(cell.get())) bindable->bind(item);
    }
    return cell;
}

void HorizontalScrollingShelfTableViewCell::didSelectItemAtIndexPath(ui::CollectionView&,
                                                                     const ui::IndexPath& indexPath) {
    auto item = itemForIndexPath(indexPath);
    if (!item || !shelfItem_) return;
    VLAnalyticsTrackEvent("Taps", shelfItem_->analyticsLabel(), item->analyticsLabel(), std::nullopt);
    if (auto listener = delegate()) listener->itemSelected(item);
}

void HorizontalScrollingShelfTableViewCell::controllerDidChangeContent(
    store::FetchedResultsController& controller) {
    // A controller that has since been replaced no longer speaks for the tiles on show.
    if (&controller != fetch_.get()) return;
    // A replace-import deletes the rows the old tiles stood for: the filtered list follows the store.
    if (mode_ == ScrollingShelfMode::ContinueWatching)
        continueWatchingDataSource_.emplace(fetch_->fetchedObjects());
    if (!collectionView_) return;
    collectionView_->reloadData();
    collectionView_->collectionViewLayout()->invalidateLayout();
}
