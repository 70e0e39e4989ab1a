/*
 * Loads the first page of a browse path from the back end and keeps the running task in
 * currentOperation_. A finished load, good or failed, drops that task, while a reload cancels it
 * before the base class starts again. A cancelled load leaves both the task and the loading status
 * alone.
 */
#include "Sections/Home/VLBrowsingViewController.h"

#include "API/VLHTTPClient.h"
#include "Views/VLFailedView.h"
#include "foundation/Bundle.h"
#include "net/Reachability.h"
#include "net/Session.h"

void VLBrowsingViewController::loadContentIgnoreCache(bool ignoreCache, MTLoadCompletion completion) {
    auto client = VLHTTPClient::sharedClient();
    if (!client) {
        // Without a client the completion runs before this method returns, and currentOperation_
        // keeps its value.
        completion(fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::CannotFindHost,
                                    "No back-end host is available."),
                   nullptr);
        return;
    }
    currentOperation_ = client->browseToPath(browsePath_, 0, pageSize_, sortKey_, true, ignoreCache, true,
                                             std::move(completion));
}

bool VLBrowsingViewController::loadSuccess(const std::shared_ptr<fnd::Object>&) {
    currentOperation_.reset();
    return true;
}

void VLBrowsingViewController::loadFailed(const fnd::ErrorPtr& error) {
    currentOperation_.reset();
    bool timedOut = error && error->code() == fnd::URLError::TimedOut;
    // With a null error only the reachability test decides.
    if (timedOut || !net::ReachabilityManager::shared().isReachable()) {
        if (auto failed = std::dynamic_pointer_cast<VLFailedView>(failedView()))
            failed->setErrorMessage(fnd::Bundle::main().localizedString(kVLFailedViewConnectionMessage));
    }
}

void VLBrowsingViewController::loadCancelled(const fnd::ErrorPtr&) {
    // The request that replaced this one (if any) is the current operation now: leave it.
}

void VLBrowsingViewController::setLoadingStatus(MTLoadingStatus status) {
    if (status == MTLoadingStatus::Cancelled) return;
    MTLoadingViewController::setLoadingStatus(status);
}

void VLBrowsingViewController::reloadContent(bool ignoreCache) {
    // Moving the pointer out empties currentOperation_ before cancel() runs, so code called from
    // the cancel finds no running request.
    if (auto running = std::move(currentOperation_)) running->cancel();
    MTLoadingViewController::reloadContent(ignoreCache);
}
