// Sign-in, log-out, forgot password, the server-stored settings and the account.
#include <memory>
#include <string>
#include <utility>

#include "API/NSString+Base64.h"
#include "API/VLAccount.h"
#include "API/VLErrorResponse.h"
#include "API/VLHTTPClient.h"
#include "API/VLLoginResponse.h"
#include "API/VLSettingsResponse.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queues.h"
#include "foundation/Strings.h"
#include "net/Reachability.h"
#include "net/Serializers.h"
#include "security/PasswordStore.h"
#include "xml/Document.h"
#include "xml/Writer.h"

namespace {

constexpr const char* kLoginPath = "/tsoffice/client/device/login";
constexpr const char* kLogoutPath = "/tsoffice/client/device/logout";
constexpr const char* kForgotPasswordPath = "/tsoffice/client/identities/forgotPassword";
constexpr const char* kSettingsPath = "/tsoffice/client/settings";
// Appended to kVLBackendBasePath in getAccountWithCompletion, while the paths above are passed on
// whole.
constexpr const char* kAccountPath = "/account";

constexpr const char* kGenericFailureText =
    "A problem has occured and the service may be temporarily unavailable.";
constexpr const char* kWrongPasswordText = "Incorrect Password. Note that passwords are case sensitive.";
constexpr const char* kWrongEmailOrPasswordText =
    "Incorrect Email or Password. Please try again. Note that passwords are case sensitive.";
constexpr const char* kOfflineText = "Sorry, No network connection is available at the moment.";
// A 401 reply with this code keeps the fixed text: its userMessage is not shown.
constexpr const char* kWrongPasswordCode = "TS3003";

// The cast gives null for a null object and for an object of another type alike, so callers test
// one pointer to learn whether the reply was XML.
std::shared_ptr<xml::Document> documentOf(const fnd::Value& object) {
    return std::dynamic_pointer_cast<xml::Document>(object.asObject());
}

// The task's response comes first, then the one carried by the error, as a request that failed
// before it started may have no task. 0 means that no HTTP answer is known, and it matches none of
// the tests against 401 or 403.
int accountStatusOf(const std::shared_ptr<net::DataTask>& task, const fnd::ErrorPtr& error) {
    if (task) {
        if (auto response = task->response()) return response->statusCode;
    }
    if (error && error->response()) return error->response()->statusCode;
    return 0;
}

// The text goes under the localized description key, so it is what localizedDescription gives the
// caller. In this code -1 marks a sign-in request that failed, and 0 a reply that did not sign the
// user in.
fnd::ErrorPtr clientError(int code, const std::string& description) {
    return fnd::Error::make(kVLHTTPClientErrorDomain, code,
                            fnd::Dictionary{{fnd::kLocalizedDescriptionKey, description}});
}

fnd::ErrorPtr accountServiceError(int code) {
    return fnd::Error::make(kVLServiceErrorDomain, code, fnd::Dictionary{});
}

// The error of a "TS1005" / "TS1009" error document; otherwise the adapter's error (normally none).
fnd::ErrorPtr geoBlockOrMaintenanceError(const xml::Document& document) {
    auto reply = VLErrorResponse::fromXMLNode(document.documentNode());
    // If the adapter failed, the code stays nullopt. An empty optional equals neither literal, so
    // both tests below fall through to the adapter's error; a document read well with some other
    // code, such as TS3003, gives null there.
    const std::optional<std::string> code = reply && *reply ? (*reply)->errorCode() : std::nullopt;
    if (code == "TS1005") return accountServiceError(VLServiceError::GeoBlocked);
    if (code == "TS1009") return accountServiceError(VLServiceError::Maintenance);
    return reply.error();
}

// The service's error document (an error code, or a status other than success) read where settings
// were asked for: it holds none, and read as settings it would say that no Family PIN is set, which
// lets anyone out of Family. Nothing when the reply is the settings.
fnd::ErrorPtr settingsReadFailure(const xml::Document& document, const VLSettingsResponse& reply) {
    auto failure = VLErrorResponse::fromXMLNode(document.documentNode());
    // A document that cannot be read as an error document counts as one without a code, and the
    // status alone then decides.
    const std::string code = failure && *failure ? (*failure)->errorCode().value_or("") : "";
    const std::string status = reply.status().value_or("");
    // Any error code is a failure, even beside a status of success. Without a code, a missing
    // status or "Success" passes as settings, while a status such as "failed" does not.
    if (code.empty() && (status.empty() || fnd::containsCaseInsensitive(status, "success"))) return nullptr;
    // The two known conditions keep their own error, so a caller can tell a geo-block or
    // maintenance from a reply that merely makes no sense.
    if (auto known = geoBlockOrMaintenanceError(document)) return known;
    return accountServiceError(VLServiceError::UnexpectedReply);
}

// The user-facing text of a failed sign-in request.
std::string signInFailureText(int status, bool cachedUserName, const fnd::Value& replyObject) {
    // Tested before reachability: a 401 is an answer from the service, so the network is not what
    // failed.
    if (status == 401) {
        // The user typed only a password here, so the text must not blame the email.
        if (cachedUserName) return kWrongPasswordText;
        if (auto document = documentOf(replyObject)) {
            auto reply = VLErrorResponse::fromXMLNode(document->documentNode());
            if (reply && *reply) {
                const std::string code = (*reply)->errorCode().value_or("");
                const std::string message = (*reply)->userMessage().value_or("");
                // The service's own message is shown only with a code other than TS3003. For
                // example, code TS1005 with message "Not here" shows "Not here"; TS3003 with the
                // same message, or a code with no message, shows the fixed text.
                if (!code.empty() && code != kWrongPasswordCode && !message.empty()) return message;
            }
        }
        return kWrongEmailOrPasswordText;
    }
    // Reached for every status but 401, including 0. Reachability is asked at the time of the
    // failure, not when the request was sent.
    if (!net::ReachabilityManager::shared().isReachable()) return kOfflineText;
    return kGenericFailureText;
}

// <device><type/><deviceId/><deviceModel/><deviceName/></device>, every value escaped.
std::string deviceBody(const std::string& deviceId) {
    // The type is the platform path without its first character. That constant must not be empty,
    // as substr(1) throws on an empty string.
    const auto& device = fnd::Device::current();
    xml::Writer writer;
    writer.startElement("device")
        .element("type", std::string(kVLBackendPlatformPath).substr(1))
        .element("deviceId", deviceId)
        .element("deviceModel", device.localizedModel())
        .element("deviceName", device.name());
    return writer.finish();
}

// <request><setting Name="name">value</setting>…</request>; a null value is an empty <null> element.
std::string settingsBody(const fnd::Dictionary& settings) {
    xml::Writer writer;
    writer.startElement("request");
    // For example, a = "1" and b = null give a setting named a with the text 1, and a setting
    // named b that holds just the null element. The null element keeps "no value" apart from an
    // empty text.
    for (const auto& [name, value] : settings) {
        writer.startElement("setting").attribute("Name", name);
        if (value.isNull()) {
            writer.startElement("null").endElement();
        } else {
            writer.text(value.stringValue());
        }
        // Closes the setting in both cases: the null branch has closed only its own inner element.
        // The request element itself is left to finish().
        writer.endElement();
    }
    return writer.finish();
}

}  // namespace

// MARK: Sign-in

std::shared_ptr<net::DataTask> VLHTTPClient::loginSubscriberWithUserName(const std::string& userName,
                                                                         const std::string& password,
                                                                         Completion completion) {
    // The false says that the name was typed for this attempt, so a 401 may be blamed on the email
    // as well as the password.
    return loginSubscriberWithUserName(userName, false, password, std::move(completion));
}

std::shared_ptr<net::DataTask> VLHTTPClient::loginLastSubscriberWithPassword(const std::string& password,
                                                                             Completion completion) {
    // Without a known user name the request goes out with an empty one. The true changes only the
    // wording of a 401 failure, not the request.
    return loginSubscriberWithUserName(userName_.value_or(""), true, password, std::move(completion));
}

// Posts the device description with the credentials in a Basic header. A good reply sets the
// token, the guids and the user name on the client and writes each to the keyring; the completion
// then waits until the keyring has settled, so its error can include a failed write.
std::shared_ptr<net::DataTask> VLHTTPClient::loginSubscriberWithUserName(const std::string& userName,
                                                                         bool cachedUserName,
                                                                         const std::string& password,
                                                                         Completion completion) {
    Failure failure = [cachedUserName, completion](const std::shared_ptr<net::DataTask>& task,
                                                   const fnd::Value& object, fnd::ErrorPtr error) {
        if (!completion) return;
        const std::string text =
            localized(signInFailureText(accountStatusOf(task, error), cachedUserName, object));
        // The caller gets a text fit for the user, with the transport's error kept underneath for
        // whoever needs the cause.
        fnd::ErrorPtr reported = clientError(-1, text);
        if (error) reported = reported->withUnderlyingError(error);
        completion(reported, object.asObject());
    };
    // This and the failed request below go through the same failure handler as a network error, so
    // the caller sees one form of error.
    if (!hasUsableHost()) return failAtOnce("POST", kLoginPath, notConnected(kLoginPath), std::move(failure));

    // The password is encoded by itself first, then once more with the name. For user a and
    // password b: b becomes Yg==, and a:Yg== becomes YTpZZz09. The service has to undo both
    // layers, so dropping one breaks sign-in.
    const std::string authorization =
        "Basic " + Base64::toBase64String(userName + ":" + Base64::toBase64String(password));
    fnd::Dictionary parameters;
    // A provider that is not set and one that has no answer both leave the language parameter out.
    if (auto language = languageProvider_ ? languageProvider_() : std::nullopt)
        parameters.set("language", *language);
    // With POST in this list the parameters go into the URL, which leaves the body free for the
    // device XML set below. It has to be set before requestWithMethod encodes them.
    requestSerializer()->setHTTPMethodsEncodingParametersInURI({"GET", "PUT", "POST", "DELETE"});
    fnd::Result<net::Request> request =
        requestSerializer()->requestWithMethod("POST", URLStringForPath(kLoginPath), parameters);
    if (!request) return failAtOnce("POST", kLoginPath, request.error(), std::move(failure));
    setAuthHeadersForRequest(*request);
    // Set after the common headers, so that none of them is written later than the sign-in's own
    // credentials.
    request->setValue(authorization, "Authorization");
    request->setValue("application/xml", "Content-Type");
    request->body = deviceBody(deviceId());

    // Holds the client weakly: a sign-in still under way does not keep it alive. The user name is
    // copied, as it is stored only once the reply is in.
    Success success = [weak = weakSelf(), userName, completion](const std::shared_ptr<net::DataTask>&,
                                                                const fnd::Value& object) {
        handleXMLResponse(
            object, 0, false,
            [weak, userName, completion](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
                if (!completion) return;
                auto document = std::dynamic_pointer_cast<xml::Document>(result);
                // An error goes on with its raw result, which may be null or something other than
                // XML.
                if (error) return completion(error, result);
                // A 2xx reply that is no XML document signed nothing in.
                if (!document) return completion(clientError(0, "Failed to parse xml response"), nullptr);
                auto parsed = VLLoginResponse::fromXMLNode(document->documentNode());
                if (!parsed || !*parsed)
                    return completion(clientError(0, "Failed to parse xml response"), nullptr);
                const auto& reply = *parsed;
                const std::string token = reply->token().value_or("");
                // Both are required: a status containing "success" and a token that is not empty.
                // A missing status fails here, while settingsReadFailure lets it pass.
                if (!fnd::containsCaseInsensitive(reply->status().value_or(""), "success") || token.empty())
                    return completion(clientError(0, "Failed to authenticate"), nullptr);

                auto self = weak.lock();
                // With the client gone there is nothing to hold the sign-in, so it is reported as
                // failed before anything is written to the keyring.
                if (!self) return completion(clientError(0, "Failed to authenticate"), nullptr);
                auto& keychain = sec::PasswordStore::shared();
                // Set in memory before the write, so that the session has its token even if the
                // keyring will not keep it. A write that fails for another reason takes it back
                // below.
                self->setDeviceToken(token);
                // What a keyring refuses (locked and not unlocked) lasts for this session: the sign-in
                // stands, and the user is told. Only this sign-in's own items count.
                auto notKept = std::make_shared<fnd::ErrorPtr>();
                // Called directly for an error returned by a write, and handed to the keyring for
                // outcomes that come later. The first error is kept. The slot is shared because it
                // must outlive this function.
                auto heard = [notKept](fnd::ErrorPtr error) {
                    if (error && !*notKept) *notKept = std::move(error);
                };
                if (auto stored =
                        keychain.write(kVLKeychainService, kVLKeychainDeviceTokenAccount, token, heard);
                    !stored) {
                    // Two kinds of failure part here: one that only limits the sign-in to this run
                    // is noted and the sign-in goes on, any other ends it.
                    if (sec::lastsForThisRunOnly(stored.error())) {
                        heard(stored.error());
                    } else {
                        VLOG_ERROR("Unable to store device token: ", stored.error()->description());
                        // Without a stored token this is no sign-in: nothing of it stays, in memory or
                        // stored.
                        (void)self->clearStoredSignIn();  // logged inside; the write error is reported
                        return completion(stored.error(), nullptr);
                    }
                }
                fnd::ErrorPtr lastError;
                // Unlike the token, these items do not end the sign-in when a write fails: the
                // error is logged and the last one goes to the completion. The captures are
                // references to locals, so this may be called only before the function returns.
                auto store = [&](const char* account, const std::string& value, const char* failureText) {
                    if (auto written = keychain.write(kVLKeychainService, account, value, heard); !written) {
                        if (sec::lastsForThisRunOnly(written.error())) return heard(written.error());
                        VLOG_ERROR(failureText, written.error()->description());
                        lastError = written.error();
                    }
                };
                self->setIdentityGuid(reply->identityGuid().value_or(""));
                // The value is read back from the client, so the setter has to run first. A reply
                // without a guid sets and writes an empty string; the account guid below works the
                // same way.
                store(kVLKeychainIdentityGuidAccount, *self->identityGuid(),
                      "Unable to store identity guid: ");
                self->setAccountGuid(reply->accountGuid().value_or(""));
                store(kVLKeychainAccountGuidAccount, *self->accountGuid(), "Unable to store account guid: ");
                self->setUserName(userName);
                store(kVLKeychainUserNameAccount, userName, "Unable to store username: ");
                // The keyring stores on its worker; every item's own outcome is in once this runs.
                keychain.whenStored([completion, lastError, document, notKept](fnd::ErrorPtr) {
                    if (const auto& error = *notKept) {
                        VLOG_WARNING("The sign-in lasts for this session only: the keyring did not keep it (",
                                     error->localizedDescription(), ")");
                        // The notification is the way a session-only sign-in is told: its error is
                        // not put into lastError, so the completion may report plain success.
                        fnd::NotificationCenter::defaultCenter().post(
                            kVLNotificationSignInNotKept, nullptr,
                            fnd::Dictionary{{"error", error->localizedDescription()}});
                    }
                    completion(lastError, document);
                });
            });
    };
    return startRequest(*request, std::move(success), std::move(failure));
}

// MARK: Log-out and forgot password

std::shared_ptr<net::DataTask> VLHTTPClient::logoutWithCompletion(Completion completion) {
    // The request's error and result go to the caller unchanged. This method only tells the
    // service; it does not itself clear the token or the user name held here.
    Failure failure = [completion](const std::shared_ptr<net::DataTask>&, const fnd::Value& object,
                                   fnd::ErrorPtr error) {
        if (completion) completion(std::move(error), object.asObject());
    };
    return commonRequestWithMethod("DELETE", kLogoutPath, std::nullopt, true, onSuccess(completion),
                                   std::move(failure));
}

// Asks the service to act on the name given as userId. If that fails, the result handed to the
// completion can be an error model or the raw reply, so a caller has to check its type.
std::shared_ptr<net::DataTask> VLHTTPClient::forgotPasswordForUserName(const std::string& userName,
                                                                       Completion completion) {
    Failure failure = [completion](const std::shared_ptr<net::DataTask>&, const fnd::Value& object,
                                   fnd::ErrorPtr error) {
        if (!completion) return;
        if (auto document = documentOf(object)) {
            auto reply = VLErrorResponse::fromXMLNode(document->documentNode());
            // A readable error document is passed as a VLErrorResponse in place of the raw
            // document, so that the caller can show its userMessage. A reply that is not XML goes
            // on as it came.
            if (reply && *reply) return completion(std::move(error), *reply);
        }
        completion(std::move(error), object.asObject());
    };
    return postPath(kForgotPasswordPath, fnd::Dictionary{{"userId", userName}}, true, onSuccess(completion),
                    std::move(failure));
}

// MARK: Settings

std::shared_ptr<net::DataTask> VLHTTPClient::getSettingsWithCompletion(Completion completion) {
    // The reply holds the Family PIN: no cache may keep it, and nothing here logs it.
    Success success = [completion](const std::shared_ptr<net::DataTask>&, const fnd::Value& object) {
        auto document = documentOf(object);
        // Parsing is moved off the thread that delivered the reply, and the completion runs on
        // this queue too. A caller that touches the interface has to go to the main queue itself.
        fnd::globalQueue().async([document, completion] {
            if (!completion) return;
            if (!document) return completion(accountServiceError(VLServiceError::UnexpectedReply), nullptr);
            auto reply = VLSettingsResponse::fromXMLNode(document->documentNode());
            if (!reply) return completion(reply.error(), nullptr);
            // No error and no model: callers must allow for null settings without an error, and
            // not read them as "no PIN set".
            if (!*reply) return completion(nullptr, nullptr);
            // Has to come before the model is handed over, since an error document also parses
            // into a settings model, one with nothing in it.
            if (auto failure = settingsReadFailure(*document, **reply)) return completion(failure, nullptr);
            completion(nullptr, *reply);
        });
    };
    Failure failure = onFailure(completion);
    if (!hasUsableHost())
        return failAtOnce("GET", kSettingsPath, notConnected(kSettingsPath), std::move(failure));
    fnd::Dictionary parameters;
    if (auto language = languageProvider_ ? languageProvider_() : std::nullopt)
        parameters.set("language", *language);
    requestSerializer()->setHTTPMethodsEncodingParametersInURI({"GET", "PUT", "POST", "DELETE"});
    fnd::Result<net::Request> request =
        requestSerializer()->requestWithMethod("GET", URLStringForPath(kSettingsPath), parameters);
    if (!request) return failAtOnce("GET", kSettingsPath, request.error(), std::move(failure));
    request->cachePolicy = net::CachePolicy::ReloadIgnoringLocalCacheData;
    setAuthHeadersForRequest(*request);
    return startRequest(*request, std::move(success), std::move(failure));
}

// Writes the given settings to the server. As the request carries a body, the language can travel
// only in the URL.
std::shared_ptr<net::DataTask> VLHTTPClient::updateSettings(const std::optional<fnd::Dictionary>& settings,
                                                            Completion completion) {
    Failure failure = onFailure(completion);
    if (!hasUsableHost())
        return failAtOnce("POST", kSettingsPath, notConnected(kSettingsPath), std::move(failure));
    fnd::Dictionary parameters;
    // A device token and a device id are both needed to count as signed in. Otherwise the language
    // is left out, though the request is still sent.
    const bool signedIn = deviceToken_ && !deviceToken_->empty() && !deviceId().empty();
    if (auto language = signedIn && languageProvider_ ? languageProvider_() : std::nullopt)
        parameters.set("language", *language);
    requestSerializer()->setHTTPMethodsEncodingParametersInURI({"GET", "PUT", "POST", "DELETE"});
    fnd::Result<net::Request> request =
        requestSerializer()->requestWithMethod("POST", URLStringForPath(kSettingsPath), parameters);
    if (!request) return failAtOnce("POST", kSettingsPath, request.error(), std::move(failure));
    request->cachePolicy = net::CachePolicy::ReloadIgnoringLocalCacheData;
    request->setValue("text/xml;charset=UTF-8", "Content-Type");
    setAuthHeadersForRequest(*request);
    // Without settings the POST has no body at all, while an empty dictionary sends a request
    // element with no setting in it.
    if (settings) request->body = settingsBody(*settings);
    return startRequest(*request, onSuccess(completion), std::move(failure));
}

// MARK: Account

std::shared_ptr<net::DataTask> VLHTTPClient::getAccountWithCompletion(Completion completion) {
    Success success = [completion](const std::shared_ptr<net::DataTask>&, const fnd::Value& object) {
        if (!completion) return;
        auto document = documentOf(object);
        // A reply that is not XML is passed on as it is, without an error, so the result is not
        // sure to be a VLAccount.
        if (!document) return completion(nullptr, object.asObject());
        fnd::ErrorPtr error = geoBlockOrMaintenanceError(*document);
        auto account = VLAccount::fromXMLNode(document->documentNode());
        // An account that cannot be read replaces the error found before it. If it can be read, a
        // TS1005 reply gives the GeoBlocked error together with the account, so callers must look
        // at the error first.
        if (!account) error = account.error();
        completion(error, account.valueOr(nullptr));
    };
    Failure failure = [completion](const std::shared_ptr<net::DataTask>& task, const fnd::Value&,
                                   fnd::ErrorPtr error) {
        if (!completion) return;
        // A bare 403 becomes the same error as a TS1005 document, so callers have one case to
        // handle. Other failures keep their own error, and the reply's body is dropped.
        if (accountStatusOf(task, error) == 403) error = accountServiceError(VLServiceError::GeoBlocked);
        completion(std::move(error), nullptr);
    };
    return getPath(std::string(kVLBackendBasePath) + kAccountPath, std::nullopt, false, std::move(success),
                   std::move(failure));
}
