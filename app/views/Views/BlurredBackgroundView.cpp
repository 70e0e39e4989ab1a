/*
 * Blurs an image away from the main thread and then shows the result in the view. Each
 * initialisation path ends in setup, which restores the defaults. Accessors reach the blur
 * parameters under a mutex, and blurFromImage shares the same block with the blur queue, which
 * copies the values, blurs and hands the result to the main queue. Changing a parameter does not
 * redraw anything; blurFromImage has to be called again.
 */
#include "Views/BlurredBackgroundView.h"

#include "Utilities/UIImage+ImageEffects.h"
#include "foundation/RunLoop.h"

void BlurredBackgroundView::initWithFrame(const gfx::Rect& frame) {
    ImageView::initWithFrame(frame);
    setup();
}

void BlurredBackgroundView::initWithCoder() {
    ImageView::initWithCoder();
    setup();
}

// Nib loading calls this after initWithCoder, so parameters set between the two go back to the
// defaults.
void BlurredBackgroundView::awakeFromNib() {
    ImageView::awakeFromNib();
    setup();
}

void BlurredBackgroundView::setup() {
    {
        std::lock_guard lock(parameters_->mutex);
        parameters_->radius = 5.0;
        parameters_->tint.reset();
        parameters_->saturationDeltaFactor = 1.0;
    }
    // Needs no lock, because the blur job does not read the insets.
    blurEdgeInsets_ = {};
}

double BlurredBackgroundView::blurRadius() const {
    std::lock_guard lock(parameters_->mutex);
    return parameters_->radius;
}

void BlurredBackgroundView::setBlurRadius(double radius) {
    std::lock_guard lock(parameters_->mutex);
    parameters_->radius = radius;
}

std::optional<gfx::Color> BlurredBackgroundView::blurTintColor() const {
    std::lock_guard lock(parameters_->mutex);
    return parameters_->tint;
}

void BlurredBackgroundView::setBlurTintColor(std::optional<gfx::Color> color) {
    std::lock_guard lock(parameters_->mutex);
    parameters_->tint = color;
}

double BlurredBackgroundView::blurSaturationDeltaFactor() const {
    std::lock_guard lock(parameters_->mutex);
    return parameters_->saturationDeltaFactor;
}

void BlurredBackgroundView::setBlurSaturationDeltaFactor(double factor) {
    std::lock_guard lock(parameters_->mutex);
    parameters_->saturationDeltaFactor = factor;
}

void BlurredBackgroundView::blurFromImage(gfx::ImagePtr image) {
    // The queue holds the parameters, not the view: a view dropped meanwhile is never touched off the
    // main thread, and its result is simply not shown.
    std::weak_ptr<BlurredBackgroundView> weakView = fnd::sharedSelf(this);
    ImageEffects::imageBlurProcessingQueue().async([weakView, parameters = parameters_, image] {
        double radius, saturation;
        std::optional<gfx::Color> tint;
        {
            // Held just long enough to copy the three values, so a setter on the main thread does
            // not wait for the blur itself.
            std::lock_guard lock(parameters->mutex);
            radius = parameters->radius;
            tint = parameters->tint;
            saturation = parameters->saturationDeltaFactor;
        }
        auto blurred = ImageEffects::applyBlurWithRadius(image, radius, tint, saturation, nullptr);
        fnd::dispatchMain([weakView, blurred] {
            if (auto view = weakView.lock()) view->setImage(blurred);
        });
    });
}

void BlurredBackgroundView::willMoveToSuperview(const std::shared_ptr<ui::View>& newSuperview) {
    ImageView::willMoveToSuperview(newSuperview);
    // A null superview means removal and changes nothing. The reference is weak, so once the
    // recorded view is destroyed it counts as unset and the next superview takes its place.
    if (newSuperview && blurBackgroundView_.expired()) blurBackgroundView_ = newSuperview;
}
