/*
 * Lays out a grid tile, fills it from an item and fades its delete overlay in and out. Cells made
 * from a frame and cells from the nib both go through buildViews before setup, which needs the
 * thumbnail for the border and the delete label for its text. The cell refers to its subviews
 * weakly, with the content view as their owner, so code that reads them later checks first that
 * they still exist. The delete button's hidden flag serves as the overlay's state.
 */
#include "Home/VLThumbnailCell.h"

#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIView+Borders.h"
#include "Utilities/NSString+Utilities.h"
#include "Utilities/UIImage+ImageEffects.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Bundle.h"
#include "foundation/Value.h"
#include "ui/Layer.h"
#include "ui/Nib.h"

namespace {

const gfx::Rect kThumbnailFrame{0, 0, 225, 127};

}  // namespace

void VLThumbnailCell::initWithFrame(const gfx::Rect& frame) {
    CollectionViewCell::initWithFrame(frame);
    buildViews();
    setup();
}

void VLThumbnailCell::awakeFromNib() {
    CollectionViewCell::awakeFromNib();
    setup();
    if (auto label = deleteLabel()) label->setTextColor(LumenoTheme::deleteLabelColor());
}

void VLThumbnailCell::setup() {
    if (auto thumbnail = thumbnailImage())
        imageBorderLayer_ = OuterBorder::setOuterBorder(*thumbnail, 2.0, 1.0, LumenoTheme::borderColor());
    if (auto label = deleteLabel()) label->setText(localized("Delete from Watchlist"));
}

// The border layer does not follow the thumbnail by itself, so it is fitted again after each
// layout pass.
void VLThumbnailCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    auto thumbnail = thumbnailImage();
    if (thumbnail && imageBorderLayer_) OuterBorder::updateFrameForOuterLayer(*thumbnail, *imageBorderLayer_);
}

// The tile's views in their places; the nib and cells made in code share it.
void VLThumbnailCell::buildViews() {
    // Later subviews lie on top: the button is the last of the overlay views and covers the whole
    // thumbnail, so it receives the touches there.
    auto content = contentView();
    auto thumbnail = ui::View::createFromNib<ui::ImageView>();
    thumbnail->setFrame(kThumbnailFrame);
    thumbnail->setContentMode(ui::ContentMode::ScaleAspectFill);
    thumbnail->setClipsToBounds(true);
    content->addSubview(thumbnail);
    thumbnailImage_ = thumbnail;

    auto bar = ui::View::createFromNib<VLPlayProgressBar>();
    bar->setFrame({0, kThumbnailFrame.maxY() - 4, kThumbnailFrame.width(), 4});
    content->addSubview(bar);
    playProgressBar_ = bar;

    auto blur = ui::View::createFromNib<ui::ImageView>();
    blur->setFrame(kThumbnailFrame);
    blur->setClipsToBounds(true);
    content->addSubview(blur);
    deleteBlurOverlay_ = blur;

    auto icon = ui::View::createFromNib<ui::ImageView>();
    icon->setFrame({(kThumbnailFrame.width() - 30) / 2, 28, 30, 30});
    content->addSubview(icon);
    deleteImage_ = icon;

    auto deleteText = ui::View::createFromNib<ui::Label>();
    deleteText->setFrame({8, 66, kThumbnailFrame.width() - 16, 20});
    deleteText->setTextAlignment(gfx::TextAlignment::Center);
    content->addSubview(deleteText);
    deleteLabel_ = deleteText;

    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(kThumbnailFrame);
    button->setAccessibilityIdentifier("deleteButton");
    content->addSubview(button);
    deleteButton_ = button;

    // This is the hidden state that setDeleteOverlayEnabled compares against; without it the first
    // show would count as already done.
    for (const auto& view : overlayViews()) {
        view->setHidden(true);
        view->setAlpha(0);
    }

    auto title = ui::View::createFromNib<ui::Label>();
    title->setFrame({0, kThumbnailFrame.maxY() + 8, kThumbnailFrame.width(), 20});
    title->setPreferredMaxLayoutWidth(kThumbnailFrame.width());
    content->addSubview(title);
    assetTitleLabel_ = title;

    auto detail = ui::View::createFromNib<ui::Label>();
    detail->setFrame({0, kThumbnailFrame.maxY() + 30, kThumbnailFrame.width(), 18});
    content->addSubview(detail);
    assetDetailLabel_ = detail;
}

std::vector<std::shared_ptr<ui::View>> VLThumbnailCell::overlayViews() const {
    std::vector<std::shared_ptr<ui::View>> views;
    if (auto v = deleteButton()) views.push_back(v);
    if (auto v = deleteImage()) views.push_back(v);
    if (auto v = deleteLabel()) views.push_back(v);
    if (auto v = deleteBlurOverlay()) views.push_back(v);
    return views;
}

void VLThumbnailCell::configureWithItem(const std::shared_ptr<VLItem>& item) {
    // Comes before the thumbnail is cleared, because hiding blurs the current picture again; after
    // the clearing there would be none, and the overlay would lose its backdrop at the start of
    // the fade.
    setDeleteOverlayEnabled(false);
    auto thumbnail = thumbnailImage();
    auto title = assetTitleLabel();
    auto detail = assetDetailLabel();
    if (thumbnail) {
        // The previous item's download must not land in the reused tile, also when this item has no
        // picture of its own.
        VLNetworking::cancelImageRequestOperation(thumbnail);
        thumbnail->setImage(nullptr);
        if (item) {
            if (auto url = VLItemClassification::imageURLForType(*item, 0u))
                VLNetworking::setImageWithURLConstrainedToSize(thumbnail, url->absoluteString(),
                                                               thumbnail->frame().size);
        }
    }
    // A null item ends here, with the picture cleared and the title and detail labels as they
    // were.
    if (!item) return;
    const bool episode =
        !fnd::isEmpty(fnd::Value(item->series())) && !fnd::isEmpty(fnd::Value(item->season()));
    if (episode) {
        // Cut to the label's preferred width, 225 points from buildViews, in the label's current
        // font. A font that apply sets afterwards does not cut the text again, so apply should run
        // first.
        if (title)
            title->setText(Utilities::vantor_truncateToWidth(item->series(), title->preferredMaxLayoutWidth(),
                                                             title->font()));
        if (detail) {
            auto number = item->episodeInSeason();
            detail->setText(localized("Season") + " " + item->season() + " / " + localized("Episode") + " " +
                            (number ? std::to_string(*number) : std::string()));
            detail->setHidden(false);
        }
    } else {
        if (title) title->setText(item->title());
        if (detail) {
            // A reused cell may still hold an episode's detail line.
            detail->setText("");
            detail->setHidden(true);
        }
    }
}

void VLThumbnailCell::apply(const Theme& theme) {
    theme.applyToView(*this, ThemeViewType::Default);
    if (auto thumbnail = thumbnailImage()) theme.applyToView(*thumbnail, ThemeViewType::Asset);
    if (auto title = assetTitleLabel())
        theme.applyToLabel(*title, ThemeTextColor::Primary, ThemeFontWeight::Light, 16, false);
    if (auto detail = assetDetailLabel())
        theme.applyToLabel(*detail, ThemeTextColor::Primary, ThemeFontWeight::Light, 14, false);
}

// The flag is cleared before a fade-in and set only once a fade-out has ended, so this is still
// true while the overlay fades out.
bool VLThumbnailCell::isDeleteOverlayShown() const {
    auto button = deleteButton();
    return button && !button->isHidden();
}

void VLThumbnailCell::setDeleteOverlayEnabled(bool enabled) {
    auto button = deleteButton();
    // Showing needs a hidden button and hiding a visible one; otherwise, or without a button,
    // nothing is done.
    if (!button || button->isHidden() == !enabled) return;
    auto views = overlayViews();
    if (enabled) {
        // A hidden view draws nothing, so the views are unhidden first and start at alpha 0 for
        // the fade to 1.
        for (const auto& view : views) {
            view->setHidden(false);
            view->setAlpha(0);
        }
    }
    // The backdrop is a still copy of the picture as it is at this moment; without a picture it is
    // left empty.
    if (auto blur = deleteBlurOverlay()) {
        auto thumbnail = thumbnailImage();
        auto image = thumbnail ? thumbnail->image() : nullptr;
        blur->setImage(
            image ? ImageEffects::applyBlurWithRadius(image, 3, gfx::Color::fromWhite(0, 0.2), 0.8, nullptr)
                  : nullptr);
    }
    // The completion holds the views weakly, so it skips those destroyed by then instead of
    // keeping them alive.
    std::vector<std::weak_ptr<ui::View>> faded(views.begin(), views.end());
    ui::View::animate(
        kOverlayFadeDuration,
        [views, enabled] {
            for (const auto& view : views) view->setAlpha(enabled ? 1 : 0);
        },
        [faded, enabled](bool) {
            if (enabled) return;
            // A show that came after this hide keeps its views.
            for (const auto& weak : faded) {
                if (auto view = weak.lock(); view && view->alpha() == 0) view->setHidden(true);
            }
        });
}

void VLThumbnailCell::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto cell = ui::View::createFromNib<VLThumbnailCell>();
        cell->setFrame({0, 0, 225, 200});
        cell->buildViews();
        cell->awakeFromNib();
        return std::static_pointer_cast<ui::View>(cell);
    });
}
