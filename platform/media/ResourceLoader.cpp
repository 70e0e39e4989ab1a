/*
 * Carries a loading request from the player to a delegate and its answer back. load queues the
 * request, the delegate appends bytes through the data request, and finishing passes them or an
 * error to the completion. Data must be appended before finishLoading, which takes its copy at
 * that moment.
 */
#include "media/ResourceLoader.h"

#include "foundation/Queues.h"
#include "media/ContentKey.h"

namespace media {

void AssetResourceLoadingDataRequest::respondWithData(std::string_view data) {
    std::lock_guard lock(mutex_);
    data_.append(data);
}

std::string AssetResourceLoadingDataRequest::data() const {
    std::lock_guard lock(mutex_);
    return data_;
}

AssetResourceLoadingRequest::AssetResourceLoadingRequest(std::string url, Completion completion)
    : url_(std::move(url)), completion_(std::move(completion)) {}

fnd::Result<std::string> AssetResourceLoadingRequest::streamingContentKeyRequestDataForApp(
    std::string_view certificate, std::string_view contentId) const {
    return makeKeyRequestEnvelope(certificate, contentId);
}

void AssetResourceLoadingRequest::finishLoading() {
    Completion done;
    {
        std::lock_guard lock(mutex_);
        // The exchange lets just one finishing call through, whether it brings data or an error.
        if (finished_.exchange(true)) return;
        done = std::move(completion_);
    }
    // Run outside the lock, so the completion may call cancel() on this request. The flag is read
    // again because a cancel can arrive after the completion was moved out.
    if (done && !cancelled_) done(dataRequest_.data());
}

void AssetResourceLoadingRequest::finishLoadingWithError(fnd::ErrorPtr error) {
    Completion done;
    {
        std::lock_guard lock(mutex_);
        if (finished_.exchange(true)) return;
        done = std::move(completion_);
    }
    // A null error is replaced, so the completion still receives a failure it can report.
    if (!error)
        error = fnd::Error::make(kMediaErrorDomain, MediaError::ContentKeyRequestFailed,
                                 "The content key request failed.");
    if (done && !cancelled_) done(std::move(error));
}

void AssetResourceLoadingRequest::cancel() {
    // Set before waiting for the lock, so a finish already under way can see it. The request is
    // not marked finished here.
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    completion_ = nullptr;
}

void AssetResourceLoader::setDelegate(std::weak_ptr<AssetResourceLoaderDelegate> delegate,
                                      fnd::DispatchQueue* queue) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
    queue_ = queue;
}

std::shared_ptr<AssetResourceLoaderDelegate> AssetResourceLoader::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

fnd::DispatchQueue* AssetResourceLoader::delegateQueue() const {
    std::lock_guard lock(mutex_);
    return queue_;
}

void AssetResourceLoader::load(std::shared_ptr<AssetResourceLoadingRequest> request) {
    fnd::DispatchQueue* queue = delegateQueue();
    auto declined = [](const std::shared_ptr<AssetResourceLoadingRequest>& r) {
        r->finishLoadingWithError(fnd::Error::make(kMediaErrorDomain, MediaError::ContentKeyRequestFailed,
                                                   "The content key request was not handled."));
    };
    // Fails on the caller's thread, before load returns.
    if (!queue || !delegate()) return declined(request);
    // The block keeps the request alive but not the loader. The loader must be owned by a
    // shared_ptr, or the weak pointer is empty and the request is declined.
    queue->async([weak = weak_from_this(), request, declined] {
        auto self = weak.lock();
        // Looked up again on the queue, as the delegate may have gone or been replaced since load
        // was called.
        auto delegate = self ? self->delegate() : nullptr;
        if (!delegate || request->isCancelled()) return declined(request);
        if (!delegate->shouldWaitForLoadingOfRequestedResource(*self, request)) declined(request);
    });
}

}  // namespace media
