#pragma once
// The complete PIN input of the Family screens: the digit row above the number pad, with a delete key
// shown only while there is something to delete. A full row is reported to the delegate; on the
// owner's request (a wrong PIN, a failed save) the row shakes and empties.
//
//   auto entry = PINEntryView::build(theme);    // the nib "PINEntryView"
//   entry->setDelegate(screen);                 // held weakly; pinFilledWithText on a full row
//   entry->clearWithAnimated(true);             // 0.5 s shake, then empty
//
// Main thread only.

#include <memory>
#include <string>

#include "KidsMode/NumberPadView.h"
#include "ui/View.h"

class Theme;
class PINView;
class PINEntryViewDeleteButton;

class PINEntryViewDelegate {
  public:
    virtual ~PINEntryViewDelegate() = default;
    // The row is full; `text` is the whole PIN.
    virtual void pinFilledWithText(const std::string& text) = 0;
};

class PINEntryView : public ui::View, public NumberPadViewDelegate {
  public:
    static constexpr double clearAnimationDuration = 0.5;

    std::string className() const override { return "PINEntryView"; }

    static std::shared_ptr<PINEntryView> build(const std::shared_ptr<Theme>& theme);
    static void registerNib();

    const std::shared_ptr<PINEntryViewDeleteButton>& deleteButton() const { return deleteButton_; }
    const std::shared_ptr<ui::View>& numberPadContainerView() const { return numberPadContainerView_; }
    const std::shared_ptr<ui::View>& pinViewContainerView() const { return pinViewContainerView_; }
    void setOutlets(std::shared_ptr<PINEntryViewDeleteButton> deleteButton,
                    std::shared_ptr<ui::View> numberPadContainerView,
                    std::shared_ptr<ui::View> pinViewContainerView);
    const std::shared_ptr<PINView>& pinView() const { return pinView_; }
    const std::shared_ptr<NumberPadView>& numberPadView() const { return numberPadView_; }
    std::shared_ptr<PINEntryViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<PINEntryViewDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<Theme>& theme() const { return theme_; }
    std::shared_ptr<ui::View> preferredFocusedView() const;

    // Animated: the row shakes for 0.5 s still holding its text, then empties and the key hides.
    void clearWithAnimated(bool animated);
    void didPressNumber(int number) override;
    void deleteButtonPressed();

  private:
    void updateDeleteButton();

    // The row shakes before it empties; digits pressed meanwhile would re-report the old PIN.
    bool shaking_ = false;
    std::shared_ptr<PINEntryViewDeleteButton> deleteButton_;
    std::shared_ptr<ui::View> numberPadContainerView_;
    std::shared_ptr<ui::View> pinViewContainerView_;
    std::shared_ptr<PINView> pinView_;
    std::shared_ptr<NumberPadView> numberPadView_;
    std::weak_ptr<PINEntryViewDelegate> delegate_;
    std::shared_ptr<Theme> theme_;
};
