/*
 * Builds the header view in code and registers a factory for it under a nib name, so that it can
 * be asked for like a nib. On creation the subviews and constraints come first, then the text,
 * fonts, colours and tablet spacing. That order matters because the styling step works on the
 * objects the building step stored. Waking from a nib only repeats the styling and adds no second
 * set of subviews.
 */
#include "GoogleCast/VLChromecastTableHeader.h"

#include "GoogleCast/VLCastLayout.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"

void VLChromecastTableHeader::registerNib() {
    // The owner object passed in is ignored. The width of 320 is only a starting value, since
    // every horizontal constraint is tied to the header's own edges or to the icon.
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto header = ui::View::create<VLChromecastTableHeader>(gfx::Rect{{0, 0}, {320, kHeight}});
        return std::static_pointer_cast<ui::View>(header);
    });
}

void VLChromecastTableHeader::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    build();
    setup();
}

void VLChromecastTableHeader::awakeFromNib() {
    ui::View::awakeFromNib();
    setup();
}

void VLChromecastTableHeader::build() {
    using namespace VLCastLayout;
    using A = ui::LayoutAttribute;
    // A shared pointer to the view must already exist here, so this cannot be called from a
    // constructor.
    auto self = shared_from_this();
    castImageView_ = ui::ImageView::create(nullptr);
    headerLabel_ = ui::View::create<ui::Label>();
    separatorView_ = ui::View::create();
    addAll(self, {castImageView_, headerLabel_, separatorView_});
    // These two constraints are kept in fields because setup changes their constants on the
    // tablet; the others stay fixed.
    imageLeadingConstraint_ = pin(castImageView_, A::Leading, self, A::Leading, 12);
    separatorLeadingConstraint_ = pin(separatorView_, A::Leading, self, A::Leading, 12);
    // The label hangs on the icon, not on the header's left edge: with the icon at 12 and 24 wide,
    // the label starts at 12 + 24 + 12 = 48. On the tablet the icon moves to 16 and the label
    // follows to 52.
    addConstraints({imageLeadingConstraint_, pin(castImageView_, A::CenterY, self, A::CenterY),
                    fixed(castImageView_, A::Width, 24), fixed(castImageView_, A::Height, 24),
                    pin(headerLabel_, A::Leading, castImageView_, A::Trailing, 12),
                    pin(headerLabel_, A::Trailing, self, A::Trailing, -12),
                    pin(headerLabel_, A::CenterY, self, A::CenterY), separatorLeadingConstraint_,
                    pin(separatorView_, A::Trailing, self, A::Trailing),
                    pin(separatorView_, A::Bottom, self, A::Bottom), fixed(separatorView_, A::Height, 1)});
}

void VLChromecastTableHeader::setup() {
    // Waking from a nib can reach this before build has run. build makes all the views and
    // constraints together, so the label stands for the whole set.
    if (!headerLabel_) return;
    headerLabel_->setText(localized("Connect to Device"));
    headerLabel_->setFont(LumenoTheme::regularFontWithSize(18));
    // Template rendering makes the icon take the tint colour set below; if the image is not found,
    // the icon view simply stays empty.
    if (auto image = gfx::Image::named("btn_chromecast_default"))
        castImageView_->setImage(image->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate));
    // The phone branch sets no constants, because it keeps the 12-point insets from build.
    if (isPad()) {
        imageLeadingConstraint_->setConstant(16);
        separatorView_->setBackgroundColor(LumenoTheme::tableCellSeparatorColor());
        separatorLeadingConstraint_->setConstant(0);
        headerLabel_->setTextColor(LumenoTheme::dezodiBlueColor());
        castImageView_->setTintColor(gfx::Color::white());
    } else {
        separatorView_->setBackgroundColor(LumenoTheme::lightTableCellSeparatorColor());
        headerLabel_->setTextColor(gfx::Color::black());
        castImageView_->setTintColor(gfx::Color::black());
    }
}
