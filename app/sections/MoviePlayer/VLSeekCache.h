#pragma once
// Seek thumbnails of one player screen. The streaming back end publishes one JPEG per second of a title
// next to its master playlist; the cache reads the playlist to find where, pre-downloads every
// step-th picture into a memory and disk cache ("seek_cache") while the title plays, answers during a
// drag which cached picture belongs to the position, and gives the exact second's URL when it ends.
//
//   auto cache = std::make_shared<VLSeekCache>();
//   cache->downloadImagesFromPlaylist(masterURL, duration / 360, duration);
//   seekImageView->setImage(cache->cachedImageForTime(slider->value()));
//   ...
//   cache->cancelDownloads();
//   cache->deleteCache();   // the instance stays usable but keeps nothing from then on
//
// Path format: base = the playlist's folder + "images_1/" + variant prefix + "_1."; the variant prefix
// is the folder of a variant playlist cut before its last "_" ("sd_1200/index.m3u8" gives "sd"); the
// picture of second s is base + s in at least five zero-filled digits + ".jpg". Main thread only; the
// transfers run on the cache's own operation queue, two at a time. Each cache keeps its files in a folder of
// its own under "seek_cache" and deletes only that.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Queues.h"
#include "foundation/URL.h"
#include "graphics/Image.h"

class VLDiskImageCache;

class VLSeekCache : public std::enable_shared_from_this<VLSeekCache> {
  public:
    // No title is longer than a day: the pictures beyond are not fetched.
    static constexpr std::uint64_t kMaxFrame = 24 * 3600;
    // Pictures downloaded at once.
    static constexpr int kMaxConcurrentDownloads = 2;
    // Bytes of decoded pictures kept in memory: the neighbourhood of a drag (about 70 of 160 x 90),
    // not the whole title (360 pictures, 21 MB, held through all of playback for a drag that may never
    // come). The others are read back from their files when a drag reaches them, as the same pixels.
    static constexpr std::size_t kMemoryCostLimit = std::size_t(4) << 20;

    VLSeekCache();
    ~VLSeekCache();
    VLSeekCache(const VLSeekCache&) = delete;
    VLSeekCache& operator=(const VLSeekCache&) = delete;

    const std::shared_ptr<VLDiskImageCache>& imageCache() const { return imageCache_; }
    fnd::OperationQueue& imageDownloadQueue() { return *imageDownloadQueue_; }
    std::uint64_t step() const { return step_; }
    std::uint64_t maxFrame() const { return maxFrame_; }
    const std::optional<std::string>& baseFramePath() const { return baseFramePath_; }
    void setBaseFramePath(std::optional<std::string> path) { baseFramePath_ = std::move(path); }

    // Stores the step (0 counts as 1) and the exclusive last frame, then fetches the playlist; the
    // pictures 0, step, 2·step… below maxFrame are fetched once it is read.
    void downloadImagesFromPlaylist(const fnd::URL& playlist, std::uint64_t step, std::uint64_t maxFrame);
    // The cached picture of the pre-downloaded second at or before `seconds`; never downloads.
    gfx::ImagePtr cachedImageForTime(float seconds);
    // The picture of the exact whole second; nothing until the playlist has been read.
    std::optional<fnd::URL> urlForImageAtTime(float seconds) const;
    gfx::ImagePtr cachedImageForURL(const fnd::URL& url);
    // The cached picture at once, else a download that is cached and handed to `completion` (if any);
    // one with a completion starts at once, beside the pre-download.
    void downloadAndCacheImageFromURL(const fnd::URL& url, std::function<void(gfx::ImagePtr)> completion);
    // The thumbnail base path a master playlist gives, or nothing.
    static std::optional<std::string> parseBaseImagePathFromPlaylist(const std::string& playlist,
                                                                     const fnd::URL& baseURL);
    void cancelDownloads();
    // Empties the memory, deletes the folder and drops the disk cache.
    void deleteCache();

  private:
    void playlistArrived(const fnd::URL& playlist, const std::string& text);

    std::shared_ptr<VLDiskImageCache> imageCache_;
    std::unique_ptr<fnd::OperationQueue> imageDownloadQueue_;
    // A picture someone waits to show (the drag's end) never queues behind the pre-download.
    std::unique_ptr<fnd::OperationQueue> shownImageQueue_;
    std::uint64_t step_ = 0;
    std::uint64_t maxFrame_ = 0;
    std::optional<std::string> baseFramePath_;
};
