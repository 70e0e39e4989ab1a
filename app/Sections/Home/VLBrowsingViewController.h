#pragma once
// Base of the screens that show one folder of the catalogue. This is its loading side: the first page
// of the folder's browse path as the screen's load, the connection message on time-outs and lost
// connections, and cancelled loads that leave the screen as it was. Paging, the stored channel and the
// list itself build on these hooks.
//
//   auto screen = ui::ViewController::create<VLBrowsingViewController>();
//   screen->setBrowsePath("browse/movies");
//   screen->setFailedView(ui::loadInstanceFromNib<VLFailedView>());

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Root/VLRootViewController.h"

namespace net {
class DataTask;
}

class VLBrowsingViewController : public VLRootViewController, public MTContentLoadProtocol {
  public:
    static constexpr std::uint64_t kDefaultPageSize = 30;

    std::string className() const override { return "VLBrowsingViewController"; }

    const std::optional<std::string>& browsePath() const { return browsePath_; }
    void setBrowsePath(std::optional<std::string> path) { browsePath_ = std::move(path); }
    std::uint64_t pageSize() const { return pageSize_; }
    void setPageSize(std::uint64_t size) { pageSize_ = size; }
    const std::optional<std::string>& sortKey() const { return sortKey_; }
    void setSortKey(std::optional<std::string> key) { sortKey_ = std::move(key); }
    // The request running for this screen, if any.
    const std::shared_ptr<net::DataTask>& currentOperation() const { return currentOperation_; }

    // The first page of the browse path (offset 0, a page, the sort key ascending, existing items
    // cleared); the completion goes to the back-end client unchanged.
    void loadContentIgnoreCache(bool ignoreCache, MTLoadCompletion completion) override;
    // Always usable.
    bool loadSuccess(const std::shared_ptr<fnd::Object>& result) override;
    // A time-out or an unreachable back end asks the failed overlay to show the connection message.
    void loadFailed(const fnd::ErrorPtr& error) override;
    void loadCancelled(const fnd::ErrorPtr& error) override;

    // Cancelled is dropped: a cancelled request (a reload replaced it, the screen left) changes nothing.
    void setLoadingStatus(MTLoadingStatus status) override;
    // Cancels the running request first.
    using MTLoadingViewController::reloadContent;
    void reloadContent(bool ignoreCache) override;

  private:
    std::optional<std::string> browsePath_;
    std::uint64_t pageSize_ = kDefaultPageSize;
    std::optional<std::string> sortKey_;
    std::shared_ptr<net::DataTask> currentOperation_;
};
