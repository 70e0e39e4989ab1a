/*
 * Shows a web page above a bottom toolbar with back, forward, reload and share buttons. An address
 * is trimmed, given a scheme when it has none and kept in currentPath_; it is loaded at once if
 * the web view exists, and again each time the screen is about to appear. For its own web view,
 * the controller loads http, https and about:blank, hands other addresses the system can open to
 * the system, and cancels the rest. The navigation callbacks then turn progress into the loading
 * status, and a finished page also refreshes the back and forward buttons. The web view and
 * toolbar are made in viewDidLoad, so methods that may be called earlier test for them first.
 */
#include "Root/VLWebViewController.h"

#include <algorithm>
#include <cctype>

#include "Theme/Theme.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "net/Serializers.h"
#include "net/Session.h"
#include "ui/ActivityViewController.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"
#include "ui/Toolbar.h"

namespace {

// The sizes are compared first because this form of std::equal takes no end for b and would read
// past a shorter one. The casts matter too: std::tolower is undefined for a negative char.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether the text starts with a scheme ("mailto:", "HTTPS://"), as opposed to a host with a port
// ("example.org:8443/x", "localhost:8080") or a plain host and path.
bool namesScheme(std::string_view text) {
    // Only the first colon counts. In "example.org/a:b" the text before it is "example.org/a", and
    // the slash fails the character test below, so the whole reads as a host and path.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto scheme = text.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    const auto rest = text.substr(colon + 1);
    // This has to come before the dot test: a dotted name followed by "//" is still a scheme,
    // while "example.org:8443/x" gets past here and is turned down by its dot.
    if (rest.starts_with("//")) return true;
    if (scheme.find('.') != std::string_view::npos) return false;
    // What is left is a name without dots, told apart by what follows the colon up to the first
    // "/", "?" or "#". "localhost:8080" gives "8080", all digits, so it is a host with a port;
    // "mailto:a@b" gives "a@b", so it is a scheme. Nothing after the colon also counts as a
    // scheme.
    const auto portEnd = rest.find_first_of("/?#");
    const auto port = rest.substr(0, portEnd);
    const bool isPort = !port.empty() && std::all_of(port.begin(), port.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
    return !isPort;
}

constexpr const char* kBackEnabledImage = "webview_back_disabled";
constexpr const char* kBackDisabledImage = "webview_back_enabled";
constexpr const char* kForwardEnabledImage = "webview_forward_disabled";
constexpr const char* kForwardDisabledImage = "webview_forward_enabled";

}  // namespace

std::string VLWebViewController::pathWithScheme(std::string_view path) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!path.empty() && isSpace(path.front())) path.remove_prefix(1);
    while (!path.empty() && isSpace(path.back())) path.remove_suffix(1);
    if (path.empty()) return {};
    if (namesScheme(path)) return std::string(path);
    // A scheme-relative address already carries its "//".
    if (path.starts_with("//")) return "https:" + std::string(path);
    return "https://" + std::string(path);
}

VLWebViewController::NavigationDecision VLWebViewController::decisionForURL(const fnd::URL& url) {
    const std::string scheme = url.scheme();
    if (equalsIgnoringCase(scheme, "http") || equalsIgnoringCase(scheme, "https"))
        return NavigationDecision::Load;
    // The whole address is compared, not just the scheme, so other "about:" addresses fall through
    // to the question put to the system. An address without a scheme is cancelled without asking.
    if (equalsIgnoringCase(url.absoluteString(), "about:blank")) return NavigationDecision::Load;
    if (!scheme.empty() && ui::Application::shared().canOpenURL(url)) return NavigationDecision::OpenInSystem;
    return NavigationDecision::Cancel;
}

// The returned closure holds the session, so one session serves all of a loader's requests and
// lives as long as the loader. Each call returns a function that cancels its request, or an empty
// one when no task was started.
ui::WebPageLoader VLWebViewController::networkPageLoader() {
    auto session = net::SessionManager::create();
    auto pages = net::DataResponseSerializer::serializer();
    pages->setAcceptableStatusCodes({100, 599});
    session->setResponseSerializer(pages);
    return [session](const ui::URLRequest& request,
                     ui::WebPageLoaderCompletion done) -> std::function<void()> {
        const std::string scheme = request.url.scheme();
        if (!equalsIgnoringCase(scheme, "http") && !equalsIgnoringCase(scheme, "https")) {
            // Anything but http and https, such as about:blank, is answered without the network as
            // an empty HTML page with status 200. The answer is posted rather than given directly,
            // so that the caller has its return value before done runs; the failed request build
            // below does the same.
            fnd::RunLoop::main().post([done, url = request.url] {
                done(nullptr, ui::WebPageResponse{url, 200, "text/html", 0});
            });
            return {};
        }
        auto built = session->requestSerializer()->requestWithMethod(request.httpMethod,
                                                                     request.url.absoluteString(), {});
        if (!built) {
            fnd::RunLoop::main().post([done, error = built.error()] { done(error, std::nullopt); });
            return {};
        }
        auto task = session->dataTask(*built, [done, url = request.url](
                                                  std::shared_ptr<const fnd::HTTPResponse> response,
                                                  fnd::Value body, fnd::ErrorPtr error) {
            // A missing response without an error is turned into BadServerResponse, so done
            // receives either an error or a page, never neither.
            if (error || !response) {
                done(error ? error : fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::BadServerResponse),
                     std::nullopt);
                return;
            }
            const auto* bytes = body.asBytes();
            // The response's own address is reported, as it may differ from the one asked for
            // after a redirect; the requested address stands in if it can't be parsed. A body that
            // holds no bytes counts as length 0.
            done(nullptr,
                 ui::WebPageResponse{fnd::URL::parse(response->url).value_or(url), response->statusCode,
                                     response->mimeType(), bytes ? bytes->size() : 0});
        });
        task->resume();
        // The weak pointer keeps the cancel function from prolonging the task's life; cancelling
        // after the task is gone does nothing.
        return [weak = std::weak_ptr<net::DataTask>(task)] {
            if (auto running = weak.lock()) running->cancel();
        };
    };
}

void VLWebViewController::viewDidLoad() {
    VLRootViewController::viewDidLoad();
    auto root = view();
    std::weak_ptr<VLWebViewController> weak = fnd::sharedSelf(this);

    // What the nib holds: the toolbar along the bottom with its four buttons.
    const gfx::Rect bounds = root->bounds();
    // The frame puts the bar on the bottom edge, and the flexible width and top margin keep it
    // there, at the same height, when the root view changes size.
    toolbar_ = ui::View::create<ui::Toolbar>(
        {{0, bounds.size.height - ui::Toolbar::kHeight}, {bounds.size.width, ui::Toolbar::kHeight}});
    toolbar_->setAccessibilityIdentifier("toolbar");
    toolbar_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                  ui::AutoresizingMask::FlexibleTopMargin);
    backButton_ = ui::BarButtonItem::createWithImage(nullptr);
    backButton_->setAccessibilityIdentifier("backButton");
    // Targets get a weak pointer because the controller owns the buttons; a strong one held by a
    // button would form a cycle and keep both alive.
    backButton_->setTarget(weak, &VLWebViewController::backButtonTapped);
    forwardButton_ = ui::BarButtonItem::createWithImage(nullptr);
    forwardButton_->setAccessibilityIdentifier("forwardButton");
    forwardButton_->setTarget(weak, &VLWebViewController::forwardButtonTapped);
    refreshButton_ = ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::Refresh);
    refreshButton_->setAccessibilityIdentifier("refreshButton");
    refreshButton_->setTarget(weak, &VLWebViewController::refreshTapped);
    shareButton_ = ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::Action);
    shareButton_->setAccessibilityIdentifier("shareButton");
    shareButton_->setTarget(weak, &VLWebViewController::shareTapped);
    // Each gap needs its own item, so this makes a new one per call; together they spread the four
    // buttons evenly over the bar.
    auto flexible = [] {
        return ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::FlexibleSpace);
    };
    toolbar_->setItems(
        {backButton_, flexible(), forwardButton_, flexible(), refreshButton_, flexible(), shareButton_});
    root->addSubview(toolbar_);

    // The page, behind everything, between the layout guides.
    webView_ = ui::View::create<ui::WebView>(bounds);
    webView_->setAccessibilityIdentifier("webView");
    // Without this, constraints derived from the initial frame would conflict with the ones added
    // below.
    webView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Index 0 puts the page behind the toolbar. The page reaches down to the bottom layout guide
    // and so runs under the bar, which viewDidLayoutSubviews makes up for with insets.
    root->insertSubview(webView_, 0);
    using ui::LayoutAttribute;
    using ui::LayoutConstraint;
    using ui::LayoutRelation;
    root->addConstraints({
        LayoutConstraint::constraintWithItem(webView_, LayoutAttribute::Top, LayoutRelation::Equal,
                                             topLayoutGuide(), LayoutAttribute::Bottom),
        LayoutConstraint::constraintWithItem(webView_, LayoutAttribute::Bottom, LayoutRelation::Equal,
                                             bottomLayoutGuide(), LayoutAttribute::Top),
        LayoutConstraint::constraintWithItem(webView_, LayoutAttribute::Left, LayoutRelation::Equal, root,
                                             LayoutAttribute::Left),
        LayoutConstraint::constraintWithItem(webView_, LayoutAttribute::Right, LayoutRelation::Equal, root,
                                             LayoutAttribute::Right),
    });
    auto self = fnd::sharedSelf(this);
    webView_->setNavigationDelegate(self);
    webView_->setUIDelegate(self);
    webView_->setPageLoader(networkPageLoader());

    // The enabled state goes first because updateNavigationButtonStates picks the pictures from
    // it.
    backButton_->setEnabled(false);
    forwardButton_->setEnabled(false);
    if (loadingView()) loadingView()->setBackgroundColor(gfx::Color::clear());
    updateNavigationButtonStates();
}

void VLWebViewController::viewWillAppear(bool animated) {
    VLRootViewController::viewWillAppear(animated);
    // Loads an address that was given before the view existed. When the screen reappears it loads
    // currentPath_ again, and the navigation callbacks don't change that, so the page starts over
    // from the address last asked for.
    if (!currentPath_.empty()) loadCurrentPath();
}

void VLWebViewController::viewDidLayoutSubviews() {
    VLRootViewController::viewDidLayoutSubviews();
    if (!webView_ || !toolbar_) return;
    auto scroll = webView_->scrollView();
    // The bar's current height becomes the bottom inset, so the end of the page can be scrolled
    // clear of it and the scroll indicator stops above it. The other edges are read back first and
    // keep their values.
    const double bar = toolbar_->frame().size.height;
    auto content = scroll->contentInset();
    content.bottom = bar;
    scroll->setContentInset(content);
    auto indicators = scroll->scrollIndicatorInsets();
    indicators.bottom = bar;
    scroll->setScrollIndicatorInsets(indicators);
}

// The base class themes first, and the loading view's resulting colour is then made half
// transparent so the page shows through. Without a theme, a loading view or a colour, nothing
// changes.
void VLWebViewController::applyTheming() {
    VLRootViewController::applyTheming();
    if (!theme() || !loadingView()) return;
    if (auto colour = loadingView()->backgroundColor())
        loadingView()->setBackgroundColor(colour->withAlpha(0.5));
}

// Before viewDidLoad the address is only stored, and viewWillAppear loads it. A blank path empties
// currentPath_ and starts no load, so a page already showing stays.
void VLWebViewController::loadItemAtPath(const std::string& path) {
    currentPath_ = pathWithScheme(path);
    if (webView_ && !currentPath_.empty()) loadCurrentPath();
}

void VLWebViewController::loadRequest(const ui::URLRequest& request) {
    // Only the address is kept for later. The request itself goes to the web view whole, while
    // loads from currentPath_ build a plain request from the address.
    currentPath_ = request.url.absoluteString();
    if (webView_) webView_->loadRequest(request);
}

void VLWebViewController::loadCurrentPath() {
    auto url = fnd::URL::parse(currentPath_);
    if (!url) {
        // Nothing a web view could load: the failed overlay says so.
        setLoadingStatus(MTLoadingStatus::Failed);
        return;
    }
    webView_->loadRequest(ui::URLRequest::withURL(*url));
}

// Retrying starts from the stored address instead of reloading, so it works even if the web view
// never got a page.
void VLWebViewController::failedViewRetryTapped() {
    if (webView_ && !currentPath_.empty()) loadCurrentPath();
}

// ---- Toolbar ----

void VLWebViewController::backButtonTapped() {
    if (webView_) webView_->goBack();
}

void VLWebViewController::forwardButtonTapped() {
    if (webView_) webView_->goForward();
}

void VLWebViewController::refreshTapped() {
    if (webView_) webView_->reload();
}

void VLWebViewController::shareTapped() {
    // What is shared is the address last given to loadItemAtPath or loadRequest.
    auto sheet = ui::ActivityViewController::create({fnd::Value(currentPath_)});
    // On a tablet the sheet's popover points at the button that opened it.
    if (toolbar_ && shareButton_) sheet->setPopoverSource(toolbar_->viewForItem(*shareButton_));
    presentViewController(sheet, true);
}

// Call this after changing a button's enabled state, which it reads but never sets. An enabled
// button's picture keeps its own colours; a disabled one's is a template, drawn in the tint
// colour. A picture that can't be found leaves the button without one.
void VLWebViewController::updateNavigationButtonStates() {
    if (!backButton_ || !forwardButton_) return;
    auto image = [](const char* name, bool tinted) -> gfx::ImagePtr {
        auto found = gfx::Image::named(name);
        if (!found) return nullptr;
        return found->withRenderingMode(tinted ? gfx::ImageRenderingMode::AlwaysTemplate
                                               : gfx::ImageRenderingMode::AlwaysOriginal);
    };
    backButton_->setImage(backButton_->isEnabled() ? image(kBackEnabledImage, false)
                                                   : image(kBackDisabledImage, true));
    forwardButton_->setImage(forwardButton_->isEnabled() ? image(kForwardEnabledImage, false)
                                                         : image(kForwardDisabledImage, true));
    // The toolbar builds its buttons from the items: give it them again so they show the change.
    if (toolbar_) toolbar_->setItems(toolbar_->items());
}

// ---- The web view's delegates ----

void VLWebViewController::decidePolicyForNavigationAction(
    ui::WebView& webView, const ui::NavigationAction& action,
    std::function<void(ui::NavigationActionPolicy)> decisionHandler) {
    // Each path through this method calls decisionHandler exactly once, and a new case must do the
    // same, since the navigation waits for the answer. Other web views are let through unjudged.
    if (&webView != webView_.get()) {
        decisionHandler(ui::NavigationActionPolicy::Allow);
        return;
    }
    switch (decisionForURL(action.request.url)) {
        case NavigationDecision::Load:
            decisionHandler(ui::NavigationActionPolicy::Allow);
            return;
        case NavigationDecision::OpenInSystem:
            // The system takes over the address, and cancelling the navigation leaves the current
            // page in place.
            ui::Application::shared().openURL(action.request.url);
            decisionHandler(ui::NavigationActionPolicy::Cancel);
            return;
        case NavigationDecision::Cancel:
            decisionHandler(ui::NavigationActionPolicy::Cancel);
            return;
    }
}

void VLWebViewController::didStartProvisionalNavigation(ui::WebView& webView, const ui::Navigation&) {
    if (&webView != webView_.get()) return;
    // Overlay in, failed overlay out, the activity indicator on.
    setLoadingStatus(MTLoadingStatus::Loading);
}

void VLWebViewController::didFinishNavigation(ui::WebView& webView, const ui::Navigation&) {
    if (&webView != webView_.get()) return;
    setLoadingStatus(MTLoadingStatus::Loaded);
    // The history is settled once a page has finished, so this is where the buttons learn whether
    // there is anywhere to go. After a first page, with no history behind it, back stays disabled.
    backButton_->setEnabled(webView.canGoBack());
    forwardButton_->setEnabled(webView.canGoForward());
    updateNavigationButtonStates();
}

void VLWebViewController::didFailNavigation(ui::WebView& webView, const ui::Navigation&,
                                            const fnd::ErrorPtr&) {
    if (&webView != webView_.get()) return;
    // The committed page stays; only the overlay and the indicator go. The buttons are left as they are.
    setLoadingStatus(MTLoadingStatus::Loaded);
}

void VLWebViewController::didFailProvisionalNavigation(ui::WebView& webView, const ui::Navigation&,
                                                       const fnd::ErrorPtr& error) {
    if (&webView != webView_.get()) return;
    // Nothing of the page arrived: the failed overlay, unless the load was merely cancelled.
    const bool cancelled = error && error->code() == kMTLoadCancelledErrorCode;
    setLoadingStatus(cancelled ? MTLoadingStatus::Cancelled : MTLoadingStatus::Failed);
}

std::shared_ptr<ui::WebView> VLWebViewController::createWebViewWithConfiguration(
    ui::WebView& webView, const ui::WebViewConfiguration&, const ui::NavigationAction& action,
    const ui::WindowFeatures&) {
    // A link meant for a new window has no target frame. It is loaded in the web view that asked,
    // and the null result means no second web view is opened. An action already aimed at the main
    // frame isn't loaded again here.
    const bool targetsMainFrame = action.targetFrame && action.targetFrame->isMainFrame;
    if (!targetsMainFrame) webView.loadRequest(action.request);
    return nullptr;
}
