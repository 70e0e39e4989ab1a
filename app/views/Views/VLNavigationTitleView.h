#pragma once
// The title view of the content screens' navigation bars: the tenant's (or the Family profile's) logo
// or the screen's title, never both, as wide as its content within a limit per idiom and orientation
// (175 points on a phone, 420 on a tablet in portrait, 660 in landscape). The themes set the label's
// font and colour and clear the view's background.
//
//   titleView->titleLabel()->setText(title);
//   titleView->setShowLogo(showLogoInTitle);
//   titleView->sizeToFit();

#include <memory>

#include "Theme/Theme.h"
#include "ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class VLNavigationTitleView : public ui::View, public ThemeableTitleView {
  public:
    static constexpr double kPhoneMaximumWidth = 175;
    static constexpr double kPadPortraitMaximumWidth = 420;
    static constexpr double kPadLandscapeMaximumWidth = 660;
    static constexpr const char* kNibName = "VLNavigationTitleView";
    // Registers the nib: the label over the bar's height, the logo hidden.
    static void registerNib();

    std::string className() const override { return "VLNavigationTitleView"; }

    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    const std::shared_ptr<ui::Label>& titleLabel() const override { return titleLabel_; }
    ui::View& titleView() override { return *this; }
    const std::shared_ptr<ui::ImageView>& logoImageView() const { return logoImageView_; }
    bool showLogo() const { return showLogo_; }
    // Stores the flag only; sizeToFit applies it.
    void setShowLogo(bool show) { showLogo_ = show; }
    // Shows the logo or the title and sizes the view (see the overview).
    void sizeToFit();

  private:
    void setup();

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::ImageView> logoImageView_;
    bool showLogo_ = false;
};
