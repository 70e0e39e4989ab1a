#pragma once
// The pull-down logo behind a transparent list: the active profile's placeholder logo, a quarter of
// its size and hidden while the list rests, growing (to three quarters) and fading in (to 0.2) as the
// list is pulled down past its top inset.
//
//   logo_.installBelow(list, *view(), kOverscrollTop);   // once the list is in the screen's view
//   void scrollViewDidScroll(ui::ScrollView& s) override { logo_.follow(s); }
//
// Main thread only.

#include <memory>

namespace ui {
class ImageView;
class LayoutConstraint;
class ScrollView;
class View;
}  // namespace ui

class VLOverscrollLogo {
  public:
    // Puts the logo into `root` under `list`, its top `top` below the root's top, centred.
    void installBelow(const std::shared_ptr<ui::View>& list, const std::shared_ptr<ui::View>& root,
                      double top);
    bool isInstalled() const { return icon_ != nullptr; }
    // Places and fades the logo for the list's offset; nothing before it is installed.
    void follow(const ui::ScrollView& list);

    const std::shared_ptr<ui::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<ui::LayoutConstraint>& topConstraint() const { return top_; }
    const std::shared_ptr<ui::LayoutConstraint>& widthConstraint() const { return width_; }
    const std::shared_ptr<ui::LayoutConstraint>& heightConstraint() const { return height_; }

  private:
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::LayoutConstraint> top_;
    std::shared_ptr<ui::LayoutConstraint> width_;
    std::shared_ptr<ui::LayoutConstraint> height_;
};
