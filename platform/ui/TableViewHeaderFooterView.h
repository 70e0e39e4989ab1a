#pragma once
// A reusable section header or footer of a table view: a content view, a text label and a detail
// label (both made on first use), and an optional background view.
//
//   table->registerClassForHeaderFooterView<ui::TableViewHeaderFooterView>("Footer");
//   auto footer = table->dequeueReusableHeaderFooterViewWithIdentifier("Footer");
//   footer->contentView()->setBackgroundColor(gfx::Color::clear());
//
// In code, `create<T>(identifier)` runs the virtual initWithReuseIdentifier, which runs
// initWithFrame; from a nib, initWithCoder and awakeFromNib run. A header that scrolls away waits in
// its identifier's queue and prepareForReuse runs before it is handed out again.

#include <memory>
#include <string>

#include "ui/View.h"

namespace ui {

class Label;

class TableViewHeaderFooterView : public View {
  public:
    TableViewHeaderFooterView();
    ~TableViewHeaderFooterView() override;
    std::string className() const override { return "TableViewHeaderFooterView"; }

    template <class T = TableViewHeaderFooterView>
    static std::shared_ptr<T> create(const std::string& reuseIdentifier) {
        auto view = std::make_shared<T>();
        static_cast<TableViewHeaderFooterView&>(*view).initWithReuseIdentifier(reuseIdentifier);
        return view;
    }
    virtual void initWithReuseIdentifier(const std::string& reuseIdentifier);
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
    virtual void prepareForReuse() {}

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    std::shared_ptr<Label> textLabel();
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);

    void layoutSubviews() override;

  private:
    void buildViews();

    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<View> backgroundView_;
};

}  // namespace ui
