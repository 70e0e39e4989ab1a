/*
 * Gives each back-end test its own running server and a way to talk to it over HTTPS. BackendTest
 * starts the server in SetUp, and its request helpers build a client from that server's port and
 * CA file, so they work only between SetUp and TearDown. Request paths come from withQuery and
 * device headers from device(); replies go into Doc, which answers XPath queries with plain
 * strings. A test that needs an account signs in first and passes the token on to its later
 * requests.
 */
#pragma once

// Fixture for the back end's own tests: a server on a free loopback port with a temporary state
// folder, an HTTPS client that trusts only its test CA (verification on), and a small feed reader.

#include <gtest/gtest.h>
#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"

namespace vantor::backend::testing {

// Reads three bytes as one 24-bit number and writes it as four 6-bit digits; one or two bytes left
// over are padded with '='. "Ma" is 0x4D6100, whose digits are 19, 22 and 4, so it gives "TWE=".
inline std::string base64(const std::string& in) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size() because size() - 2 would wrap round for inputs shorter than two
    // bytes.
    for (; i + 2 < in.size(); i += 3) {
        unsigned n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += {k[n >> 18], k[(n >> 12) & 63], k[(n >> 6) & 63], k[n & 63]};
    }
    if (in.size() - i == 1) {
        unsigned n = uint8_t(in[i]) << 16;
        out += {k[n >> 18], k[(n >> 12) & 63], '=', '='};
    } else if (in.size() - i == 2) {
        unsigned n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += {k[n >> 18], k[(n >> 12) & 63], k[(n >> 6) & 63], '='};
    }
    return out;
}

inline std::string percentEncode(const std::string& text) {
    std::string out;
    // The unsigned type matters: isalnum is undefined for negative values, which bytes above 127
    // would be where char is signed.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

using Query = std::vector<std::pair<std::string, std::string>>;

// Adds the '?' itself, so the path must not have a query yet; an empty query leaves it unchanged.
inline std::string withQuery(const std::string& path, const Query& query) {
    std::string out = path;
    char sep = '?';
    for (const auto& [k, v] : query) {
        out += sep + percentEncode(k) + "=" + percentEncode(v);
        sep = '&';
    }
    return out;
}

// A parsed XML reply with XPath over the prefixes its root element declares.
class Doc {
  public:
    explicit Doc(const std::string& text)
        : doc_(xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
               xmlFreeDoc) {}
    bool ok() const { return doc_ != nullptr; }

    std::map<std::string, std::string> rootNamespaces() const {
        std::map<std::string, std::string> out;
        if (!doc_) return out;
        for (xmlNs* ns = xmlDocGetRootElement(doc_.get())->nsDef; ns; ns = ns->next)
            out[ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : ""] =
                reinterpret_cast<const char*>(ns->href);
        return out;
    }

    // An XPath error, such as a prefix the root doesn't declare, gives the same empty list as no
    // match. So does an expression whose value isn't a node set, such as count(...).
    std::vector<std::string> all(const std::string& path) const {
        std::vector<std::string> out;
        if (!doc_) return out;
        std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(xmlXPathNewContext(doc_.get()),
                                                                             xmlXPathFreeContext);
        for (const auto& [prefix, href] : rootNamespaces())
            if (!prefix.empty())
                xmlXPathRegisterNs(ctx.get(), BAD_CAST prefix.c_str(), BAD_CAST href.c_str());
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(BAD_CAST path.c_str(), ctx.get()), xmlXPathFreeObject);
        if (!result || !result->nodesetval) return out;
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            xmlFree(text);
        }
        return out;
    }
    std::string first(const std::string& path) const {
        auto v = all(path);
        return v.empty() ? std::string("<none>") : v.front();
    }
    size_t count(const std::string& path) const { return all(path).size(); }

  private:
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc_;
};

class BackendTest : public ::testing::Test {
  protected:
    static constexpr const char* kUser = "demo@example.com";
    static constexpr const char* kPassword = "vantor-demo";
    static constexpr const char* kDevice = "5C4E0D3A-7B1F-4E55-9A2D-2F6C7E8B9A01";

    void SetUp() override {
        // mkdtemp writes the real name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vantor-backend-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        stateDir = pattern;
        std::string error;
        ASSERT_TRUE(server.start(0, stateDir / "state", Server::defaultCatalogueDir(), &error)) << error;
    }
    void TearDown() override {
        // Stopped first, so that the server isn't running on a state folder that is being deleted.
        server.stop();
        std::filesystem::remove_all(stateDir);
    }

    std::unique_ptr<httplib::SSLClient> client() const {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", server.port());
        c->set_ca_cert_path(server.caFile().c_str());
        c->enable_server_certificate_verification(true);
        c->set_read_timeout(10, 0);
        return c;
    }

    httplib::Headers device(const std::string& token = {}, const std::string& deviceId = kDevice) const {
        httplib::Headers h{
            {"X-Tessaro-DeviceId", deviceId}, {"X-Client-Version", "0.1.0.1"}, {"X-Client-Name", "iOS"}};
        // No token means no header at all, which is how the tests send a signed-out request.
        if (!token.empty()) h.emplace("X-Tessaro-DeviceToken", token);
        return h;
    }

    // The client's sign-in: Basic of the user name and the Base64 of the password, XML device body.
    httplib::Result login(const std::string& user, const std::string& password,
                          const std::string& deviceId = kDevice) {
        auto h = device({}, deviceId);
        h.emplace("Authorization", "Basic " + base64(user + ":" + base64(password)));
        std::string body =
            "<device><type>ios</type><deviceId>" + deviceId +
            "</deviceId><deviceModel>iPhone</deviceModel><deviceName>Test phone</deviceName></device>";
        return client()->Post(withQuery("/tsoffice/client/device/login", {{"language", "en_vtlm"}}), h, body,
                              "application/xml");
    }

    std::string signIn() {
        auto res = login(kUser, kPassword);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so don't
        // compile in a function that returns a string.
        EXPECT_TRUE(res && res->status == 200);
        return res ? Doc(res->body).first("/result/token") : std::string();
    }

    httplib::Result get(const std::string& path, Query query, const std::string& token) {
        query.emplace_back("language", "en_vtlm");
        return client()->Get(withQuery(path, query), device(token));
    }

    std::filesystem::path stateDir;
    Server server;
};

}  // namespace vantor::backend::testing
