// The nibs of the application's views and screens. On the original platform they are resources of
// the bundle; here they are code, registered once the application starts.
#include "Root/VLAppDelegate.h"
#include "Sections/Home/HorizontalScrollingShelvesTableViewController.h"
#include "Sections/Home/TabbedFeatureViewController.h"
#include "Sections/MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "Views/VLBlurSectionHeader.h"
#include "Views/VLCustomBlurImageView.h"
#include "Views/VLErrorLabelCell.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"

void VLAppDelegate::registerNibs() {
    // Every content screen loads its overlays from these at initialisation.
    VLFailedView::registerNib();
    VLDRMVideoPlayerViewController::registerNib();
    VLLoadingView::registerNib();
    VLBlurSectionHeader::registerNib();
    VLErrorLabelCell::registerNib();
    VLCustomBlurImageView::registerNib();
    // The shelf and landing pages share one nib.
    HorizontalScrollingShelvesTableViewController::registerNib();
    TabbedFeatureViewController::registerNib();
}
