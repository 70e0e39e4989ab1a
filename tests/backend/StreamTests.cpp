// The HLS streams and the key server of the back end.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <fstream>
#include <iterator>

#include "BackendTestSupport.h"
#include "VantorBuildConfig.h"

namespace vantor::backend::testing {
namespace {

constexpr const char* kGuid = "movie-cartographers-daughter";
constexpr const char* kContentId = "VA-100001";

std::string envelope(const std::string& contentId, std::string certificate = {}) {
    if (certificate.empty()) {
        std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/resources/vantorlumeno.der", std::ios::binary);
        certificate.assign(std::istreambuf_iterator<char>(in), {});
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(certificate.data()), certificate.size(), digest);
    std::string out = "VSPC";
    out.push_back(1);
    out.append(reinterpret_cast<char*>(digest), sizeof digest);
    out.push_back(char(contentId.size() >> 8));
    out.push_back(char(contentId.size() & 0xFF));
    out += contentId;
    out.append(16, '\x5A');
    return out;
}

std::string decrypt(const std::string& data, const std::string& key, long long sequence) {
    unsigned char iv[16] = {};
    for (int i = 0; i < 8; ++i) iv[15 - i] = (unsigned long long)(sequence) >> (8 * i) & 0xFF;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(data.size(), '\0');
    int n1 = 0, n2 = 0;
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), iv) == 1 &&
              EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                                reinterpret_cast<const unsigned char*>(data.data()), int(data.size())) == 1 &&
              EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return {};
    out.resize(std::size_t(n1 + n2));
    return out;
}

class StreamTest : public BackendTest {};

TEST_F(StreamTest, TheSessionURLLeadsToAMasterPlaylist) {
    const std::string token = signIn();
    auto session = get(std::string("/tsoffice/client/ios/session/") + kGuid,
                       {{"assetId", kContentId}, {"responseType", "xml"}}, token);
    ASSERT_TRUE(session && session->status == 200);
    std::string url = Doc(session->body).first("/result/url");
    const std::string prefix = server.baseURL();
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    auto master = client()->Get(url.substr(prefix.size()));
    ASSERT_TRUE(master);
    EXPECT_EQ(master->status, 200);
    EXPECT_EQ(master->get_header_value("Content-Type"), "application/x-mpegURL");
    EXPECT_EQ(master->body.rfind("#EXTM3U\n", 0), 0u);
    EXPECT_NE(master->body.find("TYPE=SUBTITLES"), std::string::npos);
    EXPECT_EQ(client()->Get("/streams/no-such-title/master.m3u8")->status, 404);
    EXPECT_EQ(client()->Get("/streams/series-drama/master.m3u8")->status, 404);  // not playable
}

TEST_F(StreamTest, SegmentsAreDeterministicEncryptedTransportStream) {
    const std::string key = server.contentKey(kContentId);
    ASSERT_EQ(key.size(), 16u);
    std::size_t previous = 0;
    for (const char* track : {"v0", "v1", "v2", "audio/sv"}) {
        const std::string path = std::string("/streams/") + kGuid + "/" + track + "/seg7.ts";
        auto a = client()->Get(path);
        auto b = client()->Get(path);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->status, 200) << path;
        EXPECT_EQ(a->body, b->body);
        std::string clear = decrypt(a->body, key, 7);
        ASSERT_FALSE(clear.empty()) << path;
        ASSERT_EQ(clear.size() % 188, 0u);
        for (std::size_t i = 0; i < clear.size(); i += 188)
            ASSERT_EQ(uint8_t(clear[i]), 0x47) << path << " " << i;
        EXPECT_NE(decrypt(a->body, key, 8).substr(0, 16), clear.substr(0, 16));  // the IV is the sequence
        if (track[0] == 'v') {
            EXPECT_GT(clear.size(), previous);
        }
        previous = clear.size();
    }
    // The last segment is the remainder; past it there is none.
    auto playlist = client()->Get(std::string("/streams/") + kGuid + "/v0/index.m3u8");
    EXPECT_NE(playlist->body.find("#EXT-X-KEY:METHOD=AES-128,URI=\"skd://VA-100001\""), std::string::npos);
    EXPECT_NE(playlist->body.find("seg1039.ts\n#EXT-X-ENDLIST"), std::string::npos);
    EXPECT_EQ(client()->Get(std::string("/streams/") + kGuid + "/v0/seg1040.ts")->status, 404);
    EXPECT_EQ(client()->Get(std::string("/streams/") + kGuid + "/v3/seg1.ts")->status, 404);
    auto vtt = client()->Get(std::string("/streams/") + kGuid + "/subs/en/subs.vtt");
    EXPECT_EQ(vtt->body.rfind("WEBVTT\n\n00:00:01.000 --> 00:00:04.000\nLine 1\n", 0), 0u);
}

TEST_F(StreamTest, KeyServerAnswersTheKeyToASignedInDeviceWithAGoodEnvelope) {
    const std::string token = signIn();
    auto post = [&](const std::string& keyId, const std::string& body, const httplib::Headers& headers) {
        return client()->Post(withQuery("/tsoffice/drm/fps/", {{"keyId", keyId}, {"assetId", kGuid}}),
                              headers, body, "application/octect-stream");
    };
    httplib::Headers keyHeaders{{"X-Tessaro-DeviceId", kDevice}, {"X-Tessaro-DeviceToken", token}};
    auto ok = post(kContentId, envelope(kContentId), keyHeaders);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, server.contentKey(kContentId));
    EXPECT_EQ(post(kContentId, envelope(kContentId), {{"X-Tessaro-DeviceId", kDevice}})->status, 401);
    EXPECT_EQ(post(kContentId, envelope(kContentId), {{"X-Tessaro-DeviceToken", token}})->status, 401);
    EXPECT_EQ(post(kContentId, envelope(kContentId, "another certificate"), keyHeaders)->status, 400);
    EXPECT_EQ(post(kContentId, envelope("VA-100005"), keyHeaders)->status, 400);  // envelope for another id
    EXPECT_EQ(post(kContentId, "", keyHeaders)->status, 400);
    EXPECT_EQ(post("VA-100005", envelope("VA-100005"), keyHeaders)->status, 404);  // not this title's key
}

TEST_F(StreamTest, KeyServerFaultModes) {
    const std::string token = signIn();
    httplib::Headers keyHeaders{{"X-Tessaro-DeviceId", kDevice}, {"X-Tessaro-DeviceToken", token}};
    struct Case {
        const char* mode;
        int status;
        const char* contentType;
        bool emptyBody;
        bool key;
    };
    for (const Case& c :
         {Case{"forbidden", 403, "text/plain", false, false},
          Case{"unavailable", 503, "text/plain", false, false}, Case{"html", 200, "text/html", false, false},
          Case{"empty", 200, "", true, false}, Case{"slow", 200, "application/octet-stream", false, true},
          Case{"none", 200, "application/octet-stream", false, true}}) {
        auto set = client()->Post(withQuery("/_control/keyfault", {{"mode", c.mode}, {"ms", "50"}}), "",
                                  "text/plain");
        ASSERT_EQ(set->status, 200) << c.mode;
        auto res =
            client()->Post(withQuery("/tsoffice/drm/fps/", {{"keyId", kContentId}, {"assetId", kGuid}}),
                           keyHeaders, envelope(kContentId), "application/octect-stream");
        ASSERT_TRUE(res) << c.mode;
        EXPECT_EQ(res->status, c.status) << c.mode;
        if (*c.contentType) {
            EXPECT_EQ(res->get_header_value("Content-Type").rfind(c.contentType, 0), 0u) << c.mode;
        }
        EXPECT_EQ(res->body.empty(), c.emptyBody) << c.mode;
        EXPECT_EQ(res->body == server.contentKey(kContentId), c.key) << c.mode;
    }
    EXPECT_EQ(client()->Post("/_control/keyfault?mode=melt", "", "text/plain")->status, 400);
}

}  // namespace
}  // namespace vantor::backend::testing
