#pragma once
// The web screen: an external page inside the application, with a toolbar of back, forward, reload
// and share. The router creates it for an external item and gives it the item's link before the view
// exists; the page loads each time the screen is about to appear.
//
//   auto web = ui::ViewController::create<VLWebViewController>();
//   web->setTitle(item->title());
//   web->loadItemAtPath(item->link());          // "example.org/x" becomes "https://example.org/x"
//   navigation->pushViewController(web, true);
//
// Only http, https and about:blank load inside the view; mailto, tel and the other schemes that
// something on the device opens go to the system; anything else is cancelled. A navigation that fails
// before or after it commits takes the loading overlay and the activity indicator away; one that
// fails before commit shows the failed overlay, whose "Try Again" loads currentPath again. Pages are
// fetched through the network layer (networkPageLoader); nothing is rendered.

#include <memory>
#include <string>
#include <string_view>

#include "ScreenKit/VLRootViewController.h"
#include "ui/WebView.h"

namespace ui {
class BarButtonItem;
class Toolbar;
}  // namespace ui

class VLWebViewController : public VLRootViewController,
                            public ui::WebNavigationDelegate,
                            public ui::WebUIDelegate {
  public:
    // What a navigation of the screen's own web view may do.
    enum class NavigationDecision { Load, OpenInSystem, Cancel };

    std::string className() const override { return "VLWebViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheming() override;

    // Sets currentPath ("https://" put in front of an address without a scheme) and, when the view
    // exists, loads it.
    void loadItemAtPath(const std::string& path);
    void loadRequest(const ui::URLRequest& request);
    const std::string& currentPath() const { return currentPath_; }

    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<ui::BarButtonItem>& backButton() const { return backButton_; }
    const std::shared_ptr<ui::BarButtonItem>& forwardButton() const { return forwardButton_; }
    const std::shared_ptr<ui::BarButtonItem>& refreshButton() const { return refreshButton_; }
    const std::shared_ptr<ui::BarButtonItem>& shareButton() const { return shareButton_; }

    void backButtonTapped();
    void forwardButtonTapped();
    void refreshTapped();
    void shareTapped();
    void updateNavigationButtonStates();

    // The address as it is loaded and shared: unchanged when it names a scheme (compared without
    // regard to case), else "https://" in front. Surrounding white space is dropped.
    static std::string pathWithScheme(std::string_view path);
    static NavigationDecision decisionForURL(const fnd::URL& url);
    // How the screen's web view fetches its pages: through the network layer, with its TLS checks and
    // reply limits; a reply of any HTTP status is a page (an error page included), only a page that
    // cannot be fetched fails. about:blank needs no fetch.
    static ui::WebPageLoader networkPageLoader();

    void failedViewRetryTapped() override;

    // ui::WebNavigationDelegate
    void decidePolicyForNavigationAction(
        ui::WebView& webView, const ui::NavigationAction& action,
        std::function<void(ui::NavigationActionPolicy)> decisionHandler) override;
    void didStartProvisionalNavigation(ui::WebView& webView, const ui::Navigation& navigation) override;
    void didFinishNavigation(ui::WebView& webView, const ui::Navigation& navigation) override;
    void didFailNavigation(ui::WebView& webView, const ui::Navigation& navigation,
                           const fnd::ErrorPtr& error) override;
    void didFailProvisionalNavigation(ui::WebView& webView, const ui::Navigation& navigation,
                                      const fnd::ErrorPtr& error) override;
    // ui::WebUIDelegate: never a second web view; a link asking for a new window loads here.
    std::shared_ptr<ui::WebView> createWebViewWithConfiguration(ui::WebView& webView,
                                                                const ui::WebViewConfiguration& configuration,
                                                                const ui::NavigationAction& action,
                                                                const ui::WindowFeatures& features) override;

  private:
    void loadCurrentPath();

    std::string currentPath_;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<ui::BarButtonItem> backButton_;
    std::shared_ptr<ui::BarButtonItem> forwardButton_;
    std::shared_ptr<ui::BarButtonItem> refreshButton_;
    std::shared_ptr<ui::BarButtonItem> shareButton_;
};
