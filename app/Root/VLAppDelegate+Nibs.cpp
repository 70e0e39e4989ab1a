// The nibs of the application's views and screens. On the original platform they are resources of
// the bundle; here they are code, registered once the application starts.
#include "GoogleCast/VLCastBar.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLForgotPasswordViewController.h"
#include "Root/VLLoginViewController.h"
#include "ScreenKit/VLSectionHeader.h"
#include "Sections/Home/HorizontalScrollingShelvesTableViewController.h"
#include "Sections/Home/TabbedFeatureViewController.h"
#include "Sections/Home/VLCarouselFullImageCell.h"
#include "Sections/Home/VLCarouselViewController.h"
#include "Sections/Home/VLResumeWatchingToolbar.h"
#include "Sections/Home/VLTablePagingView.h"
#include "Sections/Home/VLThumbnailCollectionViewController.h"
#include "Sections/Home/VLThumbnailTableViewCell.h"
#include "Sections/MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "Sections/Search/VLSearchViewController.h"
#include "Sections/Series/VLEpisodeViewController.h"
#include "Sections/Series/VLSeriesViewController.h"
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
