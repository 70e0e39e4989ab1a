/*
 * Shows a sectioned table built from data_, records the picked value of each section in choices_
 * and applies the recorded picks when the configure button is tapped. Section titles tie these
 * steps together: the row callback stores a value under its section's title, and configureTapped
 * looks it up by the same text. No pick takes effect before that tap, and a section without a pick
 * leaves its setting alone. The views are made in viewDidLoad, while initWithNibName fills the
 * data the table asks for.
 */
#include "QA/DebugViewController.h"

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "KidsMode/CatalogChangeViewController.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIImage+vantorlumeno.h"
#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

namespace {

constexpr const char* kCellIdentifier = "DebugCell";

struct TenantSetting {
    bool changed;
    VLRegionTenant tenant;
};

// Splits an option into the tenant to end on and whether it counts as a change: LumenoToSolara
// gives true and Solara, plain Solara gives false and Solara. The return after the switch covers a
// value that matches no enumerator.
TenantSetting settingFor(TenantOption option) {
    switch (option) {
        case TenantOption::Lumeno:
            return {false, VLRegionTenant::Lumeno};
        case TenantOption::Solara:
            return {false, VLRegionTenant::Solara};
        case TenantOption::LumenoToSolara:
            return {true, VLRegionTenant::Solara};
        case TenantOption::SolaraToLumeno:
            return {true, VLRegionTenant::Lumeno};
    }
    return {false, VLRegionTenant::Unknown};
}

}  // namespace

void DebugViewController::initWithNibName(std::optional<std::string> nibName,
                                          const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
    // configureTapped finds picks by the literal titles "Endpoint", "Tenant" and "Profile" and by
    // value type, so changing a title or a type here without changing it there makes that pick do
    // nothing.
    data_ = {
        {"Endpoint",
         {{"PreProduction", std::string(kDebugPreProductionHost)},
          {"Integration", std::string(kDebugIntegrationHost)}}},
        {"Tenant",
         {{"Lumeno", TenantOption::Lumeno},
          {"Solara", TenantOption::Solara},
          {"Lumeno -> Solara", TenantOption::LumenoToSolara},
          {"Solara -> Lumeno", TenantOption::SolaraToLumeno}}},
        {"Profile", {{"Adult", ProfileType::Adult}, {"Kids", ProfileType::Kids}}},
    };
}

void DebugViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(gfx::Color::white());
    const gfx::Rect bounds = root->bounds();
    // The button and the label are placed from the bottom edge. In a 480 high view the table spans
    // 20 to 396, the button 404 to 448 and the label 452 to 476.
    constexpr double kButtonHeight = 44;
    constexpr double kLabelHeight = 24;

    // What the nib holds: the table, the configure button under it and the version label at the bottom.
    tableView_ = ui::TableView::create<ui::TableView>(
        {{0, 20}, {bounds.size.width, bounds.size.height - 20 - kButtonHeight - kLabelHeight - 16}},
        ui::TableViewStyle::Grouped);
    tableView_->setAccessibilityIdentifier("debugTable");
    tableView_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                    ui::AutoresizingMask::FlexibleHeight);
    root->addSubview(tableView_);
    configureButton_ = ui::Button::buttonWithType(ui::ButtonType::System);
    configureButton_->setTitle("configure", ui::ControlState::Normal);
    configureButton_->setAccessibilityIdentifier("configureButton");
    configureButton_->setFrame({{20, bounds.size.height - kButtonHeight - kLabelHeight - 8},
                                {bounds.size.width - 40, kButtonHeight}});
    configureButton_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                          ui::AutoresizingMask::FlexibleTopMargin);
    configureButton_->addTarget(shared_from_this(), &DebugViewController::configureTapped,
                                ui::ControlEvents::TouchUpInside);
    root->addSubview(configureButton_);
    versionLabel_ = ui::View::create<ui::Label>(
        {{20, bounds.size.height - kLabelHeight - 4}, {bounds.size.width - 40, kLabelHeight}});
    versionLabel_->setAccessibilityIdentifier("versionLabel");
    versionLabel_->setTextAlignment(gfx::TextAlignment::Center);
    versionLabel_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                       ui::AutoresizingMask::FlexibleTopMargin);
    root->addSubview(versionLabel_);

    // Multiple selection lets every section keep its own selected row; didSelectRowAtIndexPath
    // then holds each section to one.
    tableView_->setAllowsMultipleSelection(true);
    auto self = fnd::sharedSelf(this);
    tableView_->setDelegate(self);
    tableView_->setDataSource(self);

    const auto& bundle = fnd::Bundle::main();
    const fnd::Value shortVersion = bundle.objectForInfoDictionaryKey(fnd::kBundleShortVersionKey);
    const fnd::Value version = bundle.objectForInfoDictionaryKey(fnd::kBundleVersionKey);
    // Both values must be strings, otherwise no version text is set.
    if (shortVersion.asString() && version.asString())
        versionLabel_->setText("Version " + *shortVersion.asString() + " (" + *version.asString() + ")");
}

// ---- Table ----

std::size_t DebugViewController::numberOfSectionsInTableView(ui::TableView&) {
    return data_.size();
}

std::size_t DebugViewController::numberOfRowsInSection(ui::TableView&, std::size_t section) {
    return section < data_.size() ? data_[section].entries.size() : 0;
}

std::optional<std::string> DebugViewController::titleForHeaderInSection(ui::TableView&, std::size_t section) {
    if (section >= data_.size()) return std::nullopt;
    return data_[section].title;
}

std::shared_ptr<ui::TableViewCell> DebugViewController::cellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    auto cell =
        ui::TableViewCell::create<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    cell->textLabel()->setText(data_.at(indexPath.section).entries.at(indexPath.row).title);
    cell->setSelectedBackgroundView(
        ui::ImageView::create(VantorLumeno::imageWithColor(LumenoTheme::dezodiBlueColor())));
    return cell;
}

void DebugViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // At most one other row of the section is expected to be selected, so the loop stops after the
    // first; stopping also avoids walking on through a list that the deselection may have changed.
    for (const auto& selected : tableView.indexPathsForSelectedRows()) {
        if (selected.section == indexPath.section && selected != indexPath) {
            tableView.deselectRowAtIndexPath(selected, true);
            break;
        }
    }
    const auto& section = data_.at(indexPath.section);
    // A later pick in the same section replaces the earlier one, since the title is the key.
    choices_.insert_or_assign(section.title, section.entries.at(indexPath.row).value);
}

// ---- Configure ----

void DebugViewController::configureTapped() {
    // Holds the controller alive to the end of the method, because the delegate may dismiss it and
    // so drop the last other reference.
    auto self = shared_from_this();
    fnd::UserDefaults::standard().setBool(kHasShownTenantChangeAlertKey, false);

    if (auto it = choices_.find("Endpoint"); it != choices_.end()) {
        if (const auto* host = std::get_if<std::string>(&it->second))
            VLHTTPClient::initSharedClientWithHost(*host);
    }
    if (auto it = choices_.find("Tenant"); it != choices_.end()) {
        const auto* option = std::get_if<TenantOption>(&it->second);
        // Without a discriminator the tenant pick is passed over and the rest still runs.
        auto discriminator = VLDiscriminator::sharedDiscriminator();
        if (option && discriminator) {
            const auto setting = settingFor(*option);
            discriminator->setCurrentTenantChanged(setting.changed);
            discriminator->setCurrentTenant(setting.tenant);
        }
    }
    if (auto it = choices_.find("Profile"); it != choices_.end()) {
        if (const auto* profile = std::get_if<ProfileType>(&it->second)) {
            // The pick becomes the launch profile, while the active profile is reset to None
            // rather than set to the pick.
            ProfileManager::setLaunchProfile(*profile);
            ProfileManager::setActiveProfile(ProfileType::None);
        }
    }
    // Told last, so the delegate is called with the picks already applied.
    if (auto delegate = delegate_.lock()) delegate->configurationDidFinish();
}
