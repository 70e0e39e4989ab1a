/*
 * Drives a WebView through loads, link taps, history moves and page-loader answers, and checks the
 * exact sequence of delegate calls that results. One recording object serves as both navigation
 * and UI delegate and turns what it is told into lines of a journal shared with the test.
 * Navigation runs on the main loop, so a test asks for something, runs the loop until idle, and
 * then looks at the journal and the view's state. A navigation is completed in three ways here: by
 * the view itself, by steps the test calls, or by a page loader whose completions the test holds
 * back.
 */
#include <gtest/gtest.h>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "ui/ScrollView.h"
#include "ui/WebView.h"
#include "uitest/WindowTestSupport.h"

namespace {

using namespace wintest;
using ui::NavigationActionPolicy;
using ui::URLRequest;
using ui::WebView;

// The parse result is dereferenced directly, so the argument has to be a URL that parses; the
// tests pass literals.
URLRequest request(const std::string& url) {
    return URLRequest::withURL(*fnd::URL::parse(url));
}

// Both delegate roles write to the same journal, so a new-window request appears in its place
// among the navigation steps and a test can assert order as well as content.
class RecordingNavigation : public ui::WebNavigationDelegate, public ui::WebUIDelegate {
  public:
    explicit RecordingNavigation(JournalPtr journal) : journal_(std::move(journal)) {}
    void decidePolicyForNavigationAction(WebView&, const ui::NavigationAction& action,
                                         std::function<void(NavigationActionPolicy)> decide) override {
        // The type goes in as its number: in the expected lists -1 comes from loadRequest and 0
        // from activateLink.
        journal_->push_back("decide " + action.request.url.absoluteString() + " type " +
                            std::to_string(static_cast<int>(action.navigationType)));
        // Only the tel scheme is refused: tel:+4612345 stops after its decide line, while an https
        // URL goes on to a start line.
        bool cancel = action.request.url.scheme() == "tel";
        decide(cancel ? NavigationActionPolicy::Cancel : NavigationActionPolicy::Allow);
        // For tel the first answer is Cancel and this one is Allow, so if the second counted, the
        // cancelled tap would go on to a start line.
        decide(NavigationActionPolicy::Allow);  // a second answer is ignored
    }
    void didStartProvisionalNavigation(WebView&, const ui::Navigation& n) override { note("start", n); }
    void didCommitNavigation(WebView&, const ui::Navigation& n) override { note("commit", n); }
    void didFinishNavigation(WebView&, const ui::Navigation& n) override { note("finish", n); }
    void didFailNavigation(WebView&, const ui::Navigation& n, const fnd::ErrorPtr& e) override {
        note("fail " + std::to_string(e->code()), n);
    }
    void didFailProvisionalNavigation(WebView&, const ui::Navigation& n, const fnd::ErrorPtr& e) override {
        note("provisional fail " + std::to_string(e->code()), n);
    }
    // As the web screen does: no second web view, the request goes to this one.
    std::shared_ptr<WebView> createWebViewWithConfiguration(WebView& web, const ui::WebViewConfiguration&,
                                                            const ui::NavigationAction& action,
                                                            const ui::WindowFeatures&) override {
        // The target frame is tested as a pointer; a link activated with false as second argument
        // arrives here without one.
        journal_->push_back("new window " + action.request.url.absoluteString() +
                            (action.targetFrame ? " with target" : " without target"));
        // This asks for an ordinary navigation on the same view, with its own decide and start
        // lines after the "new window" line. Null is then returned because no second view was
        // made.
        web.loadRequest(action.request);
        return nullptr;
    }

  private:
    // Takes the URL from the navigation's request, not from the view, whose URL does not change
    // before the commit.
    void note(const std::string& what, const ui::Navigation& n) {
        journal_->push_back(what + " " + n.request.url.absoluteString());
    }
    JournalPtr journal_;
};

class WebViewTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        web = ui::View::create<WebView>({0, 0, 320, 480});
        // The journal member is initialised before SetUp runs, so the recorder and the test body
        // share one journal.
        delegate = std::make_shared<RecordingNavigation>(journal);
        web->setNavigationDelegate(delegate);
        web->setUIDelegate(delegate);
    }
    fnd::LogCapture log;  // the delegate answers twice on purpose
    JournalPtr journal = makeJournal();
    std::shared_ptr<WebView> web;
    // Held by the fixture for the length of the test, so the callbacks have a live receiver
    // however the view keeps its delegates.
    std::shared_ptr<RecordingNavigation> delegate;
};

TEST_F(WebViewTest, LoadRecordsTheRequestAndStepsThroughTheNavigationOnTheMainLoop) {
    web->loadRequest(request("https://example.org/a"));
    EXPECT_TRUE(journal->empty()) << "nothing happens inside loadRequest";
    // The request is recorded at once, before the delegate has been asked about it.
    EXPECT_EQ(web->loadedRequests().size(), 1u);
    // One turn of the loop gets as far as decide and start. Commit and finish need further turns,
    // which is why the view still counts as loading here.
    ASSERT_TRUE(loop().runOnce());
    EXPECT_EQ(*journal, (std::vector<std::string>{"decide https://example.org/a type -1",
                                                  "start https://example.org/a"}));
    EXPECT_TRUE(web->isLoading());
    runUntilIdle();
    EXPECT_EQ(journal->back(), "finish https://example.org/a");
    // Decide, start, commit, finish: the delegate's second answer has not produced a second start.
    EXPECT_EQ(journal->size(), 4u);
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->URL()->absoluteString(), "https://example.org/a");
    EXPECT_EQ(web->scrollView()->superview(), web);
}

TEST_F(WebViewTest, HistoryMovesAtCommitAndANewPageDropsTheForwardList) {
    for (const char* url : {"https://example.org/1", "https://example.org/2", "https://example.org/3"}) {
        web->loadRequest(request(url));
        // Each load has to finish before the next is requested, or the next would replace it and
        // leave fewer than three history entries.
        runUntilIdle();
    }
    EXPECT_TRUE(web->canGoBack());
    EXPECT_FALSE(web->canGoForward());
    web->goBack();
    EXPECT_EQ(web->URL()->absoluteString(), "https://example.org/3") << "not before the commit";
    runUntilIdle();
    // The first goBack has landed on /2; this one moves on to /1, with /2 and /3 now ahead.
    web->goBack();
    runUntilIdle();
    EXPECT_EQ(web->URL()->absoluteString(), "https://example.org/1");
    EXPECT_TRUE(web->canGoForward());
    web->reload();
    runUntilIdle();
    EXPECT_EQ(web->backForwardList().size(), 3u) << "a reload leaves the history";

    // The view stands at /1 with two entries ahead. Committing /other drops /2 and /3 and leaves
    // /1 and /other, hence a size of 2.
    web->activateLink(request("https://example.org/other"));
    runUntilIdle();
    EXPECT_EQ(web->backForwardList().size(), 2u);
    EXPECT_FALSE(web->canGoForward());
    // The three are the loads at the top; two goBack calls, a reload and a link have added none.
    EXPECT_EQ(web->loadedRequests().size(), 3u) << "only loadRequest records";
}

TEST_F(WebViewTest, TestsDriveEachStepWhenAutomaticCompletionIsOff) {
    // With this off the loop stops after the start line, and commit and failure come from calls in
    // the test.
    web->setCompletesNavigationsAutomatically(false);
    web->loadRequest(request("https://example.org/slow"));
    runUntilIdle();
    ASSERT_TRUE(web->currentNavigation());
    // The refused finish does not end the navigation: the provisional failure that follows still
    // finds it running and returns true.
    EXPECT_FALSE(web->finishNavigation()) << "not committed yet";
    EXPECT_TRUE(web->failProvisionalNavigation(fnd::Error::make("NSURLErrorDomain", -1009)));
    EXPECT_FALSE(web->isLoading());

    web->loadRequest(request("https://example.org/page"));
    runUntilIdle();
    EXPECT_TRUE(web->commitNavigation());
    // Once committed, a navigation fails through failNavigation, and the journal line has no
    // "provisional" in it.
    EXPECT_TRUE(web->failNavigation(fnd::Error::make("NSURLErrorDomain", -1001)));
    EXPECT_EQ(*journal, (std::vector<std::string>{
                            "decide https://example.org/slow type -1", "start https://example.org/slow",
                            "provisional fail -1009 https://example.org/slow",
                            "decide https://example.org/page type -1", "start https://example.org/page",
                            "commit https://example.org/page", "fail -1001 https://example.org/page"}));
    // /slow never committed, so there is no earlier entry behind /page.
    EXPECT_FALSE(web->canGoBack());
}

TEST_F(WebViewTest, CancelledNavigationsAndNewWindowLinks) {
    web->loadRequest(request("https://example.org/"));
    runUntilIdle();
    // Drops the lines of the first load so that the tap can be compared with a single line.
    journal->clear();

    web->activateLink(request("tel:+4612345"));
    runUntilIdle();
    EXPECT_EQ(*journal, std::vector<std::string>{"decide tel:+4612345 type 0"})
        << "cancelled: nothing starts";
    EXPECT_EQ(web->URL()->absoluteString(), "https://example.org/");

    journal->clear();
    // False makes this a link without a target frame. The UI delegate hears of it before any
    // policy question is asked, so the "new window" line is first in the journal.
    web->activateLink(request("https://example.org/popup"), false);
    runUntilIdle();
    // An ASSERT, because front() on an empty vector is undefined.
    ASSERT_FALSE(journal->empty());
    EXPECT_EQ(journal->front(), "new window https://example.org/popup without target");
    EXPECT_EQ(web->URL()->absoluteString(), "https://example.org/popup") << "loaded in the same view";
}

TEST_F(WebViewTest, APageLoaderCommitsOrFailsEachStartedNavigationAndLateAnswersAreIgnored) {
    // The loader keeps each fetch's completion; the test answers them.
    std::vector<std::pair<std::string, ui::WebPageLoaderCompletion>> fetches;
    // The loaders capture this counter and the fetch list by reference. Both are locals of the
    // test body, while web belongs to the fixture and outlives them, so its loader is taken off
    // before the body ends.
    int cancelled = 0;
    web->setPageLoader([&](const URLRequest& r, ui::WebPageLoaderCompletion done) -> std::function<void()> {
        fetches.emplace_back(r.url.absoluteString(), std::move(done));
        // The returned function is the view's way to call off this fetch; the counter tells how
        // often it did.
        return [&cancelled] { ++cancelled; };
    });

    web->loadRequest(request("https://example.org/a"));
    runUntilIdle();
    ASSERT_EQ(fetches.size(), 1u) << "fetched once the navigation started";
    EXPECT_EQ(web->backForwardList().size(), 0u) << "nothing commits before the page arrives";
    // A completion takes an error or a response. A null error with a response lets the navigation
    // commit and finish, and the response can be read back afterwards, length 12 included.
    fetches[0].second(nullptr,
                      ui::WebPageResponse{*fnd::URL::parse("https://example.org/a"), 200, "text/html", 12});
    runUntilIdle();
    ASSERT_TRUE(web->URL());
    EXPECT_EQ(web->URL()->absoluteString(), "https://example.org/a");
    EXPECT_FALSE(web->isLoading());
    ASSERT_TRUE(web->lastPageResponse());
    EXPECT_EQ(web->lastPageResponse()->length, 12u);

    web->loadRequest(request("https://unreachable.example/"));
    runUntilIdle();
    ASSERT_EQ(fetches.size(), 2u);
    // CannotFindHost shows up in the journal as -1003, on a provisional failure since nothing had
    // committed.
    fetches[1].second(fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::CannotFindHost), std::nullopt);
    runUntilIdle();
    EXPECT_EQ(web->URL()->absoluteString(), "https://example.org/a")
        << "a failure before commit keeps the page";

    // Replaced while fetching: the first fetch is cancelled and its late answer changes nothing.
    web->loadRequest(request("https://example.org/slow"));
    runUntilIdle();
    web->loadRequest(request("https://example.org/fast"));
    runUntilIdle();
    ASSERT_EQ(fetches.size(), 4u);
    // The one cancel belongs to /slow; the fetches of /a and the unreachable host had already been
    // answered.
    EXPECT_EQ(cancelled, 1);
    // Index 2 is /slow and index 3 is /fast. The stale answer is given first, so it would commit
    // the wrong page if it were accepted.
    fetches[2].second(nullptr,
                      ui::WebPageResponse{*fnd::URL::parse("https://example.org/slow"), 200, "text/html", 1});
    fetches[3].second(nullptr,
                      ui::WebPageResponse{*fnd::URL::parse("https://example.org/fast"), 200, "text/html", 1});
    runUntilIdle();
    // /a and /fast are the two commits; the failed and the replaced navigation left no entry.
    EXPECT_EQ(web->backForwardList().size(), 2u);
    EXPECT_EQ(web->URL()->absoluteString(), "https://example.org/fast");
    web->stopLoading();
    EXPECT_EQ(cancelled, 1) << "nothing to cancel once the page is there";

    // A view released while its page is on the way stops the fetch.
    auto other = ui::View::create<WebView>({0, 0, 320, 480});
    other->setPageLoader([&](const URLRequest& r, ui::WebPageLoaderCompletion done) -> std::function<void()> {
        fetches.emplace_back(r.url.absoluteString(), std::move(done));
        return [&cancelled] { ++cancelled; };
    });
    // This view has no delegates, so its navigation goes ahead without a policy answer and adds
    // nothing to the journal compared at the end.
    other->loadRequest(request("https://example.org/gone"));
    runUntilIdle();
    ASSERT_EQ(fetches.size(), 5u);
    other.reset();
    EXPECT_EQ(cancelled, 2);
    // The completion outlives its view, and answering it now finds nothing left to commit to.
    fetches[4].second(nullptr,
                      ui::WebPageResponse{*fnd::URL::parse("https://example.org/gone"), 200, "text/html", 1});
    runUntilIdle();
    web->setPageLoader(nullptr);

    // On replacement /fast is decided first, then /slow fails with -999, and then /fast starts.
    // The old navigation is ended only after the new one is allowed.
    EXPECT_EQ(*journal, (std::vector<std::string>{
                            "decide https://example.org/a type -1",
                            "start https://example.org/a",
                            "commit https://example.org/a",
                            "finish https://example.org/a",
                            "decide https://unreachable.example/ type -1",
                            "start https://unreachable.example/",
                            "provisional fail -1003 https://unreachable.example/",
                            "decide https://example.org/slow type -1",
                            "start https://example.org/slow",
                            "decide https://example.org/fast type -1",
                            "provisional fail -999 https://example.org/slow",
                            "start https://example.org/fast",
                            "commit https://example.org/fast",
                            "finish https://example.org/fast",
                        }));
}

TEST_F(WebViewTest, ACancelledActionLeavesTheRunningNavigationAndAnAllowedOneEndsItCancelled) {
    std::vector<ui::WebPageLoaderCompletion> fetches;
    int cancelled = 0;
    web->setPageLoader([&](const URLRequest&, ui::WebPageLoaderCompletion done) -> std::function<void()> {
        fetches.push_back(std::move(done));
        return [&cancelled] { ++cancelled; };
    });
    const auto page = [](const char* url) {
        return ui::WebPageResponse{*fnd::URL::parse(url), 200, "text/html", 1};
    };

    // A link the delegate cancels, tapped while the page is still on its way: the page still arrives.
    web->loadRequest(request("https://example.org/a"));
    runUntilIdle();
    web->activateLink(request("tel:+4612345"));
    runUntilIdle();
    // Asking about tel does not touch the fetch of /a; only an allowed action would end it.
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(web->isLoading());
    ASSERT_TRUE(web->currentNavigation());
    EXPECT_EQ(web->currentNavigation()->request.url.absoluteString(), "https://example.org/a");
    ASSERT_EQ(fetches.size(), 1u);
    fetches[0](nullptr, page("https://example.org/a"));
    runUntilIdle();
    EXPECT_FALSE(web->isLoading());
    ASSERT_TRUE(web->URL());
    EXPECT_EQ(web->URL()->absoluteString(), "https://example.org/a");

    // Replaced after its commit: it fails as cancelled, and the new page takes its place.
    web->setPageLoader(nullptr);
    web->setCompletesNavigationsAutomatically(false);
    web->loadRequest(request("https://example.org/b"));
    runUntilIdle();
    ASSERT_TRUE(web->commitNavigation());
    // Switched back on while /b is committed but unfinished, so that /c runs to its finish
    // unaided.
    web->setCompletesNavigationsAutomatically(true);
    web->activateLink(request("https://example.org/c"));
    runUntilIdle();
    EXPECT_EQ(web->URL()->absoluteString(), "https://example.org/c");
    EXPECT_FALSE(web->isLoading());

    // Here -999 arrives without "provisional", because /b had committed before /c replaced it.
    EXPECT_EQ(*journal, (std::vector<std::string>{
                            "decide https://example.org/a type -1",
                            "start https://example.org/a",
                            "decide tel:+4612345 type 0",
                            "commit https://example.org/a",
                            "finish https://example.org/a",
                            "decide https://example.org/b type -1",
                            "start https://example.org/b",
                            "commit https://example.org/b",
                            "decide https://example.org/c type 0",
                            "fail -999 https://example.org/b",
                            "start https://example.org/c",
                            "commit https://example.org/c",
                            "finish https://example.org/c",
                        }));
}

}  // namespace
