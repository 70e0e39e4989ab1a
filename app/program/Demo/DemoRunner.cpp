/*
 * Walks a client session from tenant discovery to a printed catalogue outline as a chain of
 * asynchronous requests on the main run loop. runDemo parses the arguments, prepares the app
 * delegate and the reachability monitor, then starts a runner and blocks in the loop. Each
 * completion starts the next request or records a status and stops the loop, so the steps share
 * the runner's fields without locks. Folders are queued breadth first and paged in one at a time,
 * and the outline is told the channel of each. A watchdog thread stops the loop when time runs
 * out; runDemo recognises that by the runner not being finished.
 */
#include "Demo/DemoRunner.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>
#include <utility>

#include "API/SecurityManager.h"
#include "API/VLAccount.h"
#include "API/VLDiscriminator.h"
#include "API/VLDiscriminatorClient.h"
#include "API/VLErrorResponse.h"
#include "API/VLHTTPClient.h"
#include "Demo/CatalogueOutline.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLDataManager.h"
#include "Model/VLItem.h"
#include "Root/VLAppDelegate.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "net/Reachability.h"
#include "ui/Application.h"
#include "xml/Document.h"

#include "VantorBuildConfig.h"

namespace demo {

namespace {

// The client's own texts (the maintenance and geo-block screens, the sign-in alert, the network check).
constexpr const char* kMaintenanceMessage = "Vantor is currently down for maintenance.";
constexpr const char* kGeoBlockMessage =
    "Vantor is only available Sweden, Finland, Denmark, Norway, and Spain.";
constexpr const char* kNoNetworkMessage = "Sorry, No network connection is available at the moment.";
constexpr const char* kGenericMessage =
    "A problem has occured and the service may be temporarily unavailable.";
constexpr const char* kErrorTitle = "Error";

// The browsing screens' page size.
constexpr std::uint64_t kPageSize = 30;
// parseDemoOptions enforces this bound; the runner only compares levels with the depth that was
// chosen.
constexpr int kMaxDepth = 4;
// The problem text for --timeout spells this number out, so the two have to change together.
constexpr double kMaxTimeoutSeconds = 3600;

// A null error gives false, so callers may pass on an error they have not tested.
bool isServiceError(const fnd::ErrorPtr& error, int code) {
    return error && error->is(kVLServiceErrorDomain, code);
}

// An error without an attached response gives false, so a request that failed before any reply
// came is not taken for a refused token.
bool isUnauthorized(const fnd::ErrorPtr& error) {
    return error && error->response() && error->response()->statusCode == 401;
}

// Folds an absent and an empty text into one case, so that callers need a single test or value_or.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (text && !text->empty()) return text;
    return std::nullopt;
}

// The option name of an argument, without a value written after "=" (which may be a password).
std::string optionName(const std::string& argument) {
    // Without a '=' find returns npos and substr keeps the whole argument; "--depth=2" gives
    // "--depth".
    return argument.substr(0, argument.find('='));
}

// The start-up path as one object on the main run loop: each step starts a request whose completion
// (main queue) starts the next step, or ends the run with the text the client shows for the failure.
class DemoRunner : public std::enable_shared_from_this<DemoRunner> {
  public:
    DemoRunner(DemoOptions options, std::ostream& out) : options_(std::move(options)), out_(out) {}

    // The runner must already be owned by a shared_ptr. Otherwise weak_from_this in guarded is
    // empty and each completion would be dropped without a word.
    void start() { discoverTenant(); }
    bool isFinished() const { return finished_; }
    DemoStatus status() const { return status_; }

    // Cancels what still runs; late completions find the runner gone or finished and do nothing.
    void tearDown() {
        // Both tests are needed: the shared client is set up only once discovery has answered, so
        // a run that timed out before that may have none.
        if (discriminatorClient_) discriminatorClient_->invalidateSessionCancelingTasks(true);
        if (auto client = VLHTTPClient::sharedClient()) client->invalidateSessionCancelingTasks(true);
    }

  private:
    // One folder waiting to be loaded. Level 1 is an item of the root menu, level 2 an item inside
    // such a folder.
    struct Folder {
        std::string guid;
        std::string path;
        int level = 1;
    };

    // A completion that runs only while the runner exists and has not finished.
    template <class... Args, class F>
    std::function<void(Args...)> guarded(F step) {
        // The weak pointer keeps a pending request from prolonging the runner's life, and the
        // locked one holds it for the length of the step. The test of finished_ makes the first
        // ending final: a later completion can neither print nor change the status.
        return [weak = weak_from_this(), step = std::move(step)](Args... args) {
            auto self = weak.lock();
            if (!self || self->finished_) return;
            step(*self, std::forward<Args>(args)...);
        };
    }

    // ---- Tenant discovery ----
    void discoverTenant() {
        // Kept in a field rather than a local so that tearDown can cancel a discovery still under
        // way.
        discriminatorClient_ = VLDiscriminatorClient::create();
        discriminatorClient_->getTenantDiscriminatorWithCompletion(
            guarded<fnd::ErrorPtr, fnd::Value>([](DemoRunner& self, fnd::ErrorPtr error, fnd::Value reply) {
                self.tenantDiscovered(std::move(error), reply);
            }));
    }

    void tenantDiscovered(fnd::ErrorPtr error, const fnd::Value& reply) {
        if (error) {
            // As the shell does: no back-end host until a later discovery succeeds.
            VLHTTPClient::initSharedClientWithHost(std::nullopt);
            fail(DemoStatus::ServiceUnavailable, userFacingMessage(error, nullptr));
            return;
        }
        auto discriminator = VLDiscriminator::initSharedDiscriminatorWithJSON(reply);
        // A tenant without a name ends the run before the shared client is given a host.
        const auto tenantName = VLDiscriminator::stringForRegionTenant(discriminator->currentTenant());
        if (!tenantName) {
            fail(DemoStatus::ServiceUnavailable, localized(kErrorTitle) + ": " + localized(kGenericMessage));
            return;
        }
        // A new tenant has another catalogue: the store is emptied first.
        if (discriminator->currentTenantChanged())
            VLAppDelegate::sharedAppDelegate()->setupCacheAndForceClear(true);
        // Has to come before signIn, which uses the shared client without a null test.
        VLHTTPClient::initSharedClientWithHost(discriminator->url());
        out_ << "Tenant: " << *tenantName << "\n";
        out_ << "Country: " << nonEmpty(discriminator->countryCode()).value_or("(none)") << "\n";
        signIn();
    }

    // ---- Sign-in ----
    void signIn() {
        auto client = VLHTTPClient::sharedClient();
        if (options_.user) {
            const std::string user = *options_.user;
            // parseDemoOptions lets a run through with a user only when a password came too, so
            // the empty fallback is not used from runDemo.
            client->loginSubscriberWithUserName(
                user, options_.password.value_or(std::string()),
                guarded<fnd::ErrorPtr, std::shared_ptr<fnd::Object>>(
                    [user](DemoRunner& self, fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
                        // Every sign-in reply starts the catalogue store afresh, as the sign-in screen does.
                        VLAppDelegate::sharedAppDelegate()->restartCoreDataStack();
                        if (error) {
                            self.fail(self.statusFor(error, DemoStatus::SignInFailed),
                                      userFacingMessage(error, result));
                            return;
                        }
                        self.out_ << "Signed in as: " << user << "\n";
                        self.setUpHomeTenant();
                    }));
            return;
        }
        // The stored sign-in counts when both the device token and the user name are there.
        const auto userName = nonEmpty(client->userName());
        // isUserAuthenticated has to agree as well. No sign-in request is made on this branch, so
        // a stored token that the back end refuses shows up at a later step, where statusFor turns
        // the 401 into SignInFailed.
        if (SecurityManager::isUserAuthenticated() && nonEmpty(client->deviceToken()) && userName) {
            out_ << "Signed in as: " << *userName << " (stored sign-in)\n";
            setUpHomeTenant();
            return;
        }
        fail(DemoStatus::SignInFailed, "Not signed in: run vantor with --user and --password.");
    }

    // ---- Account and home tenant ----
    void setUpHomeTenant() {
        auto discriminator = VLDiscriminator::sharedDiscriminator();
        discriminator->setupHomeTenantWithSuccess(
            guarded<>([](DemoRunner& self) {
                self.printAccount();
                self.loadRootMenu();
            }),
            guarded<fnd::ErrorPtr>([](DemoRunner& self, fnd::ErrorPtr error) {
                // Only these two failures end the run here. Any other, a 401 included, costs the
                // name and home tenant lines but still leads on to the root menu.
                if (isServiceError(error, VLServiceError::Maintenance) ||
                    isServiceError(error, VLServiceError::GeoBlocked)) {
                    self.fail(DemoStatus::ServiceUnavailable, userFacingMessage(error, nullptr));
                    return;
                }
                // The shell goes on without the home tenant; so does the demo.
                self.out_ << "Account: unavailable\n";
                self.loadRootMenu();
            }));
    }

    // The "Account:" label is written even when no account is cached, with nothing after it.
    // Absent or empty parts are left out one by one, so an account with only a country "SE" prints
    // "Account: (SE)".
    void printAccount() {
        auto account = VLAccount::cachedAccount();
        auto discriminator = VLDiscriminator::sharedDiscriminator();
        out_ << "Account:";
        if (account) {
            for (const auto& name : {account->firstName(), account->lastName()})
                if (auto text = nonEmpty(name)) out_ << " " << *text;
            if (auto country = nonEmpty(account->country())) out_ << " (" << *country << ")";
        }
        out_ << "\n";
        const auto home = VLDiscriminator::stringForRegionTenant(discriminator->homeTenant());
        out_ << "Home tenant: " << home.value_or("unknown") << "\n";
    }

    // ---- Root menu, Family mode ----
    void loadRootMenu() {
        VLDataManager::loadRootMenuItemsWithCompletion(guarded<fnd::ErrorPtr, std::shared_ptr<VLChannel>>(
            [](DemoRunner& self, fnd::ErrorPtr error, std::shared_ptr<VLChannel> root) {
                // The channel decides, not the error: a menu that arrives together with an error
                // is still used.
                if (!root) {
                    self.fail(self.statusFor(error, DemoStatus::ServiceUnavailable),
                              userFacingMessage(error, nullptr));
                    return;
                }
                self.checkFamilyMode(std::move(root));
            }));
    }

    void checkFamilyMode(std::shared_ptr<VLChannel> root) {
        // The step captures the shared pointer, which keeps the menu alive until the answer
        // arrives.
        VLDiscriminator::sharedDiscriminator()->allowsKidsMode(
            guarded<bool, fnd::ErrorPtr>([root](DemoRunner& self, bool allowed, fnd::ErrorPtr error) {
                // Unlike a failed home tenant set-up, any error here ends the run before a folder
                // is loaded.
                if (error) {
                    self.fail(self.statusFor(error, DemoStatus::ServiceUnavailable),
                              userFacingMessage(error, nullptr));
                    return;
                }
                self.out_ << "Family mode: " << (allowed ? "offered" : "not offered") << "\n";
                self.enqueueFolders(*root, 1);
                self.loadNextFolder();
            }));
    }

    // ---- Folders, page by page ----
    void enqueueFolders(const VLChannel& channel, int level) {
        for (const auto& item : channel.items()) {
            if (item->itemType() != VLItemType::Folder) continue;
            const std::string guid = item->guid();
            // insert reports false for a guid queued earlier in the run, so a folder listed in
            // several places, or inside itself, is loaded once. Without this a cycle would be
            // followed down to the depth limit. Items without a guid are skipped, as the outline
            // could not find them again.
            if (guid.empty() || !seen_.insert(guid).second) continue;
            std::string path = item->link();
            // An item without a link gets a path made from its guid: "movies" becomes
            // "browse/movies".
            if (path.empty()) path = "browse/" + guid;
            // Added at the back and taken from the front, so all folders of one level are loaded
            // before those of the next.
            pending_.push_back({guid, std::move(path), level});
        }
    }

    void loadNextFolder() {
        if (pending_.empty()) {
            finishWithOutline();
            return;
        }
        // current_ stays the same for all pages of this folder; loadPage and pageLoaded read the
        // path, guid and level from it.
        current_ = pending_.front();
        pending_.pop_front();
        // The growth test in pageLoaded compares pages of one folder, so the count of the folder
        // before must not carry over.
        storedCount_ = 0;
        loadPage(0);
    }

    void loadPage(std::uint64_t offset) {
        // Only the request at offset 0 asks for existing items to be cleared. Later pages add to
        // the stored channel, and pageLoaded relies on its count growing.
        VLHTTPClient::sharedClient()->browseToPath(
            current_.path, offset, kPageSize, std::nullopt, true, false, /*clearExistingItems=*/offset == 0,
            guarded<fnd::ErrorPtr, std::shared_ptr<fnd::Object>>(
                [offset](DemoRunner& self, fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
                    self.pageLoaded(std::move(error), std::move(result), offset);
                }));
    }

    void pageLoaded(fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result, std::uint64_t offset) {
        // The cast gives null for a missing result or one of another type, so a reply that is no
        // channel fails even without an error. The uncast result goes to userFacingMessage, which
        // may find the back end's own text in it.
        auto channel = std::dynamic_pointer_cast<VLChannel>(result);
        if (error || !channel) {
            fail(statusFor(error, DemoStatus::ServiceUnavailable), userFacingMessage(error, result));
            return;
        }
        // Noted only after a usable page, so the outline never looks for a folder whose first
        // request failed.
        outline_.noteLoadedFolder(current_.guid, channel->channelID());
        const std::size_t stored = channel->itemsCount();
        const bool grew = stored > storedCount_;
        storedCount_ = stored;
        // With a total of 65 the offsets are 0, 30 and 60; next is then 90 and the paging ends. A
        // total of exactly 30 takes one page, since 30 < 30 is false.
        const std::uint64_t next = offset + kPageSize;
        // The next page while the folder has more; a page that adds nothing ends the folder, so a
        // total the back end cannot fill never loops.
        if (auto total = channel->totalResults();
            total && *total > 0 && next < std::uint64_t(*total) && grew) {
            loadPage(next);
            return;
        }
        // Reached after the last page, so the subfolders of all pages are seen. With a depth of 1
        // a level 1 folder queues nothing; with 2 its folders are queued at level 2 and go no
        // further.
        if (current_.level < options_.depth) enqueueFolders(*channel, current_.level + 1);
        loadNextFolder();
    }

    void finishWithOutline() {
        // A false result means no root menu could be read back; the tenant and account lines have
        // been printed by then.
        if (!outline_.write(out_, *VLCoreDataService::registeredService())) {
            fail(DemoStatus::ServiceUnavailable, localized(kGenericMessage));
            return;
        }
        finish(DemoStatus::Ok);
    }

    // ---- Ending ----
    // A refused device token reads as "not signed in" rather than as a service failure.
    DemoStatus statusFor(const fnd::ErrorPtr& error, DemoStatus otherwise) const {
        // Tested before the 401, so a maintenance or geo-block error that also carries that status
        // still counts as unavailable. A null error falls through to the caller's choice.
        if (isServiceError(error, VLServiceError::Maintenance) ||
            isServiceError(error, VLServiceError::GeoBlocked))
            return DemoStatus::ServiceUnavailable;
        if (isUnauthorized(error)) return DemoStatus::SignInFailed;
        return otherwise;
    }

    // Does not leave the calling step: a caller with more code below has to return after it, or
    // the chain would go on past the end.
    void fail(DemoStatus status, const std::string& message) {
        out_ << message << "\n";
        finish(status);
    }

    // finished_ is what silences later completions, and runDemo reads it once the loop has
    // returned to tell an ended run from a timeout.
    void finish(DemoStatus status) {
        finished_ = true;
        status_ = status;
        out_.flush();
        fnd::RunLoop::main().stop();
    }

    DemoOptions options_;
    // A reference, so the stream must outlive the runner.
    std::ostream& out_;
    std::shared_ptr<VLDiscriminatorClient> discriminatorClient_;
    std::deque<Folder> pending_;
    // Guids ever queued. They are not removed when a folder is done, so the check covers the whole
    // run.
    std::set<std::string> seen_;
    Folder current_;
    // Items stored for current_ after its latest page, 0 before the first.
    std::size_t storedCount_ = 0;
    CatalogueOutline outline_;
    bool finished_ = false;
    DemoStatus status_ = DemoStatus::Ok;
};

// Stops the main run loop once `seconds` of real time have passed, unless dismissed first. Real time
// on purpose: it guards the whole run, whatever clock the run loop reads.
class Watchdog {
  public:
    explicit Watchdog(double seconds)
        : thread_([this, seconds] {
              std::unique_lock lock(mutex_);
              // With a predicate, wait_for returns the predicate's final value. A spurious wake-up
              // therefore does not stop the loop, and a dismissal made before the wait began is
              // noticed at once.
              if (!wake_.wait_for(lock, std::chrono::duration<double>(seconds),
                                  [this] { return dismissed_; }))
                  fnd::RunLoop::main().stop();
          }) {}
    ~Watchdog() {
        {
            // Setting the flag under the mutex keeps it from slipping in between the thread's test
            // and its wait. The notification would then be lost and the join below would last
            // until the full timeout.
            std::lock_guard lock(mutex_);
            dismissed_ = true;
        }
        wake_.notify_all();
        // The thread uses the mutex, the condition and the flag, so it has to end before they are
        // destroyed.
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool dismissed_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace

std::optional<DemoOptions> parseDemoOptions(const std::vector<std::string>& arguments, std::string* problem) {
    DemoOptions options;
    // Lets each failing branch set the problem and return in one statement; a null `problem` is
    // allowed.
    auto report = [problem](std::string text) -> std::optional<DemoOptions> {
        if (problem) *problem = std::move(text);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Moves i past the value it takes, so the loop does not read that value as an option. It
        // gives null at the end of the list. Whatever follows is taken as it stands, even if it
        // starts with '-'.
        auto value = [&]() -> const std::string* {
            return i + 1 < arguments.size() ? &arguments[++i] : nullptr;
        };
        if (argument == "--version") {
            options.showVersion = true;
        } else if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
        } else if (argument == "--user" || argument == "--password") {
            const std::string* text = value();
            if (!text) return report(argument + " needs a value");
            (argument == "--user" ? options.user : options.password) = *text;
        } else if (argument == "--depth") {
            const std::string* text = value();
            char* end = nullptr;
            long depth = text ? std::strtol(text->c_str(), &end, 10) : 0;
            // strtol leaves `end` at the first character it could not use, so "2x" and "abc" are
            // refused by *end. The null test comes first because `end` is still null when no value
            // was given. A number too large for long is clamped to its limit, which the range test
            // refuses.
            if (!text || text->empty() || *end || depth < 1 || depth > kMaxDepth)
                return report("--depth needs a number from 1 to " + std::to_string(kMaxDepth));
            options.depth = static_cast<int>(depth);
        } else if (argument == "--timeout") {
            const std::string* text = value();
            char* end = nullptr;
            double seconds = text ? std::strtod(text->c_str(), &end) : 0;
            // Written as !(seconds > 0) so that NaN, which strtod accepts as "nan" and which fails
            // every ordering comparison, is refused too. An infinite value is caught by the upper
            // limit.
            if (!text || text->empty() || *end || !(seconds > 0) || seconds > kMaxTimeoutSeconds)
                return report("--timeout needs a number of seconds up to 3600");
            options.timeoutSeconds = seconds;
        } else if (!argument.empty() && argument[0] == '-') {
            // The option names above are compared whole, so the form "--depth=2" also ends here.
            return report("unknown option " + optionName(argument));
        } else {
            return report("unexpected argument");
        }
    }
    // The pair is checked after the loop because the two may come in either order. Version and
    // help need no sign-in and are exempt.
    if (!options.showVersion && !options.showHelp && options.user.has_value() != options.password.has_value())
        return report("--user and --password go together");
    return options;
}

std::string demoUsage() {
    return "usage: vantor [--user EMAIL --password PASSWORD] [--depth N] [--timeout SECONDS]\n"
           "       vantor --version | --help\n"
           "       vantor app [OPTIONS]   the application shell (see vantor app --help)\n"
           "Runs the client's start-up against the discriminator of VANTOR_DISCRIMINATOR_HOST: tenant\n"
           "discovery, sign-in (or the stored sign-in), account, root menu, and every root-menu folder\n"
           "paged in (--depth 2: one level deeper); prints the catalogue outline from the local store.\n"
           "Exit status: 0 done, 1 service unavailable, 2 usage, 3 not signed in, 4 timed out.\n";
}

// The order of the tests is the precedence of the texts. `error` and `result` may both be null,
// which leaves the no-network or the generic text.
std::string userFacingMessage(const fnd::ErrorPtr& error, const std::shared_ptr<fnd::Object>& result) {
    if (isServiceError(error, VLServiceError::Maintenance)) return localized(kMaintenanceMessage);
    if (isServiceError(error, VLServiceError::GeoBlocked)) return localized(kGeoBlockMessage);
    if (error && error->domain() == kVLHTTPClientErrorDomain) return error->localizedDescription();
    // Comes before the reply is read, so while the network is unreachable a message inside the
    // result is not shown.
    if (net::ReachabilityManager::shared().networkReachabilityStatus() ==
        net::ReachabilityStatus::NotReachable)
        return localized(kNoNetworkMessage);
    if (auto document = std::dynamic_pointer_cast<xml::Document>(result)) {
        auto reply = VLErrorResponse::fromXMLNode(document->documentNode());
        // Two tests: one for the outer result of the parse, one for the response it holds.
        if (reply && *reply) {
            if (auto message = nonEmpty((*reply)->userMessage())) return *message;
        }
    }
    return localized(kGenericMessage);
}

int runDemo(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::string problem;
    auto options = parseDemoOptions(arguments, &problem);
    if (!options) {
        err << "vantor: " << problem << "\n" << demoUsage();
        return static_cast<int>(DemoStatus::Usage);
    }
    // Help is tested before version, so with both flags only the usage is printed. Either way the
    // return comes before any launch step.
    if (options->showHelp) {
        out << demoUsage();
        return static_cast<int>(DemoStatus::Ok);
    }
    if (options->showVersion) {
        out << "vantor " << VANTOR_VERSION << "\n";
        return static_cast<int>(DemoStatus::Ok);
    }

    // The launch steps the data path needs: the catalogue store and caches, the observers, and the
    // network monitor the failure texts consult.
    // (Not the whole launch: that also shows windows and routes, which is `vantor app`.)
    auto delegate = VLAppDelegate::sharedAppDelegate();
    delegate->setupAnalytics();
    // No forced clearing at launch; tenantDiscovered asks for that once it knows that the tenant
    // has changed.
    delegate->setupCacheAndForceClear(false);
    net::ReachabilityManager::shared().startMonitoring();

    // make_shared gives the runner the shared ownership that guarded depends on.
    auto runner = std::make_shared<DemoRunner>(*options, out);
    {
        // Created before start so that its time covers the first request. The inner scope
        // dismisses and joins it as soon as run returns, so it cannot stop the main loop during
        // the clean-up below.
        Watchdog watchdog(options->timeoutSeconds);
        runner->start();
        fnd::RunLoop::main().run();
    }
    DemoStatus status = runner->status();
    // If the watchdog stopped the loop, the runner's status is still its initial Ok and has to be
    // replaced, or a timeout would exit with 0.
    if (!runner->isFinished()) {
        err << "vantor: no answer within " << options->timeoutSeconds << " seconds\n";
        status = DemoStatus::TimedOut;
    }
    runner->tearDown();
    delegate->applicationWillTerminate(ui::Application::shared());
    out.flush();
    return static_cast<int>(status);
}

}  // namespace demo
