/*
 * Creates the search screen's view tree and its search bar in code. The root comes first at the
 * main screen's size, then three stacked backdrops, the results panel and the message label, so
 * that what is added later lies on top. The backdrops and the list follow their parent by
 * autoresizing, while the panel and the label are held by constraints on the root. The caller gets
 * the tree together with the two constraints whose constants change later.
 */
#include "Search/VLSearchViewBuilder.h"

#include <initializer_list>

#include "Search/VLCustomSearchBar.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NibLoading.h"
#include "ui/View.h"
#include "ui/VisualEffectView.h"

namespace {

constexpr double kBarHeight = 38;
constexpr double kPadBarWidth = 225;

}  // namespace

namespace VLSearchViewBuilder {

// Each call makes a new tree and keeps no reference to it; the returned struct owns it.
VLSearchViews build() {
    VLSearchViews views;
    const auto bounds = fnd::Device::current().mainScreenBounds();
    auto root = ui::View::createFromNib<ui::View>();
    root->setFrame({0, 0, bounds.width, bounds.height});
    root->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);

    // Backdrops: the plain and the blurred picture (phone), the blur (pad).
    auto plain = ui::View::createFromNib<ui::View>();
    auto picture = ui::View::createFromNib<ui::ImageView>();
    auto blur = ui::View::create<ui::VisualEffectView>();
    // The element type is spelled out because the three pointers have different types, from which
    // a bare braced list could not deduce one.
    for (const auto& backdrop : std::initializer_list<std::shared_ptr<ui::View>>{plain, picture, blur}) {
        backdrop->setFrame(root->bounds());
        backdrop->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                      ui::AutoresizingMask::FlexibleHeight);
        root->addSubview(backdrop);
    }
    picture->setContentMode(ui::ContentMode::ScaleAspectFill);
    blur->setHidden(!isPad());

    // The results panel with the list.
    auto panel = ui::View::createFromNib<ui::View>();
    panel->setAccessibilityIdentifier("searchResultsPanel");
    // Otherwise the panel's frame would become constraints of its own and clash with the four edge
    // pins below.
    panel->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(panel);
    auto layout = ui::CollectionViewFlowLayout::create();
    layout->setItemSize({bounds.width, kCellHeight});
    // The panel's own size: the list follows it through autoresizing, so a list larger than the panel
    // when the constraints size the panel would stay larger by the difference.
    auto list = ui::CollectionView::create(panel->bounds(), layout);
    list->setAccessibilityIdentifier("searchResults");
    list->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    panel->addSubview(list);

    auto label = ui::View::createFromNib<ui::Label>();
    label->setAccessibilityIdentifier("searchMessage");
    // Zero lifts the line limit, so a long message wraps instead of being cut.
    label->setNumberOfLines(0);
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setAlpha(0);
    root->addSubview(label);

    using A = ui::LayoutAttribute;
    // Reads as a = b + constant. With the root as the first item, as in centerY, a constant of 110
    // means root centre = label centre + 110, so the label sits 110 points above the centre.
    auto pin = [](const std::shared_ptr<ui::View>& a, A attributeA, const std::shared_ptr<ui::View>& b,
                  A attributeB, double constant) {
        return ui::LayoutConstraint::constraintWithItem(a, attributeA, ui::LayoutRelation::Equal, b,
                                                        attributeB, 1, constant);
    };
    auto top = pin(panel, A::Top, root, A::Top, 0);
    top->setIdentifier("menuViewTopLayoutConstraint");
    // A positive constant lifts the message above the keyboard.
    auto centerY = pin(root, A::CenterY, label, A::CenterY, 0);
    centerY->setIdentifier("noResultsCenterYAlignment");
    // The trailing constant is negative because the label must end 10 points before the root's
    // edge.
    root->addConstraints({
        top,
        pin(panel, A::Leading, root, A::Leading, 0),
        pin(panel, A::Trailing, root, A::Trailing, 0),
        pin(panel, A::Bottom, root, A::Bottom, 0),
        centerY,
        pin(label, A::Leading, root, A::Leading, 10),
        pin(label, A::Trailing, root, A::Trailing, -10),
    });

    views.root = root;
    views.backgroundView = plain;
    views.blurBackgroundImageView = picture;
    views.blurringVisualEffectView = blur;
    views.menuView = panel;
    views.collectionView = list;
    views.errorLabel = label;
    views.menuViewTopLayoutConstraint = top;
    views.noResultsCenterYAlignment = centerY;
    return views;
}

std::shared_ptr<VLCustomSearchBar> makeSearchBar() {
    auto bar = ui::loadInstanceFromNib<VLCustomSearchBar>(VLCustomSearchBar::kNibName);
    if (!bar) bar = ui::View::create<VLCustomSearchBar>();
    if (isPad()) {
        bar->setFrame({0, 0, kPadBarWidth, kBarHeight});
        // Without a flexible width the bar stays at 225 points when its parent is resized.
        bar->setAutoresizingMask(ui::AutoresizingMask::None);
    } else {
        bar->setFrame({0, 0, fnd::Device::current().mainScreenBounds().width, kBarHeight});
    }
    return bar;
}

}  // namespace VLSearchViewBuilder
