#include "Utilities/VLDiskImageCache.h"

#include <utility>
#include <vector>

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

// The bounded part, then the images still waiting for their file (which the bound may have evicted);
// the caller holds the memory's mutex.
gfx::ImagePtr findInMemory(VLDiskImageCache::Memory& memory, std::string_view key) {
    if (auto image = memory.images.image(key)) return image;
    if (auto it = memory.unwritten.find(key); it != memory.unwritten.end()) return it->second;
    return nullptr;
}

gfx::ImagePtr lookInMemory(VLDiskImageCache::Memory& memory, std::string_view key) {
    std::lock_guard lock(memory.mutex);
    return findInMemory(memory, key);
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
    if (auto stored = findInMemory(memory, key)) return stored;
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

// The file reads of diskImageForRequest. A frame of a scrolling list asks for a few rows at once: they
// wait here for one task of the global queue, newest first (the rows shown now; a row that scrolled
// away meanwhile is cancelled and skipped), and their images go back to the main queue together once
// the reader has caught up. So a frame costs the main thread one wake-up each way, not two per row (on
// a virtual machine a wake-up costs as much as a row's layout). One reader decodes a frame's few posters
// well within the frame and leaves the other cores to the main thread and the downloads' decoding.
struct VLDiskImageCache::Reads {
    // Images handed back at once at most, so that a long backlog still shows its pictures as they come.
    static constexpr std::size_t kBatch = 8;
    struct Job {
        std::shared_ptr<VLImageCacheLookup> lookup;
        std::string url;  // empty: nothing to read (a reload policy)
        double scale = 1;
        std::function<void(gfx::ImagePtr)> completion;
    };
    struct Done {
        Job job;
        gfx::ImagePtr image;
    };

    std::mutex mutex;
    std::vector<Job> waiting;  // the newest last
    bool reading = false;
    std::vector<Done> done;
    bool deliveryPosted = false;
};

namespace {

// Main thread: every completion goes back here, to be called or (cancelled) dropped with what it holds.
void deliver(const std::shared_ptr<VLDiskImageCache::Reads>& reads) {
    std::vector<VLDiskImageCache::Reads::Done> done;
    {
        std::lock_guard lock(reads->mutex);
        done.swap(reads->done);
        reads->deliveryPosted = false;
    }
    for (auto& [job, image] : done)
        if (!job.lookup->isCancelled() && job.completion) job.completion(std::move(image));
}

}  // namespace

void VLDiskImageCache::read(const std::shared_ptr<Reads>& reads, Memory& memory, const std::string& folder) {
    for (;;) {
        Reads::Job job;
        {
            std::lock_guard lock(reads->mutex);
            if (reads->waiting.empty()) {
                reads->reading = false;
                return;
            }
            job = std::move(reads->waiting.back());
            reads->waiting.pop_back();
        }
        gfx::ImagePtr image;
        if (!job.url.empty() && !job.lookup->isCancelled()) {
            net::Request request;
            request.url = std::move(job.url);
            const std::string key = keyForRequest(request);
            image = lookInMemory(memory, key);
            if (!image) image = readFile(memory, fnd::files::join(folder, MD5::MD5(key)), key, job.scale);
        }
        bool post = false;
        {
            std::lock_guard lock(reads->mutex);
            reads->done.push_back({std::move(job), std::move(image)});
            if (reads->waiting.empty() || reads->done.size() >= Reads::kBatch)
                post = !std::exchange(reads->deliveryPosted, true);
        }
        if (post) fnd::dispatchMain([reads] { deliver(reads); });
    }
}

std::shared_ptr<VLDiskImageCache> VLDiskImageCache::create(std::optional<std::string> subFolderPath,
                                                           std::size_t memoryCostLimit) {
    return std::make_shared<VLDiskImageCache>(std::move(subFolderPath), memoryCostLimit);
}

VLDiskImageCache::VLDiskImageCache(std::optional<std::string> subFolderPath, std::size_t memoryCostLimit)
    : subFolderPath_(std::move(subFolderPath)),
      memory_(std::make_shared<Memory>(memoryCostLimit)),
      reads_(std::make_shared<Reads>()),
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
    // The URL as given, not parsed (a third of a row's picture work on the main thread): the screens'
    // URLs are already written as their keys. One spelled otherwise misses here and is found by the
    // disk lookup, whose reader looks in memory under the key first.
    return lookInMemory(*memory_, request.url);
}

std::shared_ptr<VLImageCacheLookup> VLDiskImageCache::diskImageForRequest(
    const net::Request& request, std::function<void(gfx::ImagePtr)> completion) {
    auto lookup = std::make_shared<VLImageCacheLookup>();
    // The key and the file's name are worked out by the reader: the main thread only queues.
    Reads::Job job{lookup, ignoresLocalCache(request) ? std::string() : request.url,
                   fnd::Device::current().mainScreenScale(), std::move(completion)};
    bool start = false;
    {
        std::lock_guard lock(reads_->mutex);
        reads_->waiting.push_back(std::move(job));
        start = !std::exchange(reads_->reading, true);
    }
    if (start)
        fnd::globalQueue().async(
            [reads = reads_, memory = memory_, folder = folder_] { read(reads, *memory, folder); });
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
    // Writes still queued find their entries gone and skip. The folder goes on the write queue, after a
    // write already under way, which would otherwise make the folder and its file again.
    writeQueue_->sync([&folder = folder_] {
        if (auto removed = fnd::files::removeRecursively(folder); !removed)
            VLOG_WARNING("cannot empty the image cache folder: ", removed.error()->description());
    });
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
