#pragma once
// The search screen: a search bar, a list of small image cells and a message label, driven by one
// display state. Typing asks the back end for suggestions from the second character on; the Search
// key runs a search. Both replies are filtered by the active profile before they are shown. The
// query and the lists live in the application's search cache, so a screen made later opens with them.
// The screen is this controller and three parts it owns: its requests (VLSearchRequests), its list's
// data source and profile filter (VLSearchDataSource) and its view builder (VLSearchViewBuilder).
//
//   auto search = ui::ViewController::create<VLSearchViewController>();  // takes the app's cache
//   search->setItem(appDelegate->searchItem());   // link: search path, suggestions: suggestions path
//   search->setTheme(theme);
//   search->setDelegate(contentScreen);           // held weakly
//
// Phone: the root of its own navigation controller, the bar as the title view and a Cancel button on
// the right. Pad: a child covering the content screen, transparent until the bar begins editing; a
// touch on it anywhere but on the rows of results shown, or on the navigation bar but on the search
// field, or Escape in a window, closes it.
//
// Replies are kept in order: typing cancels the running suggestions request and the next keystroke
// supersedes a request not yet started; a submission cancels both running requests; and a reply whose
// query is no longer the cache's lastSearchString is dropped, so an older query's late reply never
// replaces the newer list. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Search/VLCustomSearchBar.h"
#include "Search/VLSearchDataSource.h"
#include "Search/VLSearchDisplayState.h"
#include "Search/VLSearchDropInTransition.h"
#include "Search/VLSearchRequests.h"
#include "Search/VLSearchViewBuilder.h"
#include "Views/MTLoadingViewController.h"
#include "Views/VLFailedView.h"
#include "foundation/NotificationCenter.h"
#include "ui/CollectionView.h"
#include "ui/GestureRecognizer.h"
#include "ui/LayoutConstraint.h"

namespace ui {
class ImageView;
class Label;
class OutsideTapGestureRecognizer;
class VisualEffectView;
}  // namespace ui
class Theme;
class VLItem;
class VLSharedSearchCache;

class VLSearchViewControllerDelegate {
  public:
    virtual ~VLSearchViewControllerDelegate() = default;
    virtual void searchCancelled() {}
    virtual void selectedSearchItem(const std::shared_ptr<VLItem>& item) {}
    // The top of the pad's results panel.
    virtual double searchBoxVerticalOffsetForIpad() const { return 0; }
};

class VLSearchViewController : public MTLoadingViewController,
                               public MTContentLoadProtocol,
                               public VLCustomSearchBarDelegate,
                               public VLFailedViewDelegate,
                               public ui::CollectionViewDelegate,
                               public ui::GestureRecognizerDelegate,
                               public VLSearchDropInScreen {
  public:
    static constexpr const char* kNibName = "VLSearchViewController";

    ~VLSearchViewController() override;
    std::string className() const override { return "VLSearchViewController"; }

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
    fnd::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

    // ---- Properties ----
    const std::shared_ptr<VLItem>& item() const { return item_; }
    void setItem(std::shared_ptr<VLItem> item) { item_ = std::move(item); }
    VLSearchDisplayState displayState() const { return displayState_; }
    void setDisplayState(VLSearchDisplayState state);
    std::shared_ptr<VLSearchViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<VLSearchViewControllerDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme);
    const std::shared_ptr<VLSharedSearchCache>& searchCache() const { return searchCache_; }
    // The list's data source (made with the screen).
    const std::shared_ptr<VLSearchDataSource>& dataSource() const { return dataSource_; }

    // Built on first use.
    std::shared_ptr<VLCustomSearchBar> searchBar();
    // The bar that the phone's drop-in makes first responder (built by the view load).
    std::shared_ptr<ui::View> searchBarForDropIn() const override { return searchBar_; }
    // The nib's views (weak outlets).
    std::shared_ptr<ui::CollectionView> collectionView() const { return collectionView_.lock(); }
    std::shared_ptr<ui::View> menuView() const { return menuView_.lock(); }
    std::shared_ptr<ui::Label> errorLabel() const { return errorLabel_.lock(); }
    std::shared_ptr<ui::VisualEffectView> blurringVisualEffectView() const {
        return blurringVisualEffectView_.lock();
    }
    std::shared_ptr<ui::View> backgroundView() const { return backgroundView_.lock(); }
    std::shared_ptr<ui::ImageView> blurBackgroundImageView() const { return blurBackgroundImageView_.lock(); }
    ui::LayoutConstraintPtr noResultsCenterYAlignment() const { return noResultsCenterYAlignment_.lock(); }
    ui::LayoutConstraintPtr menuViewTopLayoutConstraint() const {
        return menuViewTopLayoutConstraint_.lock();
    }
    const std::shared_ptr<ui::GestureRecognizer>& dismissRecognizer() const { return dismissRecognizer_; }
    // The pad's: closes the overlay (outside its results) on a touch or on Escape.
    const std::shared_ptr<ui::OutsideTapGestureRecognizer>& outsideTapRecognizer() const {
        return outsideTapRecognizer_;
    }

    // Closes the search; the query and the lists stay in the cache.
    void dismissSearch();
    // Cancels both running requests and stops observing.
    void tearDown();
    void applyTheming();

    // ---- Search bar ----
    void searchBarTextDidChange(const std::shared_ptr<VLCustomSearchBar>& searchBar,
                                const std::string& text) override;
    void searchBarSearchButtonClicked(const std::shared_ptr<VLCustomSearchBar>& searchBar) override;
    void searchBarTextDidBeginEditing(const std::shared_ptr<VLCustomSearchBar>& searchBar) override;
    void searchBarCancelButtonClicked(const std::shared_ptr<VLCustomSearchBar>& searchBar) override;

    // ---- Loading ----
    void loadContentIgnoreCache(bool ignoreCache, MTLoadCompletion completion) override;
    bool loadSuccess(const std::shared_ptr<fnd::Object>& result) override;
    void loadFailed(const fnd::ErrorPtr& error) override;
    void failedViewRetryTapped() override;

    // ---- Filtering ----
    // The suggestions of the active profile (VLSearchDataSource::filterItems) into the cache.
    void filterAndSetSearchItems(const std::vector<std::shared_ptr<VLItem>>& items);

    // ---- List ----
    // A result that scrolled away stops its picture's download.
    void didEndDisplayingCell(ui::CollectionView& collectionView,
                              const std::shared_ptr<ui::CollectionViewCell>& cell,
                              const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                  const ui::IndexPath& indexPath) override;

    // ---- Phone keyboard ----
    void onKeyboardShow(const fnd::Notification& notification);
    void onKeyboardHide(const fnd::Notification& notification);
    bool shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

    // The nibs of the screen, its bar and its cell.
    static void registerNib();
    static void registerNibs();

  private:
    std::shared_ptr<VLSearchViewController> self() { return fnd::sharedSelf(this); }
    void reloadList();
    void cancelRequests();
    void startSuggestions(std::uint64_t generation, const std::string& query);
    void handleSuggestions(const fnd::ErrorPtr& error, const std::shared_ptr<fnd::Object>& result);
    // The views of the screen's nib become its outlets; the list gets its data source and delegate.
    void adoptViews(const VLSearchViews& views);
    // The pad's overlay closed by a touch outside its results, or by Escape.
    void closeFromOutside();
    bool isOnShownResults(const ui::Touch& touch) const;
    void detachBarTap();

    std::shared_ptr<VLItem> item_;
    VLSearchDisplayState displayState_ = VLSearchDisplayState::Idle;
    std::weak_ptr<VLSearchViewControllerDelegate> delegate_;
    std::shared_ptr<Theme> theme_;
    std::shared_ptr<VLSharedSearchCache> searchCache_;
    std::unique_ptr<VLSearchRequests> requests_;
    std::shared_ptr<VLSearchDataSource> dataSource_;
    std::shared_ptr<VLCustomSearchBar> searchBar_;
    std::shared_ptr<ui::GestureRecognizer> dismissRecognizer_;
    std::shared_ptr<ui::OutsideTapGestureRecognizer> outsideTapRecognizer_;
    // On the navigation bar while the pad's overlay shows.
    std::shared_ptr<ui::OutsideTapGestureRecognizer> barTapRecognizer_;
    bool isDismissing_ = false;
    std::vector<fnd::Subscription> observers_;

    std::weak_ptr<ui::CollectionView> collectionView_;
    std::weak_ptr<ui::View> menuView_;
    std::weak_ptr<ui::Label> errorLabel_;
    std::weak_ptr<ui::LayoutConstraint> noResultsCenterYAlignment_;
    std::weak_ptr<ui::LayoutConstraint> menuViewTopLayoutConstraint_;
    std::weak_ptr<ui::VisualEffectView> blurringVisualEffectView_;
    std::weak_ptr<ui::View> backgroundView_;
    std::weak_ptr<ui::ImageView> blurBackgroundImageView_;
};
