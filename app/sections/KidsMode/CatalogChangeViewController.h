#pragma once
// The catalogue-change notice of the start-up chain: the subscriber starts in the other region's
// catalogue, which is free to watch; the watch list and recently watched items do not carry over.
//
//   auto notice = CatalogChangeViewController::buildWithTheme(AdultModeTheme::singleton());
//   notice->setDelegate(self);   // told on every "I Understand"
//
// The notice records that it has been shown ("hasShownTenantChangeAlert") on every appearance; it
// neither pops nor dismisses itself. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "ui/ViewController.h"

namespace ui {
class Button;
class Label;
}  // namespace ui
class KidsModeFormView;
class Theme;
class CatalogChangeViewController;

inline constexpr const char* kHasShownTenantChangeAlertKey = "hasShownTenantChangeAlert";

class CatalogChangeViewControllerDelegate {
  public:
    virtual ~CatalogChangeViewControllerDelegate() = default;
    virtual void catalogChangeViewControllerDidFinish(
        const std::shared_ptr<CatalogChangeViewController>& notice) = 0;
};

class CatalogChangeViewController : public ui::ViewController {
  public:
    std::string className() const override { return "CatalogChangeViewController"; }

    static std::shared_ptr<CatalogChangeViewController> buildWithTheme(std::shared_ptr<Theme> theme);

    // A stored number's Boolean reading; NO when missing or not a number.
    static bool hasShownTenantChangeAlert();
    static void setHasShownTenantChangeAlert(bool value);

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    virtual void setupTitle();
    virtual void setupBodyLabel();
    void understandButtonPressed();

    const std::shared_ptr<ui::Label>& bodyLabel() const { return bodyLabel_; }
    const std::shared_ptr<ui::Button>& understandButton() const { return understandButton_; }
    std::shared_ptr<CatalogChangeViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CatalogChangeViewControllerDelegate>& delegate) {
        delegate_ = delegate;
    }
    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme) { theme_ = std::move(theme); }

  private:
    std::shared_ptr<KidsModeFormView> form_;
    std::shared_ptr<ui::Label> bodyLabel_;
    std::shared_ptr<ui::Button> understandButton_;
    std::weak_ptr<CatalogChangeViewControllerDelegate> delegate_;
    std::shared_ptr<Theme> theme_;
};
