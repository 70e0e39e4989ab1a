#pragma once
// The search bar: a plain view around one search field that reports editing to its delegate the way
// a platform search bar would. Built by the nib "VLCustomSearchBar" (see registerNib).
//
//   auto bar = ui::loadInstanceFromNib<VLCustomSearchBar>();
//   bar->setDelegate(screen);          // held weakly
//   bar->becomeFirstResponder();       // the field takes the keyboard
//
// The field's clear button (its right view) is transparent while the text is empty and opaque
// otherwise. The Search key always ends editing's return with yes. The bar never reports a cancel of
// its own: the search screen's Cancel button calls searchBarCancelButtonClicked itself.

#include <memory>
#include <optional>
#include <string>

#include "Theme/Theme.h"
#include "foundation/NotificationCenter.h"
#include "ui/TextField.h"
#include "ui/View.h"

class SearchThemeableTextField;
class VLCustomSearchBar;

// Every operation is optional.
class VLCustomSearchBarDelegate {
  public:
    virtual ~VLCustomSearchBarDelegate() = default;
    virtual void searchBarCancelButtonClicked(const std::shared_ptr<VLCustomSearchBar>& searchBar) {}
    virtual void searchBarSearchButtonClicked(const std::shared_ptr<VLCustomSearchBar>& searchBar) {}
    // Nothing: no opinion (editing may begin).
    virtual std::optional<bool> searchBarShouldBeginEditing(
        const std::shared_ptr<VLCustomSearchBar>& searchBar) {
        return std::nullopt;
    }
    virtual void searchBarTextDidBeginEditing(const std::shared_ptr<VLCustomSearchBar>& searchBar) {}
    virtual void searchBarTextDidEndEditing(const std::shared_ptr<VLCustomSearchBar>& searchBar) {}
    // The field's new text.
    virtual void searchBarTextDidChange(const std::shared_ptr<VLCustomSearchBar>& searchBar,
                                        const std::string& text) {}
};

class VLCustomSearchBar : public ui::View, public ui::TextFieldDelegate, public Themeable {
  public:
    static constexpr const char* kNibName = "VLCustomSearchBar";

    std::string className() const override { return "VLCustomSearchBar"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;

    // The nib's outlet (weak).
    std::shared_ptr<SearchThemeableTextField> searchTextField() const { return searchTextField_.lock(); }
    void setSearchTextField(const std::shared_ptr<SearchThemeableTextField>& field) {
        searchTextField_ = field;
    }

    std::shared_ptr<VLCustomSearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<VLCustomSearchBarDelegate>& delegate) { delegate_ = delegate; }

    // Straight through to the field.
    std::string text() const;
    void setText(const std::string& text);

    bool isFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void apply(const Theme& theme) override;

    // ---- The field's delegate ----
    std::optional<bool> textFieldShouldBeginEditing(const std::shared_ptr<ui::TextField>& textField) override;
    void textFieldDidBeginEditing(const std::shared_ptr<ui::TextField>& textField) override;
    void textFieldDidEndEditing(const std::shared_ptr<ui::TextField>& textField) override;
    std::optional<bool> textFieldShouldReturn(const std::shared_ptr<ui::TextField>& textField) override;

    static void registerNib();

  private:
    void setup();
    void textFieldTextChanged(const fnd::Notification& notification);
    // The clear button is transparent while the text is empty.
    void updateClearButton();
    std::shared_ptr<VLCustomSearchBar> self() { return fnd::sharedSelf(this); }

    std::weak_ptr<SearchThemeableTextField> searchTextField_;
    std::weak_ptr<VLCustomSearchBarDelegate> delegate_;
    fnd::Subscription textChangeObserver_;
};
