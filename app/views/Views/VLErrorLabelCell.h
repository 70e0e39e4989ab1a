#pragma once
// The empty-list cell: a centred label saying the list has nothing in it. Built by the nib
// "VLErrorLabelCell" (see registerNib); screens register that nib as an item cell of a collection view
// under the class name and dequeue it when a list is empty. It is an item cell (a reusable view that a
// collection view can hand out for an index path), so it can be dequeued like any other.

#include <memory>

#include "ui/CollectionViewCell.h"

namespace ui {
class Label;
}

class VLErrorLabelCell : public ui::CollectionViewCell {
  public:
    static constexpr const char* kNibName = "VLErrorLabelCell";

    std::string className() const override { return "VLErrorLabelCell"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;

    std::shared_ptr<ui::Label> errorLabel() const { return errorLabel_.lock(); }
    void setErrorLabel(const std::shared_ptr<ui::Label>& label) { errorLabel_ = label; }

    static void registerNib();

  private:
    void setup();

    std::weak_ptr<ui::Label> errorLabel_;
};
