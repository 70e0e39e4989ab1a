#pragma once
// Removing an entry from the watch list, as the thumbnail grid (long press) and the thumbnail list
// (swipe to delete) both do it: the DELETE; on success the store step, which detaches the watch-list
// channel's row of that guid so the entry leaves the screen's fetch, and after that step has been
// saved the cache update (the stored flags cleared, "VLNotificationWatchlistChanged" posted); on
// failure an alert over the screen, and nothing changes locally.
//
//   VLWatchlistRemoval::removeItem(item, screen);   // the screen is held weakly

#include <memory>
#include <string>

namespace store {
class Context;
}
namespace ui {
class ViewController;
}
class VLItem;

namespace VLWatchlistRemoval {

inline constexpr const char* kFailureMessage = "Could not remove from watch list. Please try again later.";

// Nothing is sent for an item without a guid (the client answers its error, and the alert shows).
void removeItem(const std::shared_ptr<VLItem>& item, const std::weak_ptr<ui::ViewController>& presenter);

// The store step: the rows of the channel `channelGuid` whose guid is `guid` leave that channel (their
// channel becomes nil); rows of other channels stay. Returns how many were detached. Not saved here.
std::size_t detachFromChannel(store::Context& context, const std::string& channelGuid,
                              const std::string& guid);

}  // namespace VLWatchlistRemoval
