/*
 * Passes a channel's text to its manager, or returns false when unconnected.
 */
#include "cast/Channel.h"

#include "cast/DeviceManager.h"

namespace cast {

bool Channel::sendText(const std::string& text) {
    auto manager = manager_.lock();
    return manager && connected_ && manager->sendToApplication(namespace_, text);
}

}  // namespace cast
