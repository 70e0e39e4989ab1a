/*
 * Downloads images one after another and reports each through a notification. requestImage drops a
 * request that the shared cache can answer or that is already pending, and otherwise queues an
 * operation whose callbacks forget the pending key, store the image and post the result.
 * Cancelling empties both the pending set and the queue.
 */
#include "Utilities/VLImageDownloadHelper.h"

#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLImageCache.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "graphics/Image.h"
#include "net/HTTPRequestOperation.h"
#include "net/Serializers.h"

VLImageDownloadHelper::VLImageDownloadHelper() : imageRequestOperationQueue_("VLImageDownloadHelper") {
    imageRequestOperationQueue_.setMaxConcurrentOperationCount(1);
}

void VLImageDownloadHelper::requestImage(const net::Request& request, std::shared_ptr<void> object) {
    auto cache = VLImageCache::sharedImageCache();
    // This lookup may read and decode a file on the calling thread before it returns.
    if (cache && cache->cachedImageForRequest(request)) return;
    // The same URL asked for by two objects makes two downloads, since each object gets its own
    // notification. The pointer is only compared, never followed; the callbacks below keep the
    // object alive.
    auto key = std::make_pair(request.url, static_cast<const void*>(object.get()));
    if (!pending_->insert(key).second) return;
    // Cleared when the download reports, before the cache is asked again.
    std::weak_ptr<Pending> pending = pending_;
    // The weak pointer lets a callback that runs after the helper is gone skip the erase.
    auto done = [pending, key] {
        if (auto set = pending.lock()) set->erase(key);
    };

    VLNetworking::installImageDecoder();
    auto operation = net::HTTPRequestOperation::create(request);
    auto serializer = net::ImageResponseSerializer::serializer();
    serializer->setImageScale(fnd::Device::current().mainScreenScale());
    operation->setResponseSerializer(serializer);
    operation->setCompletionBlockWithSuccess(
        [object, done](net::HTTPRequestOperation& op, const fnd::Value& responseObject) {
            done();
            const std::string url = op.request().url;
            auto image = responseObject.object<gfx::Image>();
            if (!image) {
                VLOG_ERROR("Incorrect carousel thumbnail at ", url);
                return;
            }
            // Stored before the post, so that an observer can already find the image in the cache.
            // With no shared cache set, the image is still announced.
            if (auto shared = VLImageCache::sharedImageCache())
                shared->cacheImageForRequest(image, op.request());
            fnd::NotificationCenter::defaultCenter().post(kCarouselImageDownloaded, object,
                                                          fnd::Dictionary{{"image", image}, {"url", url}});
        },
        [object, done](net::HTTPRequestOperation& op, fnd::ErrorPtr error) {
            done();
            // A download cancelled with its carousel has no one left to tell.
            if (op.isCancelled()) return;
            fnd::NotificationCenter::defaultCenter().post(
                kCarouselImageDownloaded, object,
                fnd::Dictionary{{"error", std::make_shared<fnd::Error>("Failed to download", 0)}});
        });
    imageRequestOperationQueue_.addOperation(operation);
}

void VLImageDownloadHelper::cancelAllOperations() {
    // With the keys gone, the same URL and object can be requested again without waiting for the
    // cancelled downloads to report.
    pending_->clear();
    imageRequestOperationQueue_.cancelAllOperations();
}
