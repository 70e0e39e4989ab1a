// The content-loading base: its status machine as one table (overlays, activity indicator, hooks in
// order) and the load outcomes. (A browsing screen loading through it from the local back end is in
// tests/app/kit/ScreenKit/BrowsingLoadTests.cpp.)

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "API/VLHTTPClient.h"
#include "Model/VLChannel.h"
#include "Views/MTLoadingViewController.h"
#include "Views/VLActivityIndicatorView.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "foundation/Queues.h"
#include "net/Reachability.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"
#include "ui/Window.h"
#include "uitest/ControlTestSupport.h"

namespace {

using Journal = std::shared_ptr<std::vector<std::string>>;
using S = MTLoadingStatus;

// An overlay that writes what the base asks of it; animateIn/animateHide set the alpha at once.
class JournalOverlay : public ui::View, public MTLoadingView {
  public:
    // Starts each entry, so that calls to the two overlays can be told apart in the one journal
    // they share.
    std::string name;
    // Shared with the fixture and, in the scripted tests, with the screen, which gives one order
    // across all the writers. It must be set before the base calls the overlay, because the
    // methods below dereference it unchecked.
    Journal journal;
    // With no fade to wait for, a test can read the alpha right after the status that caused it.
    void animateIn() override {
        journal->push_back(name + ".animateIn");
        setAlpha(1);
    }
    void animateHide() override {
        journal->push_back(name + ".animateHide");
        setAlpha(0);
    }
    void setContentHidden(bool hidden) override {
        journal->push_back(name + ".contentHidden(" + (hidden ? "YES" : "NO") + ")");
    }
};

// A screen that adopts the load contract and writes each hook; its completions are called by the test.
class ScriptedScreen : public MTLoadingViewController, public MTContentLoadProtocol {
  public:
    // Empty until the test assigns it. That has to happen before view(), since loading the view
    // sets the initial status and setLoadingStatus() writes here at once.
    Journal journal;
    // Loads begun and not yet answered, oldest first. A load stays open until the test calls
    // complete(), so the state in between can be checked.
    std::vector<MTLoadCompletion> pending;
    // What loadSuccess() answers: false makes a load that came back without an error end as
    // Failed.
    bool usable = true;
    std::shared_ptr<fnd::OperationQueue> queue = std::make_shared<fnd::OperationQueue>("screen");

    // Writes before passing the status on, so "status n" stands ahead of the overlay calls it
    // causes. The number is the enumeration's value, such as 5 for Loaded.
    void setLoadingStatus(MTLoadingStatus status) override {
        journal->push_back("status " + std::to_string(static_cast<int>(status)));
        MTLoadingViewController::setLoadingStatus(status);
    }
    void loadContentIgnoreCache(bool ignoreCache, MTLoadCompletion completion) override {
        journal->push_back(std::string("loadContent(") + (ignoreCache ? "YES" : "NO") + ")");
        pending.push_back(std::move(completion));
    }
    bool loadSuccess(const std::shared_ptr<fnd::Object>&) override {
        journal->push_back("loadSuccess");
        return usable;
    }
    void loadFailed(const fnd::ErrorPtr& error) override {
        journal->push_back("loadFailed " + std::to_string(error->code()));
    }
    void loadCancelled(const fnd::ErrorPtr& error) override {
        journal->push_back("loadCancelled " + std::to_string(error->code()));
    }
    // The entry shows when the base asks for the queue, which is the trace these tests have of its
    // cancelling.
    std::shared_ptr<fnd::OperationQueue> networkOperationQueue() override {
        journal->push_back("networkOperationQueue");
        return queue;
    }
    // A dash stands for a missing overlay, so "configure(-,-)" is a screen that was given neither.
    void configureStatusLoadView(const std::shared_ptr<ui::View>& loading,
                                 const std::shared_ptr<ui::View>& failed) override {
        journal->push_back(std::string("configure(") + (loading ? "loading" : "-") + "," +
                           (failed ? "failed" : "-") + ")");
    }
    // Answers the oldest open load and needs at least one in `pending`. The completion is taken
    // out of the list before it is called, so a load started from inside it could not disturb the
    // entry in use. A result object goes along even with an error, so the error alone has to
    // decide the outcome.
    void complete(fnd::ErrorPtr error) {
        auto completion = std::move(pending.front());
        pending.erase(pending.begin());
        completion(std::move(error), std::make_shared<fnd::Object>());
    }
};

// A screen that carries the overlays without adopting the contract.
class PlainScreen : public MTLoadingViewController {};

class LoadingBaseTest : public ctltest::ControlFixture {
  protected:
    // The overlays are set before anything loads the view, which is when the base adds them. A
    // ScriptedScreen comes back without its journal, as PlainScreen has no such field; the caller
    // assigns it.
    template <class Screen>
    std::shared_ptr<Screen> makeScreen(bool withOverlays = true) {
        auto screen = ui::ViewController::create<Screen>();
        if (withOverlays) {
            screen->setLoadingView(overlay("loading"));
            screen->setFailedView(overlay("failed"));
        }
        return screen;
    }
    std::shared_ptr<JournalOverlay> overlay(const char* name) {
        auto view = ui::View::create<JournalOverlay>();
        view->name = name;
        view->journal = journal_;
        return view;
    }
    // The name of the overlay in front, or "-".
    static std::string front(ui::ViewController& screen) {
        // Later subviews lie in front, so the last one is the topmost.
        const auto& subviews = screen.view()->subviews();
        if (subviews.empty()) return "-";
        auto top = std::dynamic_pointer_cast<JournalOverlay>(subviews.back());
        return top ? top->name : "-";
    }
    // Empties the shared vector itself rather than replacing it, so the overlays and screens that
    // hold the same pointer go on writing to the journal the test reads. Called without using the
    // result, it discards the entries of a set-up step.
    std::vector<std::string> take() { return std::exchange(*journal_, {}); }
    // The indicator belongs to the application, not to a screen, so a screen left loading by one
    // step would show up in the checks of the next.
    bool indicator() { return ui::Application::shared().isNetworkActivityIndicatorVisible(); }
    fnd::ErrorPtr error(const char* domain, int code) { return fnd::Error::make(domain, code); }

    Journal journal_ = std::make_shared<std::vector<std::string>>();
};

TEST_F(LoadingBaseTest, EveryStatusDrivesTheOverlaysAndTheIndicator) {
    using V = std::vector<std::string>;
    struct Row {
        S from;
        S to;
        V calls;
        bool indicatorAfter;
        // The topmost overlay, which may be transparent. Loaded to Paging gives "failed" because
        // that view was added last and nothing was brought forward, while Loading to Loaded keeps
        // "loading" in front although it has faded out.
        const char* front;
    };
    // Each row starts from `from` with the indicator held by this screen (except from Loaded/Failed,
    // which released it), then sets `to`.
    const Row rows[] = {
        {S::Loaded, S::Initial, {"loading.animateIn", "loading.contentHidden(YES)"}, false, "loading"},
        {S::Loaded,
         S::Loading,
         {"loading.animateIn", "loading.contentHidden(NO)", "failed.animateHide"},
         true,
         "loading"},
        {S::Loaded,
         S::Reloading,
         {"loading.animateIn", "loading.contentHidden(NO)", "failed.animateHide"},
         true,
         "loading"},
        // The loading overlay is shown already: not animated again.
        {S::Loading, S::Loading, {"loading.contentHidden(NO)", "failed.animateHide"}, true, "loading"},
        {S::Loading, S::Reloading, {"loading.contentHidden(NO)", "failed.animateHide"}, true, "loading"},
        {S::Loaded, S::Paging, {}, true, "failed"},
        {S::Loading, S::Paging, {}, true, "loading"},
        {S::Loading, S::Failed, {"failed.animateIn", "loading.animateHide"}, false, "failed"},
        // Applied again when the value does not change.
        {S::Failed, S::Failed, {"failed.animateIn", "loading.animateHide"}, false, "failed"},
        {S::Loading, S::Loaded, {"loading.animateHide", "failed.animateHide"}, false, "loading"},
        {S::Loading, S::Cancelled, {"loading.animateHide", "failed.animateHide"}, false, "loading"},
        // Unknown values are stored and change nothing.
        {S::Loading, static_cast<S>(7), {}, true, "loading"},
        {S::Loaded, static_cast<S>(-1), {}, false, "failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(int(row.from)) + " -> " + std::to_string(int(row.to)));
        // A PlainScreen gets no initial status when its view loads, so the journal holds just what
        // the two statuses below cause.
        auto screen = makeScreen<PlainScreen>();
        screen->view();
        screen->setLoadingStatus(row.from);
        // Drops the calls made by reaching `from`, leaving those of the step to `to`.
        take();
        screen->setLoadingStatus(row.to);
        EXPECT_EQ(screen->loadingStatus(), row.to);
        EXPECT_EQ(take(), row.calls);
        EXPECT_EQ(indicator(), row.indicatorAfter);
        EXPECT_EQ(front(*screen), row.front);
        // The test holds the last reference, so this destroys the screen. In the rows that end
        // with the indicator on, such as Loading to Paging, the release alone must turn it off.
        screen.reset();
        EXPECT_FALSE(indicator()) << "a released screen gives the indicator back";
    }
}

TEST_F(LoadingBaseTest, OverlaysAreAddedTransparentAndTheInitialStatusComesOnlyToAdopters) {
    auto plain = makeScreen<PlainScreen>();
    plain->view();
    ASSERT_EQ(plain->view()->subviews().size(), 2u);
    EXPECT_EQ(plain->view()->subviews()[1], plain->failedView()) << "the failed view lies above";
    for (const auto& overlayView : plain->view()->subviews()) {
        EXPECT_EQ(overlayView->alpha(), 0);
        EXPECT_EQ(overlayView->frame(), plain->view()->bounds());
    }
    EXPECT_TRUE(take().empty()) << "no status, no overlay call for a screen that does not load";

    auto adopter = makeScreen<ScriptedScreen>();
    // Assigned before view(), whose initial status already writes to it.
    adopter->journal = journal_;
    adopter->view();
    EXPECT_EQ(take(), (std::vector<std::string>{"status 0", "loading.animateIn", "loading.contentHidden(YES)",
                                                "configure(loading,failed)"}));
    EXPECT_FALSE(indicator()) << "Initial leaves the indicator alone";

    // Without overlays the status is still set and the configure hook still runs, with null for
    // both views.
    auto bare = makeScreen<ScriptedScreen>(false);
    bare->journal = journal_;
    bare->view();
    EXPECT_EQ(take(), (std::vector<std::string>{"status 0", "configure(-,-)"}));
}

TEST_F(LoadingBaseTest, EachOutcomeCallsItsHookBeforeTheStatus) {
    using V = std::vector<std::string>;
    struct Row {
        const char* name;
        fnd::ErrorPtr error;
        // Matters in the two rows without an error; in the others loadSuccess() is not asked. The
        // code -999 leads to Cancelled whatever the domain, while -1001 and 1009 lead to Failed.
        bool usable;
        V calls;
        S status;
        double failedAlpha;
    };
    const Row rows[] = {
        {"success",
         nullptr,
         true,
         {"loadSuccess", "status 5", "loading.animateHide", "failed.animateHide"},
         S::Loaded,
         0},
        {"unusable",
         nullptr,
         false,
         {"loadSuccess", "status 4", "failed.animateIn", "loading.animateHide"},
         S::Failed,
         1},
        {"cancelled, URL domain",
         error(fnd::kURLErrorDomain, -999),
         true,
         {"loadCancelled -999", "status 6", "loading.animateHide", "failed.animateHide"},
         S::Cancelled,
         0},
        {"cancelled, any domain",
         error("VLHTTPClient", -999),
         true,
         {"loadCancelled -999", "status 6", "loading.animateHide", "failed.animateHide"},
         S::Cancelled,
         0},
        {"timed out",
         error(fnd::kURLErrorDomain, -1001),
         true,
         {"loadFailed -1001", "status 4", "failed.animateIn", "loading.animateHide"},
         S::Failed,
         1},
        {"service error",
         error("com.vantorlumeno", 1009),
         true,
         {"loadFailed 1009", "status 4", "failed.animateIn", "loading.animateHide"},
         S::Failed,
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto screen = makeScreen<ScriptedScreen>();
        screen->journal = journal_;
        screen->usable = row.usable;
        // Becoming the root makes the screen appear, and appearing starts the load.
        window()->setRootViewController(screen);
        // Status 0 comes with the view and status 3, Loading, with the appearance. The second
        // brings no "loading.animateIn", because Initial has already shown that overlay and just
        // its content was hidden.
        EXPECT_EQ(take(), (V{"status 0", "loading.animateIn", "loading.contentHidden(YES)",
                             "configure(loading,failed)", "networkOperationQueue", "status 3",
                             "loading.contentHidden(NO)", "failed.animateHide", "loadContent(NO)"}));
        EXPECT_TRUE(indicator());
        screen->complete(row.error);
        EXPECT_EQ(take(), row.calls);
        EXPECT_EQ(screen->loadingStatus(), row.status);
        EXPECT_EQ(screen->failedView()->alpha(), row.failedAlpha);
        EXPECT_FALSE(indicator());
        // Taking the screen off the window asks for the queue once more but writes no status, so
        // the outcome checked above stays as it was.
        window()->setRootViewController(nullptr);
        EXPECT_EQ(take(), V{"networkOperationQueue"}) << "cancelled when the screen goes";
    }
}

TEST_F(LoadingBaseTest, AppearingLoadsUnlessLoadedAndLeavingStopsTheIndicatorButNotTheStatus) {
    using V = std::vector<std::string>;
    auto screen = makeScreen<ScriptedScreen>();
    screen->journal = journal_;
    window()->setRootViewController(screen);
    // Drops the entries of the first appearance, leaving those of the departure to be checked.
    take();
    // Leaving while loading: indicator off, queue cancelled, status kept until the completion comes.
    window()->setRootViewController(nullptr);
    EXPECT_EQ(take(), V{"networkOperationQueue"});
    EXPECT_FALSE(indicator());
    EXPECT_EQ(screen->loadingStatus(), S::Loading);
    // The test still holds the screen, so a completion that comes after it left the window is
    // applied as usual. Cancelled is not Loaded, which is why the next appearance loads.
    screen->complete(error(fnd::kURLErrorDomain, -999));
    EXPECT_EQ(screen->loadingStatus(), S::Cancelled);
    take();

    // A cancelled screen loads again when shown; a loaded one does not.
    window()->setRootViewController(screen);
    EXPECT_EQ(screen->loadingStatus(), S::Loading);
    screen->complete(nullptr);
    window()->setRootViewController(nullptr);
    take();
    window()->setRootViewController(screen);
    EXPECT_EQ(take(), V{}) << "nothing at all for a loaded screen";
    EXPECT_EQ(screen->loadingStatus(), S::Loaded);

    // Reloading a loaded screen on purpose ignores the cache.
    screen->reloadContent(true);
    // A reload from Loaded sets status 1, where a first appearance sets 3. The loading overlay had
    // been hidden, so it is animated in again, and the true passed in reaches the hook as YES.
    EXPECT_EQ(take(), (V{"networkOperationQueue", "status 1", "loading.animateIn",
                         "loading.contentHidden(NO)", "failed.animateHide", "loadContent(YES)"}));
    // A second load does not wait for the first; each completion sets the status as it comes.
    screen->reloadContent(false);
    EXPECT_EQ(screen->pending.size(), 2u);
    // Answers the reload that ignored the cache. The screen counts as Loaded although the later
    // one is still open, and that one's error then turns it to Failed.
    screen->complete(nullptr);
    EXPECT_EQ(screen->loadingStatus(), S::Loaded);
    screen->complete(error(fnd::kURLErrorDomain, -1009));
    EXPECT_EQ(screen->loadingStatus(), S::Failed);

    // A status outside the enumeration is not Loaded: the next appearance loads.
    screen->setLoadingStatus(static_cast<S>(7));
    // The screen has to leave first, since it is an appearance that looks at the status.
    window()->setRootViewController(nullptr);
    take();
    window()->setRootViewController(screen);
    EXPECT_EQ(screen->loadingStatus(), S::Loading);
    window()->setRootViewController(nullptr);
}

TEST_F(LoadingBaseTest, TwoScreensLoadingKeepTheIndicatorOnUntilBothFinish) {
    auto first = makeScreen<ScriptedScreen>();
    auto second = makeScreen<ScriptedScreen>();
    // The list holds copies of the two pointers, so the loop works on the same screens that are
    // completed below.
    for (auto& screen : {first, second}) {
        screen->journal = journal_;
        screen->view();
        // Starts a load with no window and no appearance; loading the view is enough.
        screen->reloadContent(false);
    }
    EXPECT_TRUE(indicator());
    // The first screen gives up its own hold on the indicator and leaves the second's. A success
    // here and a timeout below must both release it.
    first->complete(nullptr);
    EXPECT_TRUE(indicator()) << "the second screen still loads";
    second->complete(error(fnd::kURLErrorDomain, -1001));
    EXPECT_FALSE(indicator());
}

TEST_F(LoadingBaseTest, AScreenReleasedWhileLoadingIgnoresItsLateCompletion) {
    auto screen = makeScreen<ScriptedScreen>();
    screen->journal = journal_;
    screen->view();
    screen->reloadContent(false);
    // Moved out first, because `pending` is destroyed with the screen.
    auto completion = std::move(screen->pending.front());
    // The completion outlives the screen but must not own it: a strong reference inside would keep
    // the screen alive here and the indicator on.
    screen.reset();
    EXPECT_FALSE(indicator());
    take();
    completion(nullptr, nullptr);  // nothing to call: no crash, no hook
    EXPECT_TRUE(take().empty());
}

}  // namespace
