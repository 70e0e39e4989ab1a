// Captions placed by percentages, many in force at once (a hostile or broken subtitle file), laid out
// on a 1280x720 picture by a display that has shown nothing: the first layout of a title, and the one
// after every change of the strip kept clear (the controls coming and going) or of the picture's size.
// The floor is the text of the cues shown measured alone, with nothing placed: what any layout of them
// pays. Text measurements are remembered across calls, so both forget them before each run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "graphics/CaptionDisplay.h"
#include "graphics/Font.h"
#include "graphics/TextLayout.h"
#include "graphics/TextMeasurements.h"

namespace {

const gfx::Rect kPicture(0, 0, 1280, 720);

// `count` cues at line 50 %, a fifth of the picture wide, centred: each new one is moved off the others.
std::vector<gfx::Caption> cuesPlacedByPercentages(int count) {
    std::vector<gfx::Caption> cues;
    for (int i = 0; i < count; ++i) {
        gfx::Caption c;
        c.spans = {{"Cue " + std::to_string(i) + " of the many", {}}};
        c.line = 50;
        c.snapToLines = false;
        c.size = 20;
        c.start = i * 1e-3;
        cues.push_back(std::move(c));
    }
    return cues;
}

void BM_LayOutCuesPlacedByPercentages(benchmark::State& state) {
    const auto cues = cuesPlacedByPercentages(int(state.range(0)));
    std::size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gfx::purgeTextMeasurements();
        state.ResumeTiming();
        gfx::CaptionDisplay display;
        const gfx::CaptionLayout layout = display.layout(cues, kPicture, 0, 0);
        lines = layout.lines.size();
        benchmark::DoNotOptimize(layout.lines.data());
    }
    state.counters["lines_shown"] = double(lines);
}
// As many as are laid out at once, more than a picture shows, and as many as a file may hold.
BENCHMARK(BM_LayOutCuesPlacedByPercentages)->Arg(64)->Arg(400)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor: the text of the cues a layout shows (the first kMostCues), measured in their boxes' width.
void BM_MeasureShownCuesFloor(benchmark::State& state) {
    const auto cues = cuesPlacedByPercentages(int(gfx::CaptionDisplay::kMostCues));
    const double fontSize = kPicture.height() * 0.05;
    gfx::TextLayoutOptions options;
    options.maxWidth = kPicture.width() * 0.2 - fontSize / 2;
    options.defaultFont = gfx::Font::named("HelveticaNeue", fontSize);
    std::vector<gfx::AttributedString> texts;
    for (const auto& cue : cues)
        texts.emplace_back(cue.plainText(),
                           gfx::Attributes{{gfx::kFontAttribute, options.defaultFont},
                                           {gfx::kForegroundColorAttribute, gfx::Color::white()}});
    for (auto _ : state) {
        state.PauseTiming();
        gfx::purgeTextMeasurements();
        state.ResumeTiming();
        for (const auto& text : texts) benchmark::DoNotOptimize(gfx::measureText(text, options));
    }
}
BENCHMARK(BM_MeasureShownCuesFloor)->Unit(benchmark::kMillisecond);

}  // namespace
