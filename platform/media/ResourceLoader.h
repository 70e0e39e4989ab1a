#pragma once
// The resource loader of an asset: requests the player cannot serve itself (key URIs of the "skd"
// scheme) go to a delegate on the delegate's queue, as a loading request that the delegate finishes
// later, from any thread, with data or an error.
//
//   class KeyLoader : public media::AssetResourceLoaderDelegate {
//       bool shouldWaitForLoadingOfRequestedResource(media::AssetResourceLoader&,
//               std::shared_ptr<media::AssetResourceLoadingRequest> request) override {
//           auto spc = request->streamingContentKeyRequestDataForApp(certificate, contentId);
//           if (!spc) { request->finishLoadingWithError(spc.error()); return true; }
//           ... post *spc; then request->dataRequest().respondWithData(key); request->finishLoading();
//           return true;
//       }
//   };

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/Error.h"
#include "foundation/Result.h"

namespace fnd {
class DispatchQueue;
}

namespace media {

class AssetResourceLoader;

class AssetResourceLoadingDataRequest {
  public:
    // Appends data to what the request answers.
    void respondWithData(std::string_view data);
    std::string data() const;

  private:
    mutable std::mutex mutex_;
    std::string data_;
};

class AssetResourceLoadingRequest : public std::enable_shared_from_this<AssetResourceLoadingRequest> {
  public:
    // The data the request was answered with, or why it failed.
    using Completion = std::function<void(fnd::Result<std::string> answer)>;

    AssetResourceLoadingRequest(std::string url, Completion completion);

    // The requested URL ("skd://...").
    const std::string& URL() const { return url_; }
    AssetResourceLoadingDataRequest& dataRequest() { return dataRequest_; }

    // The key request envelope (ContentKey.h) for the certificate (DER) and content id; an error for
    // an empty or unreadable certificate.
    fnd::Result<std::string> streamingContentKeyRequestDataForApp(std::string_view applicationCertificate,
                                                                  std::string_view contentIdentifier) const;

    // Each finishes the request once; later calls do nothing.
    void finishLoading();
    void finishLoadingWithError(fnd::ErrorPtr error);
    bool isFinished() const { return finished_.load(); }
    bool isCancelled() const { return cancelled_.load(); }
    // The player no longer needs the answer (item released or seek); the completion is not called.
    void cancel();

  private:
    std::string url_;
    AssetResourceLoadingDataRequest dataRequest_;
    std::mutex mutex_;
    Completion completion_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelled_{false};
};

class AssetResourceLoaderDelegate {
  public:
    virtual ~AssetResourceLoaderDelegate() = default;
    // True when the delegate will finish the request (now or later); false lets the player load the
    // resource itself, which it cannot for "skd" URLs: the key request then fails.
    virtual bool shouldWaitForLoadingOfRequestedResource(
        AssetResourceLoader& loader, std::shared_ptr<AssetResourceLoadingRequest> request) = 0;
};

class AssetResourceLoader : public std::enable_shared_from_this<AssetResourceLoader> {
  public:
    // The delegate is held weakly; the queue must outlive the loader's use (a process-wide queue).
    void setDelegate(std::weak_ptr<AssetResourceLoaderDelegate> delegate, fnd::DispatchQueue* queue);
    std::shared_ptr<AssetResourceLoaderDelegate> delegate() const;
    fnd::DispatchQueue* delegateQueue() const;

    // Hands the request to the delegate on its queue; without a delegate, or when it declines, the
    // request fails at once.
    void load(std::shared_ptr<AssetResourceLoadingRequest> request);

  private:
    mutable std::mutex mutex_;
    std::weak_ptr<AssetResourceLoaderDelegate> delegate_;
    fnd::DispatchQueue* queue_ = nullptr;
};

}  // namespace media
