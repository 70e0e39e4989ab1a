#pragma once
// The URL cache of the platform. This port does no HTTP caching: the object keeps its capacities so the
// client can configure it, and removing cached replies has nothing to remove.

#include <cstddef>

namespace net {

class URLCache {
  public:
    static URLCache& shared();
    void configure(std::size_t memoryCapacity, std::size_t diskCapacity);
    std::size_t memoryCapacity() const { return memory_; }
    std::size_t diskCapacity() const { return disk_; }
    std::size_t currentMemoryUsage() const { return 0; }
    std::size_t currentDiskUsage() const { return 0; }
    void removeAllCachedResponses() {}

  private:
    std::size_t memory_ = 512 * 1024;
    std::size_t disk_ = 10 * 1024 * 1024;
};

}  // namespace net
