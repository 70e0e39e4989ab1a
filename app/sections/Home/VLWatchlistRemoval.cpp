/*
 * Removes an entry on the server first and changes local data only after that succeeds. removeItem
 * copies what the answer will need, then the reply either shows an alert or runs detachFromChannel
 * in a background save, followed by the cache update. A failed save is logged but shows no alert,
 * since the server has already dropped the entry.
 */
#include "Home/VLWatchlistRemoval.h"

#include "API/VLHTTPClient.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Log.h"
#include "store/Predicate.h"
#include "ui/AlertController.h"

namespace VLWatchlistRemoval {

namespace {

// The reply can come after the screen has gone; then there is nowhere to show the alert and it is
// skipped.
void showFailure(const std::weak_ptr<ui::ViewController>& presenter) {
    auto screen = presenter.lock();
    if (!screen) return;
    auto alert = ui::AlertController::create(std::string(), localized(kFailureMessage),
                                             ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::create(localized("OK"), ui::AlertActionStyle::Default));
    screen->presentViewController(alert, true, {});
}

}  // namespace

// Changes the rows in `context` only; removeItem runs it inside backgroundSave, which does the
// saving. When no row matches, nothing changes and the result is 0, so a repeated call does no
// harm.
std::size_t detachFromChannel(store::Context& context, const std::string& channelGuid,
                              const std::string& guid) {
    using store::Key;
    auto rows =
        fnd::valueOrLogged(VLItem::fetch(context, Key("guid") == guid && Key("channel.guid") == channelGuid),
                           "fetching the watch-list row");
    for (const auto& row : rows) row->setChannel(nullptr);
    return rows.size();
}

void removeItem(const std::shared_ptr<VLItem>& item, const std::weak_ptr<ui::ViewController>& presenter) {
    auto client = VLHTTPClient::sharedClient();
    if (!client || !item) {
        showFailure(presenter);
        return;
    }
    std::optional<std::string> guid;
    // An empty guid is sent on as nullopt, which the reply treats as a failure even if it carries
    // no error.
    if (!item->guid().empty()) guid = item->guid();
    auto channel = item->channel();
    std::string channelGuid = channel ? channel->guid() : std::string();
    // The store the entry was shown from: a restart in between must not write into the next one.
    auto service = VLCoreDataService::registeredService();
    // The callback captures copied strings and not the item, so it does not depend on the item's
    // state when the reply arrives.
    client->removeFromWatchlistWithGUID(
        guid, [presenter, guid, channelGuid, service](fnd::ErrorPtr error, std::shared_ptr<fnd::Object>) {
            if (error || !guid) {
                VLOG_ERROR("Removing from the watch list failed: ", error ? error->description() : "no guid");
                showFailure(presenter);
                return;
            }
            auto removed = *guid;
            auto update = [removed](bool, fnd::ErrorPtr saveError) {
                // The cache update follows the store step whatever its outcome.
                if (saveError) VLOG_ERROR("Detaching the removed entry failed: ", saveError->description());
                VLHTTPClient::updateCacheForRemovedWatchlistItemGuids({removed});
            };
            // With no store or no channel there is no row to detach, but the server has removed
            // the entry, so the cache update still has to run.
            if (!service || channelGuid.empty()) {
                update(true, nullptr);
                return;
            }
            service->backgroundSave(
                [channelGuid, removed](store::Context& context) {
                    detachFromChannel(context, channelGuid, removed);
                },
                update);
        });
}

}  // namespace VLWatchlistRemoval
