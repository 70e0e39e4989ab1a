#pragma once
// The popover list: the child items of a "Popover" folder, one title a row; a chosen row opens its item
// (or goes to the delegate when one is set). On a tablet it is a compact, bordered, blurred panel whose
// height follows its rows; on a phone an ordinary full-screen list with disclosure indicators.
//
//   auto popover = ui::ViewController::create<VLPopoverViewController>();
//   popover->setBrowsePath(folder->link());
//   popover->setNavigationParentItem(folder);
//   navigation->pushViewController(popover, true);

#include <memory>
#include <optional>
#include <string>

#include "ScreenKit/VLTableViewController.h"

class VLBlurView;

class VLPopoverViewControllerDelegate {
  public:
    virtual ~VLPopoverViewControllerDelegate() = default;
    virtual void itemSelected(const std::shared_ptr<VLItem>& item) = 0;
};

class VLPopoverViewController : public VLTableViewController, public VLTableViewControllerOverscrollDelegate {
  public:
    static constexpr double kTabletRowHeight = 42;
    static constexpr double kPhoneRowHeight = 70;
    static constexpr const char* kReuseIdentifier = "Cell";

    std::string className() const override { return "VLPopoverViewController"; }

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    const std::shared_ptr<VLBlurView>& blurView() const { return blurView_; }
    const std::shared_ptr<VLItem>& selectedItem() const { return selectedItem_; }
    void setSelectedItem(std::shared_ptr<VLItem> item) { selectedItem_ = std::move(item); }
    std::shared_ptr<VLPopoverViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<VLPopoverViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The row height times the rows the table shows in section 0.
    double calculatedHeight();
    // Selects the first row whose title is the selected item's.
    void setSelectedRow();

    bool shouldShowLogoOverscroll() override;
    bool loadSuccess(const std::shared_ptr<fnd::Object>& result) override;
    void controllerDidChangeContent(store::FetchedResultsController& controller) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

  private:
    void fitHeightToRows();

    std::shared_ptr<VLBlurView> blurView_;
    std::shared_ptr<VLItem> selectedItem_;
    std::weak_ptr<VLPopoverViewControllerDelegate> delegate_;
};
