#pragma once

// Incremental linear constraint solver for the layout pass (a Cassowary-style simplex).
//
// Layout code describes geometry with linear constraints over variables, each at a priority, and
// the solver keeps an optimal solution as constraints come and go and as edit values change:
//
//   ui::layout::Variable left("left"), width("width");
//   ui::layout::Solver solver;
//   solver.addConstraint({left, Relation::Equal, Expression(20)});              // left == 20
//   solver.addConstraint({left + width, Relation::Equal, Expression(300)});     // right == 300
//   solver.addConstraint({width, Relation::GreaterOrEqual, Expression(400), Strength::weak});
//   solver.updateVariables();                                                    // width.value() == 280
//
// Priorities use the platform's scale: 1 ... 1000, where 1000 is required. Required constraints
// always hold; adding one that contradicts the others is refused (addConstraint returns false and
// the solver keeps its constraints and solution; where several solutions are equally good it may
// settle on another of them). Optional constraints are satisfied as well as possible, and a higher
// priority strictly beats any number of lower ones: the objective is a weight vector with one
// component per distinct priority, compared lexicographically, so no large-base encoding can run out
// of precision. Within one priority every violated unit costs the same.
//
// Constraints are immutable. Changing a constraint's priority or constant means removing it and
// adding a new one; the solver re-solves incrementally either way.
//
// The solver is single-threaded and belongs to the thread that drives layout.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ui::layout {

// A solver variable: a cheap handle; copies share identity and value.
class Variable {
  public:
    explicit Variable(std::string name = {});

    const std::string& name() const;
    void setName(std::string name);

    // The value written by the last Solver::updateVariables(); 0 before.
    double value() const;
    // Written by the solver; tests may set it to feed Expression::value().
    void setValue(double value);

    friend bool operator==(const Variable& a, const Variable& b) { return a.data_ == b.data_; }
    friend bool operator!=(const Variable& a, const Variable& b) { return a.data_ != b.data_; }

    // A stable identity, also used for hashing.
    const void* id() const { return data_.get(); }

  private:
    struct Data;
    std::shared_ptr<Data> data_;
};

struct Term {
    Variable variable;
    double coefficient = 1.0;

    double value() const { return variable.value() * coefficient; }
};

// A linear expression: sum of terms plus a constant.
class Expression {
  public:
    Expression() = default;
    explicit Expression(double constant) : constant_(constant) {}
    Expression(const Variable& variable) : terms_{Term{variable, 1.0}} {}
    Expression(Term term) : terms_{std::move(term)} {}
    Expression(std::vector<Term> terms, double constant = 0.0)
        : terms_(std::move(terms)), constant_(constant) {}

    const std::vector<Term>& terms() const { return terms_; }
    double constant() const { return constant_; }

    // The value with the variables' current values.
    double value() const;

    // The same expression with terms on one variable merged and zero terms dropped.
    Expression reduced() const;

    Expression& operator+=(const Expression& other);
    Expression& operator-=(const Expression& other);
    Expression& operator+=(double constant) {
        constant_ += constant;
        return *this;
    }
    Expression& operator-=(double constant) {
        constant_ -= constant;
        return *this;
    }
    Expression& operator*=(double factor);

  private:
    std::vector<Term> terms_;
    double constant_ = 0.0;
};

Term operator*(const Variable& v, double c);
Term operator*(double c, const Variable& v);
Term operator/(const Variable& v, double c);
Term operator-(const Variable& v);
Term operator*(const Term& t, double c);
Term operator*(double c, const Term& t);
Term operator/(const Term& t, double c);
Term operator-(const Term& t);
Expression operator*(Expression e, double c);
Expression operator*(double c, Expression e);
Expression operator/(Expression e, double c);
Expression operator-(Expression e);
Expression operator+(Expression a, const Expression& b);
Expression operator-(Expression a, const Expression& b);
Expression operator+(Expression e, double c);
Expression operator+(double c, Expression e);
Expression operator-(Expression e, double c);
Expression operator-(double c, Expression e);

enum class Relation { LessOrEqual, Equal, GreaterOrEqual };

// Priorities on the platform's scale. Values above `required` are required; values below 1 are
// raised to 1.
namespace Strength {
inline constexpr double required = 1000;
inline constexpr double strong = 750;
inline constexpr double medium = 500;
inline constexpr double weak = 250;
// The platform's named levels.
inline constexpr double defaultHigh = 750;
inline constexpr double defaultLow = 250;
inline constexpr double fittingSizeLevel = 50;

// The priority a solver uses for `priority`: clamped to 1 ... 1000; NaN counts as required.
double clamp(double priority);
inline bool isRequired(double priority) {
    return clamp(priority) >= required;
}
}  // namespace Strength

// An immutable constraint "expression relation 0" at a priority; a cheap handle compared by
// identity, so two constraints built alike are still two constraints.
//
// Mind the three-argument form: its number is the priority. To compare with a number, write
// `Constraint(x, Relation::Equal, Expression(5))` or `Constraint(x - 5, Relation::Equal)`.
class Constraint {
  public:
    // An empty handle; no solver accepts it.
    Constraint() = default;
    Constraint(const Expression& expression, Relation relation, double priority = Strength::required);
    Constraint(const Expression& lhs, Relation relation, const Expression& rhs,
               double priority = Strength::required);

    bool isNull() const { return !data_; }
    explicit operator bool() const { return !isNull(); }

    // The reduced expression (one term per variable).
    const Expression& expression() const;
    Relation relation() const;
    // The clamped priority (1 ... 1000).
    double priority() const;
    bool isRequired() const { return priority() >= Strength::required; }

    // True when the variables' current values satisfy the relation within `tolerance`.
    bool isSatisfied(double tolerance = 1e-6) const;

    friend bool operator==(const Constraint& a, const Constraint& b) { return a.data_ == b.data_; }
    friend bool operator!=(const Constraint& a, const Constraint& b) { return a.data_ != b.data_; }
    const void* id() const { return data_.get(); }

  private:
    struct Data;
    std::shared_ptr<const Data> data_;
};

namespace detail {
class SolverCore;
}

// The solver. Not copyable; movable.
class Solver {
  public:
    Solver();
    ~Solver();
    Solver(Solver&&) noexcept;
    Solver& operator=(Solver&&) noexcept;
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // Adds a constraint and re-solves. Returns false, changing nothing, when the constraint is empty,
    // already added, holds a number that is not finite, or is required and unsatisfiable with the
    // required constraints present; the caller logs it and leaves it out.
    bool addConstraint(const Constraint& constraint);
    // Removes a constraint and re-solves; does nothing for a constraint that is not in the solver.
    void removeConstraint(const Constraint& constraint);
    bool hasConstraint(const Constraint& constraint) const;
    std::size_t constraintCount() const;

    // Makes a variable editable: suggestValue() then pulls it towards a value at `priority`, which
    // stays below required (a required priority is taken as 999). The variable starts at its current
    // value. Does nothing when the variable is already an edit variable.
    void addEditVariable(const Variable& variable, double priority);
    void removeEditVariable(const Variable& variable);
    bool hasEditVariable(const Variable& variable) const;
    // Re-solves incrementally for a new edit value; does nothing for a variable that is not an edit
    // variable, or for a value that is not finite.
    void suggestValue(const Variable& variable, double value);

    // Writes the solved values into the variables the constraints and edits mention.
    void updateVariables();

    // Drops every constraint and edit variable.
    void reset();

  private:
    std::unique_ptr<detail::SolverCore> core_;
};

}  // namespace ui::layout

template <>
struct std::hash<ui::layout::Variable> {
    std::size_t operator()(const ui::layout::Variable& v) const noexcept {
        return std::hash<const void*>()(v.id());
    }
};

template <>
struct std::hash<ui::layout::Constraint> {
    std::size_t operator()(const ui::layout::Constraint& c) const noexcept {
        return std::hash<const void*>()(c.id());
    }
};
