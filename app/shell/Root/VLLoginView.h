#pragma once
// The sign-in screen's views, built in code: the blurred background and, in a scroll view over it, a
// form of the logo, the direction label, the e-mail and password fields, "Sign In", the
// forgot-password button, the activity indicator and the three diagnostic labels, stacked and centred
// at the form's width (320 points on a tablet, at most 280 on a phone). The screen's nib wires the
// outlets to the screen; the building stays here.
//
//   VLLoginViewOutlets outlets;
//   auto root = VLLoginView::build(outlets, 200);
//
// Main thread only, like every view.

#include <memory>

namespace ui {
class Button;
class ImageView;
class Label;
class LayoutConstraint;
class ScrollView;
class TapGestureRecognizer;
class View;
}  // namespace ui
class VLActivityIndicatorView;
class VLDefaultTextField;

struct VLLoginViewOutlets {
    std::shared_ptr<ui::ImageView> blurredBackground;
    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<ui::View> containingView;
    std::shared_ptr<ui::ImageView> logoView;
    std::shared_ptr<ui::LayoutConstraint> topLayoutConstraint;
    std::shared_ptr<ui::Label> directionLabel;
    std::shared_ptr<VLDefaultTextField> usernameField;
    std::shared_ptr<VLDefaultTextField> password;
    std::shared_ptr<ui::Button> signInButton;
    std::shared_ptr<ui::Button> forgotPasswordButton;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator;
    std::shared_ptr<ui::Label> versionLabel;
    std::shared_ptr<ui::Label> serverLabel;
    std::shared_ptr<ui::Label> chromecastAppIDLabel;
    // Disabled: only a field being edited gives it something to end.
    std::shared_ptr<ui::TapGestureRecognizer> tapGestureRecognizer;
};

namespace VLLoginView {
// The root, the size of the main screen, with every outlet made and placed; the logo `logoTop` points
// below the form's top (its top constraint, topLayoutConstraint, moves it later). Nothing is awake yet.
std::shared_ptr<ui::View> build(VLLoginViewOutlets& o, double logoTop);
}  // namespace VLLoginView
