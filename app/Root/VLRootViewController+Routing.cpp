// The one place where a catalogue item becomes its screen. The routing table fills it; the main menu
// and the content screens only ask.
#include "Root/VLRootViewController.h"

#include "foundation/Log.h"

namespace {

VLRootViewController::CatalogItemRouter& router() {
    static VLRootViewController::CatalogItemRouter installed;
    return installed;
}

}  // namespace

ui::ViewControllerPtr VLRootViewController::viewControllerForCatalogItem(const std::shared_ptr<VLItem>& item,
                                                                         bool atTopLevel) {
    if (!item || !router()) return nullptr;
    return router()(item, atTopLevel);
}

void VLRootViewController::setCatalogItemRouter(CatalogItemRouter router_) {
    router() = std::move(router_);
}
