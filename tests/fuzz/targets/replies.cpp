// The back end's small replies from bytes: each of the error, login, settings, account and
// playback-session readers runs on every input, as the client would on a reply it did not expect.
#include "API/VLAccount.h"
#include "API/VLErrorResponse.h"
#include "API/VLLoginResponse.h"
#include "API/VLSettingsResponse.h"
#include "API/VLStreamingSessionResponse.h"
#include "API/XMLDocumentResponseSerializer.h"
#include "FuzzSupport.h"
#include "Model/VLCoreDataService.h"
#include "store/Context.h"
#include "xml/Document.h"

namespace {
constexpr int kRepliesInputsPerStore = 500;
}  // namespace

VANTOR_FUZZ_TARGET(replies) {
    fuzz::setUpOnce();
    auto store = fuzz::catalogueStore(kRepliesInputsPerStore);
    fnd::HTTPResponse response;
    response.statusCode = 200;
    response.headers = {{"Content-Type", "text/xml"}};
    const auto reply =
        XMLDocumentResponseSerializer().responseObject(response, std::string(fuzz::text(data, size)));
    auto document = reply.object.object<xml::Document>();
    if (!document) return 0;
    const xml::Node root = document->documentNode();

    if (auto r = VLErrorResponse::fromXMLNode(root).valueOr(nullptr)) (void)r->errorCode();
    if (auto r = VLLoginResponse::fromXMLNode(root).valueOr(nullptr)) (void)r->token();
    if (auto r = VLSettingsResponse::fromXMLNode(root).valueOr(nullptr)) {
        (void)r->settingWithName("kidsModePIN");
        for (const auto& setting : r->settings()) (void)setting->value();
    }
    if (auto r = VLAccount::fromXMLNode(root).valueOr(nullptr)) (void)r->country();
    if (auto r = VLStreamingSessionResponse::fromXMLNode(root).valueOr(nullptr)) {
        (void)r->url();
        (void)r->errorCode();
    }
    // The session reply leaves its channel of following titles in the main context, unsaved.
    store->mainContext()->rollback();
    fuzz::drain();
    return 0;
}
