#include "Utilities/UIImageView+VLNetworking.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "Utilities/VLConstrainImageResponseSerializer.h"
#include "Utilities/VLImageCache.h"
#include "foundation/Device.h"
#include "foundation/RunLoop.h"
#include "net/Session.h"

// MARK: Shared image cache

namespace {

std::mutex& sharedCacheMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<VLImageCache>& sharedCacheSlot() {
    static std::shared_ptr<VLImageCache> cache;
    return cache;
}

}  // namespace

std::shared_ptr<VLImageCache> VLImageCache::sharedImageCache() {
    std::lock_guard lock(sharedCacheMutex());
    return sharedCacheSlot();
}

void VLImageCache::setSharedImageCache(std::shared_ptr<VLImageCache> cache) {
    std::lock_guard lock(sharedCacheMutex());
    sharedCacheSlot() = std::move(cache);
}

// MARK: Per-view loading state

namespace {

// What a view keeps while it loads: the task it waits for and its reply parser. Views carry no slot
// for this, so it lives here, keyed by the view and checked against a weak reference (an address may
// be reused by a later view).
struct LoadState {
    std::weak_ptr<ui::ImageView> view;
    std::shared_ptr<VLImageCacheLookup> lookup;  // the file read, before any download
    std::shared_ptr<net::DataTask> task;
    std::shared_ptr<net::ImageResponseSerializer> serializer;
    std::uint64_t loads = 0;  // counts loads and cancels: a picture handed on late checks it is still wanted
};

std::unordered_map<const ui::ImageView*, LoadState>& loadStates() {
    static std::unordered_map<const ui::ImageView*, LoadState> states;
    return states;
}

void pruneLoadStates() {
    static std::size_t pruneAt = 64;
    auto& states = loadStates();
    if (states.size() < pruneAt) return;
    std::erase_if(states, [](const auto& entry) { return entry.second.view.expired(); });
    pruneAt = std::max<std::size_t>(64, states.size() * 2);
}

LoadState& stateFor(const std::shared_ptr<ui::ImageView>& view) {
    pruneLoadStates();
    LoadState& state = loadStates()[view.get()];
    if (state.view.lock() != view) state = LoadState{view, nullptr, nullptr, nullptr};
    return state;
}

LoadState* existingStateFor(const ui::ImageView* view) {
    auto& states = loadStates();
    auto it = states.find(view);
    if (it == states.end() || it->second.view.expired()) return nullptr;
    return &it->second;
}

// A reply that decodes to no image is a failure, so the view keeps what it shows.
fnd::ErrorPtr notAnImageError(const net::Request& request) {
    return fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::CannotDecodeContentData,
                            fnd::Dictionary{{fnd::kLocalizedDescriptionKey, "The reply is not an image."},
                                            {fnd::kURLErrorFailingURLStringKey, request.url}});
}

}  // namespace

namespace VLNetworking {

void installImageDecoder() {
    static std::once_flag once;
    std::call_once(once, [] {
        net::ImageResponseSerializer::setImageDecoder(
            [](const std::string& data, double scale) -> std::shared_ptr<fnd::Object> {
                return gfx::Image::fromData(std::string_view(data), scale);
            });
    });
}

std::shared_ptr<net::ImageResponseSerializer> imageResponseSerializer(
    const std::shared_ptr<ui::ImageView>& imageView) {
    LoadState& state = stateFor(imageView);
    if (!state.serializer) {
        state.serializer = net::ImageResponseSerializer::serializer();
        state.serializer->setImageScale(fnd::Device::current().mainScreenScale());
    }
    return state.serializer;
}

void setImageResponseSerializer(const std::shared_ptr<ui::ImageView>& imageView,
                                std::shared_ptr<net::ImageResponseSerializer> serializer) {
    stateFor(imageView).serializer = std::move(serializer);
}

void cancelImageRequestOperation(const std::shared_ptr<ui::ImageView>& imageView) {
    if (LoadState* state = existingStateFor(imageView.get())) {
        ++state->loads;
        if (auto lookup = std::exchange(state->lookup, nullptr)) lookup->cancel();
        if (auto task = std::exchange(state->task, nullptr)) task->cancel();
    }
}

void cancelImageRequestOperations(const ui::View& view) {
    for (const auto& subview : view.subviews()) {
        if (auto image = std::dynamic_pointer_cast<ui::ImageView>(subview))
            cancelImageRequestOperation(image);
        cancelImageRequestOperations(*subview);
    }
}

namespace {

void startDownload(const std::shared_ptr<ui::ImageView>& imageView, const net::Request& request,
                   Success success, Failure failure) {
    auto serializer = imageResponseSerializer(imageView);
    auto session = net::SessionManager::create();
    session->setResponseSerializer(serializer);
    // The task is known to the completion only through this slot, filled right after creation.
    auto taskSlot = std::make_shared<std::weak_ptr<net::DataTask>>();
    auto task = session->dataTask(
        request,
        [weakView = std::weak_ptr<ui::ImageView>(imageView), request, taskSlot, success = std::move(success),
         failure = std::move(failure)](std::shared_ptr<const fnd::HTTPResponse> response, fnd::Value object,
                                       fnd::ErrorPtr error) {
            auto image = object.object<gfx::Image>();
            if (!error && !image) error = notAnImageError(request);
            if (auto shared = VLImageCache::sharedImageCache(); image && shared)
                shared->cacheImageForRequest(image, request);

            auto view = weakView.lock();
            if (!view) return;
            LoadState* state = existingStateFor(view.get());
            auto current = taskSlot->lock();
            // Only the download the view waits for now may reach it.
            if (!state || !current || state->task != current) return;
            state->task.reset();
            if (error) {
                if (failure) failure(request, response, error);
            } else if (success) {
                success(request, response, image);
            } else {
                view->setImage(image);
            }
        });
    *taskSlot = task;
    stateFor(imageView).task = task;
    task->resume();
}

// A picture from the cache: to the success block, or without one straight into the view.
void showCached(ui::ImageView& view, const net::Request& request, const gfx::ImagePtr& image,
                const Success& success) {
    if (success)
        success(request, nullptr, image);
    else
        view.setImage(image);
}

}  // namespace

void setImageWithURLRequest(const std::shared_ptr<ui::ImageView>& imageView, const net::Request& request,
                            gfx::ImagePtr placeholderImage, Success success, Failure failure) {
    if (!imageView) return;
    installImageDecoder();
    cancelImageRequestOperation(imageView);
    ++stateFor(imageView).loads;

    auto cache = VLImageCache::sharedImageCache();
    if (auto cached = cache ? cache->memoryImageForRequest(request) : nullptr) {
        showCached(*imageView, request, cached, success);
        return;
    }

    imageView->setImage(std::move(placeholderImage));
    if (!cache) {
        startDownload(imageView, request, std::move(success), std::move(failure));
        return;
    }
    // Cells are configured on the main thread while a list scrolls: the file is read and decoded off
    // it, and only a missing or undecodable file is downloaded. A newer load or a cancel cancels the
    // lookup, whose completion is then never called.
    stateFor(imageView).lookup = cache->diskImageForRequest(
        request, [weakView = std::weak_ptr<ui::ImageView>(imageView), request, success = std::move(success),
                  failure = std::move(failure)](gfx::ImagePtr image) mutable {
            auto view = weakView.lock();
            if (!view) return;
            if (LoadState* state = existingStateFor(view.get())) state->lookup.reset();
            if (image)
                showCached(*view, request, image, success);
            else
                startDownload(view, request, std::move(success), std::move(failure));
        });
}

void setImageWithURL(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                     gfx::ImagePtr placeholderImage, Success success, Failure failure) {
    net::Request request;
    request.method = "GET";
    request.url = url;
    request.setValue("image/*", "Accept");
    setImageWithURLRequest(imageView, request, std::move(placeholderImage), std::move(success),
                           std::move(failure));
}

std::string constrainedURLString(const std::string& url, gfx::Size size) {
    if (size.width <= 0 || size.height <= 0) return url;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "#%dx%d", static_cast<int>(size.width),
                  static_cast<int>(size.height));
    return url + suffix;
}

void setImageWithURLConstrainedToSize(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                                      gfx::ImagePtr placeholderImage, gfx::Size size, Success success,
                                      Failure failure) {
    if (!imageView) return;
    std::string target = url;
    if (size.width > 0 && size.height > 0) {
        // A row shown again keeps its parser when it constrains to the same size at the same scale.
        auto current =
            std::dynamic_pointer_cast<VLConstrainImageResponseSerializer>(stateFor(imageView).serializer);
        if (!current || current->constrainedSize() != size ||
            current->imageScale() != fnd::Device::current().mainScreenScale())
            setImageResponseSerializer(imageView, VLConstrainImageResponseSerializer::create(size));
        target = constrainedURLString(url, size);
    }
    setImageWithURL(imageView, target, std::move(placeholderImage), std::move(success), std::move(failure));
}

void setImageWithURLConstrainedToSize(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                                      gfx::Size size) {
    if (!imageView) return;
    std::weak_ptr<ui::ImageView> weakView = imageView;
    auto fadeIn = [weakView](const net::Request&, std::shared_ptr<const fnd::HTTPResponse>,
                             gfx::ImagePtr image) {
        auto loading = weakView.lock();
        if (!loading) return;
        // The picture is shown on the next turn; a row given another item (or none) by then keeps it.
        const std::uint64_t load = stateFor(loading).loads;
        fnd::dispatchMain([weakView, image, load] {
            auto view = weakView.lock();
            if (!view) return;
            if (LoadState* state = existingStateFor(view.get()); !state || state->loads != load) return;
            view->setImage(image);
            view->setAlpha(0);
            ui::View::animate(0.25, [weakView] {
                if (auto shown = weakView.lock()) shown->setAlpha(1);
            });
        });
    };
    setImageWithURLConstrainedToSize(imageView, url, imageView->image(), size, fadeIn, nullptr);
}

}  // namespace VLNetworking
