#pragma once
// The table view's row view: a content view for the row's own subviews, the built-in text label,
// detail label and image view of the standard styles, an accessory, selection and editing states.
//
//   auto cell = table->dequeueReusableCellWithIdentifier("Cell", indexPath);   // registered class
//   cell->textLabel()->setText(item->title());
//   cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
//
// Creation. In code, `TableViewCell::create<T>(style, identifier)` runs the virtual initWithStyle,
// which sets the style and the identifier and then runs initWithFrame; from a nib the usual
// initWithCoder and awakeFromNib run. A subclass that can come from either path does its set-up in
// initWithStyle (code) and awakeFromNib (nib).
//
// The built-in label and image views are made on first use and added to the content view; the
// Default style has no detail label. The cell lays them out in layoutSubviews as the style wants,
// unless they stopped translating their autoresizing masks (then their constraints place them).
//
// Reuse. The table view queues a cell that scrolls away and hands it out again from
// dequeueReusableCell...: the cell keeps its subviews and constraints, and prepareForReuse runs just
// before it is handed out. Overrides of prepareForReuse call the base.
//
// Selection and highlight. setSelected(selected, animated) and setHighlighted(highlighted, animated)
// are the overridable writes; the one-argument forms call them with animated false. While selected
// or highlighted (and the selection style is not None) the selected background view shows and the
// labels and image views of the content view are highlighted.

#include <memory>
#include <optional>
#include <string>

#include "ui/View.h"

namespace ui {

class Label;
class ImageView;
class TableView;

// The platform's raw values.
enum class TableViewCellStyle : int { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellSelectionStyle : int { None = 0, Blue = 1, Gray = 2, Default = 3 };
enum class TableViewCellAccessoryType : int {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3,
    DetailButton = 4,
};
enum class TableViewCellEditingStyle : int { None = 0, Delete = 1, Insert = 2 };

class TableViewCell : public View {
  public:
    // Frame of a cell made in code before the table sizes it.
    static constexpr double kDefaultWidth = 320;
    static constexpr double kDefaultHeight = 44;

    TableViewCell();
    ~TableViewCell() override;
    std::string className() const override { return "TableViewCell"; }

    template <class T = TableViewCell>
    static std::shared_ptr<T> create(TableViewCellStyle style, const std::string& reuseIdentifier) {
        auto cell = std::make_shared<T>();
        static_cast<TableViewCell&>(*cell).initWithStyle(style, reuseIdentifier);
        return cell;
    }
    virtual void initWithStyle(TableViewCellStyle style, const std::string& reuseIdentifier);
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
    // Runs just before a queued cell is handed out again. The base clears the highlighted and
    // selected states (without animation) and ends editing.
    virtual void prepareForReuse();

    // ---- Content ----
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    std::shared_ptr<Label> textLabel();
    // Nothing in the Default style.
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    // A view in the accessory's place; it wins over the accessory type.
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);

    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    // Made on first use (a grey view) unless set.
    std::shared_ptr<View> selectedBackgroundView();
    void setSelectedBackgroundView(std::shared_ptr<View> view);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    gfx::EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const gfx::EdgeInsets& insets) { separatorInset_ = insets; }

    // ---- States ----
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);
    // The swipe's delete button is out (set by the table view).
    bool showingDeleteConfirmation() const { return deleteConfirmation_ != nullptr; }
    // The delete button while it is out: a view showing the confirmation title.
    std::shared_ptr<View> deleteConfirmationView() const { return deleteConfirmation_; }

    void layoutSubviews() override;
    std::string descriptionState() const override;

  private:
    friend class TableView;
    void buildViews();
    void updateSelectionAppearance();
    void showDeleteConfirmation(const std::string& title);
    void hideDeleteConfirmation();

    TableViewCellStyle style_ = TableViewCellStyle::Default;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    std::shared_ptr<View> deleteConfirmation_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    gfx::EdgeInsets separatorInset_{0, 15, 0, 0};
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
};

}  // namespace ui
