#pragma once
// A 44-point bar with a bar style and a row of bar button items. Translucent (unless its bar tint is
// opaque) it shows what lies beneath it blurred, under its style's tint, when the tree is drawn
// (ui/Render.h): the blurred panels of the client are made of one. Items become buttons (or their
// custom views) laid out left to right, fixed spaces keep their width and flexible spaces share what is
// left. An icon system item's button (share, refresh...) draws its glyph in the tint and is as wide as
// the glyph and its padding.
//
//   auto bar = ui::View::create<ui::Toolbar>({-1, -1, width + 2, height + 2});
//   bar->setBarStyle(ui::BarStyle::Black);
//   bar->setItems({flexible, doneItem});

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "ui/NavigationController.h"
#include "ui/View.h"

namespace ui {

class BarButtonItem;

class Toolbar : public View {
  public:
    static constexpr double kHeight = 44;
    static constexpr double kPadding = 8;
    static constexpr double kItemSpacing = 8;

    std::string className() const override { return "Toolbar"; }

    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }
    std::optional<gfx::Color> barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<gfx::Color> color);

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    // The view that shows an item (a button or the item's custom view); nothing for spaces.
    std::shared_ptr<View> viewForItem(const BarButtonItem& item) const;

    gfx::Size intrinsicContentSize() const override { return {kViewNoIntrinsicMetric, kHeight}; }
    gfx::Size sizeThatFits(gfx::Size size) const override { return {size.width, kHeight}; }
    void layoutSubviews() override;
    void drawRect(const gfx::Rect& rect) override;
    std::string descriptionState() const override;

  private:
    BarStyle barStyle_ = BarStyle::Default;
    bool translucent_ = true;
    std::optional<gfx::Color> barTintColor_;
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<View>> itemViews_;  // one per item, empty for spaces
};

}  // namespace ui
