#pragma once
// One carousel image download at a time. A finished download is stored in the shared image cache and
// announced with "CarouselImageDownloaded" (object: the caller's object; userInfo "image" and "url",
// or "error" on failure). An image already in the shared cache is not downloaded and not announced:
// the caller shows it itself.
//
//   helper_ = VLImageDownloadHelper::create();
//   token_ = center.addObserver(kCarouselImageDownloaded, item.get(), ...);
//   helper_->requestImage(request, item);
//   ...
//   helper_->cancelAllOperations();   // the carousel goes away

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "foundation/Queues.h"
#include "net/Request.h"

inline constexpr const char* kCarouselImageDownloaded = "CarouselImageDownloaded";

class VLImageDownloadHelper {
  public:
    static std::shared_ptr<VLImageDownloadHelper> create() {
        return std::make_shared<VLImageDownloadHelper>();
    }
    VLImageDownloadHelper();

    void requestImage(const net::Request& request, std::shared_ptr<void> object);
    // Cancels the queued and running downloads; they announce nothing.
    void cancelAllOperations();

    fnd::OperationQueue& imageRequestOperationQueue() { return imageRequestOperationQueue_; }

  private:
    // The downloads queued or running, by URL and caller's object (main thread): a refresh that asks
    // again before the first download is cached adds no second one.
    using Pending = std::set<std::pair<std::string, const void*>>;
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
    fnd::OperationQueue imageRequestOperationQueue_;
};
