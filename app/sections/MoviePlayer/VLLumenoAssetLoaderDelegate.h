#pragma once
// The key loader of one on-device session: answers the player's "skd" key requests by posting the
// key request message to the back end's key server and handing the answer back as the key.
//
// The exchange never blocks the "DRM Queue": each attempt is a cancellable transfer with its own
// time-out on the clock, a failed attempt is retried after a short pause, and cancelAll() (the
// engine's tear-down) ends whatever is under way without a report. An attempt fails on a transport
// error, a status outside 2xx, an HTML page or an empty body; when the last one fails the request finishes
// with an error and the error handler hears of it, so an error page (a status outside 2xx, or a reply
// declared as HTML) is never handed over as a key.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "media/ResourceLoader.h"
#include "net/Transport.h"

namespace fnd {
class SerialQueue;
}

class VLDRMErrorHandler {
  public:
    virtual ~VLDRMErrorHandler() = default;
    // Called on the main thread, once the key request's last attempt has failed.
    virtual void drmErrorOccurred(const fnd::ErrorPtr& error) = 0;
};

// What the loader needs of the back-end client, read on the main thread at set-up and never again.
struct VLKeyServerCredentials {
    std::string host;  // with ":port" when the base URL names one
    std::string deviceId;
    std::string deviceToken;
    // From the shared client; empty values when there is none.
    static VLKeyServerCredentials fromSharedClient();
};

// Where the loader's transfers go; the HTTP layer's transport unless a test replaces it.
class VLKeyServerTransport {
  public:
    virtual ~VLKeyServerTransport() = default;
    // `done` runs once, on any thread, unless the transfer was cancelled first.
    virtual std::uint64_t start(const net::Request& request, net::Transport::Completion done) = 0;
    virtual void cancel(std::uint64_t transferId) = 0;
    static std::shared_ptr<VLKeyServerTransport> standard();
};

class VLLumenoAssetLoaderDelegate : public media::AssetResourceLoaderDelegate,
                                    public std::enable_shared_from_this<VLLumenoAssetLoaderDelegate> {
  public:
    static constexpr int kMaxAttempts = 3;
    static constexpr double kAttemptTimeout = 15.0;
    static constexpr double kRetryDelay = 1.0;

    static std::shared_ptr<VLLumenoAssetLoaderDelegate> create(
        VLKeyServerCredentials credentials,
        std::shared_ptr<VLKeyServerTransport> transport = VLKeyServerTransport::standard());
    ~VLLumenoAssetLoaderDelegate() override;

    // The process-wide serial queue all key work runs on.
    static fnd::SerialQueue& drmQueue();

    const std::string& assetId() const { return assetId_; }
    void setAssetId(std::string assetId) { assetId_ = std::move(assetId); }
    void setDrmErrorHandler(const std::shared_ptr<VLDRMErrorHandler>& handler) { drmErrorHandler_ = handler; }

    // "DRM Queue". True when it handled a key request (now or later), false for any other request and
    // when no key request message could be made.
    bool shouldWaitForLoadingOfRequestedResource(
        media::AssetResourceLoader& loader,
        std::shared_ptr<media::AssetResourceLoadingRequest> request) override;

    // The key request for one content id and message, as it goes out.
    net::Request keyRequest(const std::string& contentId, const std::string& message) const;
    // The content id of a key URI: after "skd://" when present, else after "skd:"; empty otherwise.
    static std::string contentIdentifier(const std::string& keyURI);

    // Ends every exchange under way (any thread): transfers cancelled, requests finished with the
    // cancelled error, no report to the error handler.
    void cancelAll();

    struct Exchange;

  private:
    VLLumenoAssetLoaderDelegate(VLKeyServerCredentials credentials,
                                std::shared_ptr<VLKeyServerTransport> transport);
    void exchangeFailed(const fnd::ErrorPtr& lastError);
    void forget(const Exchange* exchange);

    const VLKeyServerCredentials credentials_;
    const std::shared_ptr<VLKeyServerTransport> transport_;
    std::string assetId_;
    std::weak_ptr<VLDRMErrorHandler> drmErrorHandler_;
    std::mutex mutex_;
    bool cancelled_ = false;
    std::vector<std::shared_ptr<Exchange>> exchanges_;
};
