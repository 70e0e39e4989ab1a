#pragma once
// The PIN digit row: one PINDigitView per position, holding the PIN text typed so far. A pushed digit
// shows for a moment and is then masked by a dot; the row takes no input itself (PINEntryView pushes,
// pops and clears).
//
//   auto row = PINView::build(KidsModeTheme::singleton());   // the nib "PINView", four positions
//   row->pushCharacter('1');      // pinText() is "1" at once; the cell's transition takes 0.5 s
//   row->popCharacter();
//   row->clearWithAnimated(true);
//
// The length of the PIN is the number of positions the nib lays out. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "ui/View.h"

class Theme;
class PINDigitView;

class PINView : public ui::View {
  public:
    static constexpr double pushAnimationDuration = 0.5;
    static constexpr double popAnimationDuration = 0.125;

    std::string className() const override { return "PINView"; }

    static std::shared_ptr<PINView> build(const std::shared_ptr<Theme>& theme);
    static void registerNib();

    // The empty containers, one per position; sorted by tag whenever set.
    const std::vector<std::shared_ptr<ui::View>>& pinDigitViewContainers() const { return containers_; }
    void setPinDigitViewContainers(std::vector<std::shared_ptr<ui::View>> containers);
    const std::vector<std::shared_ptr<PINDigitView>>& pinDigitViews() const { return pinDigitViews_; }
    std::size_t maxPINLength() const { return containers_.size(); }
    const std::string& pinText() const { return privatePINText_; }
    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme) { theme_ = std::move(theme); }

    // Ignored on a full row.
    void pushCharacter(char character);
    // Ignored on an empty row.
    void popCharacter();
    // The text is empty as soon as the call returns; animated, the cells fade in 0.125 s.
    void clearWithAnimated(bool animated);

  private:
    std::vector<std::shared_ptr<ui::View>> containers_;
    std::vector<std::shared_ptr<PINDigitView>> pinDigitViews_;
    std::shared_ptr<Theme> theme_;
    std::string privatePINText_;
};
