/*
 * Shows an item as a table row with a picture, a progress bar and two wrapping labels, and works
 * out the height such a row needs. Rows on screen are placed by plain frames, while a cell asked
 * for fittingHeight becomes a sizing cell run by constraints, and none of the methods here turns
 * it back. The constraints, layoutRowFrames and rowHeight describe the same geometry, so a change
 * to one must be made in all three. buildContent has to come before configuring, theming or
 * measuring, since these use the subviews it creates.
 */
#include "Home/VLThumbnailTableViewCell.h"

#include <algorithm>

#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIView+Borders.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLPlayProgressBar.h"
#include "foundation/URL.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"

namespace {

constexpr double kThumbnailTableViewCellProgressHeight = 4;
constexpr double kTextSpacing = 4;

}  // namespace

void VLThumbnailTableViewCell::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto cell = ui::View::createFromNib<VLThumbnailTableViewCell>();
        cell->setFrame({0, 0, 320, 78});
        cell->setReuseIdentifier(kReuseIdentifier);
        // The subviews must exist before awakeFromNib, because setup attaches the border to the
        // picture and skips it when there is none.
        cell->buildContent();
        cell->awakeFromNib();
        return std::static_pointer_cast<ui::View>(cell);
    });
}

void VLThumbnailTableViewCell::initWithStyle(ui::TableViewCellStyle style,
                                             const std::string& reuseIdentifier) {
    ui::TableViewCell::initWithStyle(style, reuseIdentifier);
    // The route without a nib keeps the same order: subviews first, then the border in setup.
    buildContent();
    setup();
}

void VLThumbnailTableViewCell::awakeFromNib() {
    ui::TableViewCell::awakeFromNib();
    setup();
}

void VLThumbnailTableViewCell::buildContent() {
    // A second call would add another set of subviews on top of the first.
    if (thumbnailImage_) return;
    const auto& content = contentView();
    thumbnailImage_ = ui::View::create<ui::ImageView>(gfx::Rect{0, 0, kThumbnailWidth, kThumbnailHeight});
    thumbnailImage_->setContentMode(ui::ContentMode::ScaleAspectFill);
    thumbnailImage_->setClipsToBounds(true);
    playProgressBar_ = ui::View::create<VLPlayProgressBar>(
        gfx::Rect{0, 0, kThumbnailWidth, kThumbnailTableViewCellProgressHeight});
    assetTitleLabel_ = ui::View::create<ui::Label>();
    // Zero means no limit on lines, so a long text makes the row taller instead of being cut off.
    assetTitleLabel_->setNumberOfLines(0);
    assetTitleLabel_->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    assetDetailLabel_ = ui::View::create<ui::Label>();
    assetDetailLabel_->setNumberOfLines(0);
    assetDetailLabel_->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    // The order matters: the bar is added after the picture and so is drawn over it.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             thumbnailImage_, playProgressBar_, assetTitleLabel_, assetDetailLabel_}) {
        view->setAutoresizingMask(ui::AutoresizingMask::None);
        content->addSubview(view);
    }
}

void VLThumbnailTableViewCell::makeSizingCell() {
    // Runs once per cell, as a repeat would add every constraint again. Without subviews there is
    // nothing to constrain, and the cell stays an ordinary row.
    if (sizing_ || !thumbnailImage_) return;
    sizing_ = true;
    const auto& content = contentView();
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             thumbnailImage_, playProgressBar_, assetTitleLabel_, assetDetailLabel_}) {
        // Otherwise the views' current frames would be turned into constraints that clash with
        // those below.
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    ui::VisualFormatViews views{{"image", thumbnailImage_},
                                {"bar", playProgressBar_},
                                {"title", assetTitleLabel_},
                                {"detail", assetDetailLabel_}};
    ui::VisualFormatMetrics metrics{{"m", kMargin},
                                    {"w", kThumbnailWidth},
                                    {"h", kThumbnailHeight},
                                    {"s", kTextSpacing},
                                    {"p", kThumbnailTableViewCellProgressHeight}};
    auto add = [&](const char* format) {
        content->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
            format, ui::LayoutFormatOptions{}, metrics, views));
    };
    add("|-m-[image(w)]-m-[title]-m-|");
    add("|-m-[bar(w)]");
    add("[image]-m-[detail]-m-|");
    // The gap below the picture is a minimum, as is the one below the detail text, so the taller
    // of the two columns sets the height.
    add("V:|-m-[image(h)]-(>=m)-|");
    add("V:[bar(p)]");
    add("V:|-m-[title]-s-[detail]-(>=m)-|");
    using A = ui::LayoutAttribute;
    // Ties the bar to the picture's lower edge; layoutRowFrames gets the same place by
    // subtraction.
    content->addConstraint(ui::LayoutConstraint::constraintWithItem(
        playProgressBar_, A::Bottom, ui::LayoutRelation::Equal, thumbnailImage_, A::Bottom));
}

double VLThumbnailTableViewCell::fittingHeight(double width) {
    // Turns this cell into a sizing cell for good, so call it on a cell kept for measuring and not
    // on a row in the table.
    makeSizingCell();
    return contentView()
        ->systemLayoutSizeFittingSize({width, ui::kLayoutFittingCompressedSize.height},
                                      ui::LayoutPriorities::required, ui::LayoutPriorities::fittingSizeLevel)
        .height;
}

double VLThumbnailTableViewCell::rowHeight(double width) const {
    // A row narrower than its margins and picture gets a text width of 0, not a negative one.
    double textWidth = std::max(0.0, width - (kMargin + kThumbnailWidth + kMargin) - kMargin);
    double titleHeight = assetTitleLabel_->sizeThatFits({textWidth, 0}).height;
    double detailHeight = assetDetailLabel_->sizeThatFits({textWidth, 0}).height;
    // The taller column wins. With a title of 40 and a detail of 18, the text needs 40 + 4 + 18 =
    // 62 points between the margins, which counts only if the picture is lower than that. The
    // 4-point gap is included even when the detail is empty.
    return std::max(kMargin + kThumbnailHeight + kMargin,
                    kMargin + titleHeight + kTextSpacing + detailHeight + kMargin);
}

void VLThumbnailTableViewCell::layoutRowFrames() {
    // The sizing cell's constraints, as frames: the same metrics place the same views.
    double width = contentView()->bounds().size.width;
    double textX = kMargin + kThumbnailWidth + kMargin;
    double textWidth = std::max(0.0, width - textX - kMargin);
    thumbnailImage_->setFrame({kMargin, kMargin, kThumbnailWidth, kThumbnailHeight});
    // The bar covers the last 4 points of the picture's height and ends level with it.
    playProgressBar_->setFrame({kMargin, kMargin + kThumbnailHeight - kThumbnailTableViewCellProgressHeight,
                                kThumbnailWidth, kThumbnailTableViewCellProgressHeight});
    double titleHeight = assetTitleLabel_->sizeThatFits({textWidth, 0}).height;
    double detailHeight = assetDetailLabel_->sizeThatFits({textWidth, 0}).height;
    assetTitleLabel_->setFrame({textX, kMargin, textWidth, titleHeight});
    assetDetailLabel_->setFrame({textX, kMargin + titleHeight + kTextSpacing, textWidth, detailHeight});
}

void VLThumbnailTableViewCell::setup() {
    setBackgroundColor(LumenoTheme::defaultBackgroundColor());
    contentView()->setBackgroundColor(LumenoTheme::defaultBackgroundColor());
    // The check on borderLayer_ keeps a repeated setup from adding a second border.
    if (thumbnailImage_ && !borderLayer_)
        borderLayer_ = OuterBorder::setOuterBorder(*thumbnailImage_, 1.0, 1.0, LumenoTheme::borderColor());
}

void VLThumbnailTableViewCell::prepareForReuse() {
    ui::TableViewCell::prepareForReuse();
    if (thumbnailImage_) {
        // Cancelled before the picture is cleared, so that a download still running can't fill the
        // emptied row.
        VLNetworking::cancelImageRequestOperation(thumbnailImage_);
        thumbnailImage_->setImage(nullptr);
    }
    if (assetTitleLabel_) assetTitleLabel_->setText("");
    if (assetDetailLabel_) assetDetailLabel_->setText("");
}

void VLThumbnailTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    // A sizing cell is left to its constraints; setting frames as well would work against them.
    if (!sizing_ && thumbnailImage_) layoutRowFrames();
    // Comes after the frames are set, because the border is fitted to the picture's current frame.
    if (thumbnailImage_ && borderLayer_)
        OuterBorder::updateFrameForOuterLayer(*thumbnailImage_, *borderLayer_);
}

void VLThumbnailTableViewCell::configureWithItem(const VLItem& item, double, bool sizing) {
    // Hidden on each configuration, so a reused row doesn't show the previous item's progress.
    // This method doesn't use its second argument.
    playProgressBar_->setAlpha(0);
    // The previous item's download must not land in the reused row, also when this item has no picture.
    VLNetworking::cancelImageRequestOperation(thumbnailImage_);
    thumbnailImage_->setImage(nullptr);
    // Measuring needs only the texts, so a sizing call starts no download.
    if (!sizing) {
        if (auto url = VLItemClassification::imageURLForType(item, VLImageType::Thumbnail)) {
            // The picture has its full size from buildContent on, so the requested size is right
            // even before the first layout.
            VLNetworking::setImageWithURLConstrainedToSize(thumbnailImage_, url->absoluteString(),
                                                           thumbnailImage_->frame().size);
        }
    }
    // Both values are needed. Series "Harbour", season "2" and episode 5 give the title "Harbour"
    // and, with English labels, the detail "Season 2 / Episode 5"; the item's own title isn't
    // shown then.
    if (!item.series().empty() && !item.season().empty()) {
        auto episode = item.episodeInSeason();
        assetTitleLabel_->setText(item.series());
        assetDetailLabel_->setText(localized("Season") + " " + item.season() + " / " + localized("Episode") +
                                   " " + (episode ? std::to_string(*episode) : std::string()));
    } else {
        assetTitleLabel_->setText(item.title());
        assetDetailLabel_->setText("");
    }
}

void VLThumbnailTableViewCell::apply(const Theme& theme) {
    theme.applyToView(*this, ThemeViewType::Default);
    theme.applyToView(*contentView(), ThemeViewType::Default);
    theme.applyToView(*thumbnailImage_, ThemeViewType::Asset);
    // The font sizes set here change the label heights, so a cell used for measuring needs the
    // same theme as the rows.
    theme.applyToLabel(*assetTitleLabel_, ThemeTextColor::Primary, ThemeFontWeight::Light, 16, false);
    theme.applyToLabel(*assetDetailLabel_, ThemeTextColor::Primary, ThemeFontWeight::Light, 14, false);
}
