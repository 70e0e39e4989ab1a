#pragma once
// Captions laid out drawing after drawing, as WebVTT's rendering rules keep them: a cue keeps the box
// it was given while it stays in force (a new cue moves off it, not it off the new one), and in a region
// that scrolls up the lines already there move up over 0.433 s when a new cue comes in below them.
// Laid out afresh when the picture's rectangle or the strip kept clear changes.
//
//   gfx::CaptionDisplay display;  // one for each place captions are drawn
//   gfx::CaptionLayout layout = display.layout(captions, picture, keptClear, fnd::currentClock().now());
//   gfx::drawCaptions(context, layout);
//   if (layout.moving) ...  // draw again at the next frame
//
// `now` is any clock in seconds; only its differences count.

#include <cstddef>
#include <vector>

#include "graphics/Captions.h"

namespace gfx {

class CaptionDisplay {
  public:
    // How long a region takes to roll up.
    static constexpr double kRollUpSeconds = 0.433;
    // The most cues laid out at once outside regions (the first ones in force; the others wait until
    // those end), and in each region (its last ones), and the most regions (the first ones): more than
    // a picture can show, few enough that a file with thousands of cues in force costs no more.
    static constexpr std::size_t kMostCues = 64;
    static constexpr std::size_t kMostRegions = 8;

    // The captions in force now (see layoutCaptions for `picture` and `keptClear`).
    CaptionLayout layout(const std::vector<Caption>& captions, const Rect& picture, double keptClear,
                         double now);

  private:
    // A cue laid out outside any region, as it was placed.
    struct PlacedCue {
        Caption caption;
        std::vector<CaptionLayout::Line> lines;
        Rect box;  // the cue's box: as wide as its size, as high as its lines
    };
    // A region with cues, and how far its lines are moved up.
    struct ShownRegion {
        CaptionRegion region;
        std::vector<Caption> cues;    // in the order they came in
        std::vector<double> heights;  // of each cue's lines
        double fromShift = 0, toShift = 0;
        double since = 0;  // when the move from fromShift to toShift began
    };

    // How far up a region's lines are moved at `now`.
    static double shiftAt(const ShownRegion& region, double now);
    void layOutRegions(const std::vector<Caption>& captions, double now, CaptionLayout& layout,
                       std::vector<Rect>& taken);

    std::vector<PlacedCue> cues_;
    std::vector<ShownRegion> regions_;
    Rect picture_ = Rect::null();
    double keptClear_ = 0;
};

}  // namespace gfx
