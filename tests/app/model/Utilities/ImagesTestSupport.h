#pragma once
// Fixtures and small images of the image tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "Utilities/VLImageCache.h"
#include "foundation/Device.h"
#include "graphics/DrawingContext.h"
#include "graphics/Image.h"
#include "net/Request.h"

namespace imagestest {

// A solid image of `size` points at scale 2.
inline gfx::ImagePtr solidImage(const gfx::Color& color, gfx::Size size = {8, 4}) {
    return gfx::Image::withColor(color, size, 2);
}

// Left half one colour, right half another: shows which part survives a redraw.
inline gfx::ImagePtr splitImage(gfx::Size size, const gfx::Color& left, const gfx::Color& right,
                                double scale = 2) {
    auto context = gfx::DrawingContext::beginImage(size, true, scale);
    context->setFillColor(left);
    context->fillRect({0, 0, size.width / 2, size.height});
    context->setFillColor(right);
    context->fillRect({size.width / 2, 0, size.width / 2, size.height});
    return context->makeImage();
}

inline net::Request imageRequest(const std::string& url,
                                 net::CachePolicy policy = net::CachePolicy::UseProtocolCachePolicy) {
    net::Request request;
    request.url = url;
    request.cachePolicy = policy;
    request.setValue("image/*", "Accept");
    return request;
}

// Deterministic queues, the manual clock, a fresh home; the shared image cache and device facts are
// put back after each test.
class ImagesFixture : public vtest::Fixture {
  protected:
    using vtest::Fixture::Fixture;
    void TearDown() override {
        VLImageCache::setSharedImageCache(nullptr);
        fnd::Device::current().resetForTesting();
        vtest::Fixture::TearDown();
    }
};

}  // namespace imagestest
