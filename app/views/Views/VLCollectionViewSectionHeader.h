#pragma once
// The section header of the grid screens and the season screens, built by the nib
// "VLCollectionViewSectionHeader" (see registerNib): a title label on the default background.
//
//   grid->registerNibForSupplementaryViewOfKind(VLCollectionViewSectionHeader::kNibName,
//                                               ui::kCollectionElementKindSectionHeader, "SectionHeader");
//   header->setHeaderType(0);
//   header->apply(*theme);
//   header->setTitleLabelText("A");
//
// Header type 0 is the plain header; any other type shows the title in capitals in the secondary text
// colour.

#include <cstdint>
#include <memory>
#include <string>

#include "Theme/Theme.h"
#include "ui/CollectionViewCell.h"
#include "ui/Label.h"

class VLCollectionViewSectionHeader : public ui::CollectionReusableView, public Themeable {
  public:
    static constexpr const char* kNibName = "VLCollectionViewSectionHeader";

    std::string className() const override { return "VLCollectionViewSectionHeader"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;

    static std::string reuseKey() { return "VLCollectionViewSectionHeader"; }

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(const std::shared_ptr<ui::Label>& label) { titleLabel_ = label; }
    std::uint64_t headerType() const { return headerType_; }
    void setHeaderType(std::uint64_t type) { headerType_ = type; }

    // Upper case when the header type is not 0.
    void setTitleLabelText(const std::string& text);
    void apply(const Theme& theme) override;

    // The nib: a header 1024 x 22 points whose label is inset 12 points on the left.
    static void registerNib();

  private:
    void setup();

    std::weak_ptr<ui::Label> titleLabel_;
    std::uint64_t headerType_ = 0;
};
