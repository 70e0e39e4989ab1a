/*
 * Runs the screen of one episode or movie: a collection view of two single-item sections, key art
 * above and detail panel below. Both views are made once in viewDidLoad and placed in their cells
 * when those are asked for. Scrolling adjusts the four edge constraints that the key-art cell
 * creates, while appearance and rotation set the panel width from which its cell height is
 * measured. A play tap goes to an injected action or the base class. A watch-list tap passes
 * through a fade, a request and finishWatchlistRequest, and watchlistRequestRunning_ blocks a
 * second one meanwhile.
 */
#include "Series/VLEpisodeViewController.h"

#include <algorithm>

#include "API/VLAnalytics.h"
#include "API/VLHTTPClient.h"
#include "Model/ProfileManager.h"
#include "Model/VLItem.h"
#include "ScreenKit/VLMoviePlayerTransition.h"
#include "Series/VLEpisodeDetailView.h"
#include "Series/VLEpisodeThumbnail.h"
#include "Series/VLEpisodeViewCollectionViewLayout.h"
#include "Theme/Theme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/MTLoadingViewController.h"
#include "Views/VLNavigationTitleView.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "services/CrashReporter.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"

namespace {

using ui::LayoutAttribute;
using ui::LayoutConstraint;
using ui::LayoutRelation;

// The screen's content: a collection view on the episode layout filling the root, its data source
// the screen. The nib and a screen made without it share this.
std::shared_ptr<ui::CollectionView> makeCollectionView(ui::View& root) {
    auto layout = ui::CollectionViewFlowLayout::create<VLEpisodeViewCollectionViewLayout>();
    auto collection = ui::CollectionView::create(root.bounds(), layout);
    collection->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                    ui::AutoresizingMask::FlexibleHeight);
    collection->setBackgroundColor(gfx::Color::clear());
    collection->setAccessibilityIdentifier("episodeCollectionView");
    // The root view is the owner: the screen itself keeps only a weak pointer to the collection.
    root.addSubview(collection);
    return collection;
}

template <class T>
std::shared_ptr<T> loadFromNib() {
    if (auto view = ui::loadInstanceFromNib<T>()) return view;
    // Screens made before the nibs are registered (tests of other screens) still get their views.
    T::registerNib();
    // Can still be null, so both setup methods test the result before using it.
    return ui::loadInstanceFromNib<T>();
}

// The player screen, known by the content-screen base's question rather than by its class.
bool showsPlayer(const ui::ViewControllerPtr& controller) {
    // A null controller, or one not derived from VLRootViewController, fails the cast and counts
    // as no player.
    auto screen = std::dynamic_pointer_cast<VLRootViewController>(controller);
    return screen && screen->isPlayerScreen();
}

bool isPadLandscape(fnd::InterfaceOrientation orientation) {
    return isPad() && fnd::isLandscape(orientation);
}

fnd::InterfaceOrientation statusBarOrientation() {
    return fnd::Device::current().statusBarOrientation();
}

// A cancelled request still counts as failed, but the user is not shown an alert for it. No error
// gives false.
bool isCancelled(const fnd::ErrorPtr& error) {
    return error && error->code() == kMTLoadCancelledErrorCode;
}

}  // namespace

// Registers the two child views' nibs as well, so this one call is enough for the whole screen.
void VLEpisodeViewController::registerNibs() {
    VLEpisodeDetailView::registerNib();
    VLEpisodeThumbnail::registerNib();
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        auto root = ui::View::createFromNib<ui::View>();
        root->setFrame({0, 0, 375, 667});
        auto collection = makeCollectionView(*root);
        // With any other owner, or none, the view tree is still built, but the collection gets no
        // data source.
        if (auto screen = std::dynamic_pointer_cast<VLEpisodeViewController>(owner))
            screen->setCollectionView(collection);
        root->awakeFromNib();
        return std::static_pointer_cast<ui::View>(root);
    });
}

void VLEpisodeViewController::initWithNibName(std::optional<std::string> nibName,
                                              const std::shared_ptr<fnd::Bundle>& bundle) {
    VLRootViewController::initWithNibName(std::move(nibName), bundle);
    setCanShowCastBar(true);
    setCanShowCastIntro(true);
}

VLEpisodeViewController::~VLEpisodeViewController() {
    // Something else may still hold the collection when the screen goes, and it must not be left
    // with this screen as its delegate.
    if (auto collection = collectionView_.lock()) collection->setDelegate(nullptr);
}

// Only the data source is set here; the delegate follows in viewWillAppear. Passing null clears
// both stored pointers and leaves the old collection untouched.
void VLEpisodeViewController::setCollectionView(const std::shared_ptr<ui::CollectionView>& collectionView) {
    collectionView_ = collectionView;
    flowLayout_.reset();
    if (!collectionView) return;
    collectionView->setDataSource(fnd::sharedSelf(this));
    // A collection with another kind of layout leaves flowLayout_ empty, and the later
    // invalidations are then skipped.
    flowLayout_ =
        std::dynamic_pointer_cast<VLEpisodeViewCollectionViewLayout>(collectionView->collectionViewLayout());
}

void VLEpisodeViewController::viewDidLoad() {
    VLRootViewController::viewDidLoad();
    // The nib has normally handed over its collection by now; a screen made without the nib builds
    // the same one here.
    if (!collectionView_.lock()) setCollectionView(makeCollectionView(*view()));
    // viewDidAppear sends the page view itself, under the item's label.
    setAutomaticallySendAnalyticsPageView(false);
    showSearchButton();

    // An item with an empty season counts as a movie, and so does having no item at all.
    const bool movie = !assetItem_ || assetItem_->season().empty();
    if (const auto& title = titleView()) {
        title->titleLabel()->setText(localized(movie ? "Movie" : "Episode"));
        title->sizeToFit();
        navigationItem()->setTitleView(title);
    }
    // Plain cells under two identifiers, so a cell that has held the art is not reused for the
    // panel. They must be registered before the first dequeue.
    if (auto collection = collectionView_.lock()) {
        collection->registerClass<ui::CollectionViewCell>(kThumbnailCellIdentifier);
        collection->registerClass<ui::CollectionViewCell>(kDetailCellIdentifier);
    }
    setupEpisodeDetailView();
    setupEpisodeThumbnailView();

    std::weak_ptr<VLEpisodeViewController> weak = fnd::sharedSelf(this);
    // The handler gets the screen through a weak pointer, so the subscription does not keep it
    // alive.
    keepUntilTearDown(fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationWatchlistChanged, nullptr, weak,
        [](VLEpisodeViewController& self, const fnd::Notification&) { self.watchlistChanged(); }));
}

void VLEpisodeViewController::setupEpisodeDetailView() {
    episodeDetailView_ = loadFromNib<VLEpisodeDetailView>();
    if (!episodeDetailView_) return;
    episodeDetailView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    episodeDetailView_->configureWithAssetItem(assetItem_);
    if (const auto& button = episodeDetailView_->addToWatchlist())
        button->addTarget(fnd::sharedSelf(this), &VLEpisodeViewController::onAddToWatchlist,
                          ui::ControlEvents::TouchUpInside);
    double width = 0;
    if (isPad()) {
        // Only the widths matter here; the height is left at 0 and measured later in
        // sizeForItemAtIndexPath.
        detailViewSize_ = {kPadPortraitDetailWidth, 0};
        detailViewLandscapeSize_ = {kPadLandscapeDetailWidth, 0};
        width = fnd::isLandscape(statusBarOrientation()) ? kPadLandscapeDetailWidth : kPadPortraitDetailWidth;
    } else {
        // On the phone the panel spans the screen, and the same width is stored for both
        // orientations.
        width = fnd::Device::current().mainScreenBounds().width;
        detailViewSize_ = {width, 0};
        detailViewLandscapeSize_ = {width, 0};
    }
    detailsWidthConstraint_ = LayoutConstraint::constraintWithItem(episodeDetailView_, LayoutAttribute::Width,
                                                                   LayoutRelation::Equal, nullptr,
                                                                   LayoutAttribute::NotAnAttribute, 1, width);
    // The constraint belongs to the panel itself, so it moves into the cell with it and stays the
    // single place where the width is set.
    episodeDetailView_->addConstraint(detailsWidthConstraint_);
    // The constraint already has this width; the call is needed for the frame, as the panel has no
    // parent yet.
    setDetailWidth(width);
}

void VLEpisodeViewController::setDetailWidth(double width) {
    if (detailsWidthConstraint_) detailsWidthConstraint_->setConstant(width);
    // Until its cell takes it, the panel is a root view whose frame is its size.
    if (episodeDetailView_ && !episodeDetailView_->superview()) {
        gfx::Rect frame = episodeDetailView_->frame();
        frame.size.width = width;
        episodeDetailView_->setFrame(frame);
    }
}

void VLEpisodeViewController::setupEpisodeThumbnailView() {
    episodeThumbnail_ = loadFromNib<VLEpisodeThumbnail>();
    if (!episodeThumbnail_) return;
    episodeThumbnail_->configureWithAssetItem(assetItem_);
    if (const auto& button = episodeThumbnail_->playButton())
        button->addTarget(fnd::sharedSelf(this), &VLEpisodeViewController::onPlayButton,
                          ui::ControlEvents::TouchUpInside);
    episodeThumbnail_->setTranslatesAutoresizingMaskIntoConstraints(false);
}

// Configures both views again on every appearance, since progress, watch-list or casting state may
// have changed while another screen was in front.
void VLEpisodeViewController::viewWillAppear(bool animated) {
    VLRootViewController::viewWillAppear(animated);
    auto collection = collectionView_.lock();
    if (collection) collection->setAlwaysBounceVertical(true);
    if (episodeThumbnail_) episodeThumbnail_->configureWithAssetItem(assetItem_);
    if (episodeDetailView_) {
        episodeDetailView_->configureWithAssetItem(assetItem_);
        if (const auto& screenTheme = theme()) episodeDetailView_->apply(*screenTheme);
    }
    if (isPad()) {
        // The screen may have been turned while this page was out of sight, so the width is taken
        // from the present orientation.
        updateDetailWidthForOrientation(statusBarOrientation());
        if (auto layout = flowLayout_.lock()) layout->invalidateLayout();
    } else if (const double width = fnd::Device::current().mainScreenBounds().width;
               detailsWidthConstraint_ && detailsWidthConstraint_->constant() != width) {
        // Made while the screen was sideways under the player (its Done builds this page), the page
        // shows once the screen is upright again: the panel spans the screen it appears on.
        setDetailWidth(width);
        if (auto layout = flowLayout_.lock()) layout->invalidateLayout();
    }
    // Set once the widths are right, because the delegate's sizeForItemAtIndexPath measures the
    // panel with them.
    if (collection) collection->setDelegate(fnd::sharedSelf(this));
}

void VLEpisodeViewController::viewDidAppear(bool animated) {
    VLRootViewController::viewDidAppear(animated);
    if (assetItem_) VLAnalyticsTrackScreenView(assetItem_->analyticsLabel());
}

void VLEpisodeViewController::viewWillDisappear(bool animated) {
    VLRootViewController::viewWillDisappear(animated);
    // Pairs with viewWillAppear: the collection has this delegate only while the screen is in use,
    // so scrolling no longer moves the art after this point.
    if (auto collection = collectionView_.lock()) collection->setDelegate(nullptr);
}

// Both callers' cases need the iPad widths; the phone branch of viewWillAppear sets its width
// directly and must not come through here.
void VLEpisodeViewController::updateDetailWidthForOrientation(fnd::InterfaceOrientation orientation) {
    setDetailWidth(fnd::isLandscape(orientation) ? kPadLandscapeDetailWidth : kPadPortraitDetailWidth);
    if (!episodeDetailView_) return;
    episodeDetailView_->updateForOrientation(orientation);
    episodeDetailView_->layoutIfNeeded();
}

void VLEpisodeViewController::willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation,
                                                               double duration) {
    // Works from the orientation passed in, because the rotation has yet to take place and the
    // status bar may still report the old one.
    VLRootViewController::willRotateToInterfaceOrientation(orientation, duration);
    if (isPad())
        setDetailWidth(fnd::isLandscape(orientation) ? kPadLandscapeDetailWidth : kPadPortraitDetailWidth);
    if (episodeDetailView_) {
        episodeDetailView_->updateForOrientation(orientation);
        episodeDetailView_->setNeedsDisplay();
    }
    // Makes the layout ask for sizes and insets again; the panel's height depends on the width
    // just set.
    if (auto layout = flowLayout_.lock()) layout->invalidateLayout();
}

void VLEpisodeViewController::applyTheming() {
    VLRootViewController::applyTheming();
    const auto& screenTheme = theme();
    if (!screenTheme) return;
    if (auto navigation = navigationController())
        screenTheme->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Default);
    screenTheme->applyToView(*view(), ThemeViewType::Default);
    // The panel does not exist before viewDidLoad has set it up, and theming can be applied
    // without it.
    if (episodeDetailView_) episodeDetailView_->apply(*screenTheme);
}

std::shared_ptr<ui::ScrollView> VLEpisodeViewController::castAdjustScrollView() {
    return collectionView_.lock();
}

std::shared_ptr<ui::ImageView> VLEpisodeViewController::keyArtImageView() const {
    return episodeThumbnail_ ? episodeThumbnail_->thumbnail() : nullptr;
}

std::shared_ptr<ui::Button> VLEpisodeViewController::playButton() const {
    return episodeThumbnail_ ? episodeThumbnail_->playButton() : nullptr;
}

std::shared_ptr<ui::View> VLEpisodeViewController::viewForTransition() {
    // Called for its effect: it loads the view if needed, so that viewDidLoad has made the
    // thumbnail before the key art is asked for.
    view();
    return keyArtImageView();
}

// MARK: Collection view

std::size_t VLEpisodeViewController::numberOfItemsInSection(ui::CollectionView&, std::size_t section) {
    return section < 2 ? 1 : 0;
}

// The screen has one panel and one art view, and the cells are just places to put them. Sections
// beyond 1 have no items and give null.
std::shared_ptr<ui::CollectionViewCell> VLEpisodeViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    const auto& screenTheme = theme();
    if (indexPath.section == 1) {
        auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(kDetailCellIdentifier, indexPath);
        auto panel = episodeDetailView_;
        // The tag shows that this cell already holds the panel. Returning it untouched keeps a
        // second set of constraints from being added on reuse.
        if (!cell || !panel || cell->contentView()->viewWithTag(VLEpisodeDetailView::kTag)) return cell;
        auto content = cell->contentView();
        if (screenTheme) screenTheme->applyToView(*content, ThemeViewType::Default);
        panel->setTranslatesAutoresizingMaskIntoConstraints(false);
        content->addSubview(panel);
        // Only centre and top are pinned. The width comes from the panel's own constraint, so on
        // the iPad a narrower panel sits centred in a cell as wide as the collection.
        content->addConstraints({
            LayoutConstraint::constraintWithItem(panel, LayoutAttribute::CenterX, LayoutRelation::Equal,
                                                 content, LayoutAttribute::CenterX, 1, 0),
            LayoutConstraint::constraintWithItem(panel, LayoutAttribute::Top, LayoutRelation::Equal, content,
                                                 LayoutAttribute::Top, 1, 0),
        });
        panel->layoutIfNeeded();
        return cell;
    }
    if (indexPath.section == 0) {
        auto cell =
            collectionView.dequeueReusableCellWithReuseIdentifier(kThumbnailCellIdentifier, indexPath);
        auto art = episodeThumbnail_;
        if (!cell || !art || cell->contentView()->viewWithTag(VLEpisodeThumbnail::kTag)) return cell;
        cell->contentView()->addSubview(art);
        // The art is moved and stretched beyond the cell's edges while scrolling and would
        // otherwise be cut off there.
        cell->setClipsToBounds(false);
        // Pins to the cell itself, at constant 0, so the art fills it exactly until scrolling
        // changes a constant.
        auto edge = [&](LayoutAttribute attribute) {
            return LayoutConstraint::constraintWithItem(art, attribute, LayoutRelation::Equal, cell,
                                                        attribute, 1, 0);
        };
        // All four are kept because scrollViewDidScroll changes their constants; until this cell
        // has been made they are null and scrolling leaves the art alone.
        thumbnailTopConstraint_ = edge(LayoutAttribute::Top);
        thumbnailBottomConstraint_ = edge(LayoutAttribute::Bottom);
        thumbnailLeftConstraint_ = edge(LayoutAttribute::Left);
        thumbnailRightConstraint_ = edge(LayoutAttribute::Right);
        cell->addConstraints({thumbnailTopConstraint_, thumbnailBottomConstraint_, thumbnailLeftConstraint_,
                              thumbnailRightConstraint_});
        if (screenTheme) screenTheme->applyToView(*art, ThemeViewType::Asset);
        return cell;
    }
    return nullptr;
}

std::optional<gfx::Size> VLEpisodeViewController::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                         ui::CollectionViewLayout&,
                                                                         const ui::IndexPath& indexPath) {
    // The art spans the screen and its height follows from the fixed ratio, so a turned screen
    // gives a new height too.
    if (indexPath.section == 0) {
        const double width = fnd::Device::current().mainScreenBounds().width;
        return gfx::Size{width, width / kKeyArtRatio};
    }
    double height = 0;
    // Asks the panel how tall it is at its present width; 9999 is just ample room, not a wanted
    // height. Without a panel the cell has height 0.
    if (episodeDetailView_ && detailsWidthConstraint_)
        height = episodeDetailView_->systemLayoutSizeFittingSize({detailsWidthConstraint_->constant(), 9999})
                     .height;
    return gfx::Size{collectionView.frame().size.width, height};
}

std::optional<gfx::EdgeInsets> VLEpisodeViewController::insetForSectionAtIndex(ui::CollectionView&,
                                                                               ui::CollectionViewLayout&,
                                                                               std::size_t section) {
    // On an iPad in landscape the key art starts lower by this inset. scrollViewDidScroll uses the
    // same constant when the page is pulled down, so the two must change together.
    if (section == 0 && isPadLandscape(statusBarOrientation()))
        return gfx::EdgeInsets{kPadLandscapeKeyArtInset, 0, 0, 0};
    return gfx::EdgeInsets{};
}

// Moves the art by constraint constants and leaves the cell's own frame to the layout.
void VLEpisodeViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    auto collection = collectionView_.lock();
    if (!collection || collection.get() != &scrollView) return;
    const ui::IndexPath keyArt{0, 0};
    const auto visible = collection->indexPathsForVisibleItems();
    // While the key art is off screen its constraints keep their last values; they are set again
    // once it is visible.
    if (std::find(visible.begin(), visible.end(), keyArt) == visible.end()) return;
    if (!thumbnailTopConstraint_ || !thumbnailBottomConstraint_ || !thumbnailLeftConstraint_ ||
        !thumbnailRightConstraint_)
        return;
    const double y = scrollView.contentOffset().y;
    // Scrolled up: top and bottom get the same value, so the art keeps its size and moves at half
    // speed. At y = 100 the cell has gone up 100 and the art is pushed down 50 within it, while
    // the panel, drawn above, slides over it.
    if (y >= 0) {
        thumbnailTopConstraint_->setConstant(y * 0.5);
        thumbnailBottomConstraint_->setConstant(y * 0.5);
        thumbnailLeftConstraint_->setConstant(0);
        thumbnailRightConstraint_->setConstant(0);
    } else if (isPad()) {
        // Pulled down: the art stretches up, and sideways by as much on each side.
        thumbnailTopConstraint_->setConstant(y > -kPadLandscapeKeyArtInset ? 2 * y
                                                                           : y - kPadLandscapeKeyArtInset);
        // At y = -20 the left edge goes to -20 and the right to +20, making the art 40 wider.
        thumbnailLeftConstraint_->setConstant(y);
        thumbnailRightConstraint_->setConstant(-y);
    } else {
        // On the phone only the top edge follows the pull: at y = -30 the art is 30 taller and
        // fills the gap above. The width stays, and aspect-fill crops the image rather than
        // distorting it.
        thumbnailTopConstraint_->setConstant(y);
        thumbnailBottomConstraint_->setConstant(0);
        thumbnailLeftConstraint_->setConstant(0);
        thumbnailRightConstraint_->setConstant(0);
    }
    // Applies the new constants within this scroll step; left to a later layout pass, the art
    // would lag behind the finger.
    if (auto cell = collection->cellForItemAtIndexPath(keyArt)) cell->layoutIfNeeded();
}

// MARK: Play

void VLEpisodeViewController::onPlayButton() {
    auto art = keyArtImageView();
    // The image on show travels along as the splash; it is null when there is no art or it has not
    // loaded.
    gfx::ImagePtr splash = art ? art->image() : nullptr;
    // An action set from outside replaces the base class's playback altogether and gets the same
    // three arguments.
    if (playCatalogItemAction) {
        playCatalogItemAction(assetItem_, nullptr, splash);
        return;
    }
    playCatalogItem(assetItem_, nullptr, splash);
}

ui::AnimatedTransitioningPtr VLEpisodeViewController::animationControllerForPresentedController(
    const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr& presenting,
    const ui::ViewControllerPtr& source) {
    // The base class is asked first and its animator wins. The player gets the movie transition,
    // and null leaves any other screen to the standard presentation.
    if (auto animator =
            VLRootViewController::animationControllerForPresentedController(presented, presenting, source))
        return animator;
    if (showsPlayer(presented)) return std::make_shared<VLMoviePlayerTransition>();
    return nullptr;
}

ui::AnimatedTransitioningPtr VLEpisodeViewController::animationControllerForDismissedController(
    const ui::ViewControllerPtr& dismissed) {
    // Same order as for presenting, so the player leaves with the same kind of transition it came
    // with.
    if (auto animator = VLRootViewController::animationControllerForDismissedController(dismissed))
        return animator;
    if (showsPlayer(dismissed)) return std::make_shared<VLMoviePlayerTransition>();
    return nullptr;
}

// MARK: Watch list

void VLEpisodeViewController::onAddToWatchlist() {
    // The kids profile has no watch list to change: the call is only reported and nothing is sent.
    if (ProfileManager::activeProfile() == ProfileType::Kids) {
        svc::CrashReporter::sharedInstance()->reportNonFatal("Called addToWatchList when in kids mode", "??");
        return;
    }
    auto panel = episodeDetailView_;
    auto button = panel ? panel->addToWatchlist() : nullptr;
    // A tap that arrives while a request runs is dropped, not queued.
    if (!button || !assetItem_ || watchlistRequestRunning_) return;
    // What the user sees decides: the panel's flag, which the button's title shows.
    const bool adding = !panel->isInWatchlist();
    // Set before the fade and not when the request goes out, so the delay and the animation are
    // covered as well. finishWatchlistRequest clears it.
    watchlistRequestRunning_ = true;
    button->setEnabled(false);
    panel->configureAddToWatchlistButton();
    const auto& source = navigationSource();
    const std::string label = assetItem_->analyticsLabel();
    // Tracked only when both the origin and the label are known. A source of "Home" gives the
    // action "Watchlist_Home". The tap is counted here, before the outcome is known.
    if (source && !source->empty() && !label.empty())
        VLAnalyticsTrackEvent("Watchlist", "Watchlist_" + *source, label, std::nullopt);

    // A screen popped meanwhile does not stop what the user asked for: the request goes out and the
    // store learns its outcome; only the screen's own parts are left alone once it has gone.
    std::weak_ptr<VLEpisodeViewController> weak = fnd::sharedSelf(this);
    auto icon = button->imageView();
    // Icon and item are held strongly so that these steps can finish without the screen, which
    // itself is held only weakly.
    fnd::dispatchMainAfter(kWatchlistFadeDelay, [weak, icon, adding, item = assetItem_] {
        icon->setTransform(gfx::AffineTransform::identity());
        ui::View::animate(
            kWatchlistFadeDuration, 0, ui::AnimationOptions::None, [icon] { icon->setAlpha(0); },
            [weak, icon, adding, item](bool) {
                // Shrunk once it is invisible, so that the closing animation can grow it from
                // nothing. The request goes out only now, after the delay and the fade.
                icon->setTransform(icon->transform().scaled(0, 0));
                sendWatchlistRequest(item, adding, weak);
            });
    });
}

// Works without a screen object: everything it needs is passed in, and the weak pointer is looked
// at only when the outcome is known.
void VLEpisodeViewController::sendWatchlistRequest(const std::shared_ptr<VLItem>& item, bool adding,
                                                   const std::weak_ptr<VLEpisodeViewController>& weak) {
    auto client = VLHTTPClient::sharedClient();
    std::optional<std::string> guid;
    // An empty guid is sent on as no guid, and the completion then leaves the cache alone.
    if (!item->guid().empty()) guid = item->guid();
    auto completion = [weak, guid, adding](fnd::ErrorPtr error, std::shared_ptr<fnd::Object>) {
        // The cache is updated before the screen is told. watchlistRequestRunning_ is still set at
        // this point, so a change notification arriving now is ignored by watchlistChanged and the
        // panel's flag is not changed twice.
        if (!error && guid) {
            if (adding)
                VLHTTPClient::updateCacheForAddedWatchlistItemGuids({*guid});
            else
                VLHTTPClient::updateCacheForRemovedWatchlistItemGuids({*guid});
        }
        if (error)
            VLOG_ERROR(adding ? "Adding to" : "Removing from",
                       " the watch list failed: ", error->description());
        auto self = weak.lock();
        // Past this line everything concerns the screen; the cache and the log have already been
        // dealt with.
        if (!self) return;
        if (error && !isCancelled(error)) {
            auto alert = ui::AlertController::create(
                std::string(), localized(adding ? kAddFailedMessage : kRemoveFailedMessage),
                ui::AlertControllerStyle::Alert);
            alert->addAction(ui::AlertAction::create(localized("OK"), ui::AlertActionStyle::Default));
            self->presentViewController(alert, true, {});
        }
        // Reached after a cancelled request too, without which the button would stay disabled and
        // later taps would be dropped.
        self->finishWatchlistRequest(adding, !error);
    };
    if (!client) {
        // Runs the ordinary failure path at once, so a missing client also ends in
        // finishWatchlistRequest and the button can be used again.
        completion(fnd::Error::make("VLHTTPClient", 0, std::string("no back-end client")), nullptr);
        return;
    }
    if (adding)
        client->addToWatchlistWithGUID(guid, completion);
    else
        client->removeFromWatchlistWithGUID(guid, completion);
}

void VLEpisodeViewController::finishWatchlistRequest(bool, bool succeeded) {
    // Cleared before anything else, so that even a missing panel cannot leave the flag set.
    watchlistRequestRunning_ = false;
    auto panel = episodeDetailView_;
    if (!panel) return;
    // Success flips the panel's flag and enables the button in one call; failure enables it with
    // the flag unchanged, so the title still offers the same action.
    if (succeeded) {
        toggleWatchlistStatusWithCompletion(nullptr);
    } else {
        panel->addToWatchlist()->setEnabled(true);
        panel->configureAddToWatchlistButton();
    }
    // The icon comes back to full size and, unlike the fade left it, visible.
    auto icon = panel->addToWatchlist()->imageView();
    ui::View::animate(
        kWatchlistSpringDuration, 0, 0.5, 0, ui::AnimationOptions::None,
        [icon] {
            icon->setTransform(gfx::AffineTransform::identity());
            icon->setAlpha(1);
        },
        nullptr);
}

void VLEpisodeViewController::toggleWatchlistStatusWithCompletion(std::function<void()>) {
    auto panel = episodeDetailView_;
    if (!panel) return;
    // Flips the flag instead of setting it. That gives the right result only if the flag has not
    // changed since the tap, which is why watchlistChanged stands back during a request.
    panel->setIsInWatchlist(!panel->isInWatchlist());
    panel->configureAddToWatchlistButton();
    panel->addToWatchlist()->setEnabled(true);
}

void VLEpisodeViewController::watchlistChanged() {
    // While a request runs its completion decides; otherwise the panel shows what the store says.
    if (watchlistRequestRunning_ || !assetItem_ || !episodeDetailView_) return;
    // Copies the item's state instead of flipping the flag, so a repeated notification has no
    // further effect.
    episodeDetailView_->setIsInWatchlist(assetItem_->isInWatchlist());
    episodeDetailView_->configureAddToWatchlistButton();
}
