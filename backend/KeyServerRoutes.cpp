/*
 * Hands out content keys for playable titles, and lets a caller on the same machine make that
 * endpoint fail on purpose. A key request meets the configured fault first, then the device check,
 * the catalogue lookup and the envelope check, and gets its key only after all of them. The
 * control route stores the fault and its delay in media and the key route reads them back, with
 * mutex guarding the pair.
 */
#include <openssl/crypto.h>

#include "ServerImpl.h"
#include "Streams.h"

namespace vantor::backend {

namespace {

constexpr std::string_view kMagic = "VSPC";
constexpr std::size_t kDigestSize = 32;
constexpr std::size_t kNonceSize = 16;

// The content id of a well-formed envelope made with the application certificate; empty otherwise.
std::string envelopeContentId(const std::string& body, const std::string& certificateDigest) {
    // Everything before the content id: the magic, one byte that must be 1, the digest and a
    // two-byte length, so 4 + 1 + 32 + 2 = 39 bytes.
    const std::size_t head = kMagic.size() + 1 + kDigestSize + 2;
    // The size test has to come first, because the reads below index the body up to head - 1.
    if (body.size() < head + kNonceSize || body.compare(0, kMagic.size(), kMagic) != 0 ||
        body[kMagic.size()] != 1 || certificateDigest.size() != kDigestSize)
        return {};
    if (CRYPTO_memcmp(body.data() + kMagic.size() + 1, certificateDigest.data(), kDigestSize) != 0) return {};
    // Big-endian length. The casts stop bytes from 0x80 up being sign-extended; the bytes 0x01
    // 0x02 give 258.
    std::size_t length = (std::size_t(static_cast<unsigned char>(body[head - 2])) << 8) |
                         static_cast<unsigned char>(body[head - 1]);
    // The size must match exactly, so trailing bytes are refused too: a 5-byte id needs a body of
    // 39 + 5 + 16 = 60 bytes.
    if (length == 0 || body.size() != head + length + kNonceSize) return {};
    return body.substr(head, length);
}

}  // namespace

// POST /tsoffice/drm/fps/?keyId=<content id>&assetId=<guid>, body the envelope (Streams.h). The
// device headers must name a signed-in device; the answer is the 16-byte content key.
//   POST /_control/keyfault?mode=forbidden|unavailable|html|empty|slow[&ms=3000]|none
void Server::Impl::registerKeyServerRoutes() {
    plain("POST", "/tsoffice/drm/fps/", [this](const httplib::Request& req, httplib::Response& res) {
        KeyServerFault fault;
        std::chrono::milliseconds delay;
        {
            // Both values are copied out so that the lock ends here; the Slow case below takes the
            // same mutex again.
            std::lock_guard lock(mutex);
            fault = media->keyFault;
            delay = media->keyDelay;
        }
        switch (fault) {
            case KeyServerFault::Forbidden:
                res.status = 403;
                res.set_content("forbidden\n", "text/plain");
                return;
            case KeyServerFault::Unavailable:
                res.status = 503;
                res.set_content("key server unavailable\n", "text/plain");
                return;
            case KeyServerFault::HtmlPage:
                res.status = 200;
                res.set_content(
                    "<!DOCTYPE html><html><head><title>Error</title></head>"
                    "<body><h1>Something went wrong</h1></body></html>",
                    "text/html");
                return;
            case KeyServerFault::EmptyBody:
                res.status = 200;
                res.set_header("Content-Length", "0");
                return;
            case KeyServerFault::Slow: {
                std::unique_lock lock(mutex);
                // The wait ends early once stopping is set. Slow then leaves the switch instead of
                // returning, so the delayed request still goes through the normal checks.
                wake.wait_for(lock, delay, [this] { return stopping; });
                break;
            }
            case KeyServerFault::None:
                break;
        }
        auto refuse = [&res](int status, const char* why) {
            res.status = status;
            res.set_content(std::string(why) + "\n", "text/plain");
        };
        const std::string deviceId = req.get_header_value("X-Tessaro-DeviceId");
        auto session = state.session(req.get_header_value("X-Tessaro-DeviceToken"));
        // A missing id, an unknown token and a token that belongs to another device all get the
        // same 401.
        if (deviceId.empty() || !session || session->deviceId != deviceId)
            return refuse(401, "unknown device");
        const std::string keyId = req.get_param_value("keyId");
        const CatalogueItem* item = catalogue->item(req.get_param_value("assetId"));
        // The empty houseId is refused on its own, since it would otherwise equal a missing keyId.
        if (!item || !item->isPlayable() || item->houseId.empty() || item->houseId != keyId)
            return refuse(404, "no such asset or key");
        // keyId is known to be non-empty here, so the empty string returned for a malformed
        // envelope can never match it.
        if (envelopeContentId(req.body, media->certificateDigest) != keyId)
            return refuse(400, "malformed key request");
        res.status = 200;
        res.set_content(streams::contentKey(*media, keyId), "application/octet-stream");
    });

    http->Post("/_control/keyfault", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.remote_addr != "127.0.0.1" && req.remote_addr != "::1") {
            res.status = 403;
            return;
        }
        static const std::pair<const char*, KeyServerFault> kModes[] = {
            {"none", KeyServerFault::None},
            {"forbidden", KeyServerFault::Forbidden},
            {"unavailable", KeyServerFault::Unavailable},
            {"html", KeyServerFault::HtmlPage},
            {"empty", KeyServerFault::EmptyBody},
            {"slow", KeyServerFault::Slow}};
        const std::string name = req.get_param_value("mode");
        for (const auto& [text, mode] : kModes)
            if (name == text) {
                // ms is parsed for every mode, even those that do not wait. A bad value leaves the
                // loop for the 400 below, and the previous fault stays in force.
                auto ms = parseNonNegative(req.has_param("ms") ? req.get_param_value("ms") : "3000", 600000);
                if (!ms) break;
                // Mode and delay change under one lock, so a key request never sees the new mode
                // with the old delay.
                std::lock_guard lock(mutex);
                media->keyFault = mode;
                media->keyDelay = std::chrono::milliseconds(*ms);
                res.set_content("{\"ok\":true}", "application/json");
                return;
            }
        res.status = 400;
        res.set_content("{\"error\":\"unknown mode\"}", "application/json");
    });
}

}  // namespace vantor::backend
