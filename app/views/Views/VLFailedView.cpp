/*
 * Shows an error message with a retry button and fades the whole overlay in and out. The nib
 * factory lays out the parts, connects the outlets and wakes the view, and setup then fills in
 * colours, the button title and a default message. The stored optional message decides what
 * animateIn does: a value is shown as it stands, while an empty optional makes it choose a text by
 * network state. Button taps pass through tryAgainTapped to the delegate.
 */
#include "Views/VLFailedView.h"
#include "Utilities/VLAppEnvironment.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Views/VLRoundedRectButton.h"
#include "foundation/Bundle.h"
#include "net/Reachability.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"

namespace {

constexpr double kFadeDuration = 0.3;

}  // namespace

void VLFailedView::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    setup();
}

void VLFailedView::awakeFromNib() {
    ui::View::awakeFromNib();
    setup();
}

void VLFailedView::setup() {
    setBackgroundColor(LumenoTheme::defaultBackgroundColor());
    if (auto text = label()) text->setTextColor(LumenoTheme::slabColor());
    if (auto button = tryAgainButton()) button->setTitle(localized("Try Again"), ui::ControlState::Normal);
    // This counts as a set message, so animateIn doesn't consult the network until someone clears
    // it with an empty optional.
    setErrorMessage(localized(kVLFailedViewGenericMessage));
}

// Keeps the optional apart from the label text: an empty optional and an empty string both blank
// the label, but only the former lets animateIn choose a message.
void VLFailedView::setErrorMessage(std::optional<std::string> message) {
    errorMessage_ = std::move(message);
    if (auto text = label()) text->setText(errorMessage_.value_or(std::string()));
}

void VLFailedView::animateIn() {
    if (!errorMessage_) {
        // The shared monitor the back-end client's transfers report to (started by the shell).
        bool reachable = net::ReachabilityManager::shared().isReachable();
        // The chosen text is stored like any other message. A later animateIn therefore shows it
        // again, even if the network state has changed, unless the message is cleared in between.
        setErrorMessage(localized(reachable ? kVLFailedViewGenericMessage : kVLFailedViewConnectionMessage));
    }
    setNeedsLayout();
    // The animation holds only a weak reference, so a running fade doesn't keep the overlay alive,
    // and the block does nothing once it is gone.
    auto weak = std::weak_ptr<ui::View>(shared_from_this());
    ui::View::animate(kFadeDuration, [weak] {
        if (auto self = weak.lock()) self->setAlpha(1);
    });
}

void VLFailedView::animateHide() {
    auto weak = std::weak_ptr<ui::View>(shared_from_this());
    ui::View::animate(kFadeDuration, [weak] {
        if (auto self = weak.lock()) self->setAlpha(0);
    });
}

void VLFailedView::setContentHidden(bool hidden) {
    // Changes the label's opacity rather than its text, so the message is still there when shown
    // again; the image and the button stay visible.
    if (auto text = label()) text->setAlpha(hidden ? 0 : 1);
}

void VLFailedView::tryAgainTapped() {
    // The delegate is held weakly, so a tap after it has gone is ignored.
    if (auto target = delegate()) target->failedViewRetryTapped();
}

void VLFailedView::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto overlay = ui::View::createFromNib<VLFailedView>();
        overlay->setFrame({0, 0, 320, 480});
        overlay->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                     ui::AutoresizingMask::FlexibleHeight);

        auto image = ui::View::createFromNib<ui::ImageView>();
        image->setImage(gfx::Image::named("logo_geo_iphone"));
        image->setContentMode(ui::ContentMode::ScaleAspectFit);
        auto label = ui::View::createFromNib<ui::Label>();
        label->setAccessibilityIdentifier("failedMessage");
        label->setNumberOfLines(0);
        label->setTextAlignment(gfx::TextAlignment::Center);
        label->setFont(LumenoTheme::lightFontWithSize(16));
        auto button = ui::View::createFromNib<VLRoundedRectButton>();
        button->setAccessibilityIdentifier("tryAgainButton");
        button->titleLabel()->setFont(LumenoTheme::mediumFontWithSize(16));
        // The parts join the overlay here, before the constraints that relate them to it and to
        // each other are added.
        for (const auto& part : std::initializer_list<std::shared_ptr<ui::View>>{image, label, button}) {
            part->setTranslatesAutoresizingMaskIntoConstraints(false);
            overlay->addSubview(part);
        }

        using A = ui::LayoutAttribute;
        auto pin = [](const std::shared_ptr<ui::View>& a, A attributeA, const std::shared_ptr<ui::View>& b,
                      A attributeB, double constant) {
            return ui::LayoutConstraint::constraintWithItem(a, attributeA, ui::LayoutRelation::Equal, b,
                                                            attributeB, 1, constant);
        };
        // The label hangs from the image and the button from the label, so changing this one
        // constant moves the whole column. With 100 the image spans 100 to 160 and the label
        // starts at 190.
        auto top = pin(image, A::Top, overlay, A::Top, 100);
        top->setIdentifier("verticalTopConstraint");
        auto size = [](const std::shared_ptr<ui::View>& v, A attribute, double constant) {
            return ui::LayoutConstraint::constraintWithItem(v, attribute, ui::LayoutRelation::Equal, nullptr,
                                                            A::NotAnAttribute, 1, constant);
        };
        // The label gets no height of its own, so a longer message takes more lines and pushes the
        // button down. Its side margins of 30 leave 260 points of text width in an overlay 320
        // wide.
        overlay->addConstraints({
            top,
            pin(image, A::CenterX, overlay, A::CenterX, 0),
            size(image, A::Width, 160),
            size(image, A::Height, 60),
            pin(label, A::Top, image, A::Bottom, 30),
            pin(label, A::Leading, overlay, A::Leading, 30),
            pin(label, A::Trailing, overlay, A::Trailing, -30),
            pin(button, A::Top, label, A::Bottom, 30),
            pin(button, A::CenterX, overlay, A::CenterX, 0),
            size(button, A::Width, 160),
            size(button, A::Height, 44),
        });
        button->addTarget(overlay, &VLFailedView::tryAgainTapped, ui::ControlEvents::TouchUpInside);

        overlay->setTopImage(image);
        overlay->setLabel(label);
        overlay->setTryAgainButton(button);
        overlay->setVerticalTopConstraint(top);
        // The button wakes before the overlay, whose setup then sets its title. The outlets above
        // must be connected by that point, or setup would skip the colour, title and message.
        button->awakeFromNib();
        overlay->awakeFromNib();
        return std::static_pointer_cast<ui::View>(overlay);
    });
}
