// Drawing a phone screen (375 x 667 points at scale 2): a navigation bar and a list of 20 thumbnail
// cells, each a rounded, aspect-filled image with a title and a subtitle. One frame is 16 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "graphics/DrawingContext.h"
#include "graphics/Font.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Render.h"
#include "ui/Toolbar.h"
#include "ui/View.h"
#include "ui/VisualEffectView.h"

namespace {

constexpr int kCells = 20;
constexpr double kScale = 2;

// A 16:9 poster, `size` times as large as its place (80 x 45 points); aspect fill scales it to the
// cell's height and crops its sides.
gfx::ImagePtr poster(int index, double size) {
    auto context = gfx::DrawingContext::beginImage({80 * size, 45 * size}, true, kScale);
    context->scaleBy(size / 2, size / 2);
    gfx::Gradient gradient;
    gradient.colors = {gfx::Color::fromRGB255(20 + index * 9, 40, 90),
                       gfx::Color::fromRGB255(200, 120 + index * 4, 60)};
    context->drawLinearGradient(gradient, {0, 0}, {160, 90});
    context->setFillColor(gfx::Color::fromWhite(1, 0.6));
    context->fillEllipse({60, 25, 40, 40});
    return context->makeImage();
}

std::shared_ptr<ui::View> screen(const std::vector<gfx::ImagePtr>& posters) {
    auto root = ui::View::create({0, 0, 375, 667});
    root->setBackgroundColor(gfx::Color::fromRGB255(17, 17, 20));

    auto bar = ui::View::create({0, 0, 375, 64});
    bar->setBackgroundColor(gfx::Color::fromRGB255(30, 30, 36));
    auto title = ui::View::create<ui::Label>({60, 20, 255, 44});
    title->setText("Movies");
    title->setTextAlignment(gfx::TextAlignment::Center);
    title->setFont(gfx::Font::named("HelveticaNeue-Medium", 17));
    title->setTextColor(gfx::Color::white());
    bar->addSubview(title);

    auto list = ui::View::create({0, 64, 375, 603});
    list->setClipsToBounds(true);
    const double rowHeight = 603.0 / (kCells / 2);
    for (int i = 0; i < kCells; ++i) {
        auto cell = ui::View::create({(i % 2) * 187.5, (i / 2) * rowHeight, 187.5, rowHeight});
        cell->setBackgroundColor(gfx::Color::fromRGB255(24, 24, 28));
        auto thumb = ui::ImageView::create(posters[i]);
        thumb->setFrame({6, 6, 80, rowHeight - 12});
        thumb->setContentMode(ui::ContentMode::ScaleAspectFill);
        thumb->setClipsToBounds(true);
        thumb->layer()->setCornerRadius(4);
        auto name = ui::View::create<ui::Label>({92, 8, 90, 20});
        name->setText("Episode " + std::to_string(i + 1) + ": The Long Way Home");
        name->setFont(gfx::Font::named("HelveticaNeue-Bold", 13));
        name->setTextColor(gfx::Color::white());
        auto detail = ui::View::create<ui::Label>({92, 28, 90, 28});
        detail->setNumberOfLines(2);
        detail->setText("Season 2 - 45 min - Drama, Thriller");
        detail->setFont(gfx::Font::named("HelveticaNeue", 11));
        detail->setTextColor(gfx::Color::lightGray());
        auto separator = ui::View::create({0, rowHeight - 1, 187.5, 1});
        separator->setBackgroundColor(gfx::Color::fromWhite(1, 0.08));
        for (const std::shared_ptr<ui::View>& v :
             {std::shared_ptr<ui::View>(thumb), std::shared_ptr<ui::View>(name),
              std::shared_ptr<ui::View>(detail), separator})
            cell->addSubview(v);
        list->addSubview(cell);
    }
    root->addSubview(list);
    root->addSubview(bar);
    return root;
}

void BM_RenderPhoneList(benchmark::State& state) {
    std::vector<gfx::ImagePtr> posters;
    for (int i = 0; i < kCells; ++i) posters.push_back(poster(i, static_cast<double>(state.range(0))));
    auto root = screen(posters);
    // The first frame of a process loads the fonts (and the first of each poster size scales the
    // posters once): reported apart, so that the figure is the frame drawn every time after it.
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ui::render(*root, kScale));
    state.counters["first_frame_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (auto _ : state) {
        gfx::ImagePtr image = ui::render(*root, kScale);
        benchmark::DoNotOptimize(image);
    }
}
// Posters as the client asks for them (constrained to their place), twice as large, and four times as
// large (shrunk by more than half: the good filter's convolution, paid once per image and size).
BENCHMARK(BM_RenderPhoneList)->ArgName("posterSize")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The same screen under a 44-point bar along the bottom that blurs what lies beneath it (a translucent
// black toolbar behind two lines of text, as the cast bar is), and under a visual-effect view of the
// dark style in the same place.
void renderUnderBar(benchmark::State& state, const std::shared_ptr<ui::View>& bar) {
    std::vector<gfx::ImagePtr> posters;
    for (int i = 0; i < kCells; ++i) posters.push_back(poster(i, 1));
    auto root = screen(posters);
    auto text = ui::View::create<ui::Label>({12, 2, 300, 40});
    text->setNumberOfLines(2);
    text->setText("Harbour Lights: S1 / E1\nCasting to Living Room");
    text->setTextColor(gfx::Color::white());
    bar->addSubview(text);
    root->addSubview(bar);
    benchmark::DoNotOptimize(ui::render(*root, kScale));
    for (auto _ : state) {
        gfx::ImagePtr image = ui::render(*root, kScale);
        benchmark::DoNotOptimize(image);
    }
}

void BM_RenderPhoneListUnderTranslucentToolbar(benchmark::State& state) {
    auto bar = ui::View::create<ui::Toolbar>({0, 623, 375, 44});
    bar->setBarStyle(ui::BarStyle::Black);
    renderUnderBar(state, bar);
}
BENCHMARK(BM_RenderPhoneListUnderTranslucentToolbar)->Unit(benchmark::kMillisecond);

void BM_RenderPhoneListUnderVisualEffectView(benchmark::State& state) {
    renderUnderBar(state, ui::VisualEffectView::create(
                              ui::BlurEffect::effectWithStyle(ui::BlurEffectStyle::Dark), {0, 623, 375, 44}));
}
BENCHMARK(BM_RenderPhoneListUnderVisualEffectView)->Unit(benchmark::kMillisecond);

}  // namespace
