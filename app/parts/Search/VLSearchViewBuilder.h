#pragma once
// The search screen's views, built in code as its nib has them: the root filling the screen over
// three backdrops (plain and blurred picture for the phone, the blur for the tablet), the results panel
// with the list of small image cells, and the message label centred below; and the search bar sized
// for the idiom. The screen keeps weak outlets to what it changes later.
//
//   auto views = VLSearchViewBuilder::build();
//   list = views.collectionView; ...
//   auto bar = VLSearchViewBuilder::makeSearchBar();

#include <memory>

#include "ui/LayoutConstraint.h"

namespace ui {
class CollectionView;
class ImageView;
class Label;
class View;
class VisualEffectView;
}  // namespace ui
class VLCustomSearchBar;

struct VLSearchViews {
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::View> backgroundView;                        // the plain backdrop (phone)
    std::shared_ptr<ui::ImageView> blurBackgroundImageView;          // the blurred picture (phone)
    std::shared_ptr<ui::VisualEffectView> blurringVisualEffectView;  // the blur (tablet)
    std::shared_ptr<ui::View> menuView;                   // the results panel, "searchResultsPanel"
    std::shared_ptr<ui::CollectionView> collectionView;   // "searchResults"
    std::shared_ptr<ui::Label> errorLabel;                // "searchMessage"
    ui::LayoutConstraintPtr menuViewTopLayoutConstraint;  // the panel's top
    ui::LayoutConstraintPtr noResultsCenterYAlignment;    // a positive constant lifts the message
};

namespace VLSearchViewBuilder {

// The height of a list row.
inline constexpr double kCellHeight = 74;

// The view tree at the main screen's size; not yet woken from its nib.
VLSearchViews build();
// The search bar from its nib (or plain), the tablet's fixed 225 points wide, the phone's the screen's
// width; 38 points high.
std::shared_ptr<VLCustomSearchBar> makeSearchBar();

}  // namespace VLSearchViewBuilder
