#include "Utilities/VLDiskImageCache.h"

#include <utility>

#include "Utilities/NSString+MD5.h"
#include "foundation/Device.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/URL.h"
#include "ui/Application.h"

namespace {

std::string keyForRequest(const net::Request& request) {
    auto url = fnd::URL::parse(request.url);
    return url ? url->absoluteString() : request.url;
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

std::shared_ptr<VLDiskImageCache> VLDiskImageCache::create(std::optional<std::string> subFolderPath) {
    return std::make_shared<VLDiskImageCache>(std::move(subFolderPath));
}

VLDiskImageCache::VLDiskImageCache(std::optional<std::string> subFolderPath)
    : subFolderPath_(std::move(subFolderPath)),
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
            memory->images.clear();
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
    if (request.cachePolicy == net::CachePolicy::ReloadIgnoringLocalCacheData ||
        request.cachePolicy == net::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData)
        return nullptr;
    const std::string key = keyForRequest(request);
    {
        std::lock_guard lock(memory_->mutex);
        if (auto it = memory_->images.find(key); it != memory_->images.end()) return it->second;
        if (auto it = memory_->unwritten.find(key); it != memory_->unwritten.end()) return it->second;
    }
    const std::string path = filePathForKey(key);
    if (!fnd::files::exists(path)) return nullptr;
    auto data = fnd::files::readFile(path);
    if (!data) return nullptr;
    auto image = gfx::Image::fromData(*data, fnd::Device::current().mainScreenScale());
    if (!image) return nullptr;
    std::lock_guard lock(memory_->mutex);
    // A store that came in while the file was read wins over the file.
    auto [it, inserted] = memory_->images.emplace(key, image);
    return it->second;
}

void VLDiskImageCache::cacheImageForRequest(gfx::ImagePtr image, const net::Request& request) {
    if (!image) return;
    const std::string key = keyForRequest(request);
    {
        std::lock_guard lock(memory_->mutex);
        memory_->images[key] = image;
        memory_->unwritten[key] = image;
    }
    writeQueue_->async(
        [memory = memory_, path = filePathForKey(key), key, image] { writeFile(*memory, path, key, image); });
}

void VLDiskImageCache::removeAllObjects() {
    {
        std::lock_guard lock(memory_->mutex);
        memory_->images.clear();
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
