/*
 * Makes a profile card in code, lays it out by hand from the cell's bounds and dresses it for a
 * profile. Both initialisers meet in setup(), which creates the views; themeForProfile() then only
 * changes text, colours, image and identifier, so a reused cell can be dressed again for another
 * profile.
 */
#include "KidsMode/ProfileSelectionCollectionViewCell.h"

#include "API/VLAccount.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/Theme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Theme/UIImage+vantorlumeno.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Strings.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

namespace {
constexpr double kCardInset = 10;
constexpr double kTitleHeight = 30;
}  // namespace

void ProfileSelectionCollectionViewCell::initWithFrame(const gfx::Rect& frame) {
    ui::CollectionViewCell::initWithFrame(frame);
    setup();
}

void ProfileSelectionCollectionViewCell::initWithCoder() {
    ui::CollectionViewCell::initWithCoder();
    setup();
}

void ProfileSelectionCollectionViewCell::setup() {
    cardView_ = ui::View::create();
    contentView()->addSubview(cardView_);
    cellImageView_ = ui::View::create<ui::ImageView>();
    cellImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    cardView_->addSubview(cellImageView_);
    titleLabel_ = ui::View::create<ui::Label>();
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setFont(LumenoTheme::mediumFontWithSize(16));
    // A long account name shrinks to fit the card, down to half size: 8 points instead of 16.
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setMinimumScaleFactor(0.5);
    cardView_->addSubview(titleLabel_);
}

void ProfileSelectionCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Size size = bounds().size;
    // The clamps keep a cell smaller than its insets from giving negative sizes. A cell of 200 by
    // 240 gives a card of 180 by 220.
    const gfx::Rect card{
        {kCardInset, kCardInset},
        {std::max(0.0, size.width - 2 * kCardInset), std::max(0.0, size.height - 2 * kCardInset)}};
    cardView_->setFrame(card);
    // In a card 220 high the image gets 220 - 30 - 30 = 160 and spans 16 to 176; the title spans
    // 180 to 210, which leaves 4 between them and 10 below.
    const double imageHeight = std::max(0.0, card.size.height - kTitleHeight - 30);
    cellImageView_->setFrame({{16, 16}, {std::max(0.0, card.size.width - 32), imageHeight}});
    titleLabel_->setFrame(
        {{8, card.size.height - kTitleHeight - 10}, {std::max(0.0, card.size.width - 16), kTitleHeight}});
}

void ProfileSelectionCollectionViewCell::themeForProfile(ProfileType profile) {
    if (profile == ProfileType::None) {
        titleLabel_->setText("");
        return;
    }
    // White is the starting colour for both profiles, and it also replaces the tint that a reused
    // cell may have kept from the Family branch.
    titleLabel_->setTextColor(gfx::Color::white());
    cardView_->layer()->setBorderWidth(1.0);
    cardView_->layer()->setBorderColor(gfx::Color::white().withAlpha(0.4));
    if (profile == ProfileType::Kids) {
        titleLabel_->setText(fnd::uppercase(localized("Family")));
        updateCellImage(VantorLumeno::profileSelectionLogo(ProfileLogoType::Family), gfx::Color::white());
        KidsModeTheme::singleton()->applyToView(*cardView_, ThemeViewType::Default);
        // White would vanish on the Family card's light background: the Family tint reads there.
        titleLabel_->setTextColor(KidsModeTheme::singleton()->colorForThemeTextColor(ThemeTextColor::Tint));
        setAccessibilityIdentifier("familyProfileCard");
    } else {
        auto name = VLAccount::cachedAccountName();
        // Without a cached account name the title is set to empty, so a reused cell does not keep
        // its earlier one.
        titleLabel_->setText(name ? fnd::uppercase(*name) : std::string());
        updateCellImage(VantorLumeno::profileSelectionLogo(ProfileLogoType::Standard), gfx::Color::white());
        AdultModeTheme::singleton()->applyToView(*cardView_, ThemeViewType::Default);
        setAccessibilityIdentifier("adultProfileCard");
    }
}

void ProfileSelectionCollectionViewCell::updateCellImage(std::shared_ptr<gfx::Image> image,
                                                         const gfx::Color&) {
    cellImageView_->setImage(std::move(image));
}
