// The nibs of the application's views and screens. On the original platform they are resources of
// the bundle; here they are code, registered once the application starts.
#include "GoogleCast/VLCastBar.h"
#include "Home/HorizontalScrollingShelvesTableViewController.h"
#include "Home/TabbedFeatureViewController.h"
#include "Home/VLCarouselFullImageCell.h"
#include "Home/VLCarouselViewController.h"
#include "Home/VLResumeWatchingToolbar.h"
#include "Home/VLTablePagingView.h"
#include "Home/VLThumbnailCollectionViewController.h"
#include "Home/VLThumbnailTableViewCell.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLForgotPasswordViewController.h"
#include "Root/VLLoginViewController.h"
#include "ScreenKit/VLSectionHeader.h"
#include "Search/VLSearchViewController.h"
#include "Series/VLEpisodeViewController.h"
#include "Series/VLSeriesViewController.h"
#include "Views/VLBlurSectionHeader.h"
#include "Views/VLCustomBlurImageView.h"
#include "Views/VLErrorLabelCell.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "Views/VLNavigationTitleView.h"

void VLAppDelegate::registerNibs() {
    // Every content screen loads its overlays from these at initialisation.
    VLFailedView::registerNib();
    VLLoadingView::registerNib();
    VLBlurSectionHeader::registerNib();
    VLErrorLabelCell::registerNib();
    VLCustomBlurImageView::registerNib();
    VLNavigationTitleView::registerNib();
    VLCastBar::registerNib();
    // The sign-in and forgot-password screens.
    VLLoginViewController::registerNib();
    VLForgotPasswordViewController::registerNib();
    // The shelf and landing pages share one nib.
    HorizontalScrollingShelvesTableViewController::registerNib();
    TabbedFeatureViewController::registerNib();
    // The home carousel and its page cell, and the resume-watching toolbar.
    VLCarouselViewController::registerNib();
    VLCarouselFullImageCell::registerNib();
    VLResumeWatchingToolbar::registerNib();
    // The search screen, its bar and its result cell.
    VLSearchViewController::registerNibs();
    // The browsing screens: the thumbnail grid with its cell, header and paging indicator; the table
    // form's section header and paging footer; the thumbnail list's cell.
    VLThumbnailCollectionViewController::registerNibs();
    VLSectionHeader::registerNib();
    VLTablePagingView::registerNib();
    VLThumbnailTableViewCell::registerNib();
    // The series screen, its season and overview pages and their cells.
    VLSeriesViewController::registerNibs();
    // The player screen.
    VLDRMVideoPlayerViewController::registerNib();
    // The episode and movie screen with its key art and detail panel.
    VLEpisodeViewController::registerNibs();
}
