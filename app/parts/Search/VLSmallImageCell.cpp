/*
 * Fills, themes and builds the search result cell. The registered nib closure makes the views and
 * hands them to the cell's weak outlets, which configuring and theming then look up and skip when
 * gone.
 */
#include "Search/VLSmallImageCell.h"

#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"

void VLSmallImageCell::configureWithItem(const VLItem& item) {
    if (auto label = title()) label->setText(item.title());
    auto image = thumbnail();
    if (!image) return;
    // Cleared before the URL is looked at, so a reused cell shows no old picture while the new one
    // loads.
    image->setImage(nullptr);
    auto url = VLItemClassification::imageURLForType(item, VLImageType::Thumbnail);
    if (!url) {
        VLNetworking::cancelImageRequestOperation(image);
        return;
    }
    // The size is the frame's at this moment; the nib's mask keeps it at 114 by 64 however wide
    // the cell grows.
    VLNetworking::setImageWithURLConstrainedToSize(image, url->absoluteString(), image->frame().size);
}

void VLSmallImageCell::apply(const Theme& theme) {
    if (auto image = thumbnail()) theme.applyToView(*image, ThemeViewType::Asset);
    if (auto label = title())
        theme.applyToLabel(*label, ThemeTextColor::Primary, ThemeFontWeight::Light, 16, false);
    setBackgroundColor(gfx::Color::clear());
}

void VLSmallImageCell::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto cell = ui::View::createFromNib<VLSmallImageCell>();
        cell->setFrame({0, 0, 320, 74});
        auto content = cell->contentView();
        // 16:9 thumbnails beside a title of up to two lines.
        auto image = ui::View::createFromNib<ui::ImageView>();
        image->setFrame({10, 5, 114, 64});
        image->setContentMode(ui::ContentMode::ScaleAspectFill);
        image->setClipsToBounds(true);
        image->setAutoresizingMask(ui::AutoresizingMask::FlexibleRightMargin);
        auto label = ui::View::createFromNib<ui::Label>();
        label->setAccessibilityIdentifier("searchResultTitle");
        // Starts 10 points after the thumbnail (10 + 114 + 10 = 134) and ends at 310, leaving 10
        // of the 320; extra cell width goes to the title.
        label->setFrame({134, 5, 176, 64});
        label->setNumberOfLines(2);
        label->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
        content->addSubview(image);
        content->addSubview(label);
        // The outlets own nothing: the content view keeps both views alive once this closure
        // returns.
        cell->setThumbnail(image);
        cell->setTitle(label);
        cell->awakeFromNib();
        return std::static_pointer_cast<ui::View>(cell);
    });
}
