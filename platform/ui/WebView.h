#pragma once
// The web view's stand-in. It fetches and renders nothing: it records the requests it is asked to
// load, keeps a back-forward history and tells its navigation and UI delegates what a page load
// would, at the moments the program (or a test) says.
//
//   auto web = ui::View::create<ui::WebView>();
//   web->setNavigationDelegate(screen);                       // held weakly
//   web->loadRequest(ui::URLRequest::withURL(*fnd::URL::parse("https://example.org/")));
//   loop.runUntilIdle();    // decidePolicy → (allowed) didStartProvisionalNavigation → didCommit →
//                           // didFinish, each on its own turn of the main loop
//
// Navigations. loadRequest, goBack, goForward, reload and activateLink start a navigation: on the
// next turn the navigation delegate decides its policy (allowed when there is no delegate); an allowed
// one starts (provisional) and, while completesNavigationsAutomatically() is on (the default), commits
// and finishes on the following turns. With it off, tests drive each step: commitNavigation,
// finishNavigation, failNavigation (after commit) and failProvisionalNavigation (before). A newer
// action supersedes one still waiting for its policy; once allowed it replaces the navigation that has
// not finished, which fails as cancelled (-999); a cancelled one leaves that navigation running. The
// history changes at commit: a back or forward
// navigation moves in it, reload leaves it, any other drops the forward list and appends the URL.
//
// Fetching. The view fetches nothing itself (it may not reach the network layer), but its owner may
// give it a page loader: each navigation that starts is then handed to the loader, which answers once,
// on the main loop, with the page's response (the navigation commits and finishes) or an error (it
// fails before commit). A navigation replaced or stopped meanwhile calls the canceller the loader gave
// and ignores its answer. Without a loader navigations complete as described above.
//
// New windows. activateLink with no target frame (a link that asks for a new window) asks the UI
// delegate for a web view (createWebViewWithConfiguration); nothing happens unless it answers one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/URL.h"
#include "ui/View.h"

namespace ui {

class WebView;
class ScrollView;

struct URLRequest {
    fnd::URL url;
    std::string httpMethod = "GET";
    static URLRequest withURL(fnd::URL url) { return {std::move(url), "GET"}; }
};

// The platform's raw values.
enum class NavigationType : int {
    LinkActivated = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = -1,
};
enum class NavigationActionPolicy : int { Cancel = 0, Allow = 1 };

struct FrameInfo {
    bool isMainFrame = true;
    URLRequest request;
};

struct NavigationAction {
    URLRequest request;
    NavigationType navigationType = NavigationType::Other;
    std::optional<FrameInfo> sourceFrame = std::nullopt;
    // Nothing for a link that asks for a new window.
    std::optional<FrameInfo> targetFrame = std::nullopt;
};

// One navigation, as the delegates see it.
struct Navigation {
    std::uint64_t identifier;
    URLRequest request;
    NavigationType type = NavigationType::Other;
};

struct WebViewConfiguration {
    bool allowsInlineMediaPlayback = false;
};

struct WindowFeatures {};

// What a page loader reports of a fetched page.
struct WebPageResponse {
    fnd::URL url;  // after redirects
    int statusCode = 200;
    std::string mimeType;
    std::size_t length = 0;
};
using WebPageLoaderCompletion =
    std::function<void(fnd::ErrorPtr error, std::optional<WebPageResponse> response)>;
// Starts fetching; answers a canceller (may be empty).
using WebPageLoader =
    std::function<std::function<void()>(const URLRequest& request, WebPageLoaderCompletion completion)>;

class WebNavigationDelegate {
  public:
    virtual ~WebNavigationDelegate() = default;
    // Call the decision handler once; the default allows.
    virtual void decidePolicyForNavigationAction(
        WebView& webView, const NavigationAction& action,
        std::function<void(NavigationActionPolicy)> decisionHandler) {
        decisionHandler(NavigationActionPolicy::Allow);
    }
    virtual void didStartProvisionalNavigation(WebView& webView, const Navigation& navigation) {}
    virtual void didCommitNavigation(WebView& webView, const Navigation& navigation) {}
    virtual void didFinishNavigation(WebView& webView, const Navigation& navigation) {}
    virtual void didFailNavigation(WebView& webView, const Navigation& navigation,
                                   const fnd::ErrorPtr& error) {}
    virtual void didFailProvisionalNavigation(WebView& webView, const Navigation& navigation,
                                              const fnd::ErrorPtr& error) {}
};

class WebUIDelegate {
  public:
    virtual ~WebUIDelegate() = default;
    virtual std::shared_ptr<WebView> createWebViewWithConfiguration(WebView& webView,
                                                                    const WebViewConfiguration& configuration,
                                                                    const NavigationAction& action,
                                                                    const WindowFeatures& features) {
        return nullptr;
    }
};

class WebView : public View {
  public:
    // A page still being fetched is not fetched for a view that has gone.
    ~WebView() override;
    std::string className() const override { return "WebView"; }
    void initWithFrame(const gfx::Rect& frame) override;
    const WebViewConfiguration& configuration() const { return configuration_; }
    void setConfiguration(WebViewConfiguration configuration) { configuration_ = configuration; }

    std::shared_ptr<WebNavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
    void setNavigationDelegate(const std::shared_ptr<WebNavigationDelegate>& delegate) {
        navigationDelegate_ = delegate;
    }
    std::shared_ptr<WebUIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUIDelegate(const std::shared_ptr<WebUIDelegate>& delegate) { uiDelegate_ = delegate; }

    // ---- Loading ----
    // Answers the navigation's identifier.
    std::uint64_t loadRequest(const URLRequest& request);
    // Every request given to loadRequest, in order.
    const std::vector<URLRequest>& loadedRequests() const { return loadedRequests_; }
    // The current page's URL (the history's current item), if any.
    std::optional<fnd::URL> URL() const;
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    bool isLoading() const { return loading_; }
    void stopLoading();
    void setPageLoader(WebPageLoader loader) { pageLoader_ = std::move(loader); }
    bool hasPageLoader() const { return static_cast<bool>(pageLoader_); }
    // The last page a loader fetched (for the navigation that committed), if any.
    const std::optional<WebPageResponse>& lastPageResponse() const { return lastPageResponse_; }

    // ---- History ----
    bool canGoBack() const { return currentIndex_ > 0; }
    bool canGoForward() const { return currentIndex_ + 1 < static_cast<long>(history_.size()); }
    std::optional<std::uint64_t> goBack();
    std::optional<std::uint64_t> goForward();
    std::optional<std::uint64_t> reload();
    const std::vector<fnd::URL>& backForwardList() const { return history_; }
    long currentHistoryIndex() const { return currentIndex_; }

    // ---- What the page does (driven by tests) ----
    // A link in the page: `targetsMainFrame` false for one that asks for a new window.
    std::optional<std::uint64_t> activateLink(const URLRequest& request, bool targetsMainFrame = true);
    bool completesNavigationsAutomatically() const { return autoComplete_; }
    void setCompletesNavigationsAutomatically(bool value) { autoComplete_ = value; }
    // The running navigation, once allowed and started.
    std::optional<Navigation> currentNavigation() const;
    bool commitNavigation();
    bool finishNavigation();
    bool failNavigation(fnd::ErrorPtr error);
    bool failProvisionalNavigation(fnd::ErrorPtr error);

    // The page's scroll view (no content: its insets and offsets are the screen's to set).
    const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }

    std::optional<std::string> descriptionText() const override;
    std::string descriptionState() const override;

  private:
    enum class Phase { None, Provisional, Committed };
    std::uint64_t start(const NavigationAction& action, long historyTarget);
    void decided(std::uint64_t identifier, const NavigationAction& action, long historyTarget,
                 NavigationActionPolicy policy);
    void scheduleAutomaticStep();
    void fetch();
    void cancelFetch();

    WebViewConfiguration configuration_;
    std::weak_ptr<WebNavigationDelegate> navigationDelegate_;
    std::weak_ptr<WebUIDelegate> uiDelegate_;
    std::vector<URLRequest> loadedRequests_;
    std::vector<fnd::URL> history_;
    long currentIndex_ = -1;
    std::string title_;
    bool loading_ = false;
    bool autoComplete_ = true;
    std::uint64_t nextIdentifier_ = 1;
    std::optional<Navigation> navigation_;
    std::uint64_t deciding_ = 0;  // the action waiting for its policy, if any
    long historyTarget_ = -1;     // for back and forward
    Phase phase_ = Phase::None;
    std::shared_ptr<ScrollView> scrollView_;
    WebPageLoader pageLoader_;
    std::function<void()> cancelFetch_;
    std::uint64_t fetchGeneration_ = 0;
    std::optional<WebPageResponse> lastPageResponse_;
};

}  // namespace ui
