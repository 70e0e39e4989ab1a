/*
 * Runs page navigations as a small state machine, from None to Provisional to Committed and back
 * to None, and reports the steps to a weakly held navigation delegate. The entry points build an
 * action and pass it to start, which numbers it and posts the policy question to the main loop. An
 * allowed answer makes it the running navigation, which then moves on through a page loader's
 * answer, through steps posted to the main loop, or through direct calls to the commit, finish and
 * fail methods. Delayed work carries the navigation's identifier, so a callback that comes too
 * late finds a mismatch and does nothing.
 */
#include "ui/WebView.h"

#include <utility>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/ScrollView.h"

namespace ui {

WebView::~WebView() {
    cancelFetch();
}

void WebView::initWithFrame(const gfx::Rect& frame) {
    View::initWithFrame(frame);
    scrollView_ = View::create<ScrollView>({0, 0, frame.width(), frame.height()});
    scrollView_->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    addSubview(scrollView_);
}

// The index is -1 until the first commit, which gives nullopt here. While a navigation is
// provisional this is still the previous page, because the index moves only at commit.
std::optional<fnd::URL> WebView::URL() const {
    if (currentIndex_ < 0 || currentIndex_ >= static_cast<long>(history_.size())) return std::nullopt;
    return history_[static_cast<std::size_t>(currentIndex_)];
}

// The target of -1 means no existing history entry is aimed at; a navigation of type Other appends
// its URL at commit instead.
std::uint64_t WebView::loadRequest(const URLRequest& request) {
    loadedRequests_.push_back(request);
    return start(NavigationAction{request, NavigationType::Other, std::nullopt, FrameInfo{true, request}},
                 -1);
}

// Only computes the target: with three entries and index 2 it starts a navigation to entry 1, and
// the index stays 2 until that navigation commits. If the policy refuses it or the load fails
// first, the history is unchanged.
std::optional<std::uint64_t> WebView::goBack() {
    if (!canGoBack()) return std::nullopt;
    auto request = URLRequest::withURL(history_[static_cast<std::size_t>(currentIndex_ - 1)]);
    return start(
        NavigationAction{request, NavigationType::BackForward, std::nullopt, FrameInfo{true, request}},
        currentIndex_ - 1);
}

std::optional<std::uint64_t> WebView::goForward() {
    if (!canGoForward()) return std::nullopt;
    auto request = URLRequest::withURL(history_[static_cast<std::size_t>(currentIndex_ + 1)]);
    return start(
        NavigationAction{request, NavigationType::BackForward, std::nullopt, FrameInfo{true, request}},
        currentIndex_ + 1);
}

std::optional<std::uint64_t> WebView::reload() {
    auto current = URL();
    if (!current) return std::nullopt;
    auto request = URLRequest::withURL(*current);
    return start(NavigationAction{request, NavigationType::Reload, std::nullopt, FrameInfo{true, request}},
                 currentIndex_);
}

// A main-frame link runs in this view like any other load. Otherwise targetFrame stays empty and
// the request is loaded by the view the UI delegate returns; the identifier answered then comes
// from that other view's own counter, so it can't be compared with this view's identifiers.
std::optional<std::uint64_t> WebView::activateLink(const URLRequest& request, bool targetsMainFrame) {
    NavigationAction action{request, NavigationType::LinkActivated, std::nullopt, std::nullopt};
    if (auto current = URL()) action.sourceFrame = FrameInfo{true, URLRequest::withURL(*current)};
    if (targetsMainFrame) {
        action.targetFrame = FrameInfo{true, request};
        return start(action, -1);
    }
    // Holds this view while the delegate runs, since the delegate may drop the last outside
    // reference to it.
    auto self = fnd::sharedSelf(this);
    if (auto ui = uiDelegate()) {
        if (auto other =
                ui->createWebViewWithConfiguration(*this, configuration_, action, WindowFeatures{})) {
            return other->loadRequest(request);
        }
    }
    return std::nullopt;
}

std::uint64_t WebView::start(const NavigationAction& action, long historyTarget) {
    // Only the latest action waits for its policy; the running navigation goes on until one is allowed.
    auto identifier = nextIdentifier_++;
    // Overwriting this value is what supersedes an older action. Two loads in one turn get
    // identifiers 1 and 2; the block posted for 1 then finds 2 here and returns without asking the
    // delegate.
    deciding_ = identifier;
    std::weak_ptr<View> weak = weak_from_this();
    // Posting lets the caller receive the identifier before any delegate call about it. The block
    // holds the view weakly, so a waiting navigation doesn't keep it alive.
    fnd::RunLoop::main().post([weak, identifier, action, historyTarget] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->deciding_ != identifier) return;
        auto delegate = self->navigationDelegate();
        if (!delegate) {
            self->decided(identifier, action, historyTarget, NavigationActionPolicy::Allow);
            return;
        }
        // The handler is called once; later calls are ignored.
        auto called = std::make_shared<bool>(false);
        delegate->decidePolicyForNavigationAction(
            *self, action, [weak, identifier, action, historyTarget, called](NavigationActionPolicy policy) {
                if (*called) {
                    VLOG_ERROR("a navigation policy decision handler was called twice");
                    return;
                }
                *called = true;
                // The delegate may keep the handler and answer much later. The view may be gone by
                // then, or a newer action may be waiting, which decided checks by identifier.
                if (auto held = std::static_pointer_cast<WebView>(weak.lock()))
                    held->decided(identifier, action, historyTarget, policy);
            });
    });
    return identifier;
}

// Turns a policy answer into the running navigation. Zero in deciding_ means nothing is waiting;
// identifiers count up from 1, so the two don't clash.
void WebView::decided(std::uint64_t identifier, const NavigationAction& action, long historyTarget,
                      NavigationActionPolicy policy) {
    if (deciding_ != identifier) return;
    deciding_ = 0;
    if (policy == NavigationActionPolicy::Cancel) return;
    // The navigation still running ends, cancelled, so its delegate hears the end of every start.
    cancelFetch();
    // This must come before navigation_ is replaced: the fail methods pass navigation_ to the
    // delegate, which has to be told about the old navigation and not the new one. The phase picks
    // the matching failure call, and with phase None there is nothing to end.
    const auto cancelled = fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::Cancelled);
    if (phase_ == Phase::Provisional)
        failProvisionalNavigation(cancelled);
    else if (phase_ == Phase::Committed)
        failNavigation(cancelled);
    navigation_ = Navigation{identifier, action.request, action.navigationType};
    historyTarget_ = historyTarget;
    phase_ = Phase::Provisional;
    loading_ = true;
    auto self = shared_from_this();
    if (auto d = navigationDelegate()) d->didStartProvisionalNavigation(*this, *navigation_);
    // The delegate may have stopped, committed or failed the navigation from inside the callback.
    // Going on would then fetch a page for a navigation that is already over.
    if (!navigation_ || navigation_->identifier != identifier || phase_ != Phase::Provisional) return;
    if (pageLoader_) {
        fetch();
        return;
    }
    scheduleAutomaticStep();
}

// Hands the running request to the loader. The completion captures the identifier and the current
// generation, and cancelFetch raises the generation, so an answer that arrives after a cancel is
// dropped even if the navigation is otherwise unchanged.
void WebView::fetch() {
    std::weak_ptr<View> weak = weak_from_this();
    auto identifier = navigation_->identifier;
    auto generation = fetchGeneration_;
    auto answered = std::make_shared<bool>(false);
    auto completion = [weak, identifier, generation, answered](fnd::ErrorPtr error,
                                                               std::optional<WebPageResponse> response) {
        if (*answered) {
            VLOG_ERROR("a web page loader answered twice");
            return;
        }
        *answered = true;
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        // A fetch cancelled by a later navigation or a stop answers nothing.
        if (!self || self->fetchGeneration_ != generation || !self->navigation_ ||
            self->navigation_->identifier != identifier || self->phase_ != Phase::Provisional)
            return;
        // The fetch has ended, so its canceller is dropped; a later cancelFetch must not call it.
        self->cancelFetch_ = nullptr;
        if (error || !response) {
            self->failProvisionalNavigation(
                error ? error : fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::BadServerResponse));
            return;
        }
        // Stored before the commit so that a delegate can already read the response in
        // didCommitNavigation. The phase is tested again after the commit because that callback
        // may stop or finish the navigation.
        self->lastPageResponse_ = std::move(response);
        if (self->commitNavigation() && self->phase_ == Phase::Committed) self->finishNavigation();
    };
    cancelFetch_ = pageLoader_(navigation_->request, std::move(completion));
}

// The generation goes up first, so an answer given from inside the canceller is already stale. The
// exchange empties the member before the call, so a nested cancelFetch finds nothing to call
// twice.
void WebView::cancelFetch() {
    ++fetchGeneration_;
    if (auto cancel = std::exchange(cancelFetch_, nullptr)) cancel();
}

// Posts one step, commit or finish, chosen by the phase found when the block runs.
// commitNavigation calls this again, which puts the finish on a later turn than the commit.
void WebView::scheduleAutomaticStep() {
    if (!autoComplete_) return;
    std::weak_ptr<View> weak = weak_from_this();
    auto identifier = navigation_->identifier;
    fnd::RunLoop::main().post([weak, identifier] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        // Automatic completion may have been switched off, or another navigation begun, since the
        // step was posted. A stopped navigation passes this test but has phase None, so neither
        // branch runs.
        if (!self || !self->autoComplete_ || self->navigation_->identifier != identifier) return;
        if (self->phase_ == Phase::Provisional) {
            self->commitNavigation();
        } else if (self->phase_ == Phase::Committed) {
            self->finishNavigation();
        }
    });
}

std::optional<Navigation> WebView::currentNavigation() const {
    if (phase_ == Phase::Provisional || phase_ == Phase::Committed) return navigation_;
    return std::nullopt;
}

bool WebView::commitNavigation() {
    if (phase_ != Phase::Provisional) return false;
    phase_ = Phase::Committed;
    if (navigation_->type == NavigationType::BackForward || navigation_->type == NavigationType::Reload) {
        if (historyTarget_ >= 0 && historyTarget_ < static_cast<long>(history_.size()))
            currentIndex_ = historyTarget_;
    } else {
        // Drops the entries after the current one, then appends. With A, B, C and index 0,
        // committing D leaves A, D and index 1. With an empty history the index of -1 makes the
        // erase start at begin, which removes nothing.
        history_.erase(history_.begin() + (currentIndex_ + 1), history_.end());
        history_.push_back(navigation_->request.url);
        currentIndex_ = static_cast<long>(history_.size()) - 1;
    }
    auto self = shared_from_this();
    if (auto d = navigationDelegate()) d->didCommitNavigation(*this, *navigation_);
    // The delegate may have finished, failed or stopped the navigation during the callback; only
    // one still committed needs a further step.
    if (phase_ == Phase::Committed) scheduleAutomaticStep();
    return true;
}

// State is reset before the delegate is told, so isLoading is already false in the callback and a
// nested call returns false. navigation_ keeps its value, which the callback needs, and
// currentNavigation hides it by phase. Both fail methods follow the same order.
bool WebView::finishNavigation() {
    if (phase_ != Phase::Committed) return false;
    phase_ = Phase::None;
    loading_ = false;
    auto self = shared_from_this();
    if (auto d = navigationDelegate()) d->didFinishNavigation(*this, *navigation_);
    return true;
}

bool WebView::failNavigation(fnd::ErrorPtr error) {
    if (phase_ != Phase::Committed) return false;
    phase_ = Phase::None;
    loading_ = false;
    auto self = shared_from_this();
    if (auto d = navigationDelegate()) d->didFailNavigation(*this, *navigation_, error);
    return true;
}

bool WebView::failProvisionalNavigation(fnd::ErrorPtr error) {
    if (phase_ != Phase::Provisional) return false;
    phase_ = Phase::None;
    loading_ = false;
    auto self = shared_from_this();
    if (auto d = navigationDelegate()) d->didFailProvisionalNavigation(*this, *navigation_, error);
    return true;
}

// Each reset stops a different kind of pending work: cancelFetch a loader's answer, the zero a
// policy question or answer, and phase None a posted automatic step. The history and its index are
// left as they are.
void WebView::stopLoading() {
    cancelFetch();
    deciding_ = 0;
    phase_ = Phase::None;
    loading_ = false;
}

std::optional<std::string> WebView::descriptionText() const {
    if (auto url = URL()) return url->absoluteString();
    return std::nullopt;
}

std::string WebView::descriptionState() const {
    return loading_ ? "loading" : std::string{};
}

}  // namespace ui
