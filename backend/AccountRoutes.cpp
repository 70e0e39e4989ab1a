/*
 * Serves the account routes of the back end: device login and logout, password help, settings and
 * account data. Each route is registered through content with an access level, and its handler
 * gets a RequestContext. Handlers that take input check it step by step, answer the first failed
 * check with replyError, and change the shared state only once all checks have passed. Login
 * issues a token; the signed-in routes take the token or the session's user name from the context.
 */
#include <libxml/tree.h>

#include <algorithm>
#include <set>

#include "Codec.h"
#include "ServerImpl.h"
#include "Xml.h"

namespace vantor::backend {

namespace {

// Counted in bytes, as it is compared with std::string::size, so a letter outside ASCII uses up
// more than one in UTF-8.
constexpr size_t kMaxSettingValue = 256;

// Drops the parameters and the case: "Text/XML ; charset=utf-8" gives "text/xml". Without a
// semicolon, find returns npos and substr keeps the whole value; without the header the result is
// empty.
std::string mediaType(const httplib::Request& req) {
    std::string type = req.get_header_value("Content-Type");
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    return lowerAscii(type);
}

bool isXmlBody(const httplib::Request& req) {
    const std::string type = mediaType(req);
    return type == "application/xml" || type == "text/xml";
}

struct Credentials {
    std::string userName;
    std::string password;
};

// "Basic " + Base64(user name ":" Base64(password)): the password travels Base64-encoded inside the
// Base64 of the pair, so it is taken from after the last ":" (Base64 has no ":").
std::optional<Credentials> basicCredentials(const std::string& header, std::string& why) {
    // The length test also keeps substr(6) below within range. The scheme name is compared in any
    // case, and why is written only on the failing paths.
    if (header.size() < 6 || lowerAscii(header.substr(0, 6)) != "basic ") {
        why = "no Basic authorization";
        return std::nullopt;
    }
    auto pair = codec::base64Decode(header.substr(6));
    if (!pair) {
        why = "the authorization is not Base64";
        return std::nullopt;
    }
    // Searching from the end lets the user name contain colons: "a:b:cHc=" splits into the user
    // "a:b" and "cHc=", which decodes to "pw". A colon at position 0 would mean an empty user
    // name.
    auto colon = pair->rfind(':');
    if (colon == std::string::npos || colon == 0) {
        why = "the authorization has no user name";
        return std::nullopt;
    }
    auto password = codec::base64Decode(pair->substr(colon + 1));
    if (!password) {
        why = "the password part is not Base64";
        return std::nullopt;
    }
    return Credentials{pair->substr(0, colon), *password};
}

bool looksLikeEmail(const std::string& text) {
    auto at = text.find('@');
    return text.size() <= 254 && at != std::string::npos && at > 0 &&
           text.find('.', at) != std::string::npos && text.back() != '.' &&
           text.find_first_of(" <>\"") == std::string::npos;
}

// The case is ignored for the test only: "Yes" passes, and the caller hands it on as it was sent.
bool isAcceptedBoolean(const std::string& value) {
    static const std::set<std::string> words{"true", "false", "yes", "no", "1", "0"};
    return words.count(lowerAscii(value)) > 0;
}

// An empty value passes as well as four ASCII digits: "0000" is accepted, "123" and "12a4" are
// not.
bool isPin(const std::string& value) {
    return value.empty() || (value.size() == 4 && std::all_of(value.begin(), value.end(),
                                                              [](char c) { return c >= '0' && c <= '9'; }));
}

}  // namespace

void Server::Impl::registerAccountRoutes() {
    content(
        "POST", "/tsoffice/client/device/login", Access::Device,
        [this](const httplib::Request& req, httplib::Response& res, RequestContext&) {
            if (!isXmlBody(req))
                return replyError(res, 415, codes::kBadRequest, "The request could not be handled.",
                                  "the device body must be application/xml");
            std::string why;
            auto credentials = basicCredentials(req.get_header_value("Authorization"), why);
            if (!credentials)
                return replyError(res, 401, codes::kWrongCredentials, "Incorrect e-mail or password.", why);
            // doc owns the tree that device points into, so it has to live as long as device is
            // used. If parsing fails, why holds the parser's reason and is reported below.
            auto doc = xml::parse(req.body, why);
            _xmlNode* device = doc ? xml::root(doc.get()) : nullptr;
            if (!xml::isElement(device, "device"))
                return replyError(res, 400, codes::kBadRequest, "The request could not be handled.",
                                  doc ? "the body is not a device element" : why);
            const std::string deviceId = xml::childText(device, "deviceId");
            if (xml::childText(device, "type").empty() || deviceId.empty())
                return replyError(res, 400, codes::kBadRequest, "The request could not be handled.",
                                  "the device needs a type and a deviceId");
            // The session is opened for the deviceId of the body, so it must be the same device
            // the header names.
            if (deviceId != req.get_header_value("X-Tessaro-DeviceId"))
                return replyError(res, 400, codes::kBadRequest, "The request could not be handled.",
                                  "the deviceId of the body differs from the X-Tessaro-DeviceId header");
            // The password is checked last, so a malformed body gets a 400 whatever the
            // credentials. Unknown user and wrong password share one reply, which doesn't tell
            // them apart.
            if (!state.checkPassword(credentials->userName, credentials->password))
                return replyError(res, 401, codes::kWrongCredentials, "Incorrect e-mail or password.",
                                  "unknown user or wrong password");
            const std::string token = state.signIn(credentials->userName, deviceId);
            replyXml(
                res, 200,
                xml::resultDocument(
                    "success", xml::element("token", token) +
                                   xml::element("identityGuid", State::identityGuid(credentials->userName)) +
                                   xml::element("accountGuid", State::accountGuid(credentials->userName))));
        });

    content("DELETE", "/tsoffice/client/device/logout", Access::SignedIn,
            [this](const httplib::Request&, httplib::Response& res, RequestContext& context) {
                // The session is ended by the token of this request, not by the user name.
                state.signOut(context.token);
                replyXml(res, 200, xml::resultDocument("success"));
            });

    // The reply is the same for known and unknown addresses, so it does not tell who has an account.
    content("POST", "/tsoffice/client/identities/forgotPassword", Access::Device,
            [this](const httplib::Request& req, httplib::Response& res, RequestContext&) {
                // A missing parameter comes back as an empty string, which looksLikeEmail refuses,
                // so one check covers both cases.
                const std::string userId = req.get_param_value("userId");
                if (!looksLikeEmail(userId))
                    return replyError(res, 400, codes::kBadRequest, "Please enter a valid e-mail address.",
                                      "userId is missing or not an e-mail address");
                replyXml(res, 200,
                         xml::resultDocument(
                             "success", xml::element("userMessage",
                                                     "If an account exists for this address, we have sent "
                                                     "instructions to reset the password.")));
            });

    content("GET", "/tsoffice/client/settings", Access::SignedIn,
            [this](const httplib::Request&, httplib::Response& res, RequestContext& context) {
                // With no settings stored, the list stays empty and the reply still carries a
                // settings element.
                std::string list;
                for (const auto& [name, value] : state.settings(context.session->userName))
                    list += "<setting>" + xml::element("name", name) + xml::element("value", value) +
                            "</setting>";
                replyXml(res, 200, xml::resultDocument("success", "<settings>" + list + "</settings>"));
            });

    // Body: <request><setting Name="kidsModePIN">1234</setting>…</request>; a setting holding an empty
    // <null/> element is removed. All or nothing: one bad setting refuses the whole request.
    content("POST", "/tsoffice/client/settings", Access::SignedIn,
            [this](const httplib::Request& req, httplib::Response& res, RequestContext& context) {
                if (!isXmlBody(req))
                    return replyError(res, 415, codes::kBadRequest, "The request could not be handled.",
                                      "the settings body must be text/xml");
                std::string why;
                auto doc = xml::parse(req.body, why);
                _xmlNode* request = doc ? xml::root(doc.get()) : nullptr;
                if (!xml::isElement(request, "request"))
                    return replyError(res, 400, codes::kBadRequest, "The settings could not be saved.",
                                      doc ? "the body is not a request element" : why);
                static const std::set<std::string> known{"subtitle", "audioTrack", "kidsModePIN",
                                                         "kidsModeIgnore"};
                // Changes are gathered here and applied in one call after the loop, so a return
                // from inside the loop leaves the state untouched. No value means removal, which
                // is different from an empty string.
                std::vector<std::pair<std::string, std::optional<std::string>>> changes;
                for (xmlNode* s = request->children; s; s = s->next) {
                    // Line breaks and indentation between the settings are text nodes of their own
                    // in libxml2 and must not count as unexpected elements.
                    if (s->type != XML_ELEMENT_NODE) continue;
                    if (!xml::isElement(s, "setting"))
                        return replyError(res, 400, codes::kBadRequest, "The settings could not be saved.",
                                          "unexpected element in the request");
                    const std::string name = xml::attribute(s, "Name");
                    if (!known.count(name))
                        return replyError(res, 400, codes::kBadRequest, "The settings could not be saved.",
                                          "unknown setting \"" + name + "\"");
                    // Tested before the value is read, so a removal skips the value checks, and
                    // other content of the setting is ignored.
                    if (xml::firstChild(s, "null")) {
                        changes.emplace_back(name, std::nullopt);
                        continue;
                    }
                    const std::string value = xml::text(s);
                    // The length limit holds for each setting; subtitle and audioTrack have no
                    // other check. A PIN of "12" is refused, while an empty one is passed on as an
                    // empty value, not as a removal.
                    if (value.size() > kMaxSettingValue || (name == "kidsModePIN" && !isPin(value)) ||
                        (name == "kidsModeIgnore" && !isAcceptedBoolean(value)))
                        return replyError(res, 400, codes::kBadRequest, "The settings could not be saved.",
                                          "the value of \"" + name + "\" is not accepted");
                    // A name sent twice gives two entries, in the order of the document.
                    changes.emplace_back(name, value);
                }
                state.updateSettings(context.session->userName, changes);
                replyXml(res, 200, xml::resultDocument("success"));
            });

    content("GET", "/tsoffice/client/account", Access::SignedIn,
            [this](const httplib::Request&, httplib::Response& res, RequestContext& context) {
                // A session can outlast its account, so the lookup may come back empty even for a
                // signed-in user.
                auto account = state.account(context.session->userName);
                if (!account)
                    return replyError(res, 404, codes::kNotFound, "The account could not be found.",
                                      "the account was removed");
                // The account number is derived from the guid rather than stored: a guid starting
                // with "1234abcd" gives "VA1234abcd".
                const std::string guid = State::accountGuid(account->userName);
                std::string fields =
                    xml::element("guid", guid) + xml::element("accountNumber", "VA" + guid.substr(0, 8)) +
                    xml::element("accountState", account->accountState) +
                    xml::element("firstName", account->firstName) + "<middleName/>" +
                    xml::element("lastName", account->lastName) +
                    xml::element("address1", "1 Example Street") + "<address2/>" +
                    xml::element("city", "Exampleville") + "<state/>" + xml::element("zip", "00000") +
                    xml::element("country", account->country) + xml::element("homePhone", "+00 000 000") +
                    xml::element("affiliateCode", "DIRECT");
                replyXml(res, 200, xml::resultDocument("success", "<account>" + fields + "</account>"));
            });
}

}  // namespace vantor::backend
