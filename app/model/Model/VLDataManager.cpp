/*
 * Delivers the root menu from the store when a current copy with items is there, and otherwise
 * through the installed browse function. That function is process-wide state behind a mutex, and
 * it has to be installed before a load that misses the store.
 */
#include "Model/VLDataManager.h"

#include <mutex>

#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"

namespace {

std::mutex gBrowserMutex;
VLDataManager::RootBrowser gRootBrowser;

}  // namespace

VLDataManager::RootBrowser VLDataManager::rootMenuBrowser() {
    // The lock covers only the copy, so the browser itself runs without it and may call back into
    // this class.
    std::lock_guard lock(gBrowserMutex);
    return gRootBrowser;
}

void VLDataManager::setRootMenuBrowser(RootBrowser browser) {
    std::lock_guard lock(gBrowserMutex);
    gRootBrowser = std::move(browser);
}

void VLDataManager::loadRootMenuItemsWithCompletion(Completion completion) {
    auto stored = VLCoreDataService::registeredService()->fetchRootMenuChannel();
    // A stored menu without items counts as a miss and is browsed again.
    if (stored && stored->itemsCount() > 0) {
        if (completion) completion(nullptr, stored);
        return;
    }

    RootBrowser browse = rootMenuBrowser();
    if (!browse) {
        if (completion) {
            completion(fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::NotConnectedToInternet,
                                        "No back-end client to load the menu from."),
                       nullptr);
        }
        return;
    }
    browse([completion = std::move(completion)](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
        if (!completion) return;
        auto channel = std::dynamic_pointer_cast<VLChannel>(result);
        if (!error && channel && channel->itemsCount() > 0) {
            completion(nullptr, channel);
        } else {
            completion(error, nullptr);
        }
    });
}
