#include "ui/layout/Solver.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <queue>
#include <unordered_map>
#include <utility>

namespace ui::layout {

// ---------------------------------------------------------------------------------------------
// Variables, expressions, constraints

struct Variable::Data {
    std::string name;
    double value = 0.0;
};

Variable::Variable(std::string name) : data_(std::make_shared<Data>()) {
    data_->name = std::move(name);
}

const std::string& Variable::name() const {
    return data_->name;
}
void Variable::setName(std::string name) {
    data_->name = std::move(name);
}
double Variable::value() const {
    return data_->value;
}
void Variable::setValue(double value) {
    data_->value = value;
}

double Expression::value() const {
    double result = constant_;
    for (const Term& term : terms_) result += term.value();
    return result;
}

Expression Expression::reduced() const {
    std::vector<Term> merged;
    merged.reserve(terms_.size());
    for (const Term& term : terms_) {
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const Term& m) { return m.variable == term.variable; });
        if (it == merged.end())
            merged.push_back(term);
        else
            it->coefficient += term.coefficient;
    }
    std::erase_if(merged, [](const Term& t) { return t.coefficient == 0.0; });
    return Expression(std::move(merged), constant_);
}

Expression& Expression::operator+=(const Expression& other) {
    terms_.insert(terms_.end(), other.terms_.begin(), other.terms_.end());
    constant_ += other.constant_;
    return *this;
}

Expression& Expression::operator-=(const Expression& other) {
    return *this += -other;
}

Expression& Expression::operator*=(double factor) {
    for (Term& term : terms_) term.coefficient *= factor;
    constant_ *= factor;
    return *this;
}

Term operator*(const Variable& v, double c) {
    return Term{v, c};
}
Term operator*(double c, const Variable& v) {
    return Term{v, c};
}
Term operator/(const Variable& v, double c) {
    return Term{v, 1.0 / c};
}
Term operator-(const Variable& v) {
    return Term{v, -1.0};
}
Term operator*(const Term& t, double c) {
    return Term{t.variable, t.coefficient * c};
}
Term operator*(double c, const Term& t) {
    return t * c;
}
Term operator/(const Term& t, double c) {
    return Term{t.variable, t.coefficient / c};
}
Term operator-(const Term& t) {
    return t * -1.0;
}
Expression operator*(Expression e, double c) {
    return e *= c;
}
Expression operator*(double c, Expression e) {
    return e *= c;
}
Expression operator/(Expression e, double c) {
    return e *= 1.0 / c;
}
Expression operator-(Expression e) {
    return e *= -1.0;
}
Expression operator+(Expression a, const Expression& b) {
    return a += b;
}
Expression operator-(Expression a, const Expression& b) {
    return a -= b;
}
Expression operator+(Expression e, double c) {
    return e += c;
}
Expression operator+(double c, Expression e) {
    return e += c;
}
Expression operator-(Expression e, double c) {
    return e -= c;
}
Expression operator-(double c, Expression e) {
    return (e *= -1.0) += c;
}

double Strength::clamp(double priority) {
    if (std::isnan(priority)) return required;
    return std::clamp(priority, 1.0, required);
}

struct Constraint::Data {
    Expression expression;
    Relation relation;
    double priority;
};

Constraint::Constraint(const Expression& expression, Relation relation, double priority)
    : data_(std::make_shared<const Data>(Data{expression.reduced(), relation, Strength::clamp(priority)})) {}

Constraint::Constraint(const Expression& lhs, Relation relation, const Expression& rhs, double priority)
    : Constraint(lhs - rhs, relation, priority) {}

const Expression& Constraint::expression() const {
    return data_->expression;
}
Relation Constraint::relation() const {
    return data_->relation;
}
double Constraint::priority() const {
    return data_->priority;
}

bool Constraint::isSatisfied(double tolerance) const {
    const double v = data_->expression.value();
    switch (data_->relation) {
        case Relation::LessOrEqual:
            return v <= tolerance;
        case Relation::Equal:
            return std::abs(v) <= tolerance;
        case Relation::GreaterOrEqual:
            return v >= -tolerance;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The simplex core
//
// The tableau keeps every constraint as a row "basic = constant + sum(coefficient * parameter)".
// Variables of the layout are external symbols and unrestricted; slack, error and dummy symbols
// are restricted to be non-negative (dummies, the markers of required equalities, are pinned at 0
// and never enter the basis). The basic solution sets every parameter to 0, so a basic symbol's
// value is its row's constant; the tableau is feasible while every restricted row's constant is
// non-negative.
//
// Rows whose basic symbol is restricted, and the objective, only ever contain restricted symbols:
// an external symbol is always preferred as the subject of a new row, and leaves the basis only
// when a removed constraint's marker is in no restricted row, so that only unrestricted rows see
// the substitution.
//
// A row whose basic symbol is a dummy belongs to a redundant required equality and holds dummies
// alone, so it reads 0; removing a dummy marker keeps it that way (see markerLeavingRow).
//
// The objective is lexicographic: one row per distinct priority, highest first. A symbol's reduced
// cost is the vector of its coefficients in those rows, and simplex steps compare such vectors
// lexicographically, which is the exact form of "a higher priority beats any number of lower ones".

namespace detail {
namespace {

constexpr double kEpsilon = 1.0e-8;
// Relative to the largest cost of its level.
constexpr double kCostNoise = 1.0e-7;

bool nearZero(double v) {
    return std::abs(v) < kEpsilon;
}

// Whether the sum c of a and b is what is left of cancelling them out: rounding leaves about
// 1e-16 of the larger term, which must not live on as a coefficient (it would later be divided
// by, blowing the noise up).
bool cancels(double c, double a, double b) {
    return nearZero(c) || std::abs(c) < 1.0e-11 * std::max(std::abs(a), std::abs(b));
}

enum class SolverKind : std::uint8_t { Invalid, External, Slack, Error, Dummy };

// An id and a kind in one word; ids are never reused.
class Symbol {
  public:
    Symbol() = default;
    Symbol(std::uint64_t id, SolverKind kind) : bits_(id << 3 | static_cast<std::uint64_t>(kind)) {}

    std::uint64_t id() const { return bits_ >> 3; }
    SolverKind kind() const { return static_cast<SolverKind>(bits_ & 7); }
    bool valid() const { return kind() != SolverKind::Invalid; }
    bool restricted() const {
        return kind() == SolverKind::Slack || kind() == SolverKind::Error || kind() == SolverKind::Dummy;
    }
    // Whether the symbol may enter the basis.
    bool pivotable() const { return kind() == SolverKind::Slack || kind() == SolverKind::Error; }
    friend bool operator==(Symbol a, Symbol b) { return a.bits_ == b.bits_; }

  private:
    std::uint64_t bits_ = 0;
};

struct SymbolHash {
    std::size_t operator()(Symbol s) const noexcept { return std::hash<std::uint64_t>()(s.id()); }
};

struct Cell {
    Symbol symbol;
    // Where this row sits in the symbol's column (rows in the tableau only).
    std::uint32_t slot = 0;
    double coefficient = 0.0;
};

// A linear row: constant + sum of cells, kept sorted by symbol id.
class Row {
  public:
    Row() = default;
    explicit Row(double constant) : constant_(constant) {}

    double constant() const { return constant_; }
    void addToConstant(double v) { constant_ += v; }
    const std::vector<Cell>& cells() const { return cells_; }

    double coefficientFor(Symbol s) const {
        auto it = find(s);
        return it != cells_.end() && it->symbol == s ? it->coefficient : 0.0;
    }
    bool contains(Symbol s) const {
        auto it = find(s);
        return it != cells_.end() && it->symbol == s;
    }

    void insert(Symbol s, double coefficient) {
        auto it = find(s);
        if (it != cells_.end() && it->symbol == s) {
            it->coefficient += coefficient;
            if (nearZero(it->coefficient)) cells_.erase(it);
        } else if (!nearZero(coefficient)) {
            cells_.insert(it, Cell{s, 0, coefficient});
        }
    }

    // this += other * factor
    void insert(const Row& other, double factor) {
        insert(
            other, factor, [](Symbol) { return std::uint32_t(0); }, [](const Cell&) {});
    }

    // this += other * factor; `added(symbol)` gives the slot of a symbol new to this row and
    // `removed(cell)` hears of a cell that cancelled out.
    // `skip` names a cell of this row to drop on the way.
    template <typename Added, typename Removed>
    void insert(const Row& other, double factor, Added&& added, Removed&& removed, Symbol skip = {}) {
        constant_ += other.constant_ * factor;
        if (other.cells_.empty()) return;
        static thread_local std::vector<Cell> merged;
        merged.clear();
        merged.reserve(cells_.size() + other.cells_.size());
        auto a = cells_.begin();
        auto b = other.cells_.begin();
        while (a != cells_.end() || b != other.cells_.end()) {
            if (b == other.cells_.end() || (a != cells_.end() && a->symbol.id() < b->symbol.id())) {
                if (!(a->symbol == skip)) merged.push_back(*a);
                ++a;
            } else if (a == cells_.end() || b->symbol.id() < a->symbol.id()) {
                const double c = b->coefficient * factor;
                if (!nearZero(c)) merged.push_back(Cell{b->symbol, added(b->symbol), c});
                ++b;
            } else {
                const double term = b->coefficient * factor;
                const double c = a->coefficient + term;
                if (!cancels(c, a->coefficient, term))
                    merged.push_back(Cell{a->symbol, a->slot, c});
                else
                    removed(*a);
                ++a;
                ++b;
            }
        }
        cells_.swap(merged);
    }

    bool remove(Symbol s) {
        auto it = find(s);
        if (it == cells_.end() || !(it->symbol == s)) return false;
        cells_.erase(it);
        return true;
    }

    void reverseSign() {
        constant_ = -constant_;
        for (Cell& c : cells_) c.coefficient = -c.coefficient;
    }

    // Solves "0 = this" for `s`, which must be in the row: the row becomes s's definition.
    void solveFor(Symbol s) {
        auto it = find(s);
        assert(it != cells_.end() && it->symbol == s);
        const double factor = -1.0 / it->coefficient;
        cells_.erase(it);
        constant_ *= factor;
        for (Cell& c : cells_) c.coefficient *= factor;
    }

    // Turns "lhs = this" into the definition of `rhs`, which must be in the row.
    void solveFor(Symbol lhs, Symbol rhs) {
        insert(lhs, -1.0);
        solveFor(rhs);
    }

    // Replaces `s` by its definition `row`.
    template <typename Added, typename Removed>
    bool substitute(Symbol s, const Row& row, Added&& added, Removed&& removed) {
        auto it = find(s);
        if (it == cells_.end() || !(it->symbol == s)) return false;
        const double c = it->coefficient;
        if (row.cells_.empty()) {
            cells_.erase(it);
            constant_ += row.constant_ * c;
        } else {
            insert(row, c, added, removed, s);
        }
        return true;
    }
    bool substitute(Symbol s, const Row& row) {
        return substitute(
            s, row, [](Symbol) { return std::uint32_t(0); }, [](const Cell&) {});
    }

    std::vector<Cell>& mutableCells() { return cells_; }
    Cell* cellFor(Symbol s) {
        auto it = find(s);
        return it != cells_.end() && it->symbol == s ? &*it : nullptr;
    }

    bool allDummies() const {
        return std::all_of(cells_.begin(), cells_.end(),
                           [](const Cell& c) { return c.symbol.kind() == SolverKind::Dummy; });
    }

  private:
    std::vector<Cell>::iterator find(Symbol s) {
        return std::lower_bound(cells_.begin(), cells_.end(), s.id(),
                                [](const Cell& c, std::uint64_t id) { return c.symbol.id() < id; });
    }
    std::vector<Cell>::const_iterator find(Symbol s) const {
        return std::lower_bound(cells_.begin(), cells_.end(), s.id(),
                                [](const Cell& c, std::uint64_t id) { return c.symbol.id() < id; });
    }

    std::vector<Cell> cells_;
    double constant_ = 0.0;
};

// The lexicographic objective: one row per priority, highest first.
class Objective {
  public:
    struct Level {
        double priority;
        Row row;
        std::size_t users = 0;
        // The noise floor of the row's costs, worked out when needed; negative when stale.
        mutable double noise = -1.0;
    };

    // The row of a priority, for changes.
    Row& acquire(double priority) {
        auto it = std::find_if(levels_.begin(), levels_.end(),
                               [&](const Level& l) { return l.priority <= priority; });
        if (it == levels_.end() || it->priority != priority)
            it = levels_.insert(it, Level{priority, Row(), 0});
        ++it->users;
        it->noise = -1.0;
        return it->row;
    }

    Row* find(double priority) {
        for (Level& l : levels_) {
            if (l.priority != priority) continue;
            l.noise = -1.0;
            return &l.row;
        }
        return nullptr;
    }

    void release(double priority) {
        auto it = std::find_if(levels_.begin(), levels_.end(),
                               [&](const Level& l) { return l.priority == priority; });
        if (it != levels_.end() && --it->users == 0) levels_.erase(it);
    }

    void substitute(Symbol s, const Row& row) {
        for (Level& l : levels_)
            if (l.row.substitute(s, row)) l.noise = -1.0;
    }
    void remove(Symbol s) {
        for (Level& l : levels_)
            if (l.row.remove(s)) l.noise = -1.0;
    }

    std::size_t levelCount() const { return levels_.size(); }
    const Row& levelRow(std::size_t i) const { return levels_[i].row; }
    void clear() { levels_.clear(); }

    struct Improvement {
        Symbol symbol;
        std::size_t level = 0;  // the first level where its cost is not 0
    };

    // The symbol to bring into the basis to lower the objective; an invalid symbol at the
    // optimum. Among the candidates the lowest id wins (Bland's rule), so degenerate pivots
    // cannot cycle.
    Improvement entering() const {
        const std::vector<double> noise = noiseLevels();
        Improvement best;
        for (std::size_t k = 0; k < levels_.size(); ++k) {
            for (const Cell& cell : levels_[k].row.cells()) {
                if (!cell.symbol.pivotable() || cell.coefficient > -noise[k]) continue;
                if (best.symbol.valid() && best.symbol.id() <= cell.symbol.id()) continue;
                bool dominated = false;
                for (std::size_t j = 0; j < k && !dominated; ++j)
                    dominated = cost(j, cell.symbol, noise) != 0.0;
                if (!dominated) best = Improvement{cell.symbol, k};
            }
        }
        return best;
    }

    // Below these, a level's costs are rounding noise. Noise matters more here than anywhere:
    // a cost of 1e-8 at a high level would outweigh every real cost below it.
    std::vector<double> noiseLevels() const {
        std::vector<double> noise;
        noise.reserve(levels_.size());
        for (const Level& l : levels_) {
            if (l.noise < 0.0) {
                double scale = 1.0;
                for (const Cell& cell : l.row.cells()) scale = std::max(scale, std::abs(cell.coefficient));
                l.noise = kCostNoise * scale;
            }
            noise.push_back(l.noise);
        }
        return noise;
    }

    double cost(std::size_t level, Symbol s, const std::vector<double>& noise) const {
        const double c = levels_[level].row.coefficientFor(s);
        return std::abs(c) < noise[level] ? 0.0 : c;
    }

    // Drops a cost that rounding left behind.
    void dropCost(const Improvement& improvement) {
        levels_[improvement.level].row.remove(improvement.symbol);
        levels_[improvement.level].noise = -1.0;
    }

    // Compares the reduced costs of a and b, divided by their coefficients ca and cb (> 0).
    int compareRatios(Symbol a, double ca, Symbol b, double cb, const std::vector<double>& noise) const {
        for (std::size_t k = 0; k < levels_.size(); ++k) {
            const double ra = cost(k, a, noise) / ca;
            const double rb = cost(k, b, noise) / cb;
            if (ra < rb - kEpsilon) return -1;
            if (ra > rb + kEpsilon) return 1;
        }
        return 0;
    }

  private:
    std::vector<Level> levels_;
};

}  // namespace

class SolverCore {
  public:
    bool addConstraint(const Constraint& constraint);
    void removeConstraint(const Constraint& constraint);
    bool hasConstraint(const Constraint& constraint) const {
        return constraint && constraints_.count(constraint) != 0;
    }
    std::size_t constraintCount() const { return constraints_.size() - edits_.size(); }

    void addEditVariable(const Variable& variable, double priority);
    void removeEditVariable(const Variable& variable);
    bool hasEditVariable(const Variable& variable) const { return edits_.count(variable) != 0; }
    void suggestValue(const Variable& variable, double value);

    void updateVariables();
    void reset();

  private:
    // The symbols a constraint brought into the tableau.
    struct Tag {
        Symbol marker;
        Symbol other;
    };
    struct VariableInfo {
        Symbol symbol;
        std::size_t users = 0;
    };
    struct EditInfo {
        Constraint constraint;
        double constant;
    };

    Symbol newSymbol(SolverKind kind) { return Symbol{++lastId_, kind}; }
    // Rows enter and leave the tableau through these, which keep the column index.
    void addRow(Symbol basic, Row row);
    Row takeRow(Symbol basic);
    // Adds `basic` to the parameter's column and returns its slot there.
    std::uint32_t link(Symbol parameter, Symbol basic) {
        std::vector<Symbol>& basics = columns_[parameter.id()];
        basics.push_back(basic);
        return static_cast<std::uint32_t>(basics.size() - 1);
    }
    void unlink(Symbol parameter, std::uint32_t slot);
    // The basic symbols whose rows hold `parameter`.
    const std::vector<Symbol>& column(Symbol parameter) const {
        static const std::vector<Symbol> none;
        auto it = columns_.find(parameter.id());
        return it == columns_.end() ? none : it->second;
    }
    Symbol symbolFor(const Variable& variable, std::vector<Variable>& created);
    Row createRow(const Constraint& constraint, Tag& tag, std::vector<Variable>& created);
    Symbol chooseSubject(const Row& row, const Tag& tag) const;
    bool addWithArtificialVariable(const Row& row);
    void substitute(Symbol symbol, const Row& row);
    void pivot(Symbol leaving, Symbol entering);
    void optimize(Objective& objective);
    void dualOptimize();
    Symbol dualEntering(const Row& row) const;
    Symbol leavingRowFor(Symbol entering) const;
    Symbol markerLeavingRow(Symbol marker) const;
    void eliminate(Symbol symbol);
    void releaseVariables(const Constraint& constraint);
    void forgetVariables(const std::vector<Variable>& created);
    // Bland's rule rules out cycling in exact arithmetic, but rounding noise in an ill-conditioned
    // system can still send the simplex round in circles; so the steps of one solve are bounded.
    // Stopping there leaves a solution that is off by about that noise.
    std::size_t stepLimit() const { return 10 * rows_.size() + 100; }
    void markIfInfeasible(Symbol basic, const Row& row) {
        if (basic.restricted() && row.constant() < -kEpsilon) infeasible_.push(basic);
    }

    std::unordered_map<Symbol, Row, SymbolHash> rows_;
    // For each parameter, the basic symbols of the rows that hold it, in no order; each of those
    // rows' cells knows its slot, so leaving a column takes constant time.
    std::unordered_map<std::uint64_t, std::vector<Symbol>> columns_;
    std::unordered_map<Constraint, Tag> constraints_;
    std::unordered_map<Variable, VariableInfo> variables_;
    std::unordered_map<Variable, EditInfo> edits_;
    // Rows to repair, oldest basic symbol first: the order does not depend on how the tableau
    // happens to be stored, so neither do the solutions.
    struct NewerFirst {
        bool operator()(Symbol a, Symbol b) const { return a.id() > b.id(); }
    };
    std::priority_queue<Symbol, std::vector<Symbol>, NewerFirst> infeasible_;
    Objective objective_;
    Objective* artificial_ = nullptr;
    std::uint64_t lastId_ = 0;
};

Symbol SolverCore::symbolFor(const Variable& variable, std::vector<Variable>& created) {
    auto [it, inserted] = variables_.try_emplace(variable);
    if (inserted) {
        it->second.symbol = newSymbol(SolverKind::External);
        created.push_back(variable);
    }
    return it->second.symbol;
}

Row SolverCore::createRow(const Constraint& constraint, Tag& tag, std::vector<Variable>& created) {
    const Expression& expression = constraint.expression();
    Row row(expression.constant());
    for (const Term& term : expression.terms()) {
        const Symbol symbol = symbolFor(term.variable, created);
        auto basic = rows_.find(symbol);
        if (basic != rows_.end())
            row.insert(basic->second, term.coefficient);
        else
            row.insert(symbol, term.coefficient);
    }

    const bool required = constraint.isRequired();
    switch (constraint.relation()) {
        case Relation::LessOrEqual:
        case Relation::GreaterOrEqual: {
            // expression >= 0 becomes expression - slack = 0; an optional one may fall short by
            // a non-negative error.
            const double sign = constraint.relation() == Relation::GreaterOrEqual ? -1.0 : 1.0;
            tag.marker = newSymbol(SolverKind::Slack);
            row.insert(tag.marker, sign);
            if (!required) {
                tag.other = newSymbol(SolverKind::Error);
                row.insert(tag.other, -sign);
                objective_.acquire(constraint.priority()).insert(tag.other, 1.0);
            }
            break;
        }
        case Relation::Equal:
            if (required) {
                tag.marker = newSymbol(SolverKind::Dummy);
                row.insert(tag.marker, 1.0);
            } else {
                // expression = plus - minus, both errors non-negative and minimised.
                tag.marker = newSymbol(SolverKind::Error);
                tag.other = newSymbol(SolverKind::Error);
                row.insert(tag.marker, -1.0);
                row.insert(tag.other, 1.0);
                Row& level = objective_.acquire(constraint.priority());
                level.insert(tag.marker, 1.0);
                level.insert(tag.other, 1.0);
            }
            break;
    }

    if (row.constant() < 0.0) row.reverseSign();
    return row;
}

Symbol SolverCore::chooseSubject(const Row& row, const Tag& tag) const {
    for (const Cell& cell : row.cells())
        if (cell.symbol.kind() == SolverKind::External) return cell.symbol;
    // A fresh slack or error with a negative coefficient keeps the row feasible (its constant is
    // non-negative) and appears in no other row.
    for (Symbol s : {tag.marker, tag.other})
        if (s.pivotable() && row.coefficientFor(s) < 0.0) return s;
    return {};
}

bool SolverCore::addConstraint(const Constraint& constraint) {
    if (!constraint || constraints_.count(constraint)) return false;
    // A NaN or an infinity (a failed measurement, say) would poison every row it touches.
    const Expression& expression = constraint.expression();
    if (!std::isfinite(expression.constant()) ||
        !std::all_of(expression.terms().begin(), expression.terms().end(),
                     [](const Term& t) { return std::isfinite(t.coefficient); }))
        return false;

    Tag tag;
    std::vector<Variable> created;
    Row row = createRow(constraint, tag, created);
    Symbol subject = chooseSubject(row, tag);

    if (!subject.valid() && row.allDummies()) {
        // Only fixed symbols: the constraint is either implied or contradicts required ones.
        // An implied one keeps a row of dummies on its own dummy, which stays 0 as long as the
        // constraints that imply it are there.
        if (!nearZero(row.constant())) {
            forgetVariables(created);
            return false;
        }
        subject = tag.marker;
    }

    if (subject.valid()) {
        row.solveFor(subject);
        substitute(subject, row);
        addRow(subject, std::move(row));
    } else if (!addWithArtificialVariable(row)) {
        // Only a required constraint gets here: its slack (or dummy) may have been pivoted into
        // the tableau, where it is now unconstrained; drop it and restore the optimum.
        eliminate(tag.marker);
        forgetVariables(created);
        optimize(objective_);
        return false;
    }

    constraints_.emplace(constraint, tag);
    for (const Term& term : constraint.expression().terms())
        if (auto it = variables_.find(term.variable); it != variables_.end()) ++it->second.users;
    optimize(objective_);
    return true;
}

bool SolverCore::addWithArtificialVariable(const Row& row) {
    // Phase one: minimise an artificial variable standing for the row; the row can hold exactly
    // when the minimum is 0.
    const Symbol art = newSymbol(SolverKind::Slack);
    addRow(art, row);
    Objective phaseOne;
    phaseOne.acquire(0.0) = row;
    artificial_ = &phaseOne;
    optimize(phaseOne);
    artificial_ = nullptr;
    const bool satisfiable = nearZero(phaseOne.levelRow(0).constant());

    if (rows_.count(art)) {
        Row artRow = takeRow(art);
        if (!satisfiable) return false;
        // art = 0 + ...: keep the constraint as a row on one of its pivotable symbols, leaving
        // the artificial variable a parameter. Failing those, a row of dummies stays on the
        // newest dummy (the constraint's own, when it is there), as a redundant constraint does
        // (see addConstraint); an empty row is implied outright.
        auto cell = std::find_if(artRow.cells().begin(), artRow.cells().end(),
                                 [](const Cell& c) { return c.symbol.pivotable(); });
        if (cell == artRow.cells().end() && !artRow.cells().empty()) cell = artRow.cells().end() - 1;
        if (cell != artRow.cells().end()) {
            const Symbol entering = cell->symbol;
            artRow.solveFor(art, entering);
            substitute(entering, artRow);
            addRow(entering, std::move(artRow));
        }
    }

    // The artificial variable is a parameter at 0 now: fixing it there imposes the constraint.
    eliminate(art);
    return satisfiable;
}

void SolverCore::addRow(Symbol basic, Row row) {
    for (Cell& cell : row.mutableCells()) cell.slot = link(cell.symbol, basic);
    rows_.emplace(basic, std::move(row));
}

Row SolverCore::takeRow(Symbol basic) {
    auto node = rows_.extract(basic);
    assert(!node.empty());
    Row row = std::move(node.mapped());
    for (const Cell& cell : row.cells()) unlink(cell.symbol, cell.slot);
    return row;
}

void SolverCore::unlink(Symbol parameter, std::uint32_t slot) {
    auto it = columns_.find(parameter.id());
    assert(it != columns_.end() && slot < it->second.size());
    std::vector<Symbol>& basics = it->second;
    // Fill the hole with the last entry, and tell that entry's row where it moved.
    const Symbol moved = basics.back();
    basics.pop_back();
    if (slot < basics.size()) {
        basics[slot] = moved;
        rows_.at(moved).cellFor(parameter)->slot = slot;
    }
    if (basics.empty()) columns_.erase(it);
}

void SolverCore::substitute(Symbol symbol, const Row& row) {
    // The symbol becomes basic, so its whole column goes.
    auto node = columns_.extract(symbol.id());
    if (!node.empty()) {
        for (Symbol basic : node.mapped()) {
            Row& r = rows_.at(basic);
            r.substitute(
                symbol, row, [&](Symbol added) { return link(added, basic); },
                [&](const Cell& removed) { unlink(removed.symbol, removed.slot); });
            markIfInfeasible(basic, r);
        }
    }
    objective_.substitute(symbol, row);
    if (artificial_) artificial_->substitute(symbol, row);
}

void SolverCore::pivot(Symbol leaving, Symbol entering) {
    Row row = takeRow(leaving);
    row.solveFor(leaving, entering);
    substitute(entering, row);
    addRow(entering, std::move(row));
}

Symbol SolverCore::leavingRowFor(Symbol entering) const {
    // Ratio test over the restricted rows that the entering symbol drives towards 0.
    Symbol best;
    double bestRatio = 0.0;
    for (Symbol basic : column(entering)) {
        if (!basic.restricted()) continue;
        const double c = rows_.at(basic).coefficientFor(entering);
        if (c >= 0.0) continue;
        const double ratio = -rows_.at(basic).constant() / c;
        if (!best.valid() || ratio < bestRatio - kEpsilon ||
            (ratio <= bestRatio + kEpsilon && basic.id() < best.id())) {
            best = basic;
            bestRatio = ratio;
        }
    }
    return best;
}

void SolverCore::optimize(Objective& objective) {
    for (std::size_t steps = 0; steps < stepLimit(); ++steps) {
        const Objective::Improvement improvement = objective.entering();
        const Symbol entering = improvement.symbol;
        if (!entering.valid()) return;
        const Symbol leaving = leavingRowFor(entering);
        if (!leaving.valid()) {
            // The objective is bounded below by 0, so a step that nothing limits only follows
            // a cost that is rounding noise (seen with ill-conditioned coefficients).
            objective.dropCost(improvement);
            continue;
        }
        pivot(leaving, entering);
    }
}

Symbol SolverCore::dualEntering(const Row& row) const {
    const std::vector<double> noise = objective_.noiseLevels();
    Symbol best;
    double bestCoefficient = 0.0;
    for (const Cell& cell : row.cells()) {
        if (!cell.symbol.pivotable() || cell.coefficient <= kEpsilon) continue;
        if (!best.valid()) {
            best = cell.symbol;
            bestCoefficient = cell.coefficient;
            continue;
        }
        const int order =
            objective_.compareRatios(cell.symbol, cell.coefficient, best, bestCoefficient, noise);
        if (order < 0 || (order == 0 && cell.symbol.id() < best.id())) {
            best = cell.symbol;
            bestCoefficient = cell.coefficient;
        }
    }
    return best;
}

void SolverCore::dualOptimize() {
    // Edit suggestions leave the objective optimal but some rows infeasible; the dual simplex
    // restores feasibility while keeping optimality.
    std::size_t steps = 0;
    while (!infeasible_.empty() && steps < stepLimit()) {
        const Symbol leaving = infeasible_.top();
        infeasible_.pop();
        auto it = rows_.find(leaving);
        if (it == rows_.end() || it->second.constant() >= -kEpsilon) continue;
        // Nothing to enter means the row's deficit is rounding noise: required constraints
        // are satisfiable and edits are not required.
        const Symbol entering = dualEntering(it->second);
        if (!entering.valid()) continue;
        pivot(leaving, entering);
        ++steps;
    }
    infeasible_ = {};
}

Symbol SolverCore::markerLeavingRow(Symbol marker) const {
    // A dummy marker goes through the row of a redundant constraint when one holds it: that
    // constraint's own dummy then becomes a parameter, pinned at 0, so it is enforced again.
    // Through any other row, the redundant constraint's dummy would stay basic with a row that
    // no longer reads 0, and the constraint would be lost.
    if (marker.kind() == SolverKind::Dummy) {
        Symbol redundant;
        for (Symbol basic : column(marker))
            if (basic.kind() == SolverKind::Dummy && (!redundant.valid() || basic.id() < redundant.id()))
                redundant = basic;
        if (redundant.valid()) return redundant;
    }

    // Otherwise prefer the restricted row that stays feasible when the marker enters (the
    // smallest ratio among negative coefficients, then among positive ones); an unrestricted row
    // is last.
    Symbol first, second, third;
    double firstRatio = 0.0, secondRatio = 0.0;
    for (Symbol basic : column(marker)) {
        const Row& row = rows_.at(basic);
        const double c = row.coefficientFor(marker);
        if (!basic.restricted()) {
            if (!third.valid() || basic.id() < third.id()) third = basic;
        } else if (c < 0.0) {
            const double ratio = -row.constant() / c;
            if (!first.valid() || ratio < firstRatio || (ratio == firstRatio && basic.id() < first.id())) {
                first = basic;
                firstRatio = ratio;
            }
        } else {
            const double ratio = row.constant() / c;
            if (!second.valid() || ratio < secondRatio ||
                (ratio == secondRatio && basic.id() < second.id())) {
                second = basic;
                secondRatio = ratio;
            }
        }
    }
    return first.valid() ? first : second.valid() ? second : third;
}

void SolverCore::eliminate(Symbol symbol) {
    // Only for a symbol no remaining constraint restricts: dropping its row, or fixing it at 0
    // where it is a parameter, leaves the other constraints as they were.
    if (!symbol.valid()) return;
    if (rows_.count(symbol)) {
        takeRow(symbol);
        return;
    }
    auto node = columns_.extract(symbol.id());
    if (!node.empty())
        for (Symbol basic : node.mapped()) rows_.at(basic).remove(symbol);
    objective_.remove(symbol);
}

void SolverCore::removeConstraint(const Constraint& constraint) {
    if (!constraint) return;
    auto node = constraints_.extract(constraint);
    if (node.empty()) return;
    const Tag tag = node.mapped();

    // Take the constraint's errors out of the objective first.
    if (!constraint.isRequired()) {
        if (Row* level = objective_.find(constraint.priority())) {
            for (Symbol error : {tag.marker, tag.other}) {
                if (error.kind() != SolverKind::Error) continue;
                auto row = rows_.find(error);
                if (row != rows_.end())
                    level->insert(row->second, -1.0);
                else
                    level->insert(error, -1.0);
            }
        }
    }

    // Then drop the row that holds the marker, after pivoting the marker into the basis where
    // it is a parameter.
    if (rows_.count(tag.marker)) {
        takeRow(tag.marker);
    } else if (const Symbol leaving = markerLeavingRow(tag.marker); leaving.valid()) {
        Row row = takeRow(leaving);
        row.solveFor(leaving, tag.marker);
        substitute(tag.marker, row);
    }
    // The constraint's other error is unconstrained now.
    eliminate(tag.other);
    if (!constraint.isRequired()) objective_.release(constraint.priority());

    releaseVariables(constraint);
    optimize(objective_);
}

void SolverCore::releaseVariables(const Constraint& constraint) {
    for (const Term& term : constraint.expression().terms()) {
        auto it = variables_.find(term.variable);
        if (it == variables_.end() || --it->second.users != 0) continue;
        eliminate(it->second.symbol);
        variables_.erase(it);
    }
}

void SolverCore::forgetVariables(const std::vector<Variable>& created) {
    for (const Variable& variable : created) {
        auto it = variables_.find(variable);
        if (it == variables_.end()) continue;
        eliminate(it->second.symbol);
        variables_.erase(it);
    }
}

void SolverCore::addEditVariable(const Variable& variable, double priority) {
    if (edits_.count(variable)) return;
    const double strength = std::min(Strength::clamp(priority), Strength::required - 1.0);
    const double start = std::isfinite(variable.value()) ? variable.value() : 0.0;
    Constraint constraint(Expression(variable) - start, Relation::Equal, strength);
    const bool added = addConstraint(constraint);
    assert(added);
    if (added) edits_.emplace(variable, EditInfo{constraint, start});
}

void SolverCore::removeEditVariable(const Variable& variable) {
    auto node = edits_.extract(variable);
    if (node.empty()) return;
    removeConstraint(node.mapped().constraint);
}

void SolverCore::suggestValue(const Variable& variable, double value) {
    auto it = edits_.find(variable);
    if (it == edits_.end() || !std::isfinite(value)) return;
    EditInfo& info = it->second;
    const double delta = value - info.constant;
    info.constant = value;
    if (delta == 0.0) return;

    // The edit row reads "variable - constant = plus - minus": moving the constant by delta is
    // moving plus by -delta (or minus by +delta), which only shifts row constants.
    const Tag& tag = constraints_.at(info.constraint);
    if (auto row = rows_.find(tag.marker); row != rows_.end()) {
        row->second.addToConstant(-delta);
        markIfInfeasible(row->first, row->second);
    } else if (auto row = rows_.find(tag.other); row != rows_.end()) {
        row->second.addToConstant(delta);
        markIfInfeasible(row->first, row->second);
    } else {
        for (Symbol basic : column(tag.marker)) {
            Row& r = rows_.at(basic);
            r.addToConstant(r.coefficientFor(tag.marker) * delta);
            markIfInfeasible(basic, r);
        }
    }
    dualOptimize();
}

void SolverCore::updateVariables() {
    for (auto& [variable, info] : variables_) {
        auto row = rows_.find(info.symbol);
        const double value = row == rows_.end() ? 0.0 : row->second.constant();
        // No negative zeros in frames.
        Variable handle = variable;
        handle.setValue(value == 0.0 ? 0.0 : value);
    }
}

void SolverCore::reset() {
    rows_.clear();
    columns_.clear();
    constraints_.clear();
    variables_.clear();
    edits_.clear();
    infeasible_ = {};
    objective_.clear();
    lastId_ = 0;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Facade

Solver::Solver() : core_(std::make_unique<detail::SolverCore>()) {}
Solver::~Solver() = default;
Solver::Solver(Solver&&) noexcept = default;
Solver& Solver::operator=(Solver&&) noexcept = default;

bool Solver::addConstraint(const Constraint& constraint) {
    return core_->addConstraint(constraint);
}
void Solver::removeConstraint(const Constraint& constraint) {
    core_->removeConstraint(constraint);
}
bool Solver::hasConstraint(const Constraint& constraint) const {
    return core_->hasConstraint(constraint);
}
std::size_t Solver::constraintCount() const {
    return core_->constraintCount();
}

void Solver::addEditVariable(const Variable& variable, double priority) {
    core_->addEditVariable(variable, priority);
}
void Solver::removeEditVariable(const Variable& variable) {
    core_->removeEditVariable(variable);
}
bool Solver::hasEditVariable(const Variable& variable) const {
    return core_->hasEditVariable(variable);
}
void Solver::suggestValue(const Variable& variable, double value) {
    core_->suggestValue(variable, value);
}

void Solver::updateVariables() {
    core_->updateVariables();
}
void Solver::reset() {
    core_->reset();
}

}  // namespace ui::layout
