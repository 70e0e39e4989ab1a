/*
 * Checks the linear constraint solver behind layout: constraints go in, updateVariables brings the
 * solution to the variables, and values are compared within a tolerance. The early tests use small
 * layouts whose results can be worked out by hand, covering priorities, intrinsic sizes and edit
 * variables. Others check that refused or removed constraints leave no trace in the solution. The
 * last suite builds random systems that are known to be satisfiable and compares a solver changed
 * step by step with a fresh one given the same constraints.
 */
#include "ui/layout/Solver.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <map>
#include <random>
#include <unordered_set>
#include <vector>

namespace ui::layout {
namespace {

constexpr double kTolerance = 1e-6;

// A rectangle of four variables, the way views feed the solver.
struct Box {
    // The names tell the four variables apart when debugging; constraints refer to the variables
    // themselves.
    explicit Box(const std::string& name)
        : left(name + ".left"), top(name + ".top"), width(name + ".width"), height(name + ".height") {}
    Variable left, top, width, height;
    // Right, bottom and centre are expressions over the stored variables and not variables of
    // their own, so they cannot drift from the frame. A constraint on right() acts on left and
    // width together.
    Expression right() const { return left + width; }
    Expression bottom() const { return top + height; }
    Expression centerX() const { return left + width * 0.5; }
};

// These helpers build constraints without adding them. Required is the default, so a test has to
// name a priority to make a constraint optional.
Constraint equal(const Expression& a, const Expression& b, double priority = Strength::required) {
    return Constraint(a, Relation::Equal, b, priority);
}
Constraint atLeast(const Expression& a, const Expression& b, double priority = Strength::required) {
    return Constraint(a, Relation::GreaterOrEqual, b, priority);
}
Constraint atMost(const Expression& a, const Expression& b, double priority = Strength::required) {
    return Constraint(a, Relation::LessOrEqual, b, priority);
}
// Wraps a plain number, so that both sides of a constraint are expressions. It is also why the box
// labelled "c" further down is called d.
Expression c(double v) {
    return Expression(v);
}

class SolverTest : public ::testing::Test {
  protected:
    // A failed ASSERT leaves this method but not the calling test, which runs on with the failure
    // recorded. Use it where acceptance is expected; refusals are tested on the solver directly.
    void add(const Constraint& constraint) { ASSERT_TRUE(solver.addConstraint(constraint)); }
    void add(std::initializer_list<Constraint> constraints) {
        for (const Constraint& constraint : constraints) add(constraint);
    }
    double solved(const Variable& v) {
        // Values must be brought up to date first, otherwise the variable could still show the
        // solution from before the last change.
        solver.updateVariables();
        return v.value();
    }
    // A container at (0, 0) of the given size.
    Box container(double width, double height) {
        // All four sides are required, so the container cannot give way: what is inside has to
        // adapt to it.
        Box box("container");
        add({equal(box.left, c(0)), equal(box.top, c(0)), equal(box.width, c(width)),
             equal(box.height, c(height))});
        return box;
    }

    Solver solver;
};

TEST(SolverExpressionTest, OperatorsBuildReducedLinearExpressions) {
    Variable x("x"), y("y");
    x.setValue(3);
    y.setValue(5);
    // Reduces to 1.5x - 2y - 1, which is 4.5 - 10 - 1 = -6.5 for x = 3 and y = 5.
    const Expression e = 2 * x + y - x / 2 - 4.0 - (y - 1.0) * 3;
    EXPECT_DOUBLE_EQ(e.value(), 2 * 3 + 5 - 1.5 - 4 - 12);

    const Constraint constraint(e, Relation::GreaterOrEqual, Expression(-x), 1e6);
    ASSERT_EQ(constraint.expression().terms().size(), 2u);  // x and y merged, one term each
    // A constraint moves its right side to the left and compares with zero. Subtracting -x adds x,
    // which is 3, and gives 2.5x - 2y - 1 = -3.5.
    EXPECT_DOUBLE_EQ(constraint.expression().value(), e.value() + 3);
    // Priorities are brought into range instead of being refused: too high becomes required,
    // negative becomes 1 and NaN counts as required.
    EXPECT_DOUBLE_EQ(constraint.priority(), Strength::required);
    EXPECT_DOUBLE_EQ(Constraint(x, Relation::Equal, -5.0).priority(), 1.0);
    EXPECT_TRUE(Constraint(x, Relation::Equal, std::nan("")).isRequired());
    // Equality is identity, not content: two constraints built alike are different. To remove a
    // constraint later, keep the one that was added or a copy of it.
    EXPECT_NE(Constraint(x, Relation::Equal), Constraint(x, Relation::Equal));

    // A copied variable is equal to its source and hashes alike, so the second x adds nothing.
    std::unordered_set<Variable> variables{x, x, y};
    EXPECT_EQ(variables.size(), 2u);
}

TEST_F(SolverTest, PinsToTheEdgesWithInsets) {
    const Box super = container(320, 480);
    Box view("view");
    // Width and height are not given, they follow from the edges: 310 - 10 = 300 and 460 - 20 =
    // 440.
    add({equal(view.left, super.left + 10), equal(view.right(), super.right() - 10),
         equal(view.top, super.top + 20), equal(view.bottom(), super.bottom() - 20)});
    solver.updateVariables();
    EXPECT_NEAR(view.left.value(), 10, kTolerance);
    EXPECT_NEAR(view.top.value(), 20, kTolerance);
    EXPECT_NEAR(view.width.value(), 300, kTolerance);
    EXPECT_NEAR(view.height.value(), 440, kTolerance);
}

TEST_F(SolverTest, KeepsAnAspectRatioWithinABound) {
    const Box super = container(200, 400);
    Box view("view");
    // The ratio and the right bound are required while the height is a wish. The width stops at
    // 200, so the height yields from 180 to 200 * 9 / 16 = 112.5.
    add({equal(view.width, view.height * (16.0 / 9.0)), equal(view.left, super.left),
         equal(view.top, super.top), atMost(view.right(), super.right())});
    // Wants to be 180 high, which would need a width of 320.
    add(equal(view.height, c(180), Strength::strong));
    solver.updateVariables();
    EXPECT_NEAR(view.width.value(), 200, kTolerance);
    EXPECT_NEAR(view.height.value(), 112.5, kTolerance);
}

TEST_F(SolverTest, ChainsViewsWithSpacing) {
    // |-(8)-[a]-(8)-[b]-(8)-[c]-(8)-| with equal widths in 320.
    const Box super = container(320, 100);
    Box a("a"), b("b"), d("c");
    // Four gaps of 8 leave 288 of the 320 points, which three equal widths share as 96 each. The
    // lefts follow as 8, 112 and 216.
    add({equal(a.left, super.left + 8), equal(b.left, a.right() + 8), equal(d.left, b.right() + 8),
         equal(super.right(), d.right() + 8), equal(a.width, b.width), equal(b.width, d.width)});
    solver.updateVariables();
    EXPECT_NEAR(a.width.value(), 96, kTolerance);
    EXPECT_NEAR(a.left.value(), 8, kTolerance);
    EXPECT_NEAR(b.left.value(), 112, kTolerance);
    EXPECT_NEAR(d.left.value(), 216, kTolerance);
}

struct PriorityCase {
    const char* name;
    // They are added in the order listed. The wanted value must not depend on that order, so
    // HighBeatsManyLow puts its strong constraint among the weak ones.
    std::vector<std::tuple<Relation, double, double>> constraints;  // x relation value @ priority
    double expected;
};
// Named in test output by its case name rather than its bytes.
void PrintTo(const PriorityCase& c, std::ostream* os) {
    *os << c.name;
}

class SolverPriorityTest : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(SolverPriorityTest, HigherPriorityWins) {
    // A solver of its own with a single variable, so x is decided by the listed constraints and
    // nothing else.
    Solver solver;
    Variable x("x");
    for (const auto& [relation, value, priority] : GetParam().constraints)
        ASSERT_TRUE(solver.addConstraint(Constraint(x, relation, Expression(value), priority)));
    solver.updateVariables();
    EXPECT_NEAR(x.value(), GetParam().expected, kTolerance);
}

// Constants usable in constant expressions, since contradicting() below needs them as case labels
// as well as the tables.
constexpr auto kEq = Relation::Equal;
constexpr auto kGe = Relation::GreaterOrEqual;
constexpr auto kLe = Relation::LessOrEqual;

// Levels are ranked, not weighed against each other: ten wishes for 3 at 250 lose to one for 7 at
// 251. Inside one level the summed error counts: 20 costs 10 while 10 costs 20, so the pair at 20
// wins. A satisfied inequality has no error, which leaves the weaker wish for 80 free to decide.
INSTANTIATE_TEST_SUITE_P(
    Cases, SolverPriorityTest,
    ::testing::Values(PriorityCase{"HighBeatsManyLow",
                                   {{kEq, 0, 250},
                                    {kEq, 0, 250},
                                    {kEq, 0, 250},
                                    {kEq, 0, 250},
                                    {kEq, 100, 750},
                                    {kEq, 0, 250},
                                    {kEq, 0, 250}},
                                   100},
                      PriorityCase{"OneStepHigherBeatsTen",
                                   {{kEq, 7, 251},
                                    {kEq, 3, 250},
                                    {kEq, 3, 250},
                                    {kEq, 3, 250},
                                    {kEq, 3, 250},
                                    {kEq, 3, 250},
                                    {kEq, 3, 250},
                                    {kEq, 3, 250},
                                    {kEq, 3, 250},
                                    {kEq, 3, 250},
                                    {kEq, 3, 250}},
                                   7},
                      PriorityCase{"RequiredBeatsEverything",
                                   {{kEq, 100, 999}, {kEq, 100, 999}, {kLe, 50, 1000}, {kGe, 90, 999}},
                                   50},
                      PriorityCase{
                          "MajorityWithinOneLevel", {{kEq, 10, 500}, {kEq, 20, 500}, {kEq, 20, 500}}, 20},
                      PriorityCase{"InequalityBeatsLowerEquality", {{kGe, 100, 500}, {kEq, 80, 250}}, 100},
                      PriorityCase{"SatisfiedInequalityCostsNothing", {{kLe, 100, 500}, {kEq, 80, 250}}, 80},
                      PriorityCase{"LowestLevelStillCounts", {{kGe, 0, 1000}, {kEq, 12, 1}}, 12}),
    [](const auto& info) { return std::string(info.param.name); });

// Intrinsic size enters as two inequalities: hugging (not larger) and compression resistance (not
// smaller), each at its own priority.
void addIntrinsicWidth(Solver& solver, const Box& box, double width, double hugging, double compression) {
    // With both in place the width rests at the given value. Growing costs at the hugging priority
    // and shrinking at the compression priority, so the weaker side gives way first. A failed
    // first ASSERT returns before the second constraint is added.
    ASSERT_TRUE(solver.addConstraint(atMost(box.width, c(width), hugging)));
    ASSERT_TRUE(solver.addConstraint(atLeast(box.width, c(width), compression)));
}

TEST_F(SolverTest, IntrinsicWidthHugsUnlessRequiredConstraintsStretchIt) {
    const Box super = container(300, 50);
    Box label("label");
    addIntrinsicWidth(solver, label, 100, Strength::defaultLow, Strength::defaultHigh);
    // The right edge is merely bounded here, so nothing stretches the label and it keeps its 100
    // points.
    add({equal(label.left, super.left + 20), atMost(label.right(), super.right())});
    EXPECT_NEAR(solved(label.width), 100, kTolerance);

    // Held in a variable because removal needs this same constraint. It fixes the right edge at
    // 280, and with the left at 20 the width has to be 260 against the hugging.
    const Constraint trailing = equal(label.right(), super.right() - 20);
    add(trailing);
    EXPECT_NEAR(solved(label.width), 260, kTolerance);
    solver.removeConstraint(trailing);
    EXPECT_NEAR(solved(label.width), 100, kTolerance);
}

TEST_F(SolverTest, LowerCompressionResistanceGivesWayFirst) {
    const Box super = container(150, 50);
    Box a("a"), b("b");
    addIntrinsicWidth(solver, a, 100, 250, 750);
    addIntrinsicWidth(solver, b, 100, 250, 749);
    // The gap leaves 140 points for two widths that want 100 each. One step of priority, 750
    // against 749, puts the whole shortage of 60 on b instead of sharing it.
    add({equal(a.left, super.left), equal(b.left, a.right() + 10), equal(b.right(), super.right()),
         atLeast(b.width, c(0))});
    solver.updateVariables();
    EXPECT_NEAR(a.width.value(), 100, kTolerance);
    EXPECT_NEAR(b.width.value(), 40, kTolerance);
}

TEST_F(SolverTest, LowerHuggingStretchesFirst) {
    const Box super = container(300, 50);
    Box a("a"), b("b");
    addIntrinsicWidth(solver, a, 100, 250, 750);
    addIntrinsicWidth(solver, b, 80, 251, 750);
    // The wishes add up to 180 in 300 points. The surplus of 120 goes entirely to a, whose hugging
    // is one step lower: 100 + 120 = 220.
    add({equal(a.left, super.left), equal(b.left, a.right()), equal(b.right(), super.right())});
    solver.updateVariables();
    EXPECT_NEAR(a.width.value(), 220, kTolerance);
    EXPECT_NEAR(b.width.value(), 80, kTolerance);
}

TEST_F(SolverTest, FittingWidthIsTheIntrinsicWidthPlusMargins) {
    // The compressed fitting size: the container's width pulled to 0 at the fitting level.
    Box super("super"), label("label");
    add({equal(super.left, c(0)), equal(label.left, super.left + 25),
         equal(label.right(), super.right() - 25)});
    // This pull must stay weaker than the label's compression resistance. The label then keeps its
    // 137.5, and the container shrinks no further than that plus 2 * 25 = 187.5.
    add(equal(super.width, c(0), Strength::fittingSizeLevel));
    addIntrinsicWidth(solver, label, 137.5, Strength::defaultLow, Strength::defaultHigh);
    EXPECT_NEAR(solved(super.width), 187.5, kTolerance);
}

TEST_F(SolverTest, RefusesUnsatisfiableRequiredConstraintsAndKeepsTheSolution) {
    Variable x("x"), y("y"), z("z");
    // Fixes x at 10 and y at 20, with z free between 0 and y. The weak wish for 100 then pushes z
    // up to its bound of 20, so a damaged bound would show at once.
    add({equal(x, c(10)), equal(y, x * 2), atLeast(z, c(0)), atMost(z, y)});
    add(equal(z, c(100), Strength::weak));
    const auto expectUnchanged = [&] {
        solver.updateVariables();
        EXPECT_NEAR(x.value(), 10, kTolerance);
        EXPECT_NEAR(y.value(), 20, kTolerance);
        EXPECT_NEAR(z.value(), 20, kTolerance);
    };
    expectUnchanged();

    // All are required, and each conflicts with the base system by a different route. The last
    // misses narrowly: x + y is 30, just above 29.5.
    const std::vector<Constraint> refused{
        equal(x, c(11)),    // a plain contradiction
        equal(c(0), c(1)),  // no variables at all
        atLeast(x, c(20)),  // needs phase one, then fails
        atLeast(z, y + 1),  // through a parameter
        atMost(x + y, c(29.5)),
    };
    // A refusal must be complete: the constraint is not listed, the count stays at 5 and the
    // solution does not move. The trace prints the index of the case that failed.
    for (const Constraint& constraint : refused) {
        SCOPED_TRACE(::testing::PrintToString(&constraint - refused.data()));
        EXPECT_FALSE(solver.addConstraint(constraint));
        EXPECT_FALSE(solver.hasConstraint(constraint));
        EXPECT_EQ(solver.constraintCount(), 5u);
        expectUnchanged();
    }

    // Implied required constraints are accepted, including through phase one.
    const Constraint implied = atMost(x, c(10));
    // Both already follow from x = 10 and y = 20. Redundant is not contradictory, so they have to
    // be taken.
    add({implied, equal(y - x, c(10))});
    // The solver still works afterwards.
    const Constraint raise = equal(z, c(5), Strength::strong);
    add(raise);
    EXPECT_NEAR(solved(z), 5, kTolerance);
    // Without the strong wish the weak one for 100 counts again, and z returns to its bound of 20.
    solver.removeConstraint(raise);
    solver.removeConstraint(implied);
    EXPECT_NEAR(solved(z), 20, kTolerance);
    // Removing the implied bound must not loosen x: the original x = 10 still stands and refuses
    // 3.
    EXPECT_FALSE(solver.addConstraint(equal(x, c(3))));
}

TEST_F(SolverTest, RefusesDuplicateEmptyAndNonFiniteConstraints) {
    Variable x("x"), y("y");
    const Constraint constraint = equal(x, c(4));
    add(constraint);
    EXPECT_FALSE(solver.addConstraint(constraint));
    EXPECT_FALSE(solver.addConstraint(Constraint()));
    // Being optional does not help: a constraint that is not finite is refused at any priority,
    // whether the bad number is the constant or, as in the next line, a coefficient.
    EXPECT_FALSE(solver.addConstraint(equal(y, c(std::nan("")), Strength::weak)));
    EXPECT_FALSE(solver.addConstraint(atMost(y * HUGE_VAL, c(1))));
    EXPECT_EQ(solver.constraintCount(), 1u);
    solver.addEditVariable(y, Strength::strong);
    solver.suggestValue(y, 9);
    // A NaN suggestion is dropped and the 9 before it stays in force.
    solver.suggestValue(y, std::nan(""));
    EXPECT_NEAR(solved(y), 9, kTolerance);
    solver.removeEditVariable(y);
    solver.removeConstraint(constraint);
    solver.removeConstraint(constraint);  // a second removal is harmless
    EXPECT_EQ(solver.constraintCount(), 0u);
    // Once removed, the same constraint is no longer a duplicate and may be added again.
    EXPECT_TRUE(solver.addConstraint(constraint));
    EXPECT_NEAR(solved(x), 4, kTolerance);
}

TEST_F(SolverTest, EditVariableFollowsSuggestionsWithinRequiredBounds) {
    // A segment with its midpoint dragged: left + 10 <= right, both inside 0 ... 100.
    Variable left("left"), mid("mid"), right("right");
    add({equal(mid * 2, left + right), atLeast(right, left + 10), atMost(right, c(100)),
         atLeast(left, c(0))});
    // The right end holds its place a little more strongly than the left, so when the midpoint is
    // dragged the left end moves first.
    add({equal(left, c(10), Strength::weak), equal(right, c(90), Strength::weak + 10)});
    EXPECT_NEAR(solved(mid), 50, kTolerance);

    solver.addEditVariable(mid, Strength::strong);
    ASSERT_TRUE(solver.hasEditVariable(mid));
    // Four required and two weak constraints; the edit variable is not included in the count.
    EXPECT_EQ(solver.constraintCount(), 6u);
    struct Step {
        double suggestion, left, mid, right;
    };
    // For 80 the ends add up to 160, the right keeps 90 and the left goes to 70. For 98 the bounds
    // win: right stops at 100, left at 90 and mid at 95. For 30 the left stops at 0, so the right
    // has to leave 90 and go to 60.
    for (const Step& step : {Step{80, 70, 80, 90}, Step{98, 90, 95, 100}, Step{-7, 0, 5, 10},
                             Step{30, 0, 30, 60}, Step{50, 10, 50, 90}}) {
        SCOPED_TRACE(step.suggestion);
        solver.suggestValue(mid, step.suggestion);
        solver.updateVariables();
        EXPECT_NEAR(left.value(), step.left, kTolerance);
        EXPECT_NEAR(mid.value(), step.mid, kTolerance);
        EXPECT_NEAR(right.value(), step.right, kTolerance);
    }

    solver.suggestValue(left, 42);  // not an edit variable: ignored
    solver.suggestValue(mid, 80);
    // The suggestion of 80 must disappear with the edit, so the weak wishes put the midpoint back
    // at 50.
    solver.removeEditVariable(mid);
    EXPECT_FALSE(solver.hasEditVariable(mid));
    EXPECT_NEAR(solved(mid), 50, kTolerance);
}

TEST_F(SolverTest, RequiredEditPriorityStaysBelowRequired) {
    Variable x("x");
    add(atMost(x, c(10)));
    // An edit at full required strength could contradict the bound. It is held just below, so a
    // suggestion of 30 stops at 10 and one of 4 is followed.
    solver.addEditVariable(x, Strength::required);
    solver.suggestValue(x, 30);
    EXPECT_NEAR(solved(x), 10, kTolerance);
    solver.suggestValue(x, 4);
    EXPECT_NEAR(solved(x), 4, kTolerance);
}

TEST_F(SolverTest, EditVariableStartsAtItsValue) {
    Variable x("x");
    x.setValue(17);
    add(atLeast(x, c(0)));
    // No value is suggested here. The edit takes the variable's present value as its first
    // suggestion, so starting a drag does not make it jump.
    solver.addEditVariable(x, Strength::strong);
    EXPECT_NEAR(solved(x), 17, kTolerance);
}

TEST_F(SolverTest, RemovalRestoresThePreviousSolution) {
    const Box super = container(400, 300);
    Box a("a"), b("b");
    addIntrinsicWidth(solver, a, 120, 250, 750);
    addIntrinsicWidth(solver, b, 90, 250, 750);
    add({equal(a.left, super.left + 8), equal(b.left, a.right() + 8), atMost(b.right(), super.right() - 8),
         equal(a.top, c(0)), equal(b.top, a.top), equal(a.height, a.width * 0.5),
         equal(b.height, c(30), Strength::medium)});
    // Copies stand for the same variables, so reading them after an update gives the new solution.
    const std::vector<Variable> all{a.left, a.width, a.height, b.left, b.width, b.height};
    const auto snapshot = [&] {
        solver.updateVariables();
        std::vector<double> values;
        for (const Variable& v : all) values.push_back(v.value());
        return values;
    };
    // Before the extras a is 120 x 60 at 8, and b is 90 x 30 starting at 8 + 120 + 8 = 136.
    const std::vector<double> before = snapshot();

    // A mix of required and optional, equalities and inequalities, as their removal may take
    // different ways through the solver. The third uses a priority between the two intrinsic
    // levels.
    const std::vector<Constraint> extra{
        equal(b.width, a.width),                    // required equality
        atLeast(a.width, c(150)),                   // required inequality
        equal(b.right(), super.right() - 8, 600),   // optional equality
        atMost(a.height, c(20), Strength::strong),  // optional inequality
        equal(b.height, b.width),
    };
    for (const Constraint& constraint : extra) add(constraint);
    // Makes sure the extras really changed something; otherwise the comparison after removal would
    // prove nothing.
    EXPECT_NE(snapshot(), before);
    // Removing in another order than adding.
    for (std::size_t i : {2u, 0u, 4u, 1u, 3u}) solver.removeConstraint(extra[i]);
    const std::vector<double> after = snapshot();
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_NEAR(after[i], before[i], kTolerance) << i;
}

TEST_F(SolverTest, RemovalKeepsARedundantConstraintItImplied) {
    // x == 10 is implied by x == y and y == 10 when it comes; once x == y goes, it must hold on
    // its own.
    Variable x("x"), y("y");
    const Constraint same = equal(x, y);
    add({same, equal(y, c(10)), equal(x, c(10)), atLeast(x, c(0))});
    solver.removeConstraint(same);
    // A weak pull to 0 exposes a lost constraint: if x = 10 had gone together with x = y, x would
    // follow the pull.
    add(equal(x, c(0), Strength::weak));
    solver.updateVariables();
    EXPECT_NEAR(x.value(), 10, kTolerance);
    EXPECT_NEAR(y.value(), 10, kTolerance);
}

TEST_F(SolverTest, ResetDropsEverything) {
    Variable x("x");
    add(equal(x, c(3)));
    solver.addEditVariable(x, Strength::weak);
    solver.reset();
    EXPECT_EQ(solver.constraintCount(), 0u);
    EXPECT_FALSE(solver.hasEditVariable(x));
    // Contradicts the x = 3 from before, so it can be accepted only if the reset really dropped
    // that one.
    add(equal(x, c(8)));
    EXPECT_NEAR(solved(x), 8, kTolerance);
}

// A larger system built around a hidden solution, so that every required constraint is
// satisfiable; optional ones pull anywhere at mixed priorities.
class RandomSystem {
  public:
    explicit RandomSystem(unsigned seed) : random_(seed) {
        for (int i = 0; i < 40; ++i) {
            variables_.emplace_back("v" + std::to_string(i));
            // The hidden values run parallel to the variables by index and are not given to the
            // solver.
            hidden_.push_back(uniform(-100, 100));
        }
    }

    // Returns the expression and, through hiddenValue, what it amounts to at the hidden solution.
    // A variable may be drawn twice, which adds up in both. For one term of 2 with a hidden 30 the
    // result is 60.
    Expression randomExpression(double& hiddenValue) {
        Expression e;
        hiddenValue = 0;
        const int terms = 1 + int(random_() % 3);
        for (int t = 0; t < terms; ++t) {
            const std::size_t index = random_() % variables_.size();
            // Quarter steps are exact in binary, so the test for zero below is reliable. Draws
            // closer to zero than 0.125 round to it and are skipped, which can leave an expression
            // without terms.
            const double coefficient = std::round(uniform(-3, 3) * 4) / 4;
            if (coefficient == 0) continue;
            e += variables_[index] * coefficient;
            hiddenValue += hidden_[index] * coefficient;
        }
        return e;
    }

    Constraint required() {
        double hiddenValue = 0;
        const Expression e = randomExpression(hiddenValue);
        switch (random_() % 3) {
            case 0:
                return equal(e, c(hiddenValue));
            case 1:
                // The slack is taken on the side that keeps the hidden solution valid: at a hidden
                // value of 60 the bound lies between 40 and 60 here, and between 60 and 80 for
                // atMost. Hence any number of these constraints can hold together.
                return atLeast(e, c(hiddenValue - uniform(0, 20)));
            default:
                return atMost(e, c(hiddenValue + uniform(0, 20)));
        }
    }

    Constraint optional() {
        double ignored = 0;
        const Expression e = randomExpression(ignored);
        // Neighbours such as 250 and 251 are included so that close levels must be kept apart.
        // None reaches required, so these constraints may conflict freely.
        const double priority = std::vector<double>{1, 50, 250, 251, 500, 750, 999}[random_() % 7];
        const auto relation = std::vector<Relation>{kEq, kGe, kLe}[random_() % 3];
        return Constraint(e, relation, c(uniform(-200, 200)), priority);
    }

    // A required constraint contradicting a required one (which may have no variables left).
    static Constraint contradicting(const Constraint& constraint) {
        const Expression& e = constraint.expression();
        switch (constraint.relation()) {
            case kEq:
                // A stored constraint compares its expression with zero, so shifting by 1000 asks
                // for a value far from what it allows. e = 0 meets e = 1000 here; e >= 0 meets e
                // <= -1000 below.
                return Constraint(e - 1000, kEq);
            case kGe:
                return Constraint(e + 1000, kLe);
            case kLe:
                return Constraint(e - 1000, kGe);
        }
        return {};
    }

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random_); }
    std::mt19937& random() { return random_; }
    const std::vector<Variable>& variables() const { return variables_; }

  private:
    std::mt19937 random_;
    std::vector<Variable> variables_;
    std::vector<double> hidden_;
};

// How badly the optional constraints are violated, per priority, highest first.
std::map<double, double, std::greater<>> violations(const std::vector<Constraint>& constraints) {
    std::map<double, double, std::greater<>> result;
    for (const Constraint& constraint : constraints) {
        if (constraint.isRequired()) continue;
        // The value is already left side minus right side. An equality errs in both directions, >=
        // only below zero and <= only above it, so <= with a value of 3 adds 3.
        const double v = constraint.expression().value();
        const double error = constraint.relation() == kEq   ? std::abs(v)
                             : constraint.relation() == kGe ? std::max(0.0, -v)
                                                            : std::max(0.0, v);
        // A level gets its entry even when the error is 0, so two runs over the same constraints
        // have the same keys.
        result[constraint.priority()] += error;
    }
    return result;
}

void expectRequiredHold(const std::vector<Constraint>& constraints) {
    for (const Constraint& constraint : constraints) {
        if (!constraint.isRequired()) continue;
        // The tolerance grows with the constant, since rounding errors do too: a constant of 199
        // allows 2e-5.
        const double scale = 1 + std::abs(constraint.expression().constant());
        EXPECT_TRUE(constraint.isSatisfied(1e-7 * scale)) << constraint.expression().value();
    }
}

// Compares errors by level instead of variable values, because several solutions can be equally
// good. The sizes are asserted first, which lets both iterators run on one end check.
void expectSameViolations(const std::map<double, double, std::greater<>>& a,
                          const std::map<double, double, std::greater<>>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        EXPECT_EQ(ia->first, ib->first);
        EXPECT_NEAR(ia->second, ib->second, 1e-6 * (1 + ia->second)) << "priority " << ia->first;
    }
}

class SolverRandomTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(SolverRandomTest, StaysConsistentThroughAddsRemovalsAndEdits) {
    RandomSystem system(GetParam());
    Solver solver;
    std::vector<Constraint> active;
    // Required ones go in first and must all be accepted, because the hidden solution satisfies
    // every one of them.
    for (int i = 0; i < 60; ++i) {
        const Constraint constraint = system.required();
        ASSERT_TRUE(solver.addConstraint(constraint)) << i;
        active.push_back(constraint);
    }
    for (int i = 0; i < 80; ++i) {
        const Constraint constraint = system.optional();
        ASSERT_TRUE(solver.addConstraint(constraint));
        active.push_back(constraint);
    }
    // Ten attempts, one for every sixth required constraint. As active does not grow, the count
    // below also shows that none was kept.
    for (int i = 0; i < 60; i += 6)
        EXPECT_FALSE(solver.addConstraint(RandomSystem::contradicting(active[i]))) << i;
    EXPECT_EQ(solver.constraintCount(), active.size());
    solver.updateVariables();
    expectRequiredHold(active);

    // Remove a third at random; the result must be as good as a fresh solve of what remains.
    std::shuffle(active.begin(), active.end(), system.random());
    for (std::size_t i = 0; i < 45; ++i) solver.removeConstraint(active[i]);
    active.erase(active.begin(), active.begin() + 45);
    solver.updateVariables();
    expectRequiredHold(active);
    // Must be taken before the fresh solver updates: both solvers write to the same variables, and
    // its solution replaces this one.
    const auto incremental = violations(active);

    Solver fresh;
    for (const Constraint& constraint : active) ASSERT_TRUE(fresh.addConstraint(constraint));
    fresh.updateVariables();
    expectSameViolations(incremental, violations(active));

    // Drag a few variables around.
    for (std::size_t i = 0; i < 3; ++i) solver.addEditVariable(system.variables()[i], 800);
    for (int step = 0; step < 30; ++step) {
        solver.suggestValue(system.variables()[step % 3], system.uniform(-300, 300));
        solver.updateVariables();
        expectRequiredHold(active);
    }
    for (std::size_t i = 0; i < 3; ++i) solver.removeEditVariable(system.variables()[i]);
    solver.updateVariables();
    expectRequiredHold(active);
    // With the edits gone, the errors must be back at the level from before the drag, whatever
    // path the steps took.
    expectSameViolations(violations(active), incremental);
}

// Fixed seeds repeat the same draws on each run with a given standard library, so a failing seed
// can be run again by itself.
INSTANTIATE_TEST_SUITE_P(Seeds, SolverRandomTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

}  // namespace
}  // namespace ui::layout
