#include "API/VLHTTPClient.h"

#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "API/VLAccount.h"
#include "API/VLDiscriminator.h"
#include "API/XMLDocumentResponseSerializer.h"
#include "Model/ProfileManager.h"
#include "Model/VLAppNotifications.h"
#include "Model/VLDataManager.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "foundation/URL.h"
#include "foundation/UUID.h"
#include "net/Reachability.h"
#include "net/Serializers.h"
#include "net/Transport.h"
#include "security/PasswordStore.h"

namespace {

// The error of a request that a client without a usable host never sends.
fnd::ErrorPtr notConnectedError(const std::string& path) {
    return fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::NotConnectedToInternet,
                            fnd::Dictionary{{fnd::kLocalizedDescriptionKey, "No back-end host is available."},
                                            {fnd::kURLErrorFailingURLStringKey, path}});
}

int statusCodeOf(const std::shared_ptr<net::DataTask>& task, const fnd::ErrorPtr& error) {
    if (task) {
        if (auto response = task->response()) return response->statusCode;
    }
    if (error && error->response()) return error->response()->statusCode;
    return 0;
}

// Removes the four sign-in items, in the order the rest of the client expects. Every item is tried;
// the first failure is logged and returned (a token left on disk would sign the next run in). A removal
// the keyring refuses later (locked and not unlocked) is logged when it does, and `removed` hears the
// first failure of either kind once every removal is stored.
fnd::Result<void> removeStoredSignInItems(VLHTTPClient* client,
                                          std::function<void(fnd::ErrorPtr)> removed = {}) {
    auto& keychain = sec::PasswordStore::shared();
    fnd::Result<void> first;
    auto refused = std::make_shared<fnd::ErrorPtr>();
    auto remove = [&](const char* account, const char* what) {
        auto heard = [refused, what](fnd::ErrorPtr error) {
            if (!error) return;
            VLOG_ERROR("The stored ", what, " was not removed: ", error->description());
            if (!*refused) *refused = std::move(error);
        };
        if (auto done = keychain.remove(kVLKeychainService, account, heard); !done) {
            VLOG_ERROR("Unable to remove the stored ", what, ": ", done.error()->description());
            if (!*refused) *refused = done.error();
            if (first) first = std::move(done);
        }
    };
    remove(kVLKeychainDeviceTokenAccount, "device token");
    if (client) client->setDeviceToken(std::nullopt);
    remove(kVLKeychainIdentityGuidAccount, "identity guid");
    if (client) client->setIdentityGuid(std::nullopt);
    remove(kVLKeychainAccountGuidAccount, "account guid");
    if (client) client->setAccountGuid(std::nullopt);
    remove(kVLKeychainUserNameAccount, "user name");
    if (client) client->setUserName(std::nullopt);
    if (removed) keychain.whenStored([removed, refused](fnd::ErrorPtr) { removed(*refused); });
    return first;
}

// The shared back-end client's settings requests, looked up at each call.
class SharedClientSettingsService : public ProfileSettingsService {
  public:
    void getSettings(Completion completion) override {
        if (auto client = VLHTTPClient::sharedClient()) {
            client->getSettingsWithCompletion(std::move(completion));
        } else {
            fail(completion);
        }
    }
    void updateSettings(const fnd::Dictionary& settings, Completion completion) override {
        if (!completion) completion = [](fnd::ErrorPtr, std::shared_ptr<fnd::Object>) {};
        if (auto client = VLHTTPClient::sharedClient()) {
            client->updateSettings(settings, std::move(completion));
        } else {
            fail(completion);
        }
    }

  private:
    // Only after a reset has released the client.
    static void fail(const Completion& completion) {
        VLOG_ERROR("no back-end client for the Family settings");
        if (completion)
            completion(fnd::Error::make(kVLHTTPClientErrorDomain, 0, "No back-end client."), nullptr);
    }
};

}  // namespace

// MARK: Shared instance

std::shared_ptr<VLHTTPClient> VLHTTPClient::initSharedClientWithHost(const std::optional<std::string>& host) {
    // The root menu is browsed through whichever client is shared at the time.
    static std::once_flag rootBrowserInstalled;
    std::call_once(rootBrowserInstalled, [] {
        VLDataManager::setRootMenuBrowser([](VLDataManager::BrowseCompletion completion) {
            if (auto client = sharedClient()) {
                client->browseToPath(std::nullopt, true, true, std::move(completion));
            } else if (completion) {
                fnd::dispatchMain([completion] { completion(notConnectedError("browse"), nullptr); });
            }
        });
        // So are the Family settings.
        ProfileManager::setDefaultSettingsService(std::make_shared<SharedClientSettingsService>());
    });
    auto client = create(baseURLForHost(host));
    // The back end's host counts for reachability as well as a default route (a back end on this
    // machine or the local network stays reachable without one).
    auto base = client->baseURL() ? fnd::URL::parse(*client->baseURL()) : std::nullopt;
    net::ReachabilityManager::shared().setMonitoredHost(base && base->host() ? *base->host() : std::string());
    auto previous = VLAppEnvironment::current().exchangeHTTPClient(client);
    // Its running requests complete with the cancelled error.
    if (previous) previous->invalidateSessionCancelingTasks(true);
    return client;
}

std::shared_ptr<VLHTTPClient> VLHTTPClient::sharedClient() {
    return VLAppEnvironment::current().httpClient();
}

void VLHTTPClient::releaseSharedClient() {
    if (auto previous = VLAppEnvironment::current().exchangeHTTPClient(nullptr))
        previous->invalidateSessionCancelingTasks(true);
}

std::optional<std::string> VLHTTPClient::baseURLForHost(const std::optional<std::string>& host) {
    if (!host || host->empty()) return std::nullopt;
    const std::string path = std::string(kVLBackendBasePath) + kVLBackendPlatformPath;
    const std::string lower = fnd::lowercase(*host);
    std::string candidate;
    if (fnd::hasPrefix(lower, "https://")) {
        candidate = *host + path;
    } else if (fnd::hasPrefix(lower, "http://")) {
        // Tokens and passwords never travel in clear: plain http only to this machine.
        auto url = fnd::URL::parse(*host);
        if (!url || !url->host() || !net::isLoopbackHost(*url->host())) {
            VLOG_WARNING("Refusing a plain-http back-end host; the client has no usable host");
            return std::nullopt;
        }
        candidate = *host + path;
    } else {
        candidate = "https://" + *host + path;
    }
    auto url = fnd::URL::parse(candidate);
    if (!url || !url->host() || url->host()->empty()) {
        VLOG_WARNING("The back-end host does not form a URL; the client has no usable host");
        return std::nullopt;
    }
    return candidate;
}

std::shared_ptr<VLHTTPClient> VLHTTPClient::create(const std::optional<std::string>& baseURL) {
    std::shared_ptr<VLHTTPClient> client(new VLHTTPClient(baseURL));
    std::weak_ptr<VLHTTPClient> weak = client;
    client->logOutObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationLogOut, nullptr, [weak](const fnd::Notification& notification) {
            if (auto self = weak.lock()) self->loggedOut(notification);
        });
    return client;
}

VLHTTPClient::VLHTTPClient(const std::optional<std::string>& baseURL)
    : net::SessionManager(baseURL), languageProvider_([] { return VTLM::vtlm_preferredLanguageString(); }) {
    auto& keychain = sec::PasswordStore::shared();
    deviceToken_ = keychain.read(kVLKeychainService, kVLKeychainDeviceTokenAccount);
    identityGuid_ = keychain.read(kVLKeychainService, kVLKeychainIdentityGuidAccount);
    accountGuid_ = keychain.read(kVLKeychainService, kVLKeychainAccountGuidAccount);
    userName_ = keychain.read(kVLKeychainService, kVLKeychainUserNameAccount);
    setResponseSerializer(XMLDocumentResponseSerializer::serializer());
    setupAuthenticationBlock();
    // A test's reset leaves no client with requests still running (they complete, cancelled, on the
    // main queue).
    static std::once_flag resetStepAdded;
    std::call_once(resetStepAdded,
                   [] { VLAppEnvironment::current().addResetStep(&VLHTTPClient::releaseSharedClient); });
}

VLHTTPClient::~VLHTTPClient() = default;

fnd::ErrorPtr VLHTTPClient::notConnected(const std::string& path) {
    return notConnectedError(path);
}

std::weak_ptr<VLHTTPClient> VLHTTPClient::weakSelf() {
    return fnd::sharedSelf(this);
}

// MARK: Requests

std::shared_ptr<net::DataTask> VLHTTPClient::commonRequestWithMethod(
    const std::string& method, const std::string& path, const std::optional<fnd::Dictionary>& parameters,
    bool ignoreCache, Success success, Failure failure) {
    return buildAndStart(
        method, path, parameters,
        [&](const net::Request& request) {
            return startRequest(request, std::move(success), std::move(failure));
        },
        failure);
}

std::shared_ptr<net::DataTask> VLHTTPClient::buildAndStart(
    const std::string& method, const std::string& path, const std::optional<fnd::Dictionary>& parameters,
    const std::function<std::shared_ptr<net::DataTask>(const net::Request&)>& start, Failure& failure) {
    // The client's language replaces one the caller passed.
    fnd::Dictionary query = parameters.value_or(fnd::Dictionary{});
    if (std::optional<std::string> language = languageProvider_ ? languageProvider_() : std::nullopt)
        query.set("language", *language);

    requestSerializer()->setHTTPMethodsEncodingParametersInURI({"GET", "PUT", "POST", "DELETE"});
    if (!hasUsableHost()) return failAtOnce(method, path, notConnectedError(path), std::move(failure));

    const std::string url = URLStringForPath(path);
    fnd::Result<net::Request> request = requestSerializer()->requestWithMethod(method, url, query);
    if (!request) return failAtOnce(method, url, request.error(), std::move(failure));
    setAuthHeadersForRequest(*request);
    return start(*request);
}

std::shared_ptr<net::DataTask> VLHTTPClient::startRequest(const net::Request& request, Success success,
                                                          Failure failure) {
    // The blocks get the task itself; it is alive while its completion runs.
    auto taskRef = std::make_shared<std::weak_ptr<net::DataTask>>();
    auto task = dataTask(
        request, [taskRef, success = std::move(success), failure = std::move(failure)](
                     std::shared_ptr<const fnd::HTTPResponse>, fnd::Value object, fnd::ErrorPtr error) {
            auto task = taskRef->lock();
            if (error) {
                if (failure) failure(task, object, std::move(error));
            } else if (success) {
                success(task, object);
            }
        });
    *taskRef = task;
    task->resume();
    return task;
}

std::shared_ptr<net::DataTask> VLHTTPClient::failAtOnce(const std::string& method, const std::string& url,
                                                        fnd::ErrorPtr error, Failure failure) {
    net::Request placeholder;
    placeholder.method = method;
    placeholder.url = url;
    auto taskRef = std::make_shared<std::weak_ptr<net::DataTask>>();
    auto task = dataTask(placeholder,
                         [taskRef, error, failure = std::move(failure)](auto, fnd::Value, fnd::ErrorPtr) {
                             if (failure) failure(taskRef->lock(), {}, error);
                         });
    *taskRef = task;
    // A suspended task that is cancelled completes on the main queue and sends nothing.
    task->cancel();
    return task;
}

std::shared_ptr<net::DataTask> VLHTTPClient::getPath(const std::string& path,
                                                     const std::optional<fnd::Dictionary>& parameters,
                                                     bool ignoreCache, Success success, Failure failure) {
    return commonRequestWithMethod("GET", path, parameters, ignoreCache, std::move(success),
                                   std::move(failure));
}

std::shared_ptr<net::DataTask> VLHTTPClient::postPath(const std::string& path,
                                                      const std::optional<fnd::Dictionary>& parameters,
                                                      bool ignoreCache, Success success, Failure failure) {
    return commonRequestWithMethod("POST", path, parameters, ignoreCache, std::move(success),
                                   std::move(failure));
}

void VLHTTPClient::setAuthHeadersForRequest(net::Request& request) {
    const std::string& identifier = deviceId();
    if (!identifier.empty()) request.setValue(identifier, "X-Tessaro-DeviceId");
    if (deviceToken_ && !deviceToken_->empty()) request.setValue(*deviceToken_, "X-Tessaro-DeviceToken");
    request.setValue(clientVersionString(), "X-Client-Version");
    request.setValue("iOS", "X-Client-Name");
}

std::string VLHTTPClient::clientVersionString() {
    const auto& bundle = fnd::Bundle::main();
    return fnd::formatTemplate("%@.%@", {bundle.objectForInfoDictionaryKey(fnd::kBundleShortVersionKey),
                                         bundle.objectForInfoDictionaryKey(fnd::kBundleVersionKey)});
}

std::shared_ptr<net::DataTask> VLHTTPClient::browseToPath(const std::optional<std::string>& path,
                                                          bool ignoreCache, bool clearExistingItems,
                                                          Completion completion) {
    return getPageAndImport(path.value_or("browse"), std::nullopt, std::nullopt, clearExistingItems,
                            std::move(completion));
}

VLHTTPClient::Success VLHTTPClient::onSuccess(Completion completion) {
    return [completion = std::move(completion)](const std::shared_ptr<net::DataTask>&,
                                                const fnd::Value& object) {
        handleXMLResponse(object, 0, false, completion);
    };
}

VLHTTPClient::Failure VLHTTPClient::onFailure(Completion completion) {
    return [weak = weakSelf(), completion = std::move(completion)](
               const std::shared_ptr<net::DataTask>& task, const fnd::Value& object, fnd::ErrorPtr error) {
        const int status = statusCodeOf(task, error);
        if (completion) completion(error, object.asObject());
        if (status != 401) return;
        // A refusal of a request sent before the current sign-in (signed out, or with an earlier
        // token) says nothing about it: the stored sign-in stays and nothing is announced.
        const auto stored =
            sec::PasswordStore::shared().read(kVLKeychainService, kVLKeychainDeviceTokenAccount);
        const auto sent =
            task ? task->originalRequest().valueForHTTPHeaderField("X-Tessaro-DeviceToken") : std::nullopt;
        if (stored && !stored->empty() && sent != stored) return;
        // The stored sign-in is process state: it goes even when this client was replaced meanwhile.
        auto self = weak.lock();
        (void)removeStoredSignInItems(self.get());  // logged inside; the notice goes out regardless
        fnd::NotificationCenter::defaultCenter().post(kVLNotificationAuthenticationRequired);
    };
}

// MARK: Sign-in state

const std::string& VLHTTPClient::deviceId() {
    if (deviceId_) return *deviceId_;
    auto& keychain = sec::PasswordStore::shared();
    std::optional<std::string> stored = keychain.read(kVLKeychainService, kVLKeychainDeviceIdAccount);
    if (stored && fnd::containsCaseInsensitive(*stored, "-")) {
        deviceId_ = std::move(stored);
        return *deviceId_;
    }
    std::string identifier = generateDeviceId();
    if (auto written = keychain.write(kVLKeychainService, kVLKeychainDeviceIdAccount, identifier); !written)
        VLOG_ERROR("Unable to store device identifier.");
    // Used for this run even when it could not be kept.
    deviceId_ = std::move(identifier);
    return *deviceId_;
}

std::string VLHTTPClient::generateDeviceId() {
    return fnd::UUID::random().string();
}

fnd::Result<void> VLHTTPClient::clearStoredSignIn(std::function<void(fnd::ErrorPtr)> removed) {
    return removeStoredSignInItems(this, std::move(removed));
}

bool VLHTTPClient::logOutEndsSignIn(const fnd::Notification& notification) {
    return !notification.userInfo.get("error").isNumber();
}

void VLHTTPClient::loggedOut(const fnd::Notification& notification) {
    if (!logOutEndsSignIn(notification)) return;
    (void)clearStoredSignIn();  // a failure is logged inside; the account cache goes regardless
    VLAccount::clearCache();
}

// MARK: URL utilities

std::string VLHTTPClient::absolutePathWithoutQuery(const fnd::URL& url) {
    const std::string& text = url.absoluteString();
    if (!url.query() || url.query()->empty()) return text;
    return text.substr(0, text.find('?'));
}

fnd::Dictionary VLHTTPClient::getParametersFromURL(const fnd::URL& url) {
    fnd::Dictionary parameters;
    if (!url.query()) return parameters;
    // Decoded here because the request builder encodes every parameter again: "t=abc==" keeps its
    // value and "%2B" reaches the back end as "+", not as "%2B". A malformed escape stays as written.
    auto decoded = [](const std::string& text) { return fnd::percentDecode(text).value_or(text); };
    for (const std::string& piece : fnd::split(*url.query(), "&")) {
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos) continue;
        parameters.set(decoded(piece.substr(0, equals)), decoded(piece.substr(equals + 1)));
    }
    return parameters;
}

// MARK: Other

void VLHTTPClient::cancelTasksWithCompletion(std::function<void()> completion) {
    getTasks([completion = std::move(completion)](TaskList dataTasks, TaskList, TaskList) {
        for (const auto& task : dataTasks) task->cancel();
        // The task list comes on a background queue; the caller hears on the main thread.
        if (completion) fnd::dispatchMain(completion);
    });
}

void VLHTTPClient::setupAuthenticationBlock() {
    setSessionDidReceiveAuthenticationChallengeBlock(&VLHTTPClient::authenticationChallengeDisposition);
}

net::ChallengeDisposition VLHTTPClient::authenticationChallengeDisposition(
    const net::AuthenticationChallenge&) {
    // This platform keeps no shared credential storage, so every challenge goes on without a
    // credential of ours: the platform's own handling, whose TLS verification always stays on.
    return net::ChallengeDisposition::PerformDefaultHandling;
}

std::shared_ptr<net::DataTask> VLHTTPClient::downloadImageWithURL(const fnd::URL& url,
                                                                  ImageCompletion completion) {
    fnd::URLComponents components(url);
    std::optional<std::string> language = languageProvider_ ? languageProvider_() : std::nullopt;
    components.setQueryItems(std::vector<fnd::URLQueryItem>{
        {"language", language},
        {"type", std::string(kVLBackendPlatformPath).substr(1)},
        {"deviceId", deviceId()},
    });
    net::Request request;
    request.method = "GET";
    request.url = components.string().value_or(url.absoluteString());
    request.setValue("image/*", "Accept");

    auto session = net::SessionManager::sharedSession();
    auto task = session->dataTask(
        request, [completion = std::move(completion)](std::shared_ptr<const fnd::HTTPResponse> response,
                                                      fnd::Value object, fnd::ErrorPtr error) {
            std::shared_ptr<fnd::Object> image;
            if (response) {
                std::string body;
                if (const std::string* text = object.asString())
                    body = *text;
                else if (const fnd::Bytes* bytes = object.asBytes())
                    body.assign(bytes->begin(), bytes->end());
                net::ResponseObject decoded =
                    net::ImageResponseSerializer::serializer()->responseObject(*response, body);
                if (decoded.error) error = decoded.error;
                image = decoded.object.asObject();
            }
            if (completion) completion(std::move(error), std::move(image));
        });
    task->resume();
    return task;
}
