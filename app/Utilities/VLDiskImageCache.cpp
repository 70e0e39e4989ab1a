#include "Utilities/VLDiskImageCache.h"

#include <utility>

#include "Utilities/NSString+MD5.h"
#include "foundation/Device.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/URL.h"
#include "ui/Application.h"

namespace {

std::string keyForRequest(const net::Request& request) {
    auto url = fnd::URL::parse(request.url);
    return url ? url->absoluteString() : request.url;
}

bool ignoresLocalCache(const net::Request& request) {
    return request.cachePolicy == net::CachePolicy::ReloadIgnoringLocalCacheData ||
           request.cachePolicy == net::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData;
}

// The bounded part, then the images still waiting for their file (which the bound may have evicted).
gfx::ImagePtr lookInMemory(VLDiskImageCache::Memory& memory, std::string_view key) {
    std::lock_guard lock(memory.mutex);
    if (auto image = memory.images.image(key)) return image;
    if (auto it = memory.unwritten.find(key); it != memory.unwritten.end()) return it->second;
    return nullptr;
}

// Reads and decodes the key's file and keeps the image in memory; any thread.
gfx::ImagePtr readFile(VLDiskImageCache::Memory& memory, const std::string& path, const std::string& key,
                       double scale) {
    if (!fnd::files::exists(path)) return nullptr;
    auto data = fnd::files::readFile(path);
    if (!data) return nullptr;
    auto image = gfx::Image::fromData(*data, scale);
    if (!image) return nullptr;
    std::lock_guard lock(memory.mutex);
    // A store that came in while the file was read wins over the file.
    if (auto stored = memory.images.image(key)) return stored;
    if (auto it = memory.unwritten.find(key); it != memory.unwritten.end()) return it->second;
    memory.images.setImage(key, image);
    return image;
}

void writeFile(VLDiskImageCache::Memory& memory, const std::string& path, const std::string& key,
               const gfx::ImagePtr& image) {
    {
        // Only the image that is current for the key goes to disk.
        std::lock_guard lock(memory.mutex);
        auto it = memory.unwritten.find(key);
        if (it == memory.unwritten.end() || it->second != image) return;
    }
    auto png = image->pngData();
    fnd::Result<void> written;
    if (png)
        written = fnd::files::writeAtomically(
            path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    if (!png || !written) VLOG_ERROR("FAIL at ", path);
    std::lock_guard lock(memory.mutex);
    if (auto it = memory.unwritten.find(key); it != memory.unwritten.end() && it->second == image)
        memory.unwritten.erase(it);
}

}  // namespace

std::shared_ptr<VLDiskImageCache> VLDiskImageCache::create(std::optional<std::string> subFolderPath,
                                                           std::size_t memoryCostLimit) {
    return std::make_shared<VLDiskImageCache>(std::move(subFolderPath), memoryCostLimit);
}

VLDiskImageCache::VLDiskImageCache(std::optional<std::string> subFolderPath, std::size_t memoryCostLimit)
    : subFolderPath_(std::move(subFolderPath)),
      memory_(std::make_shared<Memory>(memoryCostLimit)),
      writeQueue_(std::make_shared<fnd::SerialQueue>("com.vantorlumeno.disk_image_cache")) {
    folder_ = fnd::files::cachesFolder();
    if (subFolderPath_) {
        folder_ = fnd::files::join(folder_, *subFolderPath_);
        // Without the folder every write fails and is logged there; lookups then miss.
        if (auto created = fnd::files::createDirectories(folder_); !created)
            VLOG_WARNING("cannot create the image cache folder: ", created.error()->description());
    }
    memoryWarningToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationDidReceiveMemoryWarningNotification, nullptr,
        [weakMemory = std::weak_ptr<Memory>(memory_)](const fnd::Notification&) {
            auto memory = weakMemory.lock();
            if (!memory) return;
            std::lock_guard lock(memory->mutex);
            memory->images.removeAll();
        });
}

VLDiskImageCache::~VLDiskImageCache() {
    // Queued writes finish rather than being dropped with the queue.
    waitForPendingWrites();
}

std::string VLDiskImageCache::filePathForKey(const std::string& key) const {
    return fnd::files::join(folder_, MD5::MD5(key));
}

gfx::ImagePtr VLDiskImageCache::cachedImageForRequest(const net::Request& request) {
    if (ignoresLocalCache(request)) return nullptr;
    const std::string key = keyForRequest(request);
    if (auto image = lookInMemory(*memory_, key)) return image;
    return readFile(*memory_, filePathForKey(key), key, fnd::Device::current().mainScreenScale());
}

gfx::ImagePtr VLDiskImageCache::memoryImageForRequest(const net::Request& request) {
    if (ignoresLocalCache(request)) return nullptr;
    return lookInMemory(*memory_, keyForRequest(request));
}

std::shared_ptr<VLImageCacheLookup> VLDiskImageCache::diskImageForRequest(
    const net::Request& request, std::function<void(gfx::ImagePtr)> completion) {
    auto lookup = std::make_shared<VLImageCacheLookup>();
    auto deliver = [lookup, completion = std::move(completion)](gfx::ImagePtr image) mutable {
        fnd::dispatchMain([lookup, completion = std::move(completion), image = std::move(image)] {
            if (!lookup->isCancelled() && completion) completion(image);
        });
    };
    if (ignoresLocalCache(request)) {
        deliver(nullptr);
        return lookup;
    }
    std::string key = keyForRequest(request);
    std::string path = filePathForKey(key);
    // The scale is read here: the device's facts belong to the main thread.
    fnd::globalQueue().async([memory = memory_, lookup, key = std::move(key), path = std::move(path),
                              scale = fnd::Device::current().mainScreenScale(),
                              deliver = std::move(deliver)]() mutable {
        // A row that scrolled away before its turn costs no read. The completion goes back to the main
        // thread either way, to be dropped there with whatever it holds.
        deliver(lookup->isCancelled() ? nullptr : readFile(*memory, path, key, scale));
    });
    return lookup;
}

void VLDiskImageCache::cacheImageForRequest(gfx::ImagePtr image, const net::Request& request) {
    if (!image) return;
    const std::string key = keyForRequest(request);
    {
        std::lock_guard lock(memory_->mutex);
        memory_->images.setImage(key, image);
        memory_->unwritten[key] = image;
    }
    writeQueue_->async(
        [memory = memory_, path = filePathForKey(key), key, image] { writeFile(*memory, path, key, image); });
}

void VLDiskImageCache::removeAllObjects() {
    {
        std::lock_guard lock(memory_->mutex);
        memory_->images.removeAll();
        memory_->unwritten.clear();
    }
    // Writes already queued find their entries gone and skip.
    if (auto removed = fnd::files::removeRecursively(folder_); !removed)
        VLOG_WARNING("cannot empty the image cache folder: ", removed.error()->description());
}

void VLDiskImageCache::waitForPendingWrites() {
    if (fnd::deterministicQueues()) return;  // tests drain the run loop instead
    writeQueue_->sync([] {});
}

std::size_t VLDiskImageCache::memoryCost() const {
    std::lock_guard lock(memory_->mutex);
    return memory_->images.totalCost();
}

std::size_t VLDiskImageCache::memoryCostLimit() const {
    std::lock_guard lock(memory_->mutex);
    return memory_->images.costLimit();
}
