#pragma once
// The tab of the scrolling tab bar: one centred title, white when the tab is selected or highlighted
// and dimmed otherwise. The label keeps 25 points on each side and hugs its text, so the cell's
// compressed fitting width is the title's width plus 50.
//
//   auto cell = collectionView->dequeueReusableCell<ScrollingTabCell>("TabCell", indexPath);
//   cell->setTitle("Movies");

#include <memory>
#include <optional>
#include <string>

#include "ui/CollectionViewCell.h"
#include "ui/Label.h"

class ScrollingTabCell : public ui::CollectionViewCell {
  public:
    std::string className() const override { return "ScrollingTabCell"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    void setTitleLabel(std::shared_ptr<ui::Label> label) { titleLabel_ = std::move(label); }
    const std::optional<std::string>& title() const { return title_; }
    virtual void setTitle(std::optional<std::string> title);

    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

  protected:
    virtual void setup();

  private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::optional<std::string> title_;
};
