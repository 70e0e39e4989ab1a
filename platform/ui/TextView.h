#pragma once
// A read-only text view: many lines of text in a scroll view, wrapped at its width. It scrolls when
// the text is taller than the view; it is not editable and shows no keyboard.
//
//   auto log = ui::View::create<ui::TextView>({0, 0, 300, 200});
//   log->setText(accessLog.description());

#include <memory>
#include <string>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "ui/ScrollView.h"

namespace ui {

class Label;

class TextView : public ScrollView {
  public:
    std::string className() const override { return "TextView"; }

    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    const std::string& text() const;
    void setText(std::string text);
    void setFont(const gfx::Font& font);
    void setTextColor(const gfx::Color& color);
    bool isEditable() const { return false; }
    // The label that draws the text.
    const std::shared_ptr<Label>& textLabel() const { return label_; }

    void layoutSubviews() override;

  private:
    void setup();
    std::shared_ptr<Label> label_;
};

}  // namespace ui
