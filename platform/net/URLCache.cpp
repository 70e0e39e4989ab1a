/*
 * Holds the process-wide cache object; configuring it stores two numbers and allocates nothing.
 */
#include "net/URLCache.h"

namespace net {

URLCache& URLCache::shared() {
    static URLCache cache;
    return cache;
}

void URLCache::configure(std::size_t memoryCapacity, std::size_t diskCapacity) {
    memory_ = memoryCapacity;
    disk_ = diskCapacity;
}

}  // namespace net
