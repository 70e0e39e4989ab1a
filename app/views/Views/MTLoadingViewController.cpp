/*
 * Drives a screen's overlays and its hold on the shared network indicator from one status value.
 * Showing the screen calls reloadContent, which cancels queued work, sets a loading status and
 * hands the loader a completion; finishLoad turns the answer into Loaded, Failed or Cancelled.
 * Status changes reach the screen through setLoadingStatus, and the indicator is touched only
 * through setNetworkActivityShown, so its begin and end calls stay paired.
 */
#include "Views/MTLoadingViewController.h"

#include "foundation/Log.h"
#include "foundation/Queues.h"
#include "ui/Application.h"
#include "ui/View.h"

namespace {

// A sideways cast, since MTLoadingView is not a ui::View; it gives null for an empty view or one
// that does not adopt it. The setters refuse the latter, which is why setLoadingStatus checks only
// for an empty view before it uses the result.
MTLoadingView* overlay(const std::shared_ptr<ui::View>& view) {
    return dynamic_cast<MTLoadingView*>(view.get());
}

}  // namespace

MTLoadingViewController::~MTLoadingViewController() {
    // A screen released while loading must not leave the shared indicator on.
    setNetworkActivityShown(false);
}

void MTLoadingViewController::setLoadingView(std::shared_ptr<ui::View> view) {
    if (view && !overlay(view)) {
        VLOG_ERROR("refused a loading view that is not an MTLoadingView: ", view->className());
        return;
    }
    loadingView_ = std::move(view);
}

void MTLoadingViewController::setFailedView(std::shared_ptr<ui::View> view) {
    if (view && !overlay(view)) {
        VLOG_ERROR("refused a failed view that is not an MTLoadingView: ", view->className());
        return;
    }
    failedView_ = std::move(view);
}

MTContentLoadProtocol* MTLoadingViewController::contentLoader() {
    return dynamic_cast<MTContentLoadProtocol*>(this);
}

void MTLoadingViewController::setNetworkActivityShown(bool shown) {
    // Makes repeated calls harmless: Loading followed by Paging begins once, and a disappearance
    // followed by destruction ends once. Without it the shared count would drift.
    if (shown == holdsNetworkActivity_) return;
    holdsNetworkActivity_ = shown;
    if (shown)
        ui::Application::shared().beginNetworkActivity();
    else
        ui::Application::shared().endNetworkActivity();
}

void MTLoadingViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const auto& root = view();
    for (const auto& overlayView : {loadingView_, failedView_}) {
        if (!overlayView) continue;
        root->addSubview(overlayView);
        overlayView->setFrame(root->bounds());
        overlayView->setAlpha(0);
    }
    if (auto* loader = contentLoader()) {
        // Set before the hook, so configureStatusLoadView has the last word on how the overlays
        // look at the start.
        setLoadingStatus(MTLoadingStatus::Initial);
        loader->configureStatusLoadView(loadingView_, failedView_);
    }
}

void MTLoadingViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Does nothing for a Loaded screen; one left as Failed, Cancelled or still Loading starts a
    // new load when it is shown again.
    if (contentLoader()) reloadContent();
}

void MTLoadingViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    // Released here without waiting for the cancelled work to answer; a later release from
    // finishLoad then finds nothing held. The status itself is left alone.
    setNetworkActivityShown(false);
    if (auto* loader = contentLoader()) {
        if (auto queue = loader->networkOperationQueue()) queue->cancelAllOperations();
    }
}

void MTLoadingViewController::reloadContent(bool ignoreCache) {
    auto* loader = contentLoader();
    if (!loader) return;
    if (loadingStatus_ == MTLoadingStatus::Loaded && !ignoreCache) return;
    // Cancelled before the new status is set: should the old load answer Cancelled during this
    // call, the loading status below replaces it and the overlay still comes up.
    if (auto queue = loader->networkOperationQueue()) queue->cancelAllOperations();
    setLoadingStatus(ignoreCache ? MTLoadingStatus::Reloading : MTLoadingStatus::Loading);
    // Weak: a screen that has gone away by the time its load answers has nothing left to show.
    auto weak = std::weak_ptr<ui::ViewController>(shared_from_this());
    // Comes after the status change because the completion may run inside this call; a status set
    // afterwards would overwrite the outcome.
    loader->loadContentIgnoreCache(
        ignoreCache, [weak](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
            // The locked pointer also keeps the screen alive until finishLoad returns, even if a
            // hook drops the last other reference.
            auto self = std::static_pointer_cast<MTLoadingViewController>(weak.lock());
            if (self) self->finishLoad(error, result);
        });
}

void MTLoadingViewController::finishLoad(const fnd::ErrorPtr& error,
                                         const std::shared_ptr<fnd::Object>& result) {
    auto* loader = contentLoader();
    if (!loader) return;
    // Each hook runs before the status is set, so a message chosen in loadFailed shows as the overlay
    // comes in.
    if (error && error->code() == kMTLoadCancelledErrorCode) {
        loader->loadCancelled(error);
        setLoadingStatus(MTLoadingStatus::Cancelled);
    } else if (error) {
        loader->loadFailed(error);
        setLoadingStatus(MTLoadingStatus::Failed);
    } else {
        // A result the screen rejects ends as Failed without a loadFailed call, so that hook sees
        // real errors only.
        bool usable = loader->loadSuccess(result);
        setLoadingStatus(usable ? MTLoadingStatus::Loaded : MTLoadingStatus::Failed);
    }
}

void MTLoadingViewController::setLoadingStatus(MTLoadingStatus status) {
    loadingStatus_ = status;
    // Keep the overlays alive across the calls below, whatever the screen does in them.
    auto loading = loadingView_;
    auto failed = failedView_;
    auto root = viewIfLoaded();
    auto bringToFront = [&root](const std::shared_ptr<ui::View>& overlayView) {
        if (root && overlayView->superview() == root) root->bringSubviewToFront(overlayView);
    };
    switch (status) {
        case MTLoadingStatus::Initial:
            if (loading) {
                bringToFront(loading);
                overlay(loading)->animateIn();
                // The overlay covers the still empty screen, but its inner content waits until a
                // load really starts.
                overlay(loading)->setContentHidden(true);
            }
            break;
        case MTLoadingStatus::Reloading:
        case MTLoadingStatus::Loading:
            if (loading) {
                bringToFront(loading);
                // An overlay that is already visible, for instance since Initial, is not animated
                // in again; only its content is revealed.
                if (loading->alpha() == 0) overlay(loading)->animateIn();
                overlay(loading)->setContentHidden(false);
            }
            if (failed) overlay(failed)->animateHide();
            setNetworkActivityShown(true);
            break;
        case MTLoadingStatus::Paging:
            // No overlay changes here, so the content already on screen stays visible while more
            // is fetched.
            setNetworkActivityShown(true);
            break;
        case MTLoadingStatus::Failed:
            if (failed) {
                bringToFront(failed);
                overlay(failed)->animateIn();
            }
            if (loading) overlay(loading)->animateHide();
            setNetworkActivityShown(false);
            break;
        case MTLoadingStatus::Loaded:
        case MTLoadingStatus::Cancelled:
            if (loading) overlay(loading)->animateHide();
            if (failed) overlay(failed)->animateHide();
            setNetworkActivityShown(false);
            break;
    }
}
