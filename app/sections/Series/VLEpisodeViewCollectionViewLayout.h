#pragma once
// The episode screen's flow layout: the key-art section (0) is drawn under every other section, so the
// key art can move and stretch behind the detail panel without ever covering it.

#include <string>

#include "ui/CollectionViewFlowLayout.h"

class VLEpisodeViewCollectionViewLayout : public ui::CollectionViewFlowLayout {
  public:
    static constexpr long kKeyArtZIndex = 0;
    static constexpr long kContentZIndex = 2;

    std::string className() const override { return "VLEpisodeViewCollectionViewLayout"; }
    ui::LayoutAttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) override;
    ui::LayoutAttributesPtr layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) override;
};
