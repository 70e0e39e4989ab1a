#pragma once
// The views a collection view shows: reusable views (supplementary and decoration views) and cells.
//
//   class TabCell : public ui::CollectionViewCell {
//     public:
//       void initWithFrame(const gfx::Rect& f) override { CollectionViewCell::initWithFrame(f); setup(); }
//       void setSelected(bool selected) override { CollectionViewCell::setSelected(selected); recolour(); }
//   };
//   collection->registerClass<TabCell>("TabCell");
//
// The collection view places a view with the layout's attributes (center, size, transform, alpha,
// hidden, z-index as the layer's z position) and then calls applyLayoutAttributes with them, so a
// subclass can read attributes of its own kind. A view that leaves the visible area waits in the
// reuse queue of its identifier; prepareForReuse runs before it is handed out again, and it keeps
// its subviews and constraints.

#include <memory>
#include <string>

#include "ui/View.h"

namespace ui {

class LayoutAttributes;

class CollectionReusableView : public View {
  public:
    std::string className() const override { return "CollectionReusableView"; }

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
    // Runs just before a queued view is handed out again; the base does nothing.
    virtual void prepareForReuse() {}
    // Runs after the collection view placed the view with these attributes.
    virtual void applyLayoutAttributes(const LayoutAttributes& attributes) {}

  private:
    std::string reuseIdentifier_;
};

class CollectionViewCell : public CollectionReusableView {
  public:
    CollectionViewCell();
    ~CollectionViewCell() override;
    std::string className() const override { return "CollectionViewCell"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    // The cell's own subviews go here; it fills the cell.
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    // Shown between the background and the content while the cell is selected or highlighted.
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return selected_; }
    // Overrides call the base first.
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    void layoutSubviews() override;
    std::string descriptionState() const override;

  private:
    void buildViews();
    void updateSelectedBackground();

    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace ui
