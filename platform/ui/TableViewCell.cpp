/*
 * Builds a table row and places its parts. Both creation paths end in buildViews, which makes the
 * content view; the label and image getters add to that view, so they need an initialised cell.
 * Content setters store a value and ask for layout, while selection changes go through
 * updateSelectionAppearance. layoutSubviews then works out the frames from the style, the editing
 * flag, the accessory and the delete button. Whether the selected background is showing is read
 * from its superview, with no separate flag to keep in step.
 */
#include "ui/TableViewCell.h"

#include <algorithm>
#include <functional>

#include "graphics/Font.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/detail/ListSupport.h"

namespace ui {

namespace {

// Serves as the edge inset, the gap between image and text, and the padding on each side of the
// delete title.
constexpr double kMargin = 15;
constexpr double kAccessoryWidth = 18;  // the drawn disclosure, check mark or info button
constexpr double kEditingIndent = 38;   // room for the editing control
constexpr double kDeleteButtonMinimumWidth = 82;
constexpr double kValue2TextWidth = 67;

// Labels and image views of the content view follow the cell's highlight, as on the platform.
void setHighlightedInSubtree(View& view, bool highlighted) {
    // The recursion also enters labels, image views and plain containers, so a label nested
    // several views deep still follows the cell.
    for (const auto& sub : view.subviews()) {
        if (auto* label = dynamic_cast<Label*>(sub.get()))
            label->setHighlighted(highlighted);
        else if (auto* image = dynamic_cast<ImageView*>(sub.get()))
            image->setHighlighted(highlighted);
        setHighlightedInSubtree(*sub, highlighted);
    }
}

}  // namespace

TableViewCell::TableViewCell() = default;
TableViewCell::~TableViewCell() = default;

void TableViewCell::initWithStyle(TableViewCellStyle style, const std::string& reuseIdentifier) {
    // The style has to be stored before initWithFrame runs: an override that calls textLabel()
    // there gets a font chosen from style_, and that choice is made once, when the label is
    // created.
    style_ = style;
    reuseIdentifier_ = reuseIdentifier;
    initWithFrame({0, 0, kDefaultWidth, kDefaultHeight});
}

void TableViewCell::initWithFrame(const gfx::Rect& frame) {
    View::initWithFrame(frame);
    buildViews();
}

void TableViewCell::initWithCoder() {
    View::initWithCoder();
    buildViews();
}

void TableViewCell::buildViews() {
    // A second init call keeps the existing content view, and with it the labels already added.
    if (contentView_) return;
    setBackgroundColor(gfx::Color::white());
    detail::addContentView(*this, contentView_);
}

void TableViewCell::prepareForReuse() {
    // Each setter runs just when its state is on, so overrides are not called for a cell that is
    // already clear. Text, images and the accessory stay as the last row left them; whoever
    // configures the cell must set them again.
    if (highlighted_) setHighlighted(false, false);
    if (selected_) setSelected(false, false);
    if (editing_) setEditing(false, false);
    hideDeleteConfirmation();
}

// ---- Content ----

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = View::create<Label>();
        // Value2 gets a small, right-aligned title in the tint colour, to sit in the narrow column
        // that layoutSubviews gives it. Other styles keep the label's own colour and alignment.
        textLabel_->setFont(gfx::Font::system(style_ == TableViewCellStyle::Value2 ? 12 : 17));
        if (style_ == TableViewCellStyle::Value2) {
            textLabel_->setTextColor(View::defaultTintColor());
            textLabel_->setTextAlignment(TextAlignment::Right);
        }
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = View::create<Label>();
        switch (style_) {
            case TableViewCellStyle::Subtitle:
                detailTextLabel_->setFont(gfx::Font::system(12));
                break;
            case TableViewCellStyle::Value1:
                detailTextLabel_->setFont(gfx::Font::system(17));
                detailTextLabel_->setTextColor(gfx::Color::gray());
                detailTextLabel_->setTextAlignment(TextAlignment::Right);
                break;
            // Value2 is the style that lands here, since Default has already returned null above.
            default:
                detailTextLabel_->setFont(gfx::Font::system(15));
                break;
        }
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = View::create<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    // The type affects layout through the width kept free for it: in a 320-point cell the content
    // ends at 320 - 15 - 18 = 287.
    accessoryType_ = type;
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (!detail::replaceView(accessoryView_, std::move(view))) return;
    // A null view empties the slot, and the row then falls back to the accessory type.
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (!detail::replaceView(backgroundView_, std::move(view))) return;
    if (backgroundView_) {
        // Sized at once so that it fills the cell before the next layout pass; index 0 puts it
        // behind the other subviews.
        backgroundView_->setFrame(bounds());
        insertSubview(backgroundView_, 0);
    }
    setNeedsLayout();
}

std::shared_ptr<View> TableViewCell::selectedBackgroundView() {
    if (!selectedBackgroundView_) {
        // Made but not attached here. updateSelectionAppearance puts it into the cell when the
        // selection has to show.
        selectedBackgroundView_ = View::create(bounds());
        selectedBackgroundView_->setBackgroundColor(gfx::Color::fromWhite(0.85));
    }
    return selectedBackgroundView_;
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_ == view) return;
    // The old view must leave the cell before its pointer is replaced, or it would stay on screen
    // with nothing left to remove it. The update below attaches the new view if the cell is still
    // selected or highlighted; after a null, the getter makes the grey default again.
    bool shown = selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this;
    if (shown) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    updateSelectionAppearance();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    selectionStyle_ = style;
    updateSelectionAppearance();
}

// ---- States ----

void TableViewCell::setSelected(bool selected, bool animated) {
    selected_ = selected;
    updateSelectionAppearance();
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
    highlighted_ = highlighted;
    updateSelectionAppearance();
}

void TableViewCell::setEditing(bool editing, bool animated) {
    if (editing_ == editing) return;
    editing_ = editing;
    setNeedsLayout();
}

void TableViewCell::updateSelectionAppearance() {
    // The two flags share one look, so ending a highlight on a cell that is still selected changes
    // nothing on screen.
    bool show = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    if (show) {
        auto selectedView = selectedBackgroundView();
        // A background already in the cell is left where it is, so repeated calls do not insert it
        // again.
        if (selectedView->superview().get() != this)
            detail::showSelectedBackground(*this, selectedView, backgroundView_);
    } else if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this) {
        selectedBackgroundView_->removeFromSuperview();
    }
    // Runs on each call, even when show has not changed, so labels added since the last call catch
    // up. The content view is null until buildViews has run.
    if (contentView_) setHighlightedInSubtree(*contentView_, show);
}

void TableViewCell::showDeleteConfirmation(const std::string& title) {
    // A second call while the button is out keeps the same view and changes its text.
    if (!deleteConfirmation_) {
        auto button = View::create<Label>();
        button->setBackgroundColor(gfx::Color::red());
        button->setTextColor(gfx::Color::white());
        button->setTextAlignment(TextAlignment::Center);
        button->setUserInteractionEnabled(true);
        button->setAccessibilityLabel(title);
        deleteConfirmation_ = button;
        addSubview(button);
    }
    // The cast holds because the branch above fills deleteConfirmation_ with a Label.
    static_cast<Label&>(*deleteConfirmation_).setText(title);
    setNeedsLayout();
    // Applies the slid position now instead of at the next layout pass.
    layoutIfNeeded();
}

void TableViewCell::hideDeleteConfirmation() {
    if (!deleteConfirmation_) return;
    deleteConfirmation_->removeFromSuperview();
    // Dropping the pointer makes showingDeleteConfirmation() false, and the requested layout moves
    // the row back.
    deleteConfirmation_.reset();
    setNeedsLayout();
}

// ---- Layout ----

void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    const gfx::Rect b = bounds();
    const double width = b.width(), height = b.height();

    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this) {
        selectedBackgroundView_->setFrame(b);
    }

    // left and right are the content view's edges in the cell. Editing moves the left edge to 38;
    // the accessory and the delete button then adjust them further.
    double left = editing_ ? kEditingIndent : 0;
    double right = width;
    if (accessoryView_) {
        gfx::Size size = accessoryView_->bounds().size;
        // A view that was never given a size is asked for the one that fits; a size set beforehand
        // is kept.
        if (size.width == 0 && size.height == 0) size = accessoryView_->sizeThatFits({width, height});
        accessoryView_->setFrame(
            {width - kMargin - size.width, (height - size.height) / 2, size.width, size.height});
        right = width - kMargin - size.width;
    } else if (accessoryType_ != TableViewCellAccessoryType::None && !editing_) {
        right = width - kMargin - kAccessoryWidth;
    }
    if (deleteConfirmation_) {
        // The row slides left to uncover the button at the trailing edge.
        double w = std::max(kDeleteButtonMinimumWidth,
                            deleteConfirmation_->intrinsicContentSize().width + 2 * kMargin);
        deleteConfirmation_->setFrame({width - w, 0, w, height});
        left -= w;
        right -= w;
    }
    if (contentView_) contentView_->setFrame({left, 0, std::max(0.0, right - left), height});

    // The built-in views, unless constraints place them.
    if (!contentView_) return;
    const double cw = contentView_->bounds().width();
    double textX = kMargin;
    // Without an image the view is hidden and the text starts at 15. An image 29 wide moves the
    // text to 15 + 29 + 15 = 59.
    if (imageView_ && imageView_->translatesAutoresizingMaskIntoConstraints()) {
        gfx::Size size = imageView_->image() ? imageView_->image()->size() : gfx::Size{};
        imageView_->setHidden(!imageView_->image());
        imageView_->setFrame({kMargin, (height - size.height) / 2, size.width, size.height});
        if (imageView_->image()) textX = kMargin + size.width + kMargin;
    }
    const double available = std::max(0.0, cw - textX - kMargin);
    bool placeText = textLabel_ && textLabel_->translatesAutoresizingMaskIntoConstraints();
    bool placeDetail = detailTextLabel_ && detailTextLabel_->translatesAutoresizingMaskIntoConstraints();
    // Both labels are measured even if constraints place one of them, so the other is still
    // arranged as if its partner were in the standard position.
    gfx::Size textSize = textLabel_ ? textLabel_->intrinsicContentSize() : gfx::Size{};
    gfx::Size detailSize = detailTextLabel_ ? detailTextLabel_->intrinsicContentSize() : gfx::Size{};
    switch (style_) {
        case TableViewCellStyle::Default:
            if (placeText) textLabel_->setFrame({textX, 0, available, height});
            break;
        case TableViewCellStyle::Subtitle: {
            // The two lines are centred as one block: heights 20 and 15 in a 44-point row give y =
            // 4.5 for the text and 24.5 for the detail.
            double block = textSize.height + detailSize.height;
            double y = (height - block) / 2;
            if (placeText) textLabel_->setFrame({textX, y, available, textSize.height});
            if (placeDetail)
                detailTextLabel_->setFrame({textX, y + textSize.height, available, detailSize.height});
            break;
        }
        case TableViewCellStyle::Value1: {
            // The title has first claim on the width. With 290 available, a title of 200 and a
            // detail of 120, the detail gets min(120, 290 - 200 - 10) = 80 and starts at 15 + 290
            // - 80 = 225, flush with the trailing margin.
            double tw = std::min(textSize.width, available);
            if (placeText) textLabel_->setFrame({textX, 0, tw, height});
            double dw = std::min(detailSize.width, std::max(0.0, available - tw - 10));
            if (placeDetail) detailTextLabel_->setFrame({textX + available - dw, 0, dw, height});
            break;
        }
        case TableViewCellStyle::Value2: {
            // The title column has a fixed width so that details line up from row to row: without
            // an image they start at 15 + 67 + 6 = 88.
            double tw = std::min(kValue2TextWidth, available);
            if (placeText) textLabel_->setFrame({textX, 0, tw, height});
            if (placeDetail) {
                detailTextLabel_->setFrame({textX + tw + 6, 0, std::max(0.0, available - tw - 6), height});
            }
            break;
        }
    }
}

std::string TableViewCell::descriptionState() const {
    std::string state;
    // Puts a space between words but none in front, as in "selected editing".
    auto add = [&state](const char* word) {
        if (!state.empty()) state += ' ';
        state += word;
    };
    if (selected_) add("selected");
    if (highlighted_) add("highlighted");
    if (editing_) add("editing");
    if (deleteConfirmation_) add("deleteConfirmation");
    return state;
}

}  // namespace ui
