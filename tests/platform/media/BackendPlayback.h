#pragma once
// The fixture of the tests that play the local back end's streams over TLS: one back end for the
// suite, no fault in force at the start of each test, a device signed in, and the key loader of the
// test scheme for a title; and the marker read back from a picture.
//
//   class SwitchTest : public mtest::BackendPlaybackTest {};
//   TEST_F(SwitchTest, Plays) {
//       auto item = media::PlayerItem::create(makeAsset(streamURL(kGuid), loaderFor(kGuid)));
//       ...
//   }

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Backend.h"
#include "BackendTestServer.h"
#include "MediaTestSupport.h"
#include "Streams.h"
#include "TestSupport.h"
#include "foundation/Queues.h"
#include "graphics/Image.h"
#include "media/Asset.h"
#include "media/ResourceLoader.h"

namespace mtest {

inline fnd::SerialQueue& drmQueue() {
    static auto* queue = new fnd::SerialQueue("DRM Queue");  // process-wide, never destroyed
    return *queue;
}

// The marker the back end draws into every picture: the title's code and the frame's number; -1 when
// the picture carries none.
inline std::int64_t pictureMarker(const gfx::Image& picture) {
    namespace streams = vantor::backend::streams;
    const auto band = streams::markerBand(picture.pixelWidth(), picture.pixelHeight());
    std::int64_t value = 0;
    for (int bit = 0; bit < streams::kMarkerBits; ++bit) {
        const auto px =
            picture.pixel(band.x + bit * band.blockWidth + band.blockWidth / 2, band.y + band.height / 2);
        const int level = (px.r + px.g + px.b) / 3;
        if (level > 80 && level < 176) return -1;
        value = (value << 1) | (level >= 128 ? 1 : 0);
    }
    return value;
}

class BackendPlaybackTest : public vtest::Fixture {
  protected:
    static constexpr const char* kDevice = "DEVICE-M";

    BackendPlaybackTest() : Fixture(vtest::Queues::Threaded) {}
    static void SetUpTestSuite() { server_ = vtest::startBackend("media", stateDir_); }
    static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }

    void SetUp() override {
        Fixture::SetUp();
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        server_->setFaultMode(vantor::backend::FaultMode::None);
        server_->setReplyDelay(std::chrono::milliseconds(0));
        server_->setKeyServerFault(vantor::backend::KeyServerFault::None);
        server_->setStreamFault(vantor::backend::StreamFault::None);
        server_->setStreamThrottle(0);
        server_->clearRequests();
        token_ = server_->signInDevice("demo@example.com", kDevice);
    }

    std::shared_ptr<TestKeyLoader> loaderFor(const std::string& guid) const {
        return std::make_shared<TestKeyLoader>(server_->baseURL(), guid, kDevice, token_);
    }

    std::string streamURL(const std::string& guid) const {
        return server_->baseURL() + "/streams/" + guid + "/master.m3u8";
    }

    std::shared_ptr<media::URLAsset> makeAsset(const std::string& url,
                                               const std::shared_ptr<TestKeyLoader>& loader) {
        auto asset = media::URLAsset::create(url);
        asset->resourceLoader()->setDelegate(loader, &drmQueue());
        return asset;
    }

    // Network threads change what the predicates read without always posting to the loop, so the
    // loop is polled in short slices of real time.
    bool waitFor(const std::function<bool()>& predicate, double seconds = 20) {
        for (double waited = 0; waited < seconds; waited += 0.02)
            if (loop().runUntil(predicate, 0.02)) return true;
        return predicate();
    }

    inline static vantor::backend::Server* server_ = nullptr;
    inline static std::filesystem::path stateDir_;
    std::string token_;
};

}  // namespace mtest
