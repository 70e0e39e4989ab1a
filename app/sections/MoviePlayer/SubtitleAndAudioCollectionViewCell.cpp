/*
 * Implements a picker row with a language name and a check mark, and registers a factory that
 * builds it in code under a nib name. The factory creates the views, ties them together with
 * constraints, hands them to the cell and then wakes it, which puts it in the same blank state as
 * reuse does. After that, configure fills in the name and the mark.
 */
#include "MoviePlayer/SubtitleAndAudioCollectionViewCell.h"

#include "Theme/UIFont+LumenoTheme.h"
#include "Views/UIView+AutoLayoutHelpers.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"

void SubtitleAndAudioCollectionViewCell::setIsMarked(bool marked) {
    isMarked_ = marked;
    // The flag is kept even without an image view; only the display depends on one.
    if (checkImageView_) checkImageView_->setHidden(!marked);
}

void SubtitleAndAudioCollectionViewCell::awakeFromNib() {
    ui::CollectionViewCell::awakeFromNib();
    // The qualified call bypasses virtual dispatch, so waking runs this class's reset and not a
    // subclass's override.
    SubtitleAndAudioCollectionViewCell::prepareForReuse();
}

void SubtitleAndAudioCollectionViewCell::prepareForReuse() {
    ui::CollectionViewCell::prepareForReuse();
    // Clears what the previous row left behind, so a reused cell shows neither an old name nor an
    // old mark.
    setIsMarked(false);
    if (languageLabel_) languageLabel_->setText({});
    // The factory sets no image itself; the check mark gets its picture here, on waking and on
    // each reuse.
    if (checkImageView_) checkImageView_->setImage(gfx::Image::named("icon_check"));
}

void SubtitleAndAudioCollectionViewCell::apply(const Theme& theme) {
    if (containerView_) theme.applyToView(*containerView_, ThemeViewType::Default);
}

void SubtitleAndAudioCollectionViewCell::configure(const std::string& text, bool marked) {
    if (languageLabel_) languageLabel_->setText(text);
    setIsMarked(marked);
}

// A row 44 points high: the name 15 points in from the leading edge, the check mark 15 points in from
// the trailing edge, both centred; the fitting height is the label's 20 points and its 12-point margins.
void SubtitleAndAudioCollectionViewCell::registerNib() {
    // Each call of the factory builds a fresh set of views and constraints, so cells share none.
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        using A = ui::LayoutAttribute;
        using R = ui::LayoutRelation;
        auto cell = ui::View::createFromNib<SubtitleAndAudioCollectionViewCell>();
        cell->setFrame({0, 0, 320, 44});
        cell->contentView()->setFrame({0, 0, 320, 44});
        auto container = ui::View::createFromNib<ui::View>();
        AutoLayoutHelpers::addSubviewAndConstrainToBounds(*cell->contentView(), container);
        auto label = ui::View::createFromNib<ui::Label>();
        label->setAccessibilityIdentifier("pickerLanguageLabel");
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        label->setFont(LumenoTheme::regularFontWithSize(16));
        label->setTextColor(gfx::Color::white());
        auto check = ui::View::createFromNib<ui::ImageView>();
        check->setAccessibilityIdentifier("pickerCheckMark");
        check->setTranslatesAutoresizingMaskIntoConstraints(false);
        // Centre mode draws the icon at its own size instead of stretching it to the 20-point
        // square.
        check->setContentMode(ui::ContentMode::Center);
        container->addSubview(label);
        container->addSubview(check);
        // Reads as a.aa = b.ba + constant. The trailing and bottom pins therefore name the outer
        // view first, which keeps their margins positive.
        auto pin = [&](const std::shared_ptr<ui::View>& a, A aa, const std::shared_ptr<ui::View>& b, A ba,
                       double constant) {
            container->addConstraint(
                ui::LayoutConstraint::constraintWithItem(a, aa, R::Equal, b, ba, 1, constant));
        };
        pin(label, A::Leading, container, A::Leading, 15);
        pin(label, A::Top, container, A::Top, 12);
        pin(container, A::Bottom, label, A::Bottom, 12);
        // The label has no width of its own and takes what is left: in a 320-point row the check
        // mark spans 285 to 305, and the label 15 to 277.
        pin(check, A::Leading, label, A::Trailing, 8);
        pin(container, A::Trailing, check, A::Trailing, 15);
        pin(check, A::CenterY, container, A::CenterY, 0);
        // With no second view, the constant is the size itself.
        pin(label, A::Height, nullptr, A::NotAnAttribute, 20);
        pin(check, A::Width, nullptr, A::NotAnAttribute, 20);
        pin(check, A::Height, nullptr, A::NotAnAttribute, 20);
        // The views must be assigned before awakeFromNib, whose reset skips null ones; otherwise
        // the check mark would start without its image and unhidden.
        cell->containerView_ = container;
        cell->languageLabel_ = label;
        cell->checkImageView_ = check;
        cell->awakeFromNib();
        return std::static_pointer_cast<ui::View>(cell);
    });
}
