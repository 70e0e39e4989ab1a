/*
 * Downloads carousel images one at a time, stores them in the shared image cache and announces the
 * outcome through the kCarouselImageDownloaded notification. The object given with the request
 * becomes the notification's object, so observers can tell whose image arrived.
 */
#include "Utilities/VLImageDownloadHelper.h"

#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLImageCache.h"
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
    // A cached image ends the request without a notification, so callers have to look in the cache
    // themselves.
    if (cache && cache->cachedImageForRequest(request)) return;

    VLNetworking::installImageDecoder();
    auto operation = net::HTTPRequestOperation::create(request);
    operation->setResponseSerializer(net::ImageResponseSerializer::serializer());
    // Both blocks hold the object strongly, which keeps it alive until the operation lets go of
    // them.
    operation->setCompletionBlockWithSuccess(
        [object](net::HTTPRequestOperation& op, const fnd::Value& responseObject) {
            const std::string url = op.request().url;
            auto image = responseObject.object<gfx::Image>();
            if (!image) {
                VLOG_ERROR("Incorrect carousel thumbnail at ", url);
                return;
            }
            // Stored before the notification goes out, so an observer that asks the cache can find
            // the image.
            if (auto shared = VLImageCache::sharedImageCache())
                shared->cacheImageForRequest(image, op.request());
            fnd::NotificationCenter::defaultCenter().post(kCarouselImageDownloaded, object,
                                                          fnd::Dictionary{{"image", image}, {"url", url}});
        },
        [object](net::HTTPRequestOperation& op, fnd::ErrorPtr error) {
            // A download cancelled with its carousel has no one left to tell.
            if (op.isCancelled()) return;
            fnd::NotificationCenter::defaultCenter().post(
                kCarouselImageDownloaded, object,
                fnd::Dictionary{{"error", std::make_shared<fnd::Error>("Failed to download", 0)}});
        });
    imageRequestOperationQueue_.addOperation(operation);
}

void VLImageDownloadHelper::cancelAllOperations() {
    // The failure block of a cancelled operation sees isCancelled and posts nothing.
    imageRequestOperationQueue_.cancelAllOperations();
}
