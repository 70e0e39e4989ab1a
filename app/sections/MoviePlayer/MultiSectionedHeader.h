#pragma once
// The picker's section header, built in code: one label per title, side by side, so that the same
// class serves the one-title headers of the stacked lists and the two-title header over the grid.
//
//   header->configure({"SUBTITLES", "AUDIO"});
//   header->apply(*theme);   // after every configure: new labels are styled here

#include <memory>
#include <string>
#include <vector>

#include "Theme/Theme.h"
#include "ui/CollectionViewCell.h"

namespace ui {
class Label;
}

class MultiSectionedHeader : public ui::CollectionReusableView {
  public:
    // Labels start this far inside the header's edges, and each title this far into its share.
    static constexpr double kInset = 15;
    static constexpr double kVerticalMargin = 10;

    std::string className() const override { return "MultiSectionedHeader"; }
    void initWithFrame(const gfx::Rect& frame) override;

    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::vector<std::shared_ptr<ui::Label>>& labels() const { return labels_; }

    // Rebuilds the labels for these titles.
    virtual void configure(const std::vector<std::string>& titles);
    void apply(const Theme& theme);

  private:
    std::shared_ptr<ui::View> containerView_;
    std::vector<std::shared_ptr<ui::Label>> labels_;
};
