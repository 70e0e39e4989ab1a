#pragma once
// A card of the profile choice: a bordered card with the profile's logo and its title (the account
// holder's first name for the adult profile, "FAMILY" for the Family profile), in the profile's theme.
//
//   auto cell = collectionView.dequeueReusableCell<ProfileSelectionCollectionViewCell>(
//       ProfileSelectionCollectionViewCell::reuseIdentifier(), indexPath);
//   cell->themeForProfile(ProfileType::Kids);

#include <memory>
#include <string>

#include "Model/ProfileManager.h"
#include "graphics/Color.h"
#include "ui/CollectionViewCell.h"

namespace gfx {
class Image;
}
namespace ui {
class ImageView;
class Label;
}  // namespace ui

class ProfileSelectionCollectionViewCell : public ui::CollectionViewCell {
  public:
    static std::string reuseIdentifier() { return "ProfileSelectionCollectionViewCell"; }
    std::string className() const override { return "ProfileSelectionCollectionViewCell"; }

    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;
    void layoutSubviews() override;

    // Title, logo and theme of the profile's card; None leaves an empty title and nothing else.
    void themeForProfile(ProfileType profile);
    // The colour is not applied.
    void updateCellImage(std::shared_ptr<gfx::Image> image, const gfx::Color& tintColor);

    const std::shared_ptr<ui::View>& cardView() const { return cardView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::ImageView>& cellImageView() const { return cellImageView_; }

  private:
    void setup();

    std::shared_ptr<ui::View> cardView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::ImageView> cellImageView_;
};
