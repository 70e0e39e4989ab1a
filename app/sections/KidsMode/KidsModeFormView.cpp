#include "KidsMode/KidsModeFormView.h"

#include <algorithm>

namespace {

constexpr double kUnbounded = 1e6;
constexpr double kRiderInset = 8;

}  // namespace

std::shared_ptr<KidsModeFormView> KidsModeFormView::fill(ui::View& root, double sideMargin,
                                                         double bottomMargin) {
    auto form = ui::View::create<KidsModeFormView>(root.bounds());
    form->sideMargin_ = sideMargin;
    form->bottomMargin_ = bottomMargin;
    form->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    root.addSubview(form);
    return form;
}

void KidsModeFormView::addPart(std::shared_ptr<ui::View> part, double gapBefore, double height) {
    addSubview(part);
    parts_.push_back({std::move(part), gapBefore, height});
    setNeedsLayout();
}

void KidsModeFormView::placeAtEnd(std::shared_ptr<ui::View> rider, std::shared_ptr<ui::View> part) {
    addSubview(rider);
    riders_.push_back({std::move(rider), std::move(part)});
    setNeedsLayout();
}

double KidsModeFormView::heightOf(const Part& part, double width) const {
    if (part.height > 0) return part.height;
    return part.view->sizeThatFits({std::max(0.0, width - 2 * sideMargin_), kUnbounded}).height;
}

double KidsModeFormView::heightThatFits(double width) const {
    double y = 0;
    for (const auto& part : parts_) y += part.gapBefore + heightOf(part, width);
    return y + bottomMargin_;
}

gfx::Size KidsModeFormView::sizeThatFits(gfx::Size size) const {
    return {size.width, heightThatFits(size.width)};
}

void KidsModeFormView::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Rect area = bounds();
    const double width = std::max(0.0, area.width() - 2 * sideMargin_);
    double y = area.minY();
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const Part& part = parts_[i];
        const double height = heightOf(part, area.width());
        y += part.gapBefore;
        if (keepsLastPartAtBottom_ && i + 1 == parts_.size())
            y = std::max(y, area.maxY() - bottomMargin_ - height);
        part.view->setFrame({area.minX() + sideMargin_, y, width, height});
        y += height;
    }
    for (const auto& rider : riders_) {
        const gfx::Rect on = rider.on->frame();
        const double half = rider.view->bounds().width() / 2;
        rider.view->setCenter({on.maxX() - kRiderInset - half, on.midY()});
    }
}
