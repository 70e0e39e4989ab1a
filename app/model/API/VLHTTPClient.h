#pragma once
// The one client of the content-management back end.
//
// It owns the process-wide shared instance and its base URL ("https://<host>/tsoffice/client/ios/"),
// the request builder every back-end request goes through (the "language" parameter, the device
// headers, parameters in the query string for every method), the XML reply serializer, the two
// standard reply blocks (onSuccess hands a reply to the catalogue page import, onFailure hands the
// error to the caller and signs the device out on HTTP 401), the device identity kept in the password
// store, task cancelling and a plain image download.
//
//   auto client = VLHTTPClient::initSharedClientWithHost(discriminator->url());
//   client->getPath("browse", fnd::Dictionary{{"offset", 0}}, false,
//                   client->onSuccess(completion), client->onFailure(completion));
//
// Completions of requests run on the main queue. Requests are built on the caller's thread (the main
// thread); replies are parsed on a background queue.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Result.h"
#include "foundation/Value.h"
#include "net/Session.h"

namespace fnd {
class URL;
}
class VLCoreDataService;
class VLItem;

// Posted on the main thread, after the failing request's completion, when a request built with
// onFailure got HTTP 401 and the stored sign-in was removed. No object, no user information.
inline constexpr const char* kVLNotificationAuthenticationRequired = "VLNotificationAuthenticationRequired";
// Posted on the main thread, before the sign-in's completion, when the password store did not keep the
// new sign-in (a keyring that stayed locked): it lasts for this session only. No object; user info
// "error": the store's error description.
inline constexpr const char* kVLNotificationSignInNotKept = "VLNotificationSignInNotKept";
// Posted on the main thread after the stored watch-list flags of items changed (and were merged into
// the main context); object: the first guid of the change, as a std::string.
inline constexpr const char* kVLNotificationWatchlistChanged = "VLNotificationWatchlistChanged";

// Client-side failures (code 0: a missing guid or path, a reply that does not sign in).
inline constexpr const char* kVLHTTPClientErrorDomain = "VLHTTPClient";
// Service errors: 1005 geo-blocked, 1009 maintenance, 99999 an unexpected reply, or the number of
// any other "TS" code.
inline constexpr const char* kVLServiceErrorDomain = "com.vantorlumeno";
namespace VLServiceError {
inline constexpr int GeoBlocked = 1005;
inline constexpr int Maintenance = 1009;
inline constexpr int UnexpectedReply = 99999;
}  // namespace VLServiceError

// The password-store items of the sign-in state (one service, five accounts).
inline constexpr const char* kVLKeychainService = "vantorlumeno";
inline constexpr const char* kVLKeychainDeviceIdAccount = "vantorLumenoDeviceId";
inline constexpr const char* kVLKeychainDeviceTokenAccount = "vantorLumenoDeviceToken";
inline constexpr const char* kVLKeychainIdentityGuidAccount = "vantorLumenoIdentityGuid";
inline constexpr const char* kVLKeychainAccountGuidAccount = "vantorLumenoAccountGuid";
inline constexpr const char* kVLKeychainUserNameAccount = "vantorLumenoUserName";

// The base path of the back end and the platform word under it.
inline constexpr const char* kVLBackendBasePath = "/tsoffice/client";
inline constexpr const char* kVLBackendPlatformPath = "/ios";

class VLHTTPClient : public net::SessionManager {
  public:
    // (error, result): result is the request's product (an xml::Document, a VLChannel, a model) or
    // nothing.
    using Completion = std::function<void(fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result)>;
    using Success =
        std::function<void(const std::shared_ptr<net::DataTask>& task, const fnd::Value& responseObject)>;
    using Failure = std::function<void(const std::shared_ptr<net::DataTask>& task,
                                       const fnd::Value& responseObject, fnd::ErrorPtr error)>;
    using ImageCompletion = std::function<void(fnd::ErrorPtr error, std::shared_ptr<fnd::Object> image)>;
    // The "language" value of every request; nothing sends the caller's parameters unchanged.
    using LanguageProvider = std::function<std::optional<std::string>()>;

    // ---- Shared instance ----
    // Invalidates the previous shared client (cancelling its tasks) and makes a new one the shared
    // client. A bare host ("host:port") is reached over https. A host given with "https://" keeps its
    // scheme and port; one given with "http://" is accepted only for a loopback address (tests, the
    // demo). Without a host, or with any other plain-http host, the new client has no usable host:
    // each of its requests fails at once with the not-connected error (−1009) and sends nothing.
    static std::shared_ptr<VLHTTPClient> initSharedClientWithHost(const std::optional<std::string>& host);
    // Nothing before the first initSharedClientWithHost.
    static std::shared_ptr<VLHTTPClient> sharedClient();
    // Leaves no shared client; the running requests of the one there was complete with the cancelled
    // error.
    static void releaseSharedClient();
    // The base URL initSharedClientWithHost gives a host, or nothing when the host is not usable.
    static std::optional<std::string> baseURLForHost(const std::optional<std::string>& host);

    // initWithBaseURL: reads the stored sign-in, installs the XML reply serializer and the
    // authentication hook, and observes "VLNotificationLogOut". Nothing as base URL: no usable host.
    static std::shared_ptr<VLHTTPClient> create(const std::optional<std::string>& baseURL);
    ~VLHTTPClient() override;

    bool hasUsableHost() const { return baseURL().has_value(); }
    // The not-connected error (−1009) of a request that is never sent for want of a host.
    [[nodiscard]] static fnd::ErrorPtr notConnected(const std::string& path);

    // ---- Requests ----
    // Builds the request (language rule, parameters in the query for every method, device headers),
    // starts it and returns the task. `failure` gets (task, reply object, error) on a transport or
    // HTTP error, `success` (task, reply object) otherwise; either may be empty. `ignoreCache` does
    // not change the request.
    std::shared_ptr<net::DataTask> commonRequestWithMethod(const std::string& method, const std::string& path,
                                                           const std::optional<fnd::Dictionary>& parameters,
                                                           bool ignoreCache, Success success,
                                                           Failure failure);
    std::shared_ptr<net::DataTask> getPath(const std::string& path,
                                           const std::optional<fnd::Dictionary>& parameters, bool ignoreCache,
                                           Success success, Failure failure);
    std::shared_ptr<net::DataTask> postPath(const std::string& path,
                                            const std::optional<fnd::Dictionary>& parameters,
                                            bool ignoreCache, Success success, Failure failure);

    // "X-Tessaro-DeviceId", "X-Tessaro-DeviceToken" (when signed in), "X-Client-Version" and
    // "X-Client-Name".
    void setAuthHeadersForRequest(net::Request& request);
    // The "X-Client-Version" value: the bundle's short version and build joined by ".".
    static std::string clientVersionString();

    // GET of the path ("browse" when nothing) without paging parameters; the reply goes to the page
    // import with no starting offset and the clear flag; standard failure. The root menu uses it.
    std::shared_ptr<net::DataTask> browseToPath(const std::optional<std::string>& path, bool ignoreCache,
                                                bool clearExistingItems, Completion completion);

    // ---- Sign-in, account and settings (VLHTTPClient+Account.cpp) ----
    // The sign-in screen's entry: loginSubscriberWithUserName(userName, false, password, completion).
    std::shared_ptr<net::DataTask> loginSubscriberWithUserName(const std::string& userName,
                                                               const std::string& password,
                                                               Completion completion);
    // Signs in again with the stored user name (the Family screens ask only for the password).
    std::shared_ptr<net::DataTask> loginLastSubscriberWithPassword(const std::string& password,
                                                                   Completion completion);
    // POST "/tsoffice/client/device/login" with Basic authorization and the device body. On success
    // the token, identity guid, account guid and user name are stored (properties and password store)
    // and the completion gets (nil, the reply document). Failures: domain "VLHTTPClient", code −1 with
    // a user-facing text for transport and HTTP errors ("Incorrect Password. …" for a cached user
    // name); code 0 "Failed to parse xml response" or "Failed to authenticate" (also for a "success"
    // without a token) and nothing stored; a reply error document gives the import's error. When the
    // token cannot be stored the new sign-in is dropped again and the store's error is reported.
    std::shared_ptr<net::DataTask> loginSubscriberWithUserName(const std::string& userName,
                                                               bool cachedUserName,
                                                               const std::string& password,
                                                               Completion completion);
    // DELETE "/tsoffice/client/device/logout"; (error, reply object) on failure, no 401 handling.
    std::shared_ptr<net::DataTask> logoutWithCompletion(Completion completion);
    // POST "/tsoffice/client/identities/forgotPassword" with "userId". On failure the result is the
    // reply's VLErrorResponse (its userMessage is for the user) when it reads, else the reply object.
    std::shared_ptr<net::DataTask> forgotPasswordForUserName(const std::string& userName,
                                                             Completion completion);
    // GET "/tsoffice/client/settings", past every cache and never logged (it holds the Family PIN).
    // Success completes on a background queue with (nil, VLSettingsResponse), (the adapter's error,
    // nil), or error 99999 for a reply that is not XML; failures on the main queue (standard failure).
    std::shared_ptr<net::DataTask> getSettingsWithCompletion(Completion completion);
    // POST "/tsoffice/client/settings" with <request><setting Name="name">value</setting>…</request>
    // (escaped; fnd::Value null sends <null></null>); "language" only while signed in. Nothing as
    // settings sends an empty body. Import on success, standard failure.
    std::shared_ptr<net::DataTask> updateSettings(const std::optional<fnd::Dictionary>& settings,
                                                  Completion completion);
    // GET "/tsoffice/client/account" (not under "/ios"): (nil, VLAccount) and the account is cached;
    // "TS1005" and HTTP 403 give 1005, "TS1009" 1009. No 401 handling.
    std::shared_ptr<net::DataTask> getAccountWithCompletion(Completion completion);

    // ---- Catalogue, watch list, playback session (VLHTTPClient+Catalog.cpp) ----
    // GET of the path ("browse" when nothing) with "offset", "max" (when given) and "sort"/"order"
    // (when a sort key is given); the import numbers the page from the offset. Standard failure.
    std::shared_ptr<net::DataTask> browseToPath(const std::optional<std::string>& path,
                                                std::optional<std::uint64_t> offset,
                                                std::optional<std::uint64_t> maxResults,
                                                const std::optional<std::string>& sortKey, bool ascending,
                                                bool ignoreCache, bool clearExistingItems,
                                                Completion completion);
    // "browse/<guid>" without paging parameters.
    std::shared_ptr<net::DataTask> getItemWithGuid(const std::string& guid, bool ignoreCache,
                                                   bool clearExistingItems, Completion completion);
    // GET of the path ("search" when nothing) with "query"; searchOnSuccess, standard failure.
    std::shared_ptr<net::DataTask> searchAtPath(const std::optional<std::string>& path,
                                                const std::string& query, Completion completion);
    // Without a path: the completion runs at once with an error (domain "VLHTTPClient", code 0) and
    // nothing is returned. "query" only when given.
    std::shared_ptr<net::DataTask> getSuggestionsAtPath(const std::optional<std::string>& path,
                                                        const std::optional<std::string>& query,
                                                        Completion completion);
    // POST "addSavedAsset" / DELETE "savedAsset" with "guid". Without a guid: error (domain
    // "VLHTTPClient", code 0, underlying error "invalid guid") at once, nothing sent, nothing returned.
    std::shared_ptr<net::DataTask> addToWatchlistWithGUID(const std::optional<std::string>& guid,
                                                          Completion completion);
    std::shared_ptr<net::DataTask> removeFromWatchlistWithGUID(const std::optional<std::string>& guid,
                                                               Completion completion);
    // Mark (unmark) every stored Item row of these guids in a background save; when it is saved and
    // merged into the main context, post "VLNotificationWatchlistChanged" with the first guid on the
    // main queue. A failed save is logged and posts nothing. Empty: nothing. Main thread.
    static void updateCacheForAddedWatchlistItemGuids(const std::vector<std::string>& guids);
    static void updateCacheForRemovedWatchlistItemGuids(const std::vector<std::string>& guids);
    // The session, tear-down and bookmark URLs come from the feed and carry the device headers: a URL
    // that is not https (loopback http aside) is refused with an error (−1022) before anything is sent.
    //
    // GET of the item's HLS stream URL with "responseType" = "xml"; the completion gets the import's
    // error (from the reply's error code) or nil, and the reply document (read it with
    // VLStreamingSessionResponse).
    std::shared_ptr<net::DataTask> setUpSessionAtPath(const std::string& urlString, Completion completion);
    // How many set-ups were asked for at this session URL since the client was made (main thread). The
    // URL is a title's own, so a late reply whose count has moved on since its request went out names a
    // session that a newer player holds, or is about to.
    std::uint64_t sessionSetUpsAtPath(const std::string& urlString) const;
    // DELETE of the session URL without its query, re-sending the URL's own parameters plus
    // "bookmarkSecs" when the seconds are 0 or more.
    std::shared_ptr<net::DataTask> tearDownSessionAtURL(const fnd::URL& url, std::int64_t bookmarkSeconds,
                                                        Completion completion);
    // The same DELETE for the session of the title `guid`: a position the service does not take stays
    // unsent (see below).
    std::shared_ptr<net::DataTask> tearDownSessionAtURL(const fnd::URL& url, std::int64_t bookmarkSeconds,
                                                        const std::string& guid, Completion completion);
    // POST of the item's HLS stream URL without its query, with its parameters plus "bookmarkSecs".
    // An item without HLS content: nothing sent, the completion never runs, nothing returned.
    std::shared_ptr<net::DataTask> postBookmarkForAssetItem(const VLItem& item, std::int64_t bookmarkSeconds,
                                                            Completion completion);
    // A title's position that the service did not take (no answer, a failure or its error document to a
    // bookmark POST or a tear-down with a position) stays unsent in the bookmark cache, also across
    // launches. It is posted again, with the device's latest position of the title, when the service
    // next answers: a stored catalogue page, or a position taken. A later position of the same title
    // taken meanwhile ends it, and so does a refusal of the request itself (HTTP 400 or 404, "TS4000"
    // or "TS4040"). Only the signed-in account's are sent; another account's are dropped. Main thread.
    void sendUnsentBookmarks();
    // The service-status probe: GET "browse"; "TS1005" and HTTP 403 give 1005, "TS1009" 1009; the
    // completion gets (error, reply object). No 401 handling.
    std::shared_ptr<net::DataTask> checkErrorStatusWithCompletion(Completion completion);

    // A success block that hands the reply to the page import (offset 0, nothing cleared).
    Success onSuccess(Completion completion);
    // A failure block that calls the completion with (error, reply object) and then, on HTTP 401,
    // removes the stored sign-in (the device identifier stays) and posts
    // "VLNotificationAuthenticationRequired"; not for a request sent without the stored token (before
    // the current sign-in).
    Failure onFailure(Completion completion);

    // ---- Catalogue page import (VLHTTPClient+Import.cpp) ----
    // Maps a browse reply on a background queue and stores its channel and items in the catalogue
    // store that is registered now; `completion` runs once on the main queue, after the merge, with
    // (nil, the stored VLChannel), (service error or nil, the document) for an error document, or
    // (nil, nil) for a reply that is not XML. `startingOffset` (nothing: 0) numbers the page's items;
    // `clearExistingData` detaches the channel's stored items that are not on this page. An import
    // whose store was restarted meanwhile writes nothing and completes with the store's error.
    static void handleXMLResponse(const fnd::Value& response, std::optional<std::uint64_t> startingOffset,
                                  bool clearExistingData, Completion completion);
    // The same import, called on the background queue of `service` (the store registered when the
    // request went out, whose queue the reply was parsed on): maps and saves there at once, so the
    // merge and the completion are the page's only trip to the main queue. When that store has been
    // invalidated since, the reply goes to handleXMLResponse on the main queue, which takes the store
    // registered then.
    static void importReplyOnStoreQueue(std::shared_ptr<VLCoreDataService> service,
                                        const fnd::Value& response,
                                        std::optional<std::uint64_t> startingOffset, bool clearExistingData,
                                        Completion completion);
    // The success block of search and suggestion requests: maps the reply on the main thread, refills
    // a stored search channel with the reply's items (or stores the whole channel), and completes.
    static Success searchOnSuccess(Completion completion);

    // ---- Sign-in state ----
    // Created on first use and kept in the password store.
    const std::string& deviceId();
    static std::string generateDeviceId();
    const std::optional<std::string>& deviceToken() const { return deviceToken_; }
    void setDeviceToken(std::optional<std::string> v) { deviceToken_ = std::move(v); }
    const std::optional<std::string>& identityGuid() const { return identityGuid_; }
    void setIdentityGuid(std::optional<std::string> v) { identityGuid_ = std::move(v); }
    const std::optional<std::string>& accountGuid() const { return accountGuid_; }
    void setAccountGuid(std::optional<std::string> v) { accountGuid_ = std::move(v); }
    const std::optional<std::string>& userName() const { return userName_; }
    void setUserName(std::optional<std::string> v) { userName_ = std::move(v); }

    // Observer of "VLNotificationLogOut": removes the stored sign-in and the cached account; the
    // device identifier stays. A notice that carries a failure (user info "error") leaves them.
    void loggedOut(const fnd::Notification& notification);
    // Whether a "VLNotificationLogOut" ends the sign-in: the user's own log-out (no "error") does; a
    // failure carried under "error" (maintenance, a time-out, a 5xx, a load without a channel) does
    // not. An authentication failure ends it through "VLNotificationAuthenticationRequired".
    static bool logOutEndsSignIn(const fnd::Notification& notification);

    // ---- URL utilities ----
    // The absolute string without its query.
    static std::string absolutePathWithoutQuery(const fnd::URL& url);
    // The query's pairs, each piece split at its first "=" and both sides percent-decoded (the
    // request builder encodes them again); a piece without "=" is skipped and a later key replaces
    // an earlier one.
    static fnd::Dictionary getParametersFromURL(const fnd::URL& url);

    // ---- Other ----
    // Cancels every running data task, then calls the completion once (on a background queue).
    void cancelTasksWithCompletion(std::function<void()> completion);
    // Installs the session-level authentication-challenge hook.
    void setupAuthenticationBlock();
    // The hook's answer: default handling in every case, so the platform's TLS verification decides
    // and no challenge is ever answered with a credential that would accept an unverified peer.
    static net::ChallengeDisposition authenticationChallengeDisposition(
        const net::AuthenticationChallenge& challenge);
    // A plain image download on the shared session: the URL's query becomes "language", "type" and
    // "deviceId"; "Accept: image/*"; no device headers. The completion gets (error, image or nothing).
    std::shared_ptr<net::DataTask> downloadImageWithURL(const fnd::URL& url, ImageCompletion completion);

    // Tests: replaces the source of the "language" value (the default is the locale's).
    void setLanguageProvider(LanguageProvider provider) { languageProvider_ = std::move(provider); }

  protected:
    explicit VLHTTPClient(const std::optional<std::string>& baseURL);

  private:
    std::weak_ptr<VLHTTPClient> weakSelf();
    // Removes the stored sign-in; the first failure (logged) is returned. `removed` hears the store's
    // outcome once it is stored (the first failure, logged too).
    fnd::Result<void> clearStoredSignIn(std::function<void(fnd::ErrorPtr)> removed = {});
    // Builds the request as commonRequestWithMethod does and hands it to `start`; a request that
    // cannot be built fails at once through `failure`.
    std::shared_ptr<net::DataTask> buildAndStart(
        const std::string& method, const std::string& path, const std::optional<fnd::Dictionary>& parameters,
        const std::function<std::shared_ptr<net::DataTask>(const net::Request&)>& start, Failure& failure);
    // Starts a built request; the blocks as in commonRequestWithMethod.
    std::shared_ptr<net::DataTask> startRequest(const net::Request& request, Success success,
                                                Failure failure);
    // GET of a catalogue page whose reply is parsed, mapped and saved on the registered store's
    // queue (importReplyOnStoreQueue); failures go to the standard failure block on the main queue.
    std::shared_ptr<net::DataTask> getPageAndImport(const std::string& path,
                                                    const std::optional<fnd::Dictionary>& parameters,
                                                    std::optional<std::uint64_t> startingOffset,
                                                    bool clearExistingItems, Completion completion);
    // The request of a URL that came from the feed, or the refusal of one that would carry the device
    // headers in clear (not https, loopback aside). Relative paths resolve against the base URL.
    fnd::Result<std::string> secureFeedURLString(const std::string& urlString) const;
    // `completion`, telling the bookmark cache how the service answered the position of `guid`'s title
    // sent to `url` for the signed-in account (and, when it was taken, sending the unsent ones).
    Completion bookmarkCompletion(const std::string& guid, const std::string& url, Completion completion);
    // A task that sends nothing and fails with `error` on the main queue.
    std::shared_ptr<net::DataTask> failAtOnce(const std::string& method, const std::string& url,
                                              fnd::ErrorPtr error, Failure failure);

    std::optional<std::string> deviceId_;
    std::optional<std::string> deviceToken_;
    std::optional<std::string> identityGuid_;
    std::optional<std::string> accountGuid_;
    std::optional<std::string> userName_;
    LanguageProvider languageProvider_;
    fnd::Subscription logOutObserver_;
    std::map<std::string, std::uint64_t> sessionSetUps_;
};
