#include "MoviePlayer/VLSeekCache.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>

#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLDiskImageCache.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/Strings.h"
#include "net/HTTPRequestOperation.h"
#include "net/Serializers.h"

namespace {

constexpr const char* kSeekCacheFolder = "seek_cache";
// The playlist is network input: only this much of it is read, in at most this many tags.
constexpr std::size_t kMaxPlaylistBytes = std::size_t(1) << 20;
constexpr std::size_t kMaxPlaylistChunks = 4096;

// Each cache has a folder of its own under "seek_cache", so that emptying one (a chained title's
// player closing) never deletes the pictures of another.
std::string ownFolder() {
    static std::atomic<std::uint64_t> next{0};
    return std::string(kSeekCacheFolder) + "/" + std::to_string(::getpid()) + "-" + std::to_string(++next);
}

net::Request imageRequest(const fnd::URL& url) {
    net::Request request;
    request.url = url.absoluteString();
    request.setValue("image/*", "Accept");
    return request;
}

// The URL's text without its last path component (and without query or fragment); ends in "/".
std::string folderOf(const fnd::URL& url) {
    std::string text = url.absoluteString();
    text = text.substr(0, text.find_first_of("?#"));
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(0, slash + 1);
}

// At most `limit` parts; the last one holds the rest.
std::vector<std::string> split(const std::string& text, char separator,
                               std::size_t limit = std::numeric_limits<std::size_t>::max()) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        if (parts.size() + 1 == limit) {
            parts.push_back(text.substr(start));
            return parts;
        }
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// Invalid bytes come back from the round trip as U+FFFD, so the text changes.
bool isValidUTF8(const std::string& text) {
    return fnd::toUTF8(fnd::toUTF16(text)) == text;
}

}  // namespace

VLSeekCache::VLSeekCache()
    : imageCache_(VLDiskImageCache::create(ownFolder(), kMemoryCostLimit)),
      imageDownloadQueue_(std::make_unique<fnd::OperationQueue>("VLSeekCache")),
      shownImageQueue_(std::make_unique<fnd::OperationQueue>("VLSeekCache.shown")) {
    // Two at a time on every device: hundreds of pictures one core each would hold every connection
    // the back end serves at once, and the user's own requests (the bookmark) would wait behind them.
    imageDownloadQueue_->setMaxConcurrentOperationCount(kMaxConcurrentDownloads);
}

VLSeekCache::~VLSeekCache() {
    imageDownloadQueue_->cancelAllOperations();
    shownImageQueue_->cancelAllOperations();
    deleteCache();
}

void VLSeekCache::downloadImagesFromPlaylist(const fnd::URL& playlist, std::uint64_t step,
                                             std::uint64_t maxFrame) {
    step_ = step == 0 ? 1 : step;
    maxFrame_ = std::min(maxFrame, kMaxFrame);
    net::Request request;
    request.url = playlist.absoluteString();
    auto operation = net::HTTPRequestOperation::create(request);
    operation->setResponseSerializer(net::DataResponseSerializer::serializer());
    std::weak_ptr<VLSeekCache> weak = weak_from_this();
    operation->setCompletionBlockWithSuccess(
        [weak, playlist](net::HTTPRequestOperation&, const fnd::Value& body) {
            auto self = weak.lock();
            if (!self) return;
            std::string text;
            if (auto bytes = body.asBytes())
                text.assign(bytes->begin(), bytes->end());
            else if (auto string = body.asString())
                text = *string;
            self->playlistArrived(playlist, text);
        },
        [](net::HTTPRequestOperation& op, fnd::ErrorPtr error) {
            if (op.isCancelled()) return;
            VLOG_ERROR("Playlist download failed ", error ? error->description() : std::string());
        });
    imageDownloadQueue_->addOperation(operation);
}

void VLSeekCache::playlistArrived(const fnd::URL& playlist, const std::string& text) {
    baseFramePath_ = isValidUTF8(text) ? parseBaseImagePathFromPlaylist(text, playlist) : std::nullopt;
    if (!baseFramePath_ || maxFrame_ == 0) return;
    // Read again at every pass: a later request may change them. maxFrame is at most a day, so the
    // 64-bit counter cannot overflow.
    for (std::uint64_t n = 0; n < maxFrame_; n += std::max<std::uint64_t>(step_, 1))
        if (auto url = urlForImageAtTime(float(n))) downloadAndCacheImageFromURL(*url, nullptr);
}

std::optional<std::string> VLSeekCache::parseBaseImagePathFromPlaylist(const std::string& playlist,
                                                                       const fnd::URL& baseURL) {
    std::optional<std::string> base;
    const std::string text = playlist.substr(0, kMaxPlaylistBytes);
    auto chunks = split(text, '#', kMaxPlaylistChunks + 1);
    if (chunks.size() > kMaxPlaylistChunks) chunks.pop_back();  // the unread rest
    for (const auto& chunk : chunks) {
        if (!chunk.starts_with("EXT-X-STREAM-INF:PROGRAM-ID")) continue;
        // The tag line and the URI line are all that is read of an entry.
        auto lines = split(chunk, '\n', 3);
        if (lines.size() < 2) continue;
        auto components = split(lines[1], '/');
        if (components.size() < 2) continue;
        const std::string& folder = components[components.size() - 2];
        const auto underscore = folder.rfind('_');
        // A folder without "_" names no prefix: the entry is skipped.
        if (underscore == std::string::npos) continue;
        base = folderOf(baseURL) + "images_1/" + folder.substr(0, underscore) + "_1.";
    }
    return base;
}

namespace {

// A slider's time as whole seconds: its maximum is the stream's duration, so NaN and negatives are 0
// and the value is bounded before it is converted.
std::uint64_t wholeSeconds(float seconds) {
    return fnd::clampedInteger<std::uint64_t>(seconds, 0, std::numeric_limits<std::int32_t>::max())
        .value_or(0);
}

}  // namespace

std::optional<fnd::URL> VLSeekCache::urlForImageAtTime(float seconds) const {
    if (!baseFramePath_) return std::nullopt;
    char number[24];
    std::snprintf(number, sizeof number, "%05llu", static_cast<unsigned long long>(wholeSeconds(seconds)));
    return fnd::URL::parse(*baseFramePath_ + number + ".jpg");
}

gfx::ImagePtr VLSeekCache::cachedImageForTime(float seconds) {
    if (!baseFramePath_) return nullptr;
    const std::uint64_t s = wholeSeconds(seconds);
    const std::uint64_t step = step_ == 0 ? 1 : step_;
    auto url = urlForImageAtTime(float(s / step * step));
    return url ? cachedImageForURL(*url) : nullptr;
}

gfx::ImagePtr VLSeekCache::cachedImageForURL(const fnd::URL& url) {
    return imageCache_ ? imageCache_->cachedImageForRequest(imageRequest(url)) : nullptr;
}

void VLSeekCache::downloadAndCacheImageFromURL(const fnd::URL& url,
                                               std::function<void(gfx::ImagePtr)> completion) {
    if (auto cached = cachedImageForURL(url)) {
        if (completion) completion(cached);
        return;
    }
    VLNetworking::installImageDecoder();
    auto operation = net::HTTPRequestOperation::create(imageRequest(url));
    auto serializer = net::ImageResponseSerializer::serializer();
    serializer->setImageScale(fnd::Device::current().mainScreenScale());
    operation->setResponseSerializer(serializer);
    const bool shown = completion != nullptr;
    std::weak_ptr<VLSeekCache> weak = weak_from_this();
    operation->setCompletionBlockWithSuccess(
        [weak, completion = std::move(completion)](net::HTTPRequestOperation& op, const fnd::Value& result) {
            auto image = result.object<gfx::Image>();
            if (!image || image->size().width <= 0 || image->size().height <= 0) return;
            if (auto self = weak.lock(); self && self->imageCache_)
                self->imageCache_->cacheImageForRequest(image, op.request());
            if (completion) completion(image);
        },
        [](net::HTTPRequestOperation&, fnd::ErrorPtr) {});
    (shown ? shownImageQueue_ : imageDownloadQueue_)->addOperation(operation);
}

void VLSeekCache::cancelDownloads() {
    imageDownloadQueue_->cancelAllOperations();
    shownImageQueue_->cancelAllOperations();
}

void VLSeekCache::deleteCache() {
    if (!imageCache_) return;
    imageCache_->removeAllObjects();
    imageCache_.reset();
}
