/*
 * Shows the stored items of one channel and fills the store from the network a page at a time.
 * reloadContent chooses between the stored rows and a request; loadContentIgnoreCache sends the
 * first page, loadSuccess hands its channel to pageContentIfNecessary, and pageCompleted returns
 * there until a page comes back short or the total is reached. Two guards keep replaced requests
 * off the screen: loadToken_ for the first page, pager_ for the later ones. The guards have to
 * move on before a request that is being replaced is cancelled.
 */
#include "ScreenKit/VLBrowsingViewController.h"

#include "API/VLHTTPClient.h"
#include "Model/VLAppNotifications.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "ScreenKit/VLFetchedListAdapter.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Utilities/NSLocale+VTLM.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLFailedView.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "net/Reachability.h"
#include "net/Session.h"
#include "store/FetchedResultsController.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

namespace {

constexpr double kNoDataFadeDuration = 0.3;

// Null for a null object, for one that is not a VLItem and for an item without a channel, so
// callers need a single check.
std::shared_ptr<VLChannel> channelOf(const std::shared_ptr<store::Object>& object) {
    auto item = std::dynamic_pointer_cast<VLItem>(object);
    return item ? item->channel() : nullptr;
}

}  // namespace

VLBrowsingViewController::~VLBrowsingViewController() {
    // The parts of tearDown that need no shared_from_this: nothing may call back into a dying screen.
    networkCallsCancelled_ = true;
    pager_.invalidate();
    if (auto running = std::move(currentOperation_)) running->cancel();
    // The getter hands out shared ownership, so the controller can outlive this screen and must
    // not keep it as delegate.
    if (fetchedResultsController_) fetchedResultsController_->setDelegate({});
}

void VLBrowsingViewController::initWithNibName(std::optional<std::string> nibName,
                                               const std::shared_ptr<fnd::Bundle>& bundle) {
    VLRootViewController::initWithNibName(std::move(nibName), bundle);
    setCanShowCastIntro(true);
    setAutomaticallySendAnalyticsPageView(true);
    // The default goes in at init, so a text set earlier is overwritten. The label reads the text
    // when it is built; a later change does not reach a label already showing.
    noDataText_ = localized(kVLBrowsingNoDataText);
}

void VLBrowsingViewController::viewDidLoad() {
    VLRootViewController::viewDidLoad();
    // While this is false, showNoDataMessage builds no label and viewWillAppear resumes no paging,
    // so an empty store is not reported before the first load has ended.
    initialCallComplete_ = false;
    setEdgesForExtendedLayout(ui::RectEdge::None);
    addObservers();
    setupFetchedResultsController();
}

void VLBrowsingViewController::addObservers() {
    // The observers hold the screen weakly; the screen owns the subscriptions, and a strong
    // capture would keep it alive through them.
    auto weak = std::weak_ptr<VLBrowsingViewController>(fnd::sharedSelf(this));
    auto& center = fnd::NotificationCenter::defaultCenter();
    browsingObservers_.push_back(center.addObserver(
        kVLNotificationLogOut, nullptr, weak,
        [](VLBrowsingViewController& self, const fnd::Notification&) { self.tearDown(); }));
    browsingObservers_.push_back(center.addObserver(
        net::kReachabilityDidChangeNotification, nullptr, weak,
        [](VLBrowsingViewController& self, const fnd::Notification&) { self.networkStatusChanged(); }));
    // Read once, at view load: turning the flag on later registers no observer.
    if (isWatchlist_) {
        browsingObservers_.push_back(center.addObserver(
            kVLNotificationWatchlistChanged, nullptr, weak,
            [](VLBrowsingViewController& self, const fnd::Notification&) { self.watchlistChanged(); }));
    }
}

std::optional<std::string> VLBrowsingViewController::channelGuid() const {
    // Only nullopt falls through to the parent item; an empty string still counts as a set guid.
    if (navigationGuid_) return navigationGuid_;
    if (navigationParentItem_) return navigationParentItem_->navigationalGUID();
    return std::nullopt;
}

store::Predicate VLBrowsingViewController::fetchPredicate(const fnd::Date& now) const {
    using store::Key;
    auto guid = channelGuid();
    // Without a guid the condition stays and compares with a null value; dropping it would widen
    // the fetch to the items of every channel.
    fnd::Value guidValue = guid ? fnd::Value(*guid) : fnd::Value();
    auto predicate = Key("channel.guid") == guidValue;
    if (isWatchlist_) predicate = predicate && Key("isInWatchlist") > 0;
    // The time is fixed when the predicate is built. A channel expiring at 12:00 passes a
    // predicate built at 11:50 and still passes it at 12:10, which is why reloadContent compares
    // the expiry with a fresh clock.
    return predicate && Key("channel.userLanguage") == VTLM::system_preferredLanguageString() &&
           Key("channel.ttlExpiration") > now;
}

void VLBrowsingViewController::setupFetchedResultsController() {
    auto service = VLCoreDataService::registeredService();
    // Without a service there is no fetch: fetchedObjectCount answers 0, and reloadContent
    // therefore goes to the base's load.
    if (!service) return;
    fetchedResultsController_ = VLItem::fetchedResultsController(
        service->mainContext(), showAlphabeticSectionHeaders_ ? VLItemAttributes::alphabeticSectionKey : "",
        fetchPredicate(fnd::Date::now()), {{VLItemAttributes::indexInChannel, true}});
    // A failed fetch (logged) leaves the list empty; the load fills the store and the fetch follows it.
    (void)VLFetchedListAdapter::refetch(*fetchedResultsController_);
}

std::size_t VLBrowsingViewController::fetchedObjectCount() const {
    return fetchedResultsController_ ? fetchedResultsController_->fetchedObjects().size() : 0;
}

void VLBrowsingViewController::viewWillAppear(bool animated) {
    VLRootViewController::viewWillAppear(animated);
    // Has to be cleared before the resume below, because pageContentIfNecessary asks for no page
    // while it is set.
    networkCallsCancelled_ = false;
    // With nothing fetched, channel_ keeps its previous value and no paging resumes.
    if (fetchedObjectCount() == 0) return;
    auto first = channelOf(fetchedResultsController_->fetchedObjects().front());
    channel_.reset();
    if (first && fetchedResultsController_->context()) {
        channel_ = fnd::valueOrLogged(
            VLChannel::fetchFirstByAttribute(*fetchedResultsController_->context(),
                                             VLChannelAttributes::channelID, first->channelID()),
            "fetching the list's channel");
    }
    // An interrupted paging run resumes.
    if (channel_ && initialCallComplete_) pageContentIfNecessary(channel_);
}

void VLBrowsingViewController::viewWillDisappear(bool animated) {
    VLRootViewController::viewWillDisappear(animated);
    // Set before the cancel, so that no completion can start another page. The task is copied, not
    // moved out, and the pager stays valid: the cancelled page still counts as current in
    // pageCompleted and gets its footer hidden.
    networkCallsCancelled_ = true;
    if (auto running = currentOperation_) running->cancel();
}

void VLBrowsingViewController::reloadContent(bool ignoreCache) {
    // Whatever is running is replaced: its completion must not touch the screen any more.
    pager_.invalidate();
    // Raised before the cancel below, so the replaced first load finds a different number even if
    // its completion runs inside cancel().
    ++loadToken_;
    if (auto running = std::move(currentOperation_)) {
        running->cancel();
        // A replaced page's completion no longer hides its footer; paging that resumes shows it again.
        hidePagingView();
    }

    // No rows to fall back on, so the base loads with the caller's cache choice; the branches
    // below that send a request ignore the cache.
    if (fetchedObjectCount() == 0) {
        MTLoadingViewController::reloadContent(ignoreCache);
        return;
    }
    if (alwaysReload_) {
        MTLoadingViewController::reloadContent(true);
        return;
    }
    // The first item speaks for the whole list, since the fetch follows a single channel guid.
    auto first = channelOf(fetchedResultsController_->fetchedObjects().front());
    auto expiry = first ? first->ttlExpiration() : std::nullopt;
    // A missing channel or expiry counts as expired.
    if (!expiry || *expiry < fnd::Date::now()) {
        setLoadingStatus(MTLoadingStatus::Loading);
        if (loadingView()) loadingView()->setHidden(false);
        refreshDataInView();
        MTLoadingViewController::reloadContent(true);
        return;
    }
    if (ignoreCache) {
        MTLoadingViewController::reloadContent(true);
        return;
    }
    // Stored and valid: no request.
    setLoadingStatus(MTLoadingStatus::Loaded);
    if (loadingView()) loadingView()->setHidden(true);
    // Runs the same steps as a fresh reply, so an incomplete channel still goes on paging: with 30
    // of 75 items stored and pages of 30, the next page is requested from here. The Loaded status
    // is set beforehand because paging changes it to Paging.
    loadSuccess(first);
}

void VLBrowsingViewController::setLoadingStatus(MTLoadingStatus status) {
    if (status == MTLoadingStatus::Cancelled) return;
    MTLoadingViewController::setLoadingStatus(status);
}

void VLBrowsingViewController::loadContentIgnoreCache(bool ignoreCache, MTLoadCompletion completion) {
    auto client = VLHTTPClient::sharedClient();
    // The completion runs before this method returns, and currentOperation_ stays empty after a
    // reload.
    if (!client) {
        completion(VLHTTPClient::notConnected(browsePath_.value_or("browse")), nullptr);
        return;
    }
    // A reply that was already being stored when a reload replaced the request still completes
    // successfully; it answers as cancelled, so the newer load alone decides the screen.
    auto token = loadToken_;
    auto weak = std::weak_ptr<VLBrowsingViewController>(fnd::sharedSelf(this));
    auto guarded = [weak, token, completion = std::move(completion)](fnd::ErrorPtr error,
                                                                     std::shared_ptr<fnd::Object> result) {
        auto self = weak.lock();
        // A load started with token 4 finds 5 after a reload, and its success or failure is turned
        // into a cancellation. One that is already cancelled passes unchanged, as does every
        // outcome once the screen is gone.
        if (self && token != self->loadToken_ && !(error && error->code() == kMTLoadCancelledErrorCode)) {
            error = fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::Cancelled,
                                     fnd::Dictionary{{fnd::kLocalizedDescriptionKey, "cancelled"}});
            result = nullptr;
        }
        // Reached on every path, so the caller's load ends even when the screen no longer exists.
        completion(error, result);
    };
    currentOperation_ = client->browseToPath(browsePath_, 0, static_cast<std::uint64_t>(maxResultsPerPage_),
                                             sortKey_, true, ignoreCache, true, std::move(guarded));
}

bool VLBrowsingViewController::loadSuccess(const std::shared_ptr<fnd::Object>& result) {
    currentOperation_.reset();
    // Must precede the label decision, since showNoDataMessage builds nothing until this is true.
    initialCallComplete_ = true;
    auto channel = std::dynamic_pointer_cast<VLChannel>(result);
    if (channel) {
        // The label follows the rows the user sees, which the channel's own count may not be (the watch
        // list's filter, a fetch without a delegate that has not followed the store yet).
        if (fetchedResultsController_ && !fetchedResultsController_->delegate())
            (void)VLFetchedListAdapter::refetch(*fetchedResultsController_);
        if (fetchedObjectCount() == 0)
            showNoDataMessage();
        else
            hideNoDataMessage();
        auto stored = static_cast<std::int64_t>(channel->itemsCount());
        // Fewer items than one page means the first page came back short. With pages of 30, 12
        // stored items end paging here, while 30 go on to the comparison with the total.
        if (maxResultsPerPage_ > stored) {
            endPaging(channel);
        } else {
            pageContentIfNecessary(channel);
        }
    }
    // Posted for an unusable reply too, and after the paging decision, so an observer may already
    // find the status at Paging.
    if (sendsLoadingNotification())
        fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    if (!channel) VLOG_ERROR("The folder's reply is not a channel.");
    return channel != nullptr;
}

void VLBrowsingViewController::endPaging(const std::shared_ptr<VLChannel>& channel) {
    auto stored = static_cast<std::int64_t>(channel->itemsCount());
    // A mismatch is only logged: 42 items against a total of 45 still end as Loaded. A missing
    // total counts as 0, so it is logged whenever items are stored.
    if (stored != channel->totalResults().value_or(0)) VLOG_ERROR("Server failed to page response properly.");
    setLoadingStatus(MTLoadingStatus::Loaded);
    hidePagingView();
}

void VLBrowsingViewController::pageContentIfNecessary(const std::shared_ptr<VLChannel>& channel) {
    if (!channel) return;
    // Clamped before the cast to unsigned: a total of -1 would otherwise become an enormous number
    // and paging would not see an end.
    auto total = static_cast<std::uint64_t>(std::max<std::int32_t>(0, channel->totalResults().value_or(0)));
    auto stored = static_cast<std::uint64_t>(channel->itemsCount());
    // A screen that has left gets no page and falls through to the Loaded branch below.
    const auto page = networkCallsCancelled_
                          ? std::nullopt
                          : pager_.nextPage(total, stored, static_cast<std::uint64_t>(maxResultsPerPage_));
    if (page) {
        // Status and footer are set before the request, because the completion can run at once, as
        // it does without a client, and its result has to be the last word.
        setLoadingStatus(MTLoadingStatus::Paging);
        showPagingView();
        auto weak = std::weak_ptr<VLBrowsingViewController>(fnd::sharedSelf(this));
        auto completion = [weak, page = *page](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
            if (auto self = weak.lock()) self->pageCompleted(page, error, result);
        };
        auto client = VLHTTPClient::sharedClient();
        if (!client) {
            completion(VLHTTPClient::notConnected(browsePath_.value_or("browse")), nullptr);
            return;
        }
        // Later pages skip the cache and pass false where the first page passes true to detach
        // stored items not on it; detaching here would throw away the pages already collected.
        currentOperation_ = client->browseToPath(browsePath_, page->offset, page->max, sortKey_, true, true,
                                                 false, std::move(completion));
        return;
    }
    // Until the first load has finished, the status belongs to that load and is left alone.
    if (initialCallComplete_) {
        setLoadingStatus(MTLoadingStatus::Loaded);
        hidePagingView();
    }
}

void VLBrowsingViewController::pageCompleted(const VLPager::Page& page, const fnd::ErrorPtr& error,
                                             const std::shared_ptr<fnd::Object>& result) {
    if (error) VLOG_ERROR("Server returned error: ", error->description());
    // A page replaced by a reload or another page: the newer request owns the status and the footer.
    if (!pager_.isCurrent(page)) return;
    if (error) {
        // setLoadingStatus drops Cancelled, so a cancelled page loses only its footer; other
        // errors mark the screen as failed.
        setLoadingStatus(error->code() == kMTLoadCancelledErrorCode ? MTLoadingStatus::Cancelled
                                                                    : MTLoadingStatus::Failed);
        hidePagingView();
        return;
    }
    auto channel = std::dynamic_pointer_cast<VLChannel>(result);
    if (!channel) {
        // Nothing usable came back: end paging where the user can see it and try again.
        VLOG_ERROR("The page's reply is not a channel.");
        setLoadingStatus(MTLoadingStatus::Failed);
        hidePagingView();
        return;
    }
    // With offset 30 and pages of 30, 60 stored items mean a full page, and the total decides
    // about another. With 50 the page was short and paging ends even if the total is higher, so a
    // server that overstates its total cannot cause endless requests.
    if (VLPager::cameBackFull(page, channel->itemsCount())) {
        pageContentIfNecessary(channel);
    } else {
        endPaging(channel);
    }
}

void VLBrowsingViewController::loadFailed(const fnd::ErrorPtr& error) {
    currentOperation_.reset();
    // A failed first load counts as finished too, so the empty-list label may appear and paging
    // may resume on the next appearance.
    initialCallComplete_ = true;
    bool timedOut = error && error->code() == fnd::URLError::TimedOut;
    if (timedOut || !net::ReachabilityManager::shared().isReachable()) {
        if (auto failed = std::dynamic_pointer_cast<VLFailedView>(failedView()))
            failed->setErrorMessage(localized(kVLFailedViewConnectionMessage));
    }
}

void VLBrowsingViewController::showNoDataMessage() {
    // Keeps it to one label: a repeated call only runs the fade on the existing one, and a call
    // before the first load has ended does nothing.
    if (!noDataLabel_ && initialCallComplete_) {
        auto label = ui::View::create<ui::Label>(gfx::Rect{0, 0, 200, 19});
        // Otherwise constraints derived from the starting frame would compete with those added
        // below.
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        label->setFont(LumenoTheme::lightFontWithSize(16));
        label->setTextColor(gfx::Color::white());
        label->setTextAlignment(gfx::TextAlignment::Center);
        label->setNumberOfLines(0);
        label->setLineBreakMode(gfx::LineBreakMode::WordWrap);
        label->setText(noDataText_);
        label->setAlpha(0);
        const auto& root = view();
        root->addSubview(label);
        root->bringSubviewToFront(label);
        // Leaves at least 20 points on each side: in a view 320 points wide the text wraps at 280
        // at the latest.
        root->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
            "|-(>=20)-[dataLabel]-(>=20)-|", ui::LayoutFormatOptions{}, {}, {{"dataLabel", label}}));
        root->addConstraint(ui::LayoutConstraint::constraintWithItem(
            label, ui::LayoutAttribute::CenterY, ui::LayoutRelation::Equal, root,
            ui::LayoutAttribute::CenterY, 1, noDataVerticalOffset_));
        root->addConstraint(ui::LayoutConstraint::constraintWithItem(label, ui::LayoutAttribute::CenterX,
                                                                     ui::LayoutRelation::Equal, root,
                                                                     ui::LayoutAttribute::CenterX));
        noDataLabel_ = label;
    }
    if (auto label = noDataLabel_) {
        // The closure shares ownership, so the label outlives a hideNoDataMessage call made during
        // the fade.
        ui::View::animate(kNoDataFadeDuration, [label] { label->setAlpha(1); });
    }
}

void VLBrowsingViewController::hideNoDataMessage() {
    // Emptying the member lets the next showNoDataMessage build a new label with the current text
    // and offset.
    if (auto label = std::move(noDataLabel_)) label->removeFromSuperview();
}

void VLBrowsingViewController::networkStatusChanged() {
    // Losing the connection changes nothing. On its return, false lets stored rows that are still
    // valid stand without a new first page.
    if (net::ReachabilityManager::shared().isReachable()) reloadContent(false);
}

void VLBrowsingViewController::watchlistChanged() {
    // Forced, because rows that have not expired would otherwise be reused although the list's
    // membership has changed.
    reloadContent(true);
}

void VLBrowsingViewController::tearDown() {
    networkCallsCancelled_ = true;
    // Both guards move on before the cancel, as in reloadContent, so a late reply cannot reach the
    // screen.
    pager_.invalidate();
    ++loadToken_;
    if (auto running = std::move(currentOperation_)) running->cancel();
    if (fetchedResultsController_) {
        fetchedResultsController_->setDelegate({});
        fetchedResultsController_.reset();
    }
    // From here on a reachability change cannot start a reload on a screen that has lost its
    // fetch.
    browsingObservers_.clear();
    VLRootViewController::tearDown();
}
