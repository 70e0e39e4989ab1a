// Layout solver throughput: a thousand views laid out at once, taken down, and resized.
#include "ui/layout/Solver.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace ui::layout;

constexpr int kViews = 1000;
constexpr int kColumns = 10;

struct Box {
    Variable left, top, width, height;
    Expression right() const { return left + width; }
    Expression bottom() const { return top + height; }
};

struct Grid {
    Box container;
    std::vector<Box> views{kViews};
    std::vector<Constraint> constraints;
};

// Views flow in rows of ten, four constraints each: after the left neighbour, at the row's top
// (the first of a row below the row above), a preferred width, and a height. With `coupled`, the
// height follows the width (an aspect ratio), so every width reaches every view below it: the
// dense case.
void addGrid(Solver& solver, Grid& grid, bool coupled = false) {
    const auto add = [&](const Constraint& constraint) {
        grid.constraints.push_back(constraint);
        solver.addConstraint(constraint);
    };
    const Box& outer = grid.container;
    add(Constraint(outer.left, Relation::Equal));
    add(Constraint(outer.top, Relation::Equal));
    for (int i = 0; i < kViews; ++i) {
        const Box& view = grid.views[i];
        const bool first = i % kColumns == 0;
        const Box& rowStart = grid.views[i - i % kColumns];
        add(Constraint(view.left, Relation::Equal, first ? outer.left + 8 : grid.views[i - 1].right() + 8));
        if (!first)
            add(Constraint(view.top, Relation::Equal, rowStart.top));
        else
            add(Constraint(view.top, Relation::GreaterOrEqual,
                           i == 0 ? outer.top + 8 : grid.views[i - kColumns].bottom() + 8));
        add(Constraint(view.width, Relation::Equal, Expression(60 + i % 13), Strength::medium));
        add(coupled ? Constraint(view.height, Relation::Equal, view.width * 0.75)
                    : Constraint(view.height, Relation::Equal, Expression(44)));
    }
}

void BM_AddAndSolve(benchmark::State& state) {
    for (auto _ : state) {
        Solver solver;
        Grid grid;
        addGrid(solver, grid, state.range(0));
        solver.updateVariables();
        benchmark::DoNotOptimize(grid.views.back().top.value());
    }
    state.counters["constraints"] = 4 * kViews + 2;
}
BENCHMARK(BM_AddAndSolve)->ArgName("coupled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RemoveAll(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Solver solver;
        Grid grid;
        addGrid(solver, grid, state.range(0));
        state.ResumeTiming();
        for (const Constraint& constraint : grid.constraints) solver.removeConstraint(constraint);
        benchmark::DoNotOptimize(solver.constraintCount());
    }
}
BENCHMARK(BM_RemoveAll)->ArgName("coupled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The container is resized through an edit variable, as a window drag would; the last view of
// every row must stay inside it, so the rows' widths give way below their preferred widths.
// Each step jumps far enough to re-balance most rows.
void BM_SuggestValue(benchmark::State& state) {
    Solver solver;
    Grid grid;
    addGrid(solver, grid, state.range(0));
    for (int i = kColumns - 1; i < kViews; i += kColumns)
        solver.addConstraint(
            Constraint(grid.views[i].right() + 8, Relation::LessOrEqual, grid.container.right()));
    for (const Box& view : grid.views)
        solver.addConstraint(Constraint(view.width, Relation::GreaterOrEqual, Expression(20)));
    grid.container.width.setValue(1000);
    solver.addEditVariable(grid.container.width, Strength::strong);
    // The first squeeze from the preferred widths is the big one; measure the steady state.
    solver.suggestValue(grid.container.width, 400);
    int step = 1;
    for (auto _ : state) {
        solver.suggestValue(grid.container.width, 400 + (step++ * 37) % 600);
        solver.updateVariables();
        benchmark::DoNotOptimize(grid.views.back().width.value());
    }
}
BENCHMARK(BM_SuggestValue)->ArgName("coupled")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
