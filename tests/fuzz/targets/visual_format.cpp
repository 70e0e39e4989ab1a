// Layout formats from bytes: parsed into constraints, which are then activated and laid out, so that
// whatever the parser accepts is also something the solver can take.
#include "FuzzSupport.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

VANTOR_FUZZ_TARGET(visual_format) {
    fuzz::setUpOnce();
    auto root = ui::View::create(gfx::Rect(0, 0, 320, 480));
    ui::VisualFormatViews views;
    for (const char* name : {"a", "b", "view", "label"}) {
        auto view = ui::View::create();
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(view);
        views[name] = view;
    }
    const ui::VisualFormatMetrics metrics{{"m", 12}, {"pad", 20}};
    const std::string format(fuzz::text(data, size));
    const auto options = size % 3 == 0 ? ui::LayoutFormatOptions::AlignAllTop : ui::LayoutFormatOptions::None;
    auto constraints = ui::LayoutConstraint::constraintsWithVisualFormat(format, options, metrics, views);
    if (constraints.empty()) return 0;
    ui::LayoutConstraint::activateConstraints(constraints);
    root->layoutIfNeeded();
    ui::LayoutConstraint::deactivateConstraints(constraints);
    return 0;
}
