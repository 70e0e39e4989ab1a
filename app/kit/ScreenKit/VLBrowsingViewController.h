#pragma once
// Base of the screens that show one folder of the catalogue. It keeps a fetched-results controller
// over the stored items of the folder's channel (shown at once from the store), and pages the channel
// from the back end into the store when it is missing, expired or incomplete: the first page as the
// screen's load, then pages of maxResultsPerPage at the offset of the items stored while each comes
// back full and the channel's totalResults exceeds what is stored.
//
//   auto screen = ui::ViewController::create<VLThumbnailTableViewController>();
//   screen->setBrowsePath("browse/movies-archive");
//   screen->setNavigationGuid("movies-archive");        // or setNavigationParentItem(folderItem)
//   navigation->pushViewController(screen, true);       // the fetch is built at view load
//
// The forms (table, collection) attach themselves as the fetch's delegate and turn its change
// batches into view updates; subclasses take part through the hooks below, in the order listed.
//
// Every load and page ends in a status the loading base shows: a page that fails, or answers with
// something that is not a channel, shows the failed overlay over the rows already stored; a cancelled
// request (−999) changes no status, and a cancelled page resumes the next time the screen is shown.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScreenKit/VLPager.h"
#include "ScreenKit/VLRootViewController.h"
#include "foundation/Date.h"

namespace net {
class DataTask;
}
namespace store {
class FetchedResultsController;
class Predicate;
}  // namespace store
namespace ui {
class Label;
}
class VLChannel;
class VLItem;

// The localized text of the empty-list label.
inline constexpr const char* kVLBrowsingNoDataText = "Sorry, there doesn't seem to be anything in this list.";

class VLBrowsingViewController : public VLRootViewController, public MTContentLoadProtocol {
  public:
    static constexpr std::int64_t kDefaultMaxResultsPerPage = 30;

    ~VLBrowsingViewController() override;
    std::string className() const override { return "VLBrowsingViewController"; }

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- Fields set by the screen factory before the view loads ----
    bool sortAscending() const { return sortAscending_; }
    void setSortAscending(bool value) { sortAscending_ = value; }
    bool showAlphabeticSectionHeaders() const { return showAlphabeticSectionHeaders_; }
    void setShowAlphabeticSectionHeaders(bool value) { showAlphabeticSectionHeaders_ = value; }
    bool alwaysReload() const { return alwaysReload_; }
    void setAlwaysReload(bool value) { alwaysReload_ = value; }
    bool isWatchlist() const { return isWatchlist_; }
    void setIsWatchlist(bool value) { isWatchlist_ = value; }
    const std::shared_ptr<VLItem>& navigationParentItem() const { return navigationParentItem_; }
    void setNavigationParentItem(std::shared_ptr<VLItem> item) { navigationParentItem_ = std::move(item); }
    const std::optional<std::string>& browsePath() const { return browsePath_; }
    void setBrowsePath(std::optional<std::string> path) { browsePath_ = std::move(path); }
    const std::optional<std::string>& navigationGuid() const { return navigationGuid_; }
    void setNavigationGuid(std::optional<std::string> guid) { navigationGuid_ = std::move(guid); }
    const std::optional<std::string>& sortKey() const { return sortKey_; }
    void setSortKey(std::optional<std::string> key) { sortKey_ = std::move(key); }
    const std::string& noDataText() const { return noDataText_; }
    void setNoDataText(std::string text) { noDataText_ = std::move(text); }
    double noDataVerticalOffset() const { return noDataVerticalOffset_; }
    void setNoDataVerticalOffset(double offset) { noDataVerticalOffset_ = offset; }
    std::int64_t maxResultsPerPage() const { return maxResultsPerPage_; }
    void setMaxResultsPerPage(std::int64_t size) { maxResultsPerPage_ = size; }

    // ---- State ----
    bool initialCallComplete() const { return initialCallComplete_; }
    bool networkCallsCancelled() const { return networkCallsCancelled_; }
    // The empty-list label while it is shown.
    const std::shared_ptr<ui::Label>& noDataLabel() const { return noDataLabel_; }
    const std::shared_ptr<store::FetchedResultsController>& fetchedResultsController() const {
        return fetchedResultsController_;
    }
    void setFetchedResultsController(std::shared_ptr<store::FetchedResultsController> controller) {
        fetchedResultsController_ = std::move(controller);
    }
    // The stored channel of the first fetched item, looked up each time the screen is about to appear.
    const std::shared_ptr<VLChannel>& channel() const { return channel_; }
    // The request running for this screen, if any.
    const std::shared_ptr<net::DataTask>& currentOperation() const { return currentOperation_; }

    // The channel guid the fetch follows: navigationGuid, else the parent item's navigational guid.
    std::optional<std::string> channelGuid() const;
    // Number of fetched items (0 without a fetch).
    std::size_t fetchedObjectCount() const;

    // ---- Loading ----
    // Reuse the stored rows, refresh an expired channel, or load; cancels the running request first.
    using MTLoadingViewController::reloadContent;
    void reloadContent(bool ignoreCache) override;
    // Cancelled is dropped: a cancelled request (a reload replaced it, the screen left) changes nothing.
    void setLoadingStatus(MTLoadingStatus status) override;

    // The first page (offset 0, a page, the sort key ascending, stored items not on it detached).
    void loadContentIgnoreCache(bool ignoreCache, MTLoadCompletion completion) override;
    // Empty-list label, the paging decision, "VLNotificationLandingPageLoaded". A result that is not a
    // channel is not usable: the failed overlay shows instead of an empty screen that looks loaded.
    bool loadSuccess(const std::shared_ptr<fnd::Object>& result) override;
    // A time-out or an unreachable back end asks the failed overlay for the connection message.
    void loadFailed(const fnd::ErrorPtr& error) override;

    // ---- Hooks, in the order the base uses them ----
    // Builds and performs the fetch; called once, last in viewDidLoad.
    virtual void setupFetchedResultsController();
    // Called before an expired channel is reloaded; the forms re-read the store and reload the view.
    virtual void refreshDataInView() {}
    // Fade the empty-list label in (only once the first load has finished) / remove it.
    virtual void showNoDataMessage();
    virtual void hideNoDataMessage();
    // The next page while the channel is incomplete and the screen is shown.
    virtual void pageContentIfNecessary(const std::shared_ptr<VLChannel>& channel);
    // The paging footer of the thumbnail screens.
    virtual void showPagingView() {}
    virtual void hidePagingView() {}
    virtual bool sendsLoadingNotification() const { return true; }
    virtual void networkStatusChanged();
    virtual void watchlistChanged();
    // Stops paging, cancels the request, detaches and drops the fetch, leaves the notification centre.
    void tearDown() override;

  protected:
    // The fetch's predicate for channel guid G, the preferred language and the given "now".
    store::Predicate fetchPredicate(const fnd::Date& now) const;

  private:
    void pageCompleted(const VLPager::Page& page, const fnd::ErrorPtr& error,
                       const std::shared_ptr<fnd::Object>& result);
    void endPaging(const std::shared_ptr<VLChannel>& channel);
    void addObservers();

    bool sortAscending_ = true;
    bool showAlphabeticSectionHeaders_ = false;
    bool alwaysReload_ = false;
    bool isWatchlist_ = false;
    bool initialCallComplete_ = false;
    bool networkCallsCancelled_ = false;
    std::shared_ptr<VLItem> navigationParentItem_;
    std::optional<std::string> browsePath_;
    std::optional<std::string> navigationGuid_;
    std::optional<std::string> sortKey_;
    std::shared_ptr<ui::Label> noDataLabel_;
    std::string noDataText_;
    double noDataVerticalOffset_ = 0;
    std::int64_t maxResultsPerPage_ = kDefaultMaxResultsPerPage;
    std::shared_ptr<store::FetchedResultsController> fetchedResultsController_;
    std::shared_ptr<VLChannel> channel_;
    std::shared_ptr<net::DataTask> currentOperation_;
    // A completion whose page was replaced does nothing.
    VLPager pager_;
    // Each reloadContent and the tear-down replace the first-page load that is running.
    std::uint64_t loadToken_ = 0;
    std::vector<fnd::Subscription> browsingObservers_;
};
