#pragma once
// A form's column: its parts one under the other from the top, each across the width less the side
// margins, after the gap asked for. A part without a height of its own (a text of several lines) is as
// high as it needs at that width, so a longer text, a translation say, moves what follows down instead
// of running under it. Its fitting height is the column's, which sizes the pop-up that shows it.
//
//   auto form = KidsModeFormView::fill(*root);     // across the root, following its size
//   form->addPart(instructions, 10);               // the text's own height
//   form->addPart(field, 8, 36);
//   form->placeAtEnd(spinner, submitButton);       // inside a part's far end, outside the column
//   double needed = form->heightThatFits(375);

#include <memory>
#include <vector>

#include "ui/View.h"

class KidsModeFormView : public ui::View {
  public:
    std::string className() const override { return "KidsModeFormView"; }

    // A column over the whole of `root`, following its size.
    static std::shared_ptr<KidsModeFormView> fill(ui::View& root, double sideMargin, double bottomMargin);

    // `height` 0: the height the part needs at the column's width.
    void addPart(std::shared_ptr<ui::View> part, double gapBefore, double height = 0);
    // `rider` keeps its size and sits inside the right-hand end of `part`, centred on it from top to
    // bottom (a spinner beside a button's title).
    void placeAtEnd(std::shared_ptr<ui::View> rider, std::shared_ptr<ui::View> part);
    // The last part sits at the bottom (less the bottom margin) when the column leaves room.
    void setKeepsLastPartAtBottom(bool keeps) { keepsLastPartAtBottom_ = keeps; }

    // The column's height at `width`, the bottom margin included.
    double heightThatFits(double width) const;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;

  private:
    struct Part {
        std::shared_ptr<ui::View> view;
        double gapBefore;
        double height;
    };
    struct Rider {
        std::shared_ptr<ui::View> view;
        std::shared_ptr<ui::View> on;
    };
    double heightOf(const Part& part, double width) const;

    std::vector<Part> parts_;
    std::vector<Rider> riders_;
    double sideMargin_ = 20;
    double bottomMargin_ = 0;
    bool keepsLastPartAtBottom_ = false;
};
