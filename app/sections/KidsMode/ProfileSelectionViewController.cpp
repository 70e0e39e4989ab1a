/*
 * Shows one card per profile and turns a tap into the active profile and a report to the delegate.
 * A Family choice is reported straight away; an adult choice first reads the Family settings and
 * then reports, shows an alert or pushes the primer, whose success is reported later. The cards
 * are sized from the collection view's bounds, and their width is kept in cellWidth_ so that the
 * section inset can centre them.
 */
#include "KidsMode/ProfileSelectionViewController.h"

#include "KidsMode/KidsModePrimerViewController.h"
#include "KidsMode/KidsModeViewBuilder.h"
#include "KidsMode/ProfileSelectionCollectionViewCell.h"
#include "KidsMode/UIAlertController+vantorlumeno.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/Theme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLActivityIndicatorView.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "foundation/Weak.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/CollectionViewLayout.h"
#include "ui/NavigationController.h"

namespace {
constexpr double kCardAspect = 1.2;  // height over width
}  // namespace

std::shared_ptr<ProfileSelectionViewController> ProfileSelectionViewController::buildWithTheme(
    std::shared_ptr<Theme> theme, const std::shared_ptr<ProfileSelectorDelegate>& delegate) {
    auto chooser = ui::ViewController::create<ProfileSelectionViewController>();
    chooser->setTheme(std::move(theme));
    chooser->setDelegate(delegate);
    return chooser;
}

void ProfileSelectionViewController::initWithNibName(std::optional<std::string> nibName,
                                                     const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
    // Gives theme_ a value from the start, because viewDidLoad and viewWillAppear dereference it;
    // buildWithTheme sets the caller's theme over it.
    theme_ = AdultModeTheme::singleton();
    setPreferredContentSize(kPreferredContentSize);
    // The cards sit below the navigation bar, not behind it.
    setEdgesForExtendedLayout(ui::RectEdge::None);
}

void ProfileSelectionViewController::initWithCoder() {
    ui::ViewController::initWithCoder();
    theme_ = AdultModeTheme::singleton();
    setPreferredContentSize(kPreferredContentSize);
    // The cards sit below the navigation bar, not behind it.
    setEdgesForExtendedLayout(ui::RectEdge::None);
}

void ProfileSelectionViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(localized("Choose Profile"));
    // A controller's back item is shown by the screens pushed on top of it, so the primer gets a
    // back arrow without text.
    navigationItem()->setBackBarButtonItem(
        ui::BarButtonItem::createWithTitle("", ui::BarButtonItemStyle::Plain));
    auto views = KidsModeViewBuilder::buildProfileSelection(*ui::ViewController::view());
    collectionView_ = views.collectionView;
    activityIndicator_ = views.activityIndicator;
    // The class must be registered before any cell is asked for, since cellForItemAtIndexPath
    // dequeues by this identifier.
    collectionView_->registerClass<ProfileSelectionCollectionViewCell>(
        ProfileSelectionCollectionViewCell::reuseIdentifier());
    auto self = fnd::sharedSelf(this);
    collectionView_->setDelegate(self);
    collectionView_->setDataSource(self);
    theme_->applyToView(*collectionView_, ThemeViewType::Default);
}

void ProfileSelectionViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    theme_->applyToView(*ui::ViewController::view(), ThemeViewType::Default);
    // The bar belongs to the navigation controller and is shared with the screens pushed on it, so
    // it is shown and themed again on each appearance.
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
        theme_->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Modal);
    }
}

std::shared_ptr<VLActivityDisplayable> ProfileSelectionViewController::activityIndicator() {
    return activityIndicator_;
}

// ---- Collection view ----

std::size_t ProfileSelectionViewController::numberOfItemsInSection(ui::CollectionView&, std::size_t) {
    return collectionViewItems_.size();
}

std::shared_ptr<ui::CollectionViewCell> ProfileSelectionViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    auto cell = collectionView.dequeueReusableCell<ProfileSelectionCollectionViewCell>(
        ProfileSelectionCollectionViewCell::reuseIdentifier(), indexPath);
    if (cell && indexPath.item() < collectionViewItems_.size())
        cell->themeForProfile(collectionViewItems_[indexPath.item()]);
    return cell;
}

std::optional<gfx::Size> ProfileSelectionViewController::sizeForItemAtIndexPath(
    ui::CollectionView& collectionView, ui::CollectionViewLayout&, const ui::IndexPath&) {
    const gfx::Size bounds = collectionView.bounds().size;
    const double count = static_cast<double>(collectionViewItems_.size());
    // The cards share the width equally unless that makes them too high. Two cards in 600 by 400
    // are 300 by 360; in 600 by 300 the height is capped at 300 and the width falls to 250. The
    // count is not zero here, because a size is asked only for an existing item.
    double width = bounds.width / count;
    double height = width * kCardAspect;
    if (height > bounds.height) {
        height = bounds.height;
        width = height / kCardAspect;
    }
    // Only a changed width asks for another layout pass; without this test each pass would queue
    // the next one without end.
    if (cellWidth_ != width) {
        cellWidth_ = width;
        // The section inset, asked before the sizes, centres the cards by this width: lay out again.
        std::weak_ptr<ui::CollectionView> weak = collectionView_;
        // Put off to a later turn of the main loop, because the layout is still collecting sizes
        // at this point.
        fnd::dispatchMain([weak] {
            if (auto view = weak.lock()) view->collectionViewLayout()->invalidateLayout();
        });
    }
    return gfx::Size{width, height};
}

std::optional<gfx::EdgeInsets> ProfileSelectionViewController::insetForSectionAtIndex(
    ui::CollectionView& collectionView, ui::CollectionViewLayout&, std::size_t) {
    // No size has been worked out yet, so the first pass goes without an inset; the pass queued by
    // sizeForItemAtIndexPath asks again.
    if (!cellWidth_) return gfx::EdgeInsets{};
    // Half of what the cards leave free goes to each side: two cards of 250 in a width of 600 give
    // 50.
    const double side = (collectionView.bounds().size.width -
                         *cellWidth_ * static_cast<double>(collectionViewItems_.size())) /
                        2;
    return gfx::EdgeInsets{0, side, 0, side};
}

void ProfileSelectionViewController::didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                                              const ui::IndexPath& indexPath) {
    collectionView.deselectItemAtIndexPath(indexPath, true);
    if (indexPath.item() < collectionViewItems_.size()) selectProfile(collectionViewItems_[indexPath.item()]);
}

// ---- The choice ----

void ProfileSelectionViewController::selectProfile(ProfileType profile) {
    // A second tap while the settings are read would read them, and report, twice.
    if (fetching_) return;
    // Both writes come before the settings are read, so they stand even if the read fails.
    fnd::UserDefaults::standard().setBool(kVTLMHasFinishedProfileSelection, true);
    ProfileManager::setActiveProfile(profile);
    auto self = fnd::sharedSelf(this);
    if (profile == ProfileType::Kids) {
        // The Family profile needs no look at the settings, so it is reported within the tap
        // itself.
        if (auto delegate = delegate_.lock()) delegate->didSelectProfileWithViewController(self, 2);
        return;
    }
    if (profile != ProfileType::Adult) return;
    // Stays set until handleConfiguration clears it, so the reply has to get there, with an error
    // or without, before another tap counts.
    fetching_ = true;
    setActivityVisible(true);
    std::weak_ptr<ProfileSelectionViewController> weak = self;
    ProfileManager::getKidsModeConfiguration(
        [weak](std::shared_ptr<KidsModeConfiguration> configuration, fnd::ErrorPtr error) {
            // The reply is handed to the main thread because it touches views. The weak pointer
            // lets the chooser go away in the meantime, and the reply is then dropped.
            fnd::dispatchMain([weak, configuration, error] {
                if (auto self = weak.lock()) self->handleConfiguration(configuration, error);
            });
        });
}

void ProfileSelectionViewController::handleConfiguration(
    const std::shared_ptr<KidsModeConfiguration>& configuration, const fnd::ErrorPtr& error) {
    // Cleared before the error is looked at, so the user can choose again after closing the alert.
    fetching_ = false;
    setActivityVisible(false);
    auto self = fnd::sharedSelf(this);
    if (error) {
        presentViewController(VantorLumeno::alertControllerWithPINConfigurationError(error), true);
        return;
    }
    // Either the ignore mark or a stored PIN is enough to skip the primer. A reply without
    // settings counts as having neither, so it leads to the primer too.
    const bool ignore = configuration && configuration->kidsModeIgnore().value_or(false);
    const bool hasPIN = configuration && !configuration->kidsModePIN().value_or(std::string()).empty();
    if (!ignore && !hasPIN) {
        auto navigation = navigationController();
        if (!navigation) return;
        auto primer = KidsModePrimerViewController::buildWithTheme(KidsModeTheme::singleton(), self);
        navigation->pushViewController(primer, true);
        return;
    }
    if (auto delegate = delegate_.lock()) delegate->didSelectProfileWithViewController(self, 1);
}

// Completes the adult choice that handleConfiguration left open when it pushed the primer with
// this object as its delegate. The settings are not read again; the delegate gets the same value
// as when the primer is skipped.
void ProfileSelectionViewController::didSucceedWithViewController(
    const std::shared_ptr<ui::ViewController>&) {
    auto self = fnd::sharedSelf(this);
    if (auto delegate = delegate_.lock()) delegate->didSelectProfileWithViewController(self, 1);
}

void ProfileSelectionViewController::didCancelWithViewController(const std::shared_ptr<ui::ViewController>&) {
    std::weak_ptr<ProfileSelectionViewController> weak = fnd::sharedSelf(this);
    // Dismissing waits for a later turn of the main loop, so the screen that reports the cancel
    // can return from its own call before it is taken down.
    fnd::dispatchMain([weak] {
        if (auto self = weak.lock()) self->dismissViewControllerAnimated(true);
    });
}
