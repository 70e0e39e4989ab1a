#pragma once
// The key loader of the tests, as an application would write one for this port's test scheme: reads
// the application certificate, builds the envelope through the loading request, posts it to the back
// end's key server with the device headers and hands the answer's bytes back unchanged.

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "VantorBuildConfig.h"
#include "foundation/RunLoop.h"
#include "foundation/Sanitizers.h"
#include "foundation/URL.h"
#include "media/ContentKey.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/ResourceLoader.h"
#include "net/Transport.h"

namespace mtest {

// Plays on the manual clock to `seconds` in steps of `step`, letting the item fetch and the engine
// decode ahead before each step (a clock that outruns them is a stall, which a test asks for on purpose
// only).
// With `outrunFetching` it waits for the decoding of what is fetched only, so that a slow server
// starves the buffer. Stops early when `stop` holds or the item fails; says whether the position
// reached `seconds`. A step waits for the decoder up to a bound in real time (20 s, four times that
// under a sanitizer); with `patience` (seconds, also four times that under a sanitizer), only while
// something moves (what is fetched, decoded or shown) within that much real time: for a test of pictures
// that may never come, which would otherwise wait the whole bound at every step before the fault it
// guards against shows.
inline bool playTo(media::Player& player, media::PlayerItem& item, double seconds, double step = 0.1,
                   const std::function<bool()>& stop = {}, bool outrunFetching = false,
                   std::optional<double> patience = std::nullopt) {
    auto& loop = fnd::RunLoop::main();
    if (player.rate() == 0) player.play();
    for (int guard = 0; guard < 1000000; ++guard) {
        const double pos = item.currentTime().seconds();
        if (item.status() == media::PlayerItemStatus::Failed) return false;
        if (pos >= seconds - 1e-3) return true;
        if (stop && stop()) return false;
        const double next = std::min(seconds, pos + step);
        // Waiting, it asks for the decoded lead a restart needs (or the step, when longer) and is told
        // when it is there, instead of looking every few milliseconds: the decoder refills its window in
        // one go rather than in the gaps of a poll.
        const double lead = std::max(next + 2e-3, pos + 0.5);
        // Decoded and fetched: the decoder's last frame may end a little past the fetched media (a sound
        // frame over its segment's end), and the position stops at the fetched end until the next segment
        // is in, however slowly a busy machine brings it.
        auto decodedTo = [&](double time) {
            const auto ranges = item.loadedTimeRanges();
            const double fetched = ranges.empty() ? -1.0 : ranges.back().end().seconds();
            const double decoded = std::min(item.decodedEndSeconds(), fetched);
            const double duration = item.duration().isNumeric() ? item.duration().seconds() : 1e300;
            return decoded > time || decoded >= duration - 1e-3;
        };
        auto failedOrStopped = [&] {
            return item.status() == media::PlayerItemStatus::Failed || (stop && stop());
        };
        auto led = [&] { return failedOrStopped() || (item.isPlaybackLikelyToKeepUp() && decodedTo(lead)); };
        // At most 20 s of real time (more under a sanitizer, which decodes several times slower):
        // past it the clock moves on, as if the decoder had fallen behind.
        const int slower = fnd::kAddressSanitizer || fnd::kThreadSanitizer ? 4 : 1;
        const int tries = 4000 * slower;
        // What moves while the item works towards the step: what is fetched, decoded and shown.
        auto progress = [&item] {
            const auto ranges = item.loadedTimeRanges();
            return std::tuple(ranges.empty() ? -1.0 : ranges.back().end().seconds(), item.decodedEndSeconds(),
                              item.currentVideoFrameTime());
        };
        auto seen = progress();
        int still = 0;  // waits of 5 ms in a row in which nothing moved
        for (int i = 0; i < tries; ++i) {
            if (failedOrStopped()) break;
            const auto now = progress();
            still = now == seen ? still + 1 : 0;
            seen = now;
            if (patience && still * 0.005 > *patience * slower) break;
            if (item.isPlaybackLikelyToKeepUp() && decodedTo(next + 2e-3)) break;
            if (outrunFetching) {
                auto ranges = item.loadedTimeRanges();
                if (!ranges.empty() && item.decodedEndSeconds() >= ranges.back().end().seconds() - 1e-3)
                    break;
            }
            item.decodeAheadTo(lead);
            loop.runUntil(led, 0.005);
        }
        // A millisecond over: the position reads in whole milliseconds.
        loop.advance(next - pos + 1e-3);
    }
    return false;
}

// Chooses the item's first sound in `language`; whether there was one.
inline bool chooseSound(media::PlayerItem& item, const std::string& language) {
    auto audible =
        item.asset()->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicAudible);
    if (!audible) return false;
    for (const auto& option : audible->options()) {
        if (option->extendedLanguageTag() != language) continue;
        item.selectMediaOption(option, audible);
        return true;
    }
    return false;
}

// AES-128-CBC with PKCS#7 padding, as the back end encrypts segments.
inline std::string encrypt(const std::string& clear, const std::string& key,
                           const media::InitializationVector& iv) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(clear.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       iv.data());
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                      reinterpret_cast<const unsigned char*>(clear.data()), int(clear.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(std::size_t(n1 + n2));
    return out;
}

inline std::string applicationCertificate() {
    std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/resources/vantorlumeno.der", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TestKeyLoader : public media::AssetResourceLoaderDelegate {
  public:
    TestKeyLoader(std::string baseURL, std::string assetId, std::string deviceId, std::string token)
        : baseURL_(std::move(baseURL)),
          assetId_(std::move(assetId)),
          deviceId_(std::move(deviceId)),
          token_(std::move(token)) {}

    double timeout = 30.0;
    std::string certificate = applicationCertificate();
    // Replaces the key server's answer (tests of a wrong key).
    std::optional<std::string> forcedAnswer;

    bool shouldWaitForLoadingOfRequestedResource(
        media::AssetResourceLoader&, std::shared_ptr<media::AssetResourceLoadingRequest> request) override {
        const std::string& url = request->URL();
        if (url.rfind("skd://", 0) != 0) return false;
        const std::string contentId = url.substr(6);
        auto envelope = request->streamingContentKeyRequestDataForApp(certificate, contentId);
        if (!envelope) return false;
        {
            std::lock_guard lock(mutex_);
            contentIds_.push_back(contentId);
        }
        if (forcedAnswer) {
            request->dataRequest().respondWithData(*forcedAnswer);
            request->finishLoading();
            return true;
        }
        net::Request post;
        post.method = "POST";
        fnd::URLComponents components = *fnd::URLComponents::parse(baseURL_ + "/tsoffice/drm/fps/");
        components.setQueryItems(std::vector<fnd::URLQueryItem>{{"keyId", contentId}, {"assetId", assetId_}});
        post.url = *components.string();
        post.setValue("application/octect-stream", "Content-Type");
        post.setValue(deviceId_, "X-Tessaro-DeviceId");
        post.setValue(token_, "X-Tessaro-DeviceToken");
        post.body = *envelope;
        post.timeoutInterval = timeout;
        net::Transport::shared().start(post, [request](net::TransferResult r) {
            if (r.error) return request->finishLoadingWithError(r.error);
            request->dataRequest().respondWithData(r.body);
            request->finishLoading();
        });
        return true;
    }

    std::vector<std::string> contentIds() const {
        std::lock_guard lock(mutex_);
        return contentIds_;
    }

  private:
    std::string baseURL_, assetId_, deviceId_, token_;
    mutable std::mutex mutex_;
    std::vector<std::string> contentIds_;
};

}  // namespace mtest
