#pragma once
// Base of every screen that loads content. It keeps one loading status, shows the loading and failed
// overlays and the network-activity indicator from it, starts a load each time the screen is shown
// (unless the content is loaded) and turns the outcome of the screen's own load into the next status.
//
//   class ChannelScreen : public MTLoadingViewController, public MTContentLoadProtocol {
//       void loadContentIgnoreCache(bool ignoreCache, MTLoadCompletion completion) override {
//           client->browseToPath(path(), ignoreCache, false, std::move(completion));
//       }
//       bool loadSuccess(const std::shared_ptr<fnd::Object>& result) override { return result != nullptr; }
//   };
//   auto screen = ui::ViewController::create<ChannelScreen>();
//   screen->setLoadingView(ui::loadInstanceFromNib<VLLoadingView>());   // before the view loads
//   screen->setFailedView(ui::loadInstanceFromNib<VLFailedView>());
//
// A screen opts in by deriving from MTContentLoadProtocol as well; one that does not still carries
// the overlays and shows them by setting a status itself. Errors are never shown as text here: a
// failure only selects the failed overlay (which picks its own message); a cancelled load (code −999,
// any domain) selects no overlay at all.
//
// The network-activity indicator is held through ui::Application's count, so screens loading at the
// same time keep it on until the last one finishes. Main thread only; load completions are expected
// there (they may also come synchronously from inside loadContentIgnoreCache).

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/Error.h"
#include "foundation/Value.h"
#include "ui/ViewController.h"

namespace fnd {
class OperationQueue;
}

// The raw values are the design's; any other value may be stored and changes nothing on screen.
enum class MTLoadingStatus : std::int32_t {
    Initial = 0,
    Reloading = 1,
    Paging = 2,
    Loading = 3,
    Failed = 4,
    Loaded = 5,
    Cancelled = 6,
};

// The error code of a cancelled request; the domain is not looked at.
inline constexpr std::int64_t kMTLoadCancelledErrorCode = -999;

using MTLoadCompletion = std::function<void(fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result)>;

// What an overlay does for the base.
class MTLoadingView {
  public:
    virtual ~MTLoadingView() = default;
    virtual void animateHide() = 0;
    virtual void animateIn() = 0;
    // Hides (true) or shows the overlay's inner content while the overlay stays; may be ignored.
    virtual void setContentHidden(bool hidden) = 0;
};

// Adopted by the screen itself (a subclass of MTLoadingViewController).
class MTContentLoadProtocol {
  public:
    virtual ~MTContentLoadProtocol() = default;
    // Must call the completion exactly once, on the main thread.
    virtual void loadContentIgnoreCache(bool ignoreCache, MTLoadCompletion completion) = 0;
    // Whether the result is usable content.
    virtual bool loadSuccess(const std::shared_ptr<fnd::Object>& result) = 0;

    // Optional: the queue that carries the screen's network work (cancelled before each load and
    // when the screen disappears); nothing means the screen has none.
    virtual std::shared_ptr<fnd::OperationQueue> networkOperationQueue() { return nullptr; }
    virtual void loadCancelled(const fnd::ErrorPtr& error) {}
    virtual void loadFailed(const fnd::ErrorPtr& error) {}
    // Either overlay may be empty.
    virtual void configureStatusLoadView(const std::shared_ptr<ui::View>& loadingView,
                                         const std::shared_ptr<ui::View>& failedView) {}
};

class MTLoadingViewController : public ui::ViewController {
  public:
    ~MTLoadingViewController() override;
    std::string className() const override { return "MTLoadingViewController"; }

    MTLoadingStatus loadingStatus() const { return loadingStatus_; }
    // Stores the value, then applies its effects (also when it equals the stored one).
    virtual void setLoadingStatus(MTLoadingStatus status);

    // The overlays: views adopting MTLoadingView (a view that does not adopt it is refused). Set them
    // before the view loads; the base adds them over its view then and never removes them.
    const std::shared_ptr<ui::View>& loadingView() const { return loadingView_; }
    void setLoadingView(std::shared_ptr<ui::View> view);
    const std::shared_ptr<ui::View>& failedView() const { return failedView_; }
    void setFailedView(std::shared_ptr<ui::View> view);

    void reloadContent() { reloadContent(false); }
    virtual void reloadContent(bool ignoreCache);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Whether this screen holds the network-activity indicator now.
    bool showsNetworkActivity() const { return holdsNetworkActivity_; }

  protected:
    // The screen's side of the contract, when it adopts it.
    MTContentLoadProtocol* contentLoader();

  private:
    void setNetworkActivityShown(bool shown);
    void finishLoad(const fnd::ErrorPtr& error, const std::shared_ptr<fnd::Object>& result);

    MTLoadingStatus loadingStatus_ = MTLoadingStatus::Initial;
    std::shared_ptr<ui::View> loadingView_;
    std::shared_ptr<ui::View> failedView_;
    bool holdsNetworkActivity_ = false;
};
