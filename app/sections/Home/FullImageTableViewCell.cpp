/*
 * Shows one item as a poster with up to two lines of text, over a logo that stands in until the
 * poster arrives. The nib's factory builds and stacks the subviews, and awakeFromNib then applies
 * the device's border or divider. configureWithItem resets what the previous item left, sets the
 * texts and requests the poster, whose arrival hides the logo and starts the fade. Subviews are
 * placed by frames in layoutSubviews, which measures the labels, so the fonts set by apply decide
 * where the texts end up.
 */
#include "Home/FullImageTableViewCell.h"

#include "API/VLDiscriminator.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIView+Borders.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLAppEnvironment.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Nib.h"

namespace {

// Kept on the left, right and bottom of the texts. Twice this is the 20 points of kLabelInset, so
// the wrapping width equals the width of the label frames; change the two together.
constexpr double kTextInset = 10;
constexpr double kDividerHeight = 1;

}  // namespace

void FullImageTableViewCell::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto row = ui::View::createFromNib<FullImageTableViewCell>();
        row->setFrame({0, 0, 320, 100});
        auto content = row->contentView();
        row->logoImageView_ = ui::View::createFromNib<ui::ImageView>();
        row->logoImageView_->setContentMode(ui::ContentMode::Center);
        row->backgroundImageView_ = ui::View::createFromNib<ui::ImageView>();
        row->backgroundImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
        row->backgroundImageView_->setClipsToBounds(true);
        row->gradientView_ = ui::View::createFromNib<FullImageTableViewCellVerticalGradientView>();
        row->gradientView_->setBackgroundColor(gfx::Color::black());
        // The gradient covers the whole row, so it must let touches through to what lies beneath.
        row->gradientView_->setUserInteractionEnabled(false);
        row->titleLabel_ = ui::View::createFromNib<ui::Label>();
        row->titleDescriptionLabel_ = ui::View::createFromNib<ui::Label>();
        row->titleDescriptionLabel_->setNumberOfLines(1);
        row->dividerView_ = ui::View::createFromNib<ui::View>();
        // The order is the stacking order, back to front: the poster covers the logo, the gradient
        // darkens the poster, and the texts and the divider stay on top of the gradient.
        for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
                 row->logoImageView_, row->backgroundImageView_, row->gradientView_, row->titleLabel_,
                 row->titleDescriptionLabel_, row->dividerView_})
            content->addSubview(view);
        row->gradientView_->awakeFromNib();
        // Runs after the members are set, because it reads them: with a null divider or logo, the
        // colour or the image would be skipped without any error.
        row->awakeFromNib();
        return std::static_pointer_cast<ui::View>(row);
    });
}

void FullImageTableViewCell::setup() {
    if (VLAppEnvironment::current().isPad()) {
        if (dividerView_) dividerView_->setAlpha(0);
        layer()->setCornerRadius(1);
        // Kept so that layoutSublayersOfLayer can fit the border to the row again. On a phone the
        // member stays null, which switches that step off.
        borderLayer_ = OuterBorder::setOuterBorder(*this, 1, 1, LumenoTheme::borderColor());
    } else if (dividerView_) {
        dividerView_->setBackgroundColor(LumenoTheme::dividerViewColor());
    }
}

void FullImageTableViewCell::awakeFromNib() {
    TableViewCell::awakeFromNib();
    setup();
    if (logoImageView_) logoImageView_->setImage(VLDiscriminator::navbarImageForCurrentTenant());
    // The outer border stays visible.
    setClipsToBounds(false);
}

// On a tablet both lines have size 20 and differ by weight alone; on a phone they are 16 and 12.
void FullImageTableViewCell::apply(const Theme& theme) {
    const bool pad = VLAppEnvironment::current().isPad();
    theme.applyToView(*this, ThemeViewType::Asset);
    if (logoImageView_) theme.applyToPlaceholderImageView(*logoImageView_);
    if (titleLabel_)
        theme.applyToLabel(*titleLabel_, ThemeTextColor::OnImage, ThemeFontWeight::Medium, pad ? 20 : 16,
                           true);
    if (titleDescriptionLabel_)
        theme.applyToLabel(*titleDescriptionLabel_, ThemeTextColor::OnImage, ThemeFontWeight::Light,
                           pad ? 20 : 12, true);
}

void FullImageTableViewCell::configureWithItem(const std::shared_ptr<VLItem>& item) {
    if (backgroundImageView_) {
        // Rows are reused, and the picture callback below checks only that the row still exists,
        // not which item it shows. Cancelling here keeps the previous item's poster from landing
        // on this one.
        VLNetworking::cancelImageRequestOperation(backgroundImageView_);
        backgroundImageView_->setImage(nullptr);
    }
    // A poster that loaded earlier has hidden the logo, so it has to come back for the new wait.
    if (logoImageView_) logoImageView_->setHidden(false);
    if (!item) return;
    // With an episode the lines read series, then episode; without one, the title stands alone.
    // The test is for a text value, so an empty episode text still counts as an episode.
    const bool noEpisode = !item->value(VLItemAttributes::episode).isString();
    if (titleLabel_) titleLabel_->setText(noEpisode ? item->title() : item->series());
    if (titleDescriptionLabel_) {
        titleDescriptionLabel_->setText(noEpisode ? std::string() : item->episode());
        titleDescriptionLabel_->setLineBreakMode(gfx::LineBreakMode::TruncatingTail);
    }
    // The gradient is there to darken a poster, so it stays invisible until one arrives; an item
    // without a poster address keeps the plain logo.
    if (gradientView_) gradientView_->setAlpha(0);
    if (auto url = VLItemClassification::imageURLForType(*item, VLImageType::MoviePoster);
        url && backgroundImageView_) {
        // The request may outlast the row, so the callbacks hold it weakly and do nothing once it
        // has gone.
        std::weak_ptr<FullImageTableViewCell> weak = fnd::sharedSelf(this);
        VLNetworking::setImageWithURL(
            backgroundImageView_, url->absoluteString(), nullptr,
            [weak](const net::Request&, std::shared_ptr<const fnd::HTTPResponse>, gfx::ImagePtr image) {
                auto row = weak.lock();
                if (!row) return;
                // Made transparent before the image is set, so that the poster does not flash at
                // full strength before the fade. No null check is needed: the request starts only
                // when this view exists.
                row->backgroundImageView_->setAlpha(0);
                row->backgroundImageView_->setImage(std::move(image));
                if (row->logoImageView_) row->logoImageView_->setHidden(true);
                ui::View::animate(kFadeInDuration, [weak] {
                    auto shown = weak.lock();
                    if (!shown) return;
                    shown->backgroundImageView_->setAlpha(1);
                    if (shown->gradientView_) shown->gradientView_->setAlpha(1);
                });
            },
            nullptr);
    }
    if (titleLabel_) titleLabel_->sizeToFit();
    if (titleDescriptionLabel_) titleDescriptionLabel_->sizeToFit();
    // A reused row may keep its size while its texts change, and the title's position depends on
    // whether there is a second line.
    setNeedsLayout();
}

void FullImageTableViewCell::layoutSubviews() {
    const auto bounds = contentView() ? contentView()->bounds() : this->bounds();
    const double wrap = bounds.width() - kLabelInset;
    if (titleLabel_) titleLabel_->setPreferredMaxLayoutWidth(wrap);
    if (titleDescriptionLabel_) titleDescriptionLabel_->setPreferredMaxLayoutWidth(wrap);
    TableViewCell::layoutSubviews();
    if (backgroundImageView_) backgroundImageView_->setFrame(bounds);
    if (logoImageView_) logoImageView_->setFrame(bounds);
    if (gradientView_) gradientView_->setFrame(bounds);
    if (dividerView_)
        dividerView_->setFrame({0, bounds.height() - kDividerHeight, bounds.width(), kDividerHeight});
    // The texts sit at the bottom left, the second line under the title.
    const double lineWidth = bounds.width() - 2 * kTextInset;
    double y = bounds.height() - kTextInset;
    if (titleDescriptionLabel_) {
        // An empty second line takes no height, whatever the label would report, so the title
        // drops to the bottom inset.
        const double height = titleDescriptionLabel_->text().empty()
                                  ? 0
                                  : titleDescriptionLabel_->intrinsicContentSize().height;
        y -= height;
        titleDescriptionLabel_->setFrame({kTextInset, y, lineWidth, height});
    }
    if (titleLabel_) {
        const double height = titleLabel_->intrinsicContentSize().height;
        y -= height;
        titleLabel_->setFrame({kTextInset, y, lineWidth, height});
    }
}

void FullImageTableViewCell::layoutSublayersOfLayer(ui::Layer& layer) {
    // The border lies outside the row's bounds and does not follow them by itself, so it is fitted
    // again whenever the row's own layer is laid out; other layers are passed over.
    if (borderLayer_ && &layer == this->layer().get())
        OuterBorder::updateFrameForOuterLayer(*this, *borderLayer_);
    TableViewCell::layoutSublayersOfLayer(layer);
}
