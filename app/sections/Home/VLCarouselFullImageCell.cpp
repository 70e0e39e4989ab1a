#include "Home/VLCarouselFullImageCell.h"

#include <algorithm>

#include "Model/ProfileManager.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLTagline.h"
#include "Theme/Theme.h"
#include "Theme/UILabel+Shadow.h"
#include "Utilities/VLAppEnvironment.h"
#include "Utilities/VLImageDownloadHelper.h"
#include "Views/UIView+AutoLayoutHelpers.h"
#include "foundation/Device.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"

namespace {

using ui::LayoutAttribute;
using ui::LayoutConstraint;
using ui::LayoutRelation;

std::shared_ptr<ui::Label> carouselFullImageCellMakeLabel(const char* identifier) {
    auto label = ui::View::create<ui::Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setNumberOfLines(0);
    label->setAccessibilityIdentifier(identifier);
    return label;
}

ui::LayoutConstraintPtr named(ui::LayoutConstraintPtr constraint, const char* identifier) {
    constraint->setIdentifier(identifier);
    return constraint;
}

}  // namespace

void VLCarouselFullImageCell::initWithFrame(const gfx::Rect& frame) {
    ui::CollectionViewCell::initWithFrame(frame);
    setup();
}

void VLCarouselFullImageCell::awakeFromNib() {
    ui::CollectionViewCell::awakeFromNib();
    setup();
}

void VLCarouselFullImageCell::setup() {
    for (const auto& label : {titleLabel(), titleDescriptionLabel(), line3Label()}) {
        if (label) label->setText("");
    }
    if (auto logo = logoImageView()) Theme::forActiveProfile()->applyToPlaceholderImageView(*logo);
    if (isPad()) {
        if (auto offset = bottomTextOffset()) offset->setConstant(0);
    }
}

void VLCarouselFullImageCell::configureWithItem(const std::shared_ptr<VLItem>& item, gfx::ImagePtr image) {
    // One registration at a time: the previous item's notifications are of no use to this page.
    imageToken_.reset();
    auto title = titleLabel();
    auto description = titleDescriptionLabel();
    auto line3 = line3Label();
    auto artwork = imageView();
    auto logo = logoImageView();
    if (!item || !title || !description || !line3 || !artwork) return;

    for (const auto& label : {title, description, line3}) label->setAlpha(1);
    if (logo) logo->setAlpha(1);
    artwork->setImage(nullptr);
    for (const auto& constraint : {imageViewTopLayoutConstraint(), imageViewLeftLayoutConstraint(),
                                   imageViewRightLayoutConstraint()}) {
        if (constraint) constraint->setConstant(0);
    }

    title->setText(item->title());
    description->setText(item->itemDescription());

    artwork->removeConstraints(ui::LayoutConstraints(artwork->constraints()));
    aspectRatio_ = kAspectRatio;
    AutoLayoutHelpers::constrainAspectRatio(artwork, aspectRatio_);

    auto tagline = item->tagline();
    if (tagline && (!tagline->line1().empty() || !tagline->line2().empty() || !tagline->line3().empty())) {
        configureWithTagline(*tagline);
    } else {
        if (item->episode().empty()) {
            title->setText(item->title());
            description->setText("");
        } else {
            title->setText(item->series());
            description->setText(item->episode());
        }
        line3->setText("");
        placeTaglineAtHorizontalPosition(2, 2);
    }

    thumbnailURL_ = VLItemClassification::imageURLForType(*item, VLImageType::MovieCarousel);

    if (image) {
        artwork->setImage(std::move(image));
        if (logo) logo->setAlpha(0);
    } else {
        auto weak = std::weak_ptr<VLCarouselFullImageCell>(fnd::sharedSelf(this));
        imageToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
            kCarouselImageDownloaded, item.get(), weak, &VLCarouselFullImageCell::onImageDownloaded);
    }
    layoutIfNeeded();
}

void VLCarouselFullImageCell::configureWithTagline(const VLTagline& tagline) {
    auto title = titleLabel();
    auto description = titleDescriptionLabel();
    auto line3 = line3Label();
    if (!title || !description || !line3) return;
    title->setText(tagline.line1());
    description->setText(tagline.line2());
    line3->setText(tagline.line3());
    if (!tagline.color().empty()) {
        gfx::Color color = tagline.textColor();
        for (const auto& label : {title, description, line3}) {
            label->setTextColor(color);
            Shadow::setDefaultShadowForTextColor(*label, color);
        }
    }
    if (tagline.position())
        placeTaglineAtHorizontalPosition(tagline.horizontalPosition(), tagline.verticalPosition());
}

void VLCarouselFullImageCell::placeTaglineAtHorizontalPosition(std::int64_t horizontal,
                                                               std::int64_t vertical) {
    auto title = titleLabel();
    auto description = titleDescriptionLabel();
    auto line3 = line3Label();
    auto artwork = imageView();
    if (!title || !description || !line3 || !artwork) return;

    ui::LayoutConstraints held;
    for (const auto& constraint : constraints()) {
        auto first = constraint->firstItem();
        auto second = constraint->secondItem();
        for (const auto& label : {title, description, line3}) {
            if (first == label || second == label) {
                held.push_back(constraint);
                break;
            }
        }
    }
    removeConstraints(held);

    const ui::VisualFormatViews views{{"title", title}, {"description", description}, {"line3", line3}};
    const ui::VisualFormatMetrics metrics{{"leftPadding", kPadding},
                                          {"rightPadding", kPadding},
                                          {"topPadding", kPadding},
                                          {"bottomPadding", kPadding}};
    auto add = [&](const char* format) {
        addConstraints(LayoutConstraint::constraintsWithVisualFormat(format, ui::LayoutFormatOptions::None,
                                                                     metrics, views));
    };
    add("H:|-(leftPadding)-[title]-(rightPadding)-|");
    add("H:|-(leftPadding)-[description]-(rightPadding)-|");
    add("H:|-(leftPadding)-[line3]-(rightPadding)-|");

    if (horizontal >= 0 && horizontal <= 2) {
        auto alignment = horizontal == 0   ? gfx::TextAlignment::Left
                         : horizontal == 1 ? gfx::TextAlignment::Center
                                           : gfx::TextAlignment::Right;
        for (const auto& label : {title, description, line3}) label->setTextAlignment(alignment);
    }

    switch (vertical) {
        case 0:
            add("V:|-(topPadding)-[title]-(0)-[description][line3]");
            break;
        case 1:
            add("V:[title][description][line3]");
            if (line3->text().empty()) {
                addConstraint(LayoutConstraint::constraintWithItem(title, LayoutAttribute::Bottom,
                                                                   LayoutRelation::Equal, artwork,
                                                                   LayoutAttribute::CenterY, 1, 0));
            } else {
                addConstraint(LayoutConstraint::constraintWithItem(description, LayoutAttribute::CenterY,
                                                                   LayoutRelation::Equal, artwork,
                                                                   LayoutAttribute::CenterY, 1, 0));
            }
            break;
        case 2:
            add("V:[title]-(0)-[description][line3]-(bottomPadding)-|");
            break;
        default:
            break;
    }

    double width = std::max(0.0, contentView()->bounds().width() - kPadding - kPadding);
    for (const auto& label : {title, description, line3}) label->setPreferredMaxLayoutWidth(width);
    updateConstraintsIfNeeded();
    layoutIfNeeded();
}

void VLCarouselFullImageCell::onImageDownloaded(const fnd::Notification& notification) {
    if (notification.userInfo.find("error")) return;
    const fnd::Value* url = notification.userInfo.find("url");
    if (!url || !thumbnailURL_ || url->stringValue() != thumbnailURL_->absoluteString()) return;
    const fnd::Value* image = notification.userInfo.find("image");
    auto artwork = imageView();
    if (!artwork || !image) return;
    artwork->setImage(image->object<gfx::Image>());
    if (auto logo = logoImageView()) logo->setAlpha(0);
}

void VLCarouselFullImageCell::apply(const Theme& theme) {
    theme.applyToView(*this, ThemeViewType::Asset);
    const bool pad = isPad();
    if (auto label = titleLabel())
        theme.applyToLabel(*label, ThemeTextColor::OnImage, ThemeFontWeight::Medium, pad ? 24 : 18, true);
    if (auto label = titleDescriptionLabel())
        theme.applyToLabel(*label, ThemeTextColor::OnImage, ThemeFontWeight::Light, pad ? 18 : 14, true);
    if (auto label = line3Label())
        theme.applyToLabel(*label, ThemeTextColor::OnImage, ThemeFontWeight::Light, pad ? 18 : 14, true);
}

void VLCarouselFullImageCell::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto cell = ui::View::createFromNib<VLCarouselFullImageCell>();
        cell->setFrame({0, 0, 320, 320 / kAspectRatio});
        const auto& content = cell->contentView();

        auto artwork = ui::View::create<ui::ImageView>();
        artwork->setTranslatesAutoresizingMaskIntoConstraints(false);
        artwork->setContentMode(ui::ContentMode::ScaleAspectFill);
        artwork->setAccessibilityIdentifier("carouselImage");
        content->addSubview(artwork);
        auto logo = ui::View::create<ui::ImageView>();
        logo->setTranslatesAutoresizingMaskIntoConstraints(false);
        logo->setContentMode(ui::ContentMode::Center);
        logo->setAccessibilityIdentifier("carouselLogo");
        content->addSubview(logo);
        auto title = carouselFullImageCellMakeLabel("carouselTitle");
        auto description = carouselFullImageCellMakeLabel("carouselDescription");
        auto line3 = carouselFullImageCellMakeLabel("carouselLine3");
        for (const auto& label : {title, description, line3}) content->addSubview(label);

        // The artwork hangs from the top edge and spans the width; its height follows its ratio.
        auto top =
            named(LayoutConstraint::constraintWithItem(artwork, LayoutAttribute::Top, LayoutRelation::Equal,
                                                       content, LayoutAttribute::Top),
                  "imageViewTopLayoutConstraint");
        auto left =
            named(LayoutConstraint::constraintWithItem(artwork, LayoutAttribute::Left, LayoutRelation::Equal,
                                                       content, LayoutAttribute::Left),
                  "imageViewLeftLayoutConstraint");
        auto right =
            named(LayoutConstraint::constraintWithItem(content, LayoutAttribute::Right, LayoutRelation::Equal,
                                                       artwork, LayoutAttribute::Right),
                  "imageViewRightLayoutConstraint");
        content->addConstraints({top, left, right});
        AutoLayoutHelpers::constrainAspectRatio(artwork, kAspectRatio);
        content->addConstraints(
            {LayoutConstraint::constraintWithItem(logo, LayoutAttribute::CenterX, LayoutRelation::Equal,
                                                  artwork, LayoutAttribute::CenterX),
             LayoutConstraint::constraintWithItem(logo, LayoutAttribute::CenterY, LayoutRelation::Equal,
                                                  artwork, LayoutAttribute::CenterY),
             LayoutConstraint::constraintWithItem(logo, LayoutAttribute::Width, LayoutRelation::Equal,
                                                  artwork, LayoutAttribute::Width, 0.5),
             LayoutConstraint::constraintWithItem(logo, LayoutAttribute::Height, LayoutRelation::Equal,
                                                  artwork, LayoutAttribute::Height, 0.5)});

        // The text block before the first placement: lower right, above the bottom offset.
        const ui::VisualFormatViews views{{"title", title}, {"description", description}, {"line3", line3}};
        for (const char* format : {"H:|-(15)-[title]-(15)-|", "H:|-(15)-[description]-(15)-|",
                                   "H:|-(15)-[line3]-(15)-|", "V:[title][description][line3]"}) {
            cell->addConstraints(LayoutConstraint::constraintsWithVisualFormat(
                format, ui::LayoutFormatOptions::None, {}, views));
        }
        auto bottom =
            named(LayoutConstraint::constraintWithItem(cell, LayoutAttribute::Bottom, LayoutRelation::Equal,
                                                       line3, LayoutAttribute::Bottom, 1, kPadding),
                  "bottomTextOffset");
        cell->addConstraint(bottom);

        cell->imageView_ = artwork;
        cell->logoImageView_ = logo;
        cell->titleLabel_ = title;
        cell->titleDescriptionLabel_ = description;
        cell->line3Label_ = line3;
        cell->imageViewTop_ = top;
        cell->imageViewLeft_ = left;
        cell->imageViewRight_ = right;
        cell->bottomTextOffset_ = bottom;
        cell->awakeFromNib();
        return std::static_pointer_cast<ui::View>(cell);
    });
}
