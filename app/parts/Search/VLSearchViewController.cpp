/*
 * Runs the search screen, a pushed screen on the phone and an overlay on the tablet. Keystrokes
 * lead through a queued start to a suggestion request, and a submission leads through the loading
 * base to a search request; both kinds of reply end in setDisplayState(), which decides what is
 * visible. The query, results and suggestions live in one search cache shared with the requests
 * and the data source, so a change there shows after reloadList(). initWithNibName() must run
 * before the rest, because it creates those three objects and later methods use them unchecked.
 */
#include "Search/VLSearchViewController.h"

#include "API/VLAnalytics.h"
#include "API/VLHTTPClient.h"
#include "Model/VLChannel.h"
#include "Model/VLItem.h"
#include "Search/VLSmallImageCell.h"
#include "Theme/Theme.h"
#include "Utilities/NSString+Search.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLAppEnvironment.h"
#include "Utilities/VLDeviceCheck.h"
#include "Utilities/VLKeyboardTransition.h"
#include "Utilities/VLSharedSearchCache.h"
#include "Views/SearchThemeableTextField.h"
#include "Views/VLLoadingView.h"
#include "foundation/Bundle.h"
#include "foundation/Device.h"
#include "foundation/Error.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "net/Session.h"
#include "services/CrashReporter.h"
#include "store/Context.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/Event.h"
#include "ui/ImageView.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"
#include "ui/OutsideTapGestureRecognizer.h"
#include "ui/VisualEffectView.h"

namespace {

constexpr double kStateFadeDuration = 0.2;
// onKeyboardHide() parks the navigation bar here on dismissal, and onKeyboardShow() tests for
// exactly this value to bring it back, so both must use the same constant.
constexpr double kHiddenNavigationBarY = -64;
// This code and the next make loadFailed() choose NoConnection; other codes give Failed.
constexpr std::int64_t kTimedOutErrorCode = -1001;
constexpr std::int64_t kNotConnectedErrorCode = -1009;

// Only the space character, as typed; other white space stays part of the query.
std::string trimSpaces(const std::string& text) {
    // Text that is empty or all spaces gives an empty string. For "  ab " the first hit is 2 and
    // the last is 3, so substr(2, 2) returns "ab".
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Its code is not one of the two connection codes, so loadFailed() shows it as Failed.
fnd::ErrorPtr unreadableSearchReplyError() {
    return fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::CannotParseResponse,
                            "The search reply could not be read.");
}

double mainScreenWidth() {
    return fnd::Device::current().mainScreenBounds().width;
}

}  // namespace

// The requests cancel themselves when they go.
VLSearchViewController::~VLSearchViewController() {
    detachBarTap();
}

void VLSearchViewController::setTheme(std::shared_ptr<Theme> theme) {
    theme_ = std::move(theme);
    // A theme may arrive before the data source exists; initWithNibName() then hands it over.
    if (dataSource_) dataSource_->setTheme(theme_);
}

void VLSearchViewController::initWithNibName(std::optional<std::string> nibName,
                                             const std::shared_ptr<fnd::Bundle>& bundle) {
    MTLoadingViewController::initWithNibName(std::move(nibName), bundle);
    searchCache_ = VLAppEnvironment::current().searchCache();
    // A process without the application's cache still gets a working screen.
    if (!searchCache_) searchCache_ = std::make_shared<VLSharedSearchCache>();
    // The requests and the data source must get the same cache as this screen, or the list would
    // not show what the screen stores.
    requests_ = std::make_unique<VLSearchRequests>(searchCache_);
    dataSource_ = std::make_shared<VLSearchDataSource>(searchCache_);
    dataSource_->setTheme(theme_);
    dataSource_->setDisplayState(displayState_);

    if (auto loading = ui::loadInstanceFromNib<VLLoadingView>(VLLoadingView::kNibName)) {
        // Held back until viewDidAppear() lifts it again.
        loading->setPreventDefaultAnimation(true);
        setLoadingView(loading);
    }
    // The tablet gets no failed view here, so its failures are told by the message label alone.
    if (!isPad()) {
        if (auto failed = ui::loadInstanceFromNib<VLFailedView>(VLFailedView::kNibName)) {
            failed->setTranslatesAutoresizingMaskIntoConstraints(false);
            failed->setDelegate(std::static_pointer_cast<VLFailedViewDelegate>(self()));
            setFailedView(failed);
        }
    }
}

// Made on first use and then kept, so the delegate is set once and callers need not wait for
// viewDidLoad(). The text starts as the cached query, which lets a reopened screen show what was
// last searched.
std::shared_ptr<VLCustomSearchBar> VLSearchViewController::searchBar() {
    if (searchBar_) return searchBar_;
    searchBar_ = VLSearchViewBuilder::makeSearchBar();
    searchBar_->setDelegate(std::static_pointer_cast<VLCustomSearchBarDelegate>(self()));
    if (auto field = searchBar_->searchTextField()) {
        field->setPlaceholder(localized("Search"));
        field->setText(searchCache_->lastSearchString());
    }
    return searchBar_;
}

void VLSearchViewController::viewDidLoad() {
    MTLoadingViewController::viewDidLoad();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The observers, recognizers and blocks below hold this weak pointer, so none of them keeps
    // the screen alive.
    std::weak_ptr<VLSearchViewController> weak = self();
    observers_.push_back(center.addObserver(ui::kKeyboardWillShowNotification, nullptr, weak,
                                            &VLSearchViewController::onKeyboardShow));
    observers_.push_back(center.addObserver(ui::kKeyboardWillHideNotification, nullptr, weak,
                                            &VLSearchViewController::onKeyboardHide));

    // Starts from Idle and then restores from the cache. Results are tested last and so win over
    // suggestions: a cached query with 3 suggestions and 5 items ends in Results. With an empty
    // query the screen stays Idle whatever else is cached.
    setDisplayState(VLSearchDisplayState::Idle);
    if (!searchCache_->lastSearchString().empty()) {
        if (!searchCache_->suggestedItems().empty()) setDisplayState(VLSearchDisplayState::Suggestions);
        if (!searchCache_->items().empty()) setDisplayState(VLSearchDisplayState::Results);
    }

    auto panel = menuView();
    if (panel && loadingView()) {
        // Inside the panel the loading view disappears with it when Idle makes the panel
        // transparent.
        panel->addSubview(loadingView());
        loadingView()->setFrame(panel->bounds());
    }
    if (!isPad()) {
        if (auto failed = std::dynamic_pointer_cast<VLFailedView>(failedView())) {
            ui::VisualFormatViews views{{"failedView", failed}};
            view()->addConstraints(
                ui::LayoutConstraint::constraintsWithVisualFormat("H:|[failedView]|", {}, {}, views));
            view()->addConstraints(
                ui::LayoutConstraint::constraintsWithVisualFormat("V:|[failedView]|", {}, {}, views));
            // Starts the failed view's content at the lower edge of the navigation bar, or at 0
            // when there is no navigation controller.
            if (auto top = failed->verticalTopConstraint()) {
                auto navigation = navigationController();
                top->setConstant(navigation ? navigation->navigationBar()->frame().maxY() : 0);
            }
        }
    }
    auto list = collectionView();
    if (list) list->registerNib(kVLSmallImageCellIdentifier, kVLSmallImageCellIdentifier);

    if (isPad()) {
        // A touch anywhere on the overlay but its results closes it at once and goes on to what it
        // reaches; so does one on the navigation bar but on the search field, while the overlay shows;
        // Escape closes it the same way.
        for (auto* recognizer : {&outsideTapRecognizer_, &barTapRecognizer_}) {
            *recognizer = ui::GestureRecognizer::create<ui::OutsideTapGestureRecognizer>();
            (*recognizer)->setRecognizesOnTouchDown(true);
            (*recognizer)->addTarget(weak, &VLSearchViewController::closeFromOutside);
            (*recognizer)->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self()));
        }
        barTapRecognizer_->setOverlayView(view());
        // Only the overlay's own recognizer is attached now. The other one joins the navigation
        // bar when editing begins and leaves it in detachBarTap().
        ui::addGestureRecognizer(view(), outsideTapRecognizer_);
    } else {
        navigationItem()->setTitleView(searchBar());
        if (list) {
            if (auto flow =
                    std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(list->collectionViewLayout()))
                flow->setItemSize({mainScreenWidth(), VLSearchViewBuilder::kCellHeight});
        }
        navigationItem()->setRightBarButtonItem(ui::BarButtonItem::createWithSystemItem(
            ui::BarButtonSystemItem::Cancel, [weak](const std::shared_ptr<ui::BarButtonItem>&) {
                // Takes the same path as the bar's own cancel button. The block is held by this
                // screen's navigation item, so a strong pointer in it would form a cycle.
                if (auto screen = weak.lock()) screen->searchBarCancelButtonClicked(screen->searchBar());
            }));
        // Exactly one of the two phone backdrops is shown, the picture where enhanced effects are
        // supported.
        const bool enhanced = VLDeviceCheck::supportEnhancedEffects();
        if (auto plain = backgroundView()) plain->setHidden(enhanced);
        if (auto blurred = blurBackgroundImageView()) blurred->setHidden(!enhanced);
    }
    // The 20 points are the label's two side margins of 10 from its constraints; with a wider
    // value the text would wrap too late.
    if (auto label = errorLabel()) label->setPreferredMaxLayoutWidth(mainScreenWidth() - 20);
    applyTheming();
}

// Steps that need a theme are skipped while none is set, and the blur then falls back to the dark
// style. Calling searchBar() here also creates the bar if nothing has asked for it yet.
void VLSearchViewController::applyTheming() {
    if (theme_) searchBar()->apply(*theme_);
    if (loadingView()) Theme::applyClearBackgroundToView(*loadingView());
    auto list = collectionView();
    if (list) Theme::applyClearBackgroundToView(*list);
    if (isViewLoaded()) Theme::applyClearBackgroundToView(*view());
    if (auto label = errorLabel(); label && theme_)
        theme_->applyToLabel(*label, ThemeTextColor::Primary, ThemeFontWeight::Light, 14, false);
    if (isPad()) {
        if (auto panel = menuView(); panel && theme_) theme_->applyToView(*panel, ThemeViewType::Bordered);
        if (auto target = delegate()) {
            if (auto top = menuViewTopLayoutConstraint())
                top->setConstant(target->searchBoxVerticalOffsetForIpad());
        }
        if (auto blur = blurringVisualEffectView())
            blur->setBlurStyle(theme_ ? theme_->defaultBlurEffectStyle() : ui::BlurEffectStyle::Dark);
    } else if (theme_) {
        if (list && theme_->hasTranslucentBarForType(ThemeNavigationBarType::Default)) {
            // The list lies under the bar: a list resting at its top moves down with the inset, so that
            // its first row starts below the bar (the inset alone leaves the offset, and the row, under it).
            auto insets = list->contentInset();
            // Must be read before the inset changes. With inset 0 and offset 0 the list is at its
            // top, so the offset becomes -64 along with the inset of 64. A list scrolled to 120
            // keeps its place, and on a second call -64 still equals -64, so nothing moves.
            const bool atTop = list->contentOffset().y == -insets.top;
            insets.top = 64;
            list->setContentInset(insets);
            if (atTop) list->setContentOffset({list->contentOffset().x, -insets.top});
        }
        if (auto plain = backgroundView()) theme_->applyToView(*plain, ThemeViewType::Default);
    }
}

void VLSearchViewController::viewWillAppear(bool animated) {
    MTLoadingViewController::viewWillAppear(animated);
    // A dismissal with no keyboard showing gets no hide notification to clear the flag; left set,
    // it would make the next hide push the navigation bar off the screen.
    isDismissing_ = false;
    reloadList();
    if (auto field = searchBar()->searchTextField()) field->setText(searchCache_->lastSearchString());
    // So that the loading base's reload on appearance does not start a search.
    setLoadingStatus(MTLoadingStatus::Loaded);
    if (!isPad()) {
        navigationItem()->setTitleView(searchBar());
        if (auto navigation = navigationController(); navigation && theme_)
            theme_->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Default);
    }
}

void VLSearchViewController::viewDidAppear(bool animated) {
    MTLoadingViewController::viewDidAppear(animated);
    // Lifts the hold that initWithNibName() put on the loading view's animation.
    if (auto loading = std::dynamic_pointer_cast<VLLoadingView>(loadingView()))
        loading->setPreventDefaultAnimation(false);
}

void VLSearchViewController::viewWillDisappear(bool animated) {
    MTLoadingViewController::viewWillDisappear(animated);
    searchBar()->resignFirstResponder();
    // A reply that came in after this would still write to the cache and change the display state.
    cancelRequests();
}

// Lets go of everything outside objects hold for this screen: its requests, the recognizer on the
// navigation bar and the keyboard observers.
void VLSearchViewController::tearDown() {
    cancelRequests();
    detachBarTap();
    observers_.clear();
}

void VLSearchViewController::cancelRequests() {
    requests_->cancelAll();
}

ui::InterfaceOrientationMask VLSearchViewController::supportedInterfaceOrientations() const {
    if (isPad()) return MTLoadingViewController::supportedInterfaceOrientations();
    return ui::InterfaceOrientationMask::Portrait;
}

fnd::InterfaceOrientation VLSearchViewController::preferredInterfaceOrientationForPresentation() const {
    if (isPad()) return MTLoadingViewController::preferredInterfaceOrientationForPresentation();
    return fnd::InterfaceOrientation::Portrait;
}

void VLSearchViewController::reloadList() {
    if (auto list = collectionView()) list->reloadData();
}

// MARK: Display state

void VLSearchViewController::setDisplayState(VLSearchDisplayState state) {
    // This copy decides whether taps count and whether the panel returns on editing, while the
    // data source keeps its own, so both must change together. The list is not reloaded here: a
    // caller that changes the rows calls reloadList() itself.
    displayState_ = state;
    dataSource_->setDisplayState(state);
    auto panel = menuView();
    // The panel holds the list and the loading view, so this one alpha hides both in Idle.
    if (panel) panel->setAlpha(state == VLSearchDisplayState::Idle ? 0 : 1);
    auto failed = std::dynamic_pointer_cast<VLFailedView>(failedView());
    auto label = errorLabel();
    auto setMessage = [&label](const char* english) {
        if (label) label->setText(localized(english));
    };
    switch (state) {
        case VLSearchDisplayState::Idle:
            if (failed) failed->setAlpha(0);
            if (label) label->setText("");
            break;
        case VLSearchDisplayState::Suggestions:
        case VLSearchDisplayState::Results:
        case VLSearchDisplayState::Searching:
            // The label keeps its old text in these states, because it is still visible while it
            // fades out below. Idle empties it instead.
            if (failed) {
                failed->setAlpha(0);
                failed->setUserInteractionEnabled(false);
            }
            break;
        case VLSearchDisplayState::NoResults:
            if (failed) failed->setAlpha(0);
            setMessage(kVLSearchNoResultsMessage);
            break;
        case VLSearchDisplayState::Failed:
            if (failed) {
                failed->setAlpha(0);
                failed->setUserInteractionEnabled(true);
            }
            setMessage(kVLSearchFailedMessage);
            break;
        case VLSearchDisplayState::NoConnection:
            // The message goes to both places: the label serves the tablet, which has no failed
            // view from this class, and the failed view covers the phone's screen with its retry.
            setMessage(kVLSearchNoConnectionMessage);
            if (failed) {
                failed->setErrorMessage(localized(kVLSearchNoConnectionMessage));
                if (isViewLoaded() && failed->superview() == view()) view()->bringSubviewToFront(failed);
                failed->setAlpha(1);
                failed->setUserInteractionEnabled(true);
            }
            break;
    }

    auto list = collectionView();
    // Without these two views there is nothing to fade; the state recorded above still stands.
    if (!list || !label) return;
    std::weak_ptr<ui::CollectionView> weakList = list;
    std::weak_ptr<ui::Label> weakLabel = label;
    const bool showsMessage = state == VLSearchDisplayState::NoResults ||
                              state == VLSearchDisplayState::Failed ||
                              state == VLSearchDisplayState::NoConnection;
    if (showsMessage) {
        // The list's alpha tells which of the two is showing. Going from Results to Failed finds 1
        // and fades the message in; going from NoResults to Failed finds 0, so only the text
        // changes and no second fade runs.
        if (list->alpha() == 1) {
            if (auto parent = label->superview()) parent->bringSubviewToFront(label);
            ui::View::animate(kStateFadeDuration, [weakList, weakLabel] {
                if (auto l = weakLabel.lock()) l->setAlpha(1);
                if (auto c = weakList.lock()) c->setAlpha(0);
            });
        }
    } else if (list->alpha() == 0) {
        ui::View::animate(kStateFadeDuration, [weakList, weakLabel] {
            if (auto c = weakList.lock()) c->setAlpha(1);
            if (auto l = weakLabel.lock()) l->setAlpha(0);
        });
    }
}

// MARK: Typing

void VLSearchViewController::searchBarTextDidChange(const std::shared_ptr<VLCustomSearchBar>&,
                                                    const std::string& text) {
    const std::string trimmed = trimSpaces(text);
    searchCache_->setLastSearchString(trimmed);
    // Taken before the length check, so that deleting down to one letter also outdates a
    // suggestion start that is still queued.
    const std::uint64_t generation = requests_->typed();

    // The length is in UTF-16 units: "a" counts 1 and clears the screen, "ab" counts 2 and goes
    // on, and a single emoji such as U+1F600 also counts 2.
    if (fnd::utf16Length(trimmed) < 2) {
        cancelRequests();
        searchCache_->setLastSearchString(trimmed);
        searchCache_->setItems({});
        searchCache_->setSuggestedItems({});
        reloadList();
        // Ends the loading status that a request cancelled above may have left behind.
        setLoadingStatus(MTLoadingStatus::Loaded);
        setDisplayState(VLSearchDisplayState::Idle);
        return;
    }
    // On the next turn of the main queue; a later keystroke in between supersedes this one.
    std::weak_ptr<VLSearchViewController> weak = self();
    fnd::dispatchMain([weak, generation, trimmed] {
        if (auto screen = weak.lock()) screen->startSuggestions(generation, trimmed);
    });
}

void VLSearchViewController::startSuggestions(std::uint64_t generation, const std::string& query) {
    // Typing "st" and then "sta" before the main queue turns queues two starts. The first one
    // carries an outdated generation and stops here, so one request goes out instead of two.
    if (!requests_->isCurrentTyping(generation)) return;
    // Going through Initial makes this a real change of status even when an earlier request left
    // it at Loading.
    setLoadingStatus(MTLoadingStatus::Initial);
    setLoadingStatus(MTLoadingStatus::Loading);
    if (auto loading = loadingView(); loading && loading->superview())
        loading->superview()->bringSubviewToFront(loading);
    if (auto panel = menuView()) panel->setAlpha(1);
    setDisplayState(VLSearchDisplayState::Searching);

    std::weak_ptr<VLSearchViewController> weak = self();
    requests_->requestSuggestions(item_, query, generation,
                                  [weak](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
                                      if (auto screen = weak.lock()) screen->handleSuggestions(error, result);
                                  });
}

void VLSearchViewController::handleSuggestions(const fnd::ErrorPtr& error,
                                               const std::shared_ptr<fnd::Object>& result) {
    // A newer request may already be running, and setting Loaded on behalf of the cancelled one
    // would end its loading status.
    if (error && error->code() == kMTLoadCancelledErrorCode) return;
    setLoadingStatus(MTLoadingStatus::Loaded);
    // A suggestion error raises no message, since the user is still typing; it just ends the
    // loading status.
    if (!error) {
        if (auto channel = std::dynamic_pointer_cast<VLChannel>(result)) {
            auto items = channel->items();
            if (!items.empty()) filterAndSetSearchItems(items);
        }
    }
    reloadList();
}

// MARK: Submitting and searching

void VLSearchViewController::searchBarSearchButtonClicked(const std::shared_ptr<VLCustomSearchBar>& bar) {
    VLAnalyticsTrackEvent("Search", "Search", std::nullopt, std::nullopt);
    const std::string text = bar ? bar->text() : searchBar()->text();
    if (text.empty()) return;
    searchBar()->resignFirstResponder();
    // dismissSearch() leaves the tablet's view at alpha 0, and loadContentIgnoreCache() refuses to
    // search in that condition.
    view()->setAlpha(1);
    // The submission supersedes every request running or about to start.
    cancelRequests();
    // Cancelling stops the requests already running, and this outdates a start still waiting on
    // the main queue. Without it, that start would run after the submission and put suggestions in
    // place of the results.
    requests_->supersedeTyping();
    // Must be stored before reloadContent(), because loadContentIgnoreCache() takes its query from
    // the cache and not from the bar.
    searchCache_->setLastSearchString(text);
    searchCache_->setItems({});
    reloadList();
    reloadContent(true);
}

void VLSearchViewController::loadContentIgnoreCache(bool, MTLoadCompletion completion) {
    const std::string query = searchCache_->lastSearchString();
    // A dismissed tablet overlay or an empty query has nothing to search for. The completion still
    // has to be called so that the load ends; loadSuccess() accepts the missing result and leaves
    // the display state alone.
    if ((isViewLoaded() && view()->alpha() == 0) || query.empty()) {
        completion(nullptr, nullptr);
        return;
    }
    if (auto panel = menuView()) panel->setAlpha(1);
    setDisplayState(VLSearchDisplayState::Searching);

    std::weak_ptr<VLSearchViewController> weak = self();
    requests_->requestSearch(item_, query,
                             [weak, completion](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
                                 auto screen = weak.lock();
                                 if (!screen) return;
                                 auto channel = std::dynamic_pointer_cast<VLChannel>(result);
                                 // A reply that is no channel (not XML at all, or a page without one)
                                 // is a failed search, not an empty panel left waiting.
                                 if (!error && !channel) {
                                     error = unreadableSearchReplyError();
                                     result = nullptr;
                                 }
                                 // The completion comes before the filtering, so that the state
                                 // chosen by filterAndSetSearchItems() is set after the one for
                                 // the raw reply.
                                 completion(error, result);
                                 if (error) return;
                                 auto items = channel->items();
                                 // loadSuccess() answers a channel without items with NoResults,
                                 // so there is nothing to filter.
                                 if (items.empty()) return;
                                 screen->filterAndSetSearchItems(items);
                                 // The list shows the filtered items now, whatever it counted before.
                                 screen->reloadList();
                             });
}

bool VLSearchViewController::loadSuccess(const std::shared_ptr<fnd::Object>& result) {
    // This is the outcome of a load that was declined for want of a query or a visible view; it
    // counts as success and changes nothing.
    if (!result) return true;
    auto channel = std::dynamic_pointer_cast<VLChannel>(result);
    if (!channel) return false;
    // The cache keeps the items as received; the profile's filter is applied separately and fills
    // the suggested items.
    searchCache_->setItems(channel->items());
    if (!searchCache_->items().empty()) {
        setDisplayState(VLSearchDisplayState::Results);
        reloadList();
    } else {
        setDisplayState(VLSearchDisplayState::NoResults);
    }
    return true;
}

void VLSearchViewController::loadFailed(const fnd::ErrorPtr& error) {
    // A missing error object counts as code 0 and so gives Failed, while -1009 gives NoConnection.
    const auto code = error ? error->code() : 0;
    setDisplayState(code == kTimedOutErrorCode || code == kNotConnectedErrorCode
                        ? VLSearchDisplayState::NoConnection
                        : VLSearchDisplayState::Failed);
}

void VLSearchViewController::failedViewRetryTapped() {
    // Hides the failed view at once. The retry needs no query of its own, because the last one is
    // still in the cache.
    setDisplayState(VLSearchDisplayState::Searching);
    reloadContent(true);
}

// MARK: Filtering

void VLSearchViewController::filterAndSetSearchItems(const std::vector<std::shared_ptr<VLItem>>& items) {
    // Serves suggestion replies and submitted searches alike. A submitted search therefore also
    // ends in Suggestions, showing what the active profile's filter lets through, or in NoResults
    // when the filter leaves nothing.
    auto filtered = VLSearchDataSource::filterItems(items, ProfileManager::activeProfile(), false);
    if (!filtered.empty()) {
        searchCache_->setSuggestedItems(std::move(filtered));
        setDisplayState(VLSearchDisplayState::Suggestions);
    } else {
        setDisplayState(VLSearchDisplayState::NoResults);
    }
}

// MARK: List

void VLSearchViewController::didEndDisplayingCell(ui::CollectionView&,
                                                  const std::shared_ptr<ui::CollectionViewCell>& cell,
                                                  const ui::IndexPath&) {
    // The cell may be reused for another row, where an image arriving late would show the wrong
    // picture.
    if (cell) VLNetworking::cancelImageRequestOperations(*cell);
}

void VLSearchViewController::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
    // In the other states the list is empty, waiting or fading behind a message, so a tap there
    // must not open anything.
    if (displayState_ != VLSearchDisplayState::Results && displayState_ != VLSearchDisplayState::Suggestions)
        return;
    auto chosen = dataSource_->itemAtRow(indexPath.row);
    if (!chosen) return;
    // The delegate calls below may release the last outside reference to this screen; this one
    // keeps it alive until the method returns.
    auto protector = self();
    const bool series = Search::containsStringCaseInsensitive(chosen->keywords(), "series");
    VLAnalyticsTrackEvent("Search", series ? "Search_Series" : "Search_Movie", chosen->analyticsLabel(),
                          std::nullopt);
    // On the tablet the delegate hears searchCancelled() first and the selection second, so the
    // overlay is already closed when the item is handled. On the phone the delegate gets the
    // selection alone.
    if (isPad()) dismissSearch();
    if (auto target = delegate()) target->selectedSearchItem(chosen);
}

// MARK: Editing and dismissing

void VLSearchViewController::searchBarTextDidBeginEditing(const std::shared_ptr<VLCustomSearchBar>&) {
    if (isPad() && isViewLoaded()) {
        if (auto parent = view()->superview()) parent->bringSubviewToFront(view());
        if (auto list = collectionView(); list && list->superview())
            list->superview()->bringSubviewToFront(list);
        // Undoes what dismissSearch() did to the overlay, which stays loaded between searches.
        view()->setAlpha(1);
        view()->setUserInteractionEnabled(true);
        // The navigation bar lies outside the overlay's view, so touches on it need a recognizer
        // of their own, attached for as long as the overlay shows.
        if (auto navigation = navigationController(); navigation && barTapRecognizer_)
            ui::addGestureRecognizer(navigation->navigationBar(), barTapRecognizer_);
    }
    // Coming back to the field brings back the panel with the earlier results or suggestions; in
    // Idle there is nothing to show.
    if (displayState_ != VLSearchDisplayState::Idle) {
        if (auto panel = menuView()) panel->setAlpha(1);
    }
}

void VLSearchViewController::searchBarCancelButtonClicked(const std::shared_ptr<VLCustomSearchBar>&) {
    dismissSearch();
}

void VLSearchViewController::dismissSearch() {
    auto protector = self();
    if (isPad()) {
        reloadList();
        if (isViewLoaded()) {
            view()->setAlpha(0);
            view()->setUserInteractionEnabled(false);
        }
        detachBarTap();
    } else {
        // Must be set before the bar resigns: that sends the keyboard away, and the animation in
        // onKeyboardHide() reads the flag to move the navigation bar out along with it.
        isDismissing_ = true;
        searchBar()->resignFirstResponder();
    }
    if (auto target = delegate()) target->searchCancelled();
}

void VLSearchViewController::closeFromOutside() {
    auto protector = self();
    // On the tablet dismissSearch() does not end editing, so the keyboard has to be sent away
    // here.
    searchBar()->resignFirstResponder();
    dismissSearch();
}

// The bar outlives the overlay (another screen's, once this one is gone).
void VLSearchViewController::detachBarTap() {
    // A recognizer that is not attached has no view, so this may be called at any time and more
    // than once.
    if (auto bar = barTapRecognizer_ ? barTapRecognizer_->view() : nullptr)
        ui::removeGestureRecognizer(bar, barTapRecognizer_);
}

bool VLSearchViewController::isOnShownResults(const ui::Touch& touch) const {
    auto list = collectionView();
    auto panel = menuView();
    // A transparent panel shows no results, so every touch then counts as outside.
    if (!list || !panel || panel->alpha() <= 0) return false;
    // The list spans the overlay: below its last row lies the dimmed page, not a result.
    const auto at = touch.locationInView(list);
    // The position is compared with the height of the content. Three rows of 74 points without
    // spacing end at 222, so a touch at 230 is within a taller list but still closes the overlay.
    return list->pointInside(at, nullptr) && at.y >= 0 && at.y < list->contentSize().height;
}

// MARK: Phone keyboard

void VLSearchViewController::onKeyboardShow(const fnd::Notification& notification) {
    if (isPad() || !isViewLoaded()) return;
    // Made once, at the first keyboard. It has no target: its work happens in
    // shouldReceiveTouch(), which puts the keyboard away when the list is touched.
    if (!dismissRecognizer_) {
        dismissRecognizer_ = ui::GestureRecognizer::create();
        dismissRecognizer_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self()));
        ui::addGestureRecognizer(view(), dismissRecognizer_);
    }
    // The keyboard's own curve, so the screen moves with it.
    const auto move = VLKeyboardTransition::read(notification);
    const double keyboardHeight = move.beginFrame ? move.beginFrame->size.height : 0;
    std::weak_ptr<VLSearchViewController> weak = self();
    ui::View::animate(
        move.durationOr(0), 0, move.curveOptions(),
        [weak, keyboardHeight] {
            auto screen = weak.lock();
            if (!screen) return;
            if (auto navigation = screen->navigationController()) {
                auto bar = navigation->navigationBar();
                auto frame = bar->frame();
                // Touches just a bar that onKeyboardHide() parked off the screen, and puts it
                // right below the status bar.
                if (frame.origin.y == kHiddenNavigationBarY) {
                    frame.origin.y = ui::Application::shared().statusBarFrame().maxY();
                    bar->setFrame(frame);
                }
            }
            // Half the keyboard's height moves the centre to the middle of the space left above
            // it, less 20 points. A keyboard 260 points high gives 260 / 2 - 20 = 110.
            const double shift = keyboardHeight / 2 - 20;
            if (auto loading = std::dynamic_pointer_cast<VLLoadingView>(screen->loadingView())) {
                if (auto y = loading->yAlignmentConstraint()) y->setConstant(shift);
            }
            if (auto y = screen->noResultsCenterYAlignment()) y->setConstant(shift);
            // Changed constants take effect at the next layout pass; running it inside the block
            // makes the move part of the animation.
            screen->view()->layoutIfNeeded();
            if (auto list = screen->collectionView()) {
                auto insets = list->contentInset();
                // Lets the last rows scroll clear of the keyboard. The rest of the inset is read
                // back first, because applyTheming() may have set its top.
                insets.bottom = keyboardHeight;
                list->setContentInset(insets);
            }
        },
        [weak](bool) {
            auto screen = weak.lock();
            if (!screen) return;
            const auto status = ui::Application::shared().statusBarFrame();
            // With a taller status bar the navigation bar is placed again once the animation is
            // over: one that is 40 points high from the top of the screen puts it at 40.
            if (status.size.height <= 20) return;
            if (auto navigation = screen->navigationController()) {
                auto bar = navigation->navigationBar();
                auto frame = bar->frame();
                frame.origin.y = status.maxY();
                bar->setFrame(frame);
            }
        });
}

void VLSearchViewController::onKeyboardHide(const fnd::Notification& notification) {
    if (isPad() || !isViewLoaded()) return;
    const auto move = VLKeyboardTransition::read(notification);
    std::weak_ptr<VLSearchViewController> weak = self();
    ui::View::animate(
        move.durationOr(0), 0, move.curveOptions(),
        [weak] {
            auto screen = weak.lock();
            if (!screen) return;
            if (screen->isDismissing_) {
                if (auto navigation = screen->navigationController()) {
                    auto bar = navigation->navigationBar();
                    auto frame = bar->frame();
                    frame.origin.y = kHiddenNavigationBarY;
                    bar->setFrame(frame);
                }
            }
            if (auto loading = std::dynamic_pointer_cast<VLLoadingView>(screen->loadingView())) {
                if (auto y = loading->yAlignmentConstraint()) y->setConstant(0);
            }
            if (auto y = screen->noResultsCenterYAlignment()) y->setConstant(0);
            screen->view()->layoutIfNeeded();
            if (auto list = screen->collectionView()) {
                auto insets = list->contentInset();
                insets.bottom = 0;
                list->setContentInset(insets);
            }
        },
        [weak](bool) {
            // Cleared once the bar has moved, so that a later hide without a dismissal leaves it
            // in place.
            if (auto screen = weak.lock()) screen->isDismissing_ = false;
        });
}

bool VLSearchViewController::shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) {
    // Touches on a visible row are withheld from the recognizer, so that they select the item
    // instead of closing the overlay.
    if (&recognizer == outsideTapRecognizer_.get()) return !isOnShownResults(touch);
    if (&recognizer == barTapRecognizer_.get()) {
        auto field = searchBar();
        // A touch on the search field goes on with editing, and one made while the overlay is
        // transparent has nothing to close.
        return isViewLoaded() && view()->alpha() > 0 &&
               !field->pointInside(touch.locationInView(field), nullptr);
    }
    if (&recognizer != dismissRecognizer_.get()) return true;
    auto list = collectionView();
    if (list && list->pointInside(touch.locationInView(list), nullptr)) searchBar()->resignFirstResponder();
    // Never fires, so it never blocks the list.
    return false;
}

// MARK: Nibs

void VLSearchViewController::registerNibs() {
    // The screen, its bar and its cells are looked up by nib name, so this has to run before the
    // first screen is created.
    registerNib();
    VLCustomSearchBar::registerNib();
    VLSmallImageCell::registerNib();
}

void VLSearchViewController::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        auto views = VLSearchViewBuilder::build();
        // The outlets are connected before the views wake, so awakeFromNib() finds the screen
        // complete. An owner of another type still gets the tree, just without outlets.
        if (auto screen = std::dynamic_pointer_cast<VLSearchViewController>(owner)) screen->adoptViews(views);
        views.root->awakeFromNib();
        return views.root;
    });
}

// The outlets do not own the views; the root that the nib hands back keeps the tree alive.
void VLSearchViewController::adoptViews(const VLSearchViews& views) {
    backgroundView_ = views.backgroundView;
    blurBackgroundImageView_ = views.blurBackgroundImageView;
    blurringVisualEffectView_ = views.blurringVisualEffectView;
    menuView_ = views.menuView;
    collectionView_ = views.collectionView;
    errorLabel_ = views.errorLabel;
    menuViewTopLayoutConstraint_ = views.menuViewTopLayoutConstraint;
    noResultsCenterYAlignment_ = views.noResultsCenterYAlignment;
    // The data source already exists here, because initWithNibName() makes it before the view is
    // loaded.
    views.collectionView->setDataSource(dataSource_);
    views.collectionView->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self()));
}
