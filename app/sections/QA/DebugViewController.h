#pragma once
// The tester's screen: switches the back-end environment, the tenant and the profile for the running
// process only. One pick per section (Endpoint, Tenant, Profile); "configure" applies the picks,
// clears the stored catalogue-change notice flag and tells the delegate.
//
//   auto debug = ui::ViewController::create<DebugViewController>();
//   debug->setDelegate(owner);                    // a DebugSettingsConfigurable, held weakly
//   screen->presentViewController(debug, true);
//
// The environments are a fixed list of hosts, never typed in; verification of their certificates is
// the same as for any back end. It is reachable only through DebugMenu (VANTOR_DEBUG_MENU=1).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Model/ProfileManager.h"
#include "QA/DebugSettingsConfigurable.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

enum class DebugSection : int { Endpoint = 0, Tenant = 1, Profile = 2 };

enum class TenantOption : std::uint8_t {
    Lumeno = 0,
    Solara = 1,
    LumenoToSolara = 2,
    SolaraToLumeno = 3,
};

// The back ends of the two environments.
inline constexpr const char* kDebugPreProductionHost = "preprod.vantorlumeno.example";
inline constexpr const char* kDebugIntegrationHost = "integration.vantorlumeno.example";

class DebugViewController : public ui::ViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate {
  public:
    using Choice = std::variant<std::string, TenantOption, ProfileType>;
    struct Entry {
        std::string title;
        Choice value;
    };
    struct Section {
        std::string title;
        std::vector<Entry> entries;
    };

    std::string className() const override { return "DebugViewController"; }
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;

    std::shared_ptr<DebugSettingsConfigurable> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DebugSettingsConfigurable>& delegate) { delegate_ = delegate; }

    const std::vector<Section>& data() const { return data_; }
    // Section title → the value of the row picked last in it.
    const std::map<std::string, Choice>& choices() const { return choices_; }

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::Button>& configureButton() const { return configureButton_; }
    const std::shared_ptr<ui::Label>& versionLabel() const { return versionLabel_; }

    void configureTapped();

    // ui::TableViewDataSource
    std::size_t numberOfSectionsInTableView(ui::TableView& tableView) override;
    std::size_t numberOfRowsInSection(ui::TableView& tableView, std::size_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<std::string> titleForHeaderInSection(ui::TableView& tableView,
                                                       std::size_t section) override;
    // ui::TableViewDelegate
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

  private:
    std::weak_ptr<DebugSettingsConfigurable> delegate_;
    std::vector<Section> data_;
    std::map<std::string, Choice> choices_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::Button> configureButton_;
    std::shared_ptr<ui::Label> versionLabel_;
};
