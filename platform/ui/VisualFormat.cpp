// The visual format language: a small recursive-descent parser that builds constraints.
//
//   format      := ("H:" | "V:")? ("|" connection)? view (connection view)* (connection "|")?
//   view        := "[" name ("(" predicate ("," predicate)* ")")? "]"
//   connection  := "" (flush) | "-" (standard) | "-" simple "-" | "-(" predicate ("," predicate)* ")-"
//   predicate   := ("==" | "<=" | ">=")? (number | metric | view name) ("@" (number | metric))?

#include <cctype>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "foundation/Log.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

namespace ui {

namespace {

// Thrown by Parser::fail and caught in constraintsWithVisualFormat, so a bad format does not reach
// the caller as this exception. Other exception types are not caught there.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The defaults matter: an untouched Predicate means "== 0" at required priority, which is exactly
// what a flush connection returns. When item is set, constant is ignored.
struct Predicate {
    LayoutRelation relation = LayoutRelation::Equal;
    double constant = 0;
    std::shared_ptr<LayoutItem> item;  // view predicates only: the size of another view
    double priority = LayoutPriorities::required;
};

struct Element {
    std::shared_ptr<LayoutItem> item;  // empty for the superview edge
    std::vector<Predicate> size;
};

// Reads the format left to right through one cursor, pos_, which the helpers move past what they
// match. It holds references to the caller's string and maps, so those must outlive it. parse()
// does not rewind the cursor, so use one Parser per format.
class Parser {
  public:
    Parser(const std::string& format, const VisualFormatMetrics& metrics, const VisualFormatViews& views)
        : s_(format), metrics_(metrics), views_(views) {}

    // Works in two passes: the whole text first becomes elements and connections, then constraints
    // are built from them, sizes first, then spacing, then alignment. A failure in either pass
    // throws, so no partial list is returned. In the second pass pos_ already stands at the end of
    // the text, and errors raised there report that position.
    LayoutConstraints parse(LayoutFormatOptions options) {
        bool vertical = false;
        if (s_.compare(0, 2, "V:") == 0) {
            vertical = true;
            pos_ = 2;
        } else if (s_.compare(0, 2, "H:") == 0) {
            pos_ = 2;
        }
        const LayoutAttribute lead = vertical ? LayoutAttribute::Top : LayoutAttribute::Leading;
        const LayoutAttribute trail = vertical ? LayoutAttribute::Bottom : LayoutAttribute::Trailing;
        const LayoutAttribute dimension = vertical ? LayoutAttribute::Height : LayoutAttribute::Width;

        std::vector<Element> elements;
        std::vector<std::vector<Predicate>> connections;  // connections[i] joins elements[i] and [i+1]
        if (peek('|')) {
            ++pos_;
            elements.push_back(Element{});
            connections.push_back(connection());
        }
        elements.push_back(view());
        // Each round adds one connection and one element, which keeps elements one longer than
        // connections; the spacing loop's indexing relies on it. "|-[a]-|" ends with three
        // elements and two connections.
        while (pos_ < s_.size()) {
            // With no '-' here connection() consumes nothing, so stray text, such as the x in
            // "[a]x", first passes as a flush joint and is then rejected by the '[' check below.
            auto joint = connection();
            if (peek('|')) {
                ++pos_;
                connections.push_back(joint);
                elements.push_back(Element{});
                break;
            }
            if (!peek('[')) fail("expected a view or '|'");
            connections.push_back(joint);
            elements.push_back(view());
        }
        // Catches text after a closing '|', as in "[a]|[b]", since that edge leaves the loop
        // early.
        if (pos_ != s_.size()) fail("unexpected text after the format");

        LayoutConstraints out;
        // A null constraint fails the whole format instead of being skipped, so the caller never
        // gets a list with a gap in it.
        auto add = [&](LayoutConstraintPtr c, double priority) {
            if (!c) fail("a constraint could not be made");
            c->setPriority(priority);
            out.push_back(std::move(c));
        };
        // Finds what '|' stands for next to an item: the superview if the item is a view, the
        // owning view itself if it is a guide.
        auto superviewOf = [&](const std::shared_ptr<LayoutItem>& item) -> std::shared_ptr<LayoutItem> {
            View* owner = item ? item->layoutOwningView() : nullptr;
            std::shared_ptr<View> parent;
            if (item && item->asView()) {
                parent = owner->superview();
            } else if (owner) {
                parent = std::static_pointer_cast<View>(owner->shared_from_this());  // a guide's owner
            }
            if (!parent)
                fail("'|' needs a superview of " + (item ? item->layoutItemName() : std::string("nil")));
            return parent;
        };

        for (const auto& element : elements) {
            for (const auto& p : element.size) {
                if (!element.item) continue;
                // A view predicate compares the same dimension of both items, so "[a(b)]" gives
                // a.width == b.width. A number has no second item: "[a(100)]" gives a.width ==
                // 100.
                auto c = LayoutConstraint::constraintWithItem(
                    element.item, dimension, p.relation, p.item,
                    p.item ? dimension : LayoutAttribute::NotAnAttribute, 1, p.item ? 0 : p.constant);
                add(std::move(c), p.priority);
            }
        }
        for (std::size_t i = 0; i + 1 < elements.size(); ++i) {
            const auto& a = elements[i];
            const auto& b = elements[i + 1];
            for (const auto& p : connections[i]) {
                LayoutConstraintPtr c;
                // The item further along the axis goes first in all three cases, so a positive
                // constant is always a gap. "|-10-[a]-20-|" gives a.leading == superview.leading +
                // 10 and superview.trailing == a.trailing + 20. Two edges are never neighbours
                // because a view must follow the opening '|', so the item used to find the
                // superview is set.
                if (!a.item) {
                    c = LayoutConstraint::constraintWithItem(b.item, lead, p.relation, superviewOf(b.item),
                                                             lead, 1, p.constant);
                } else if (!b.item) {
                    c = LayoutConstraint::constraintWithItem(superviewOf(a.item), trail, p.relation, a.item,
                                                             trail, 1, p.constant);
                } else {
                    c = LayoutConstraint::constraintWithItem(b.item, lead, p.relation, a.item, trail, 1,
                                                             p.constant);
                }
                add(std::move(c), p.priority);
            }
        }

        // Alignment options tie neighbouring views on the cross axis.
        struct Align {
            LayoutFormatOptions option;
            LayoutAttribute attribute;
            bool verticalAttribute;
        };
        const Align aligns[] = {
            {LayoutFormatOptions::AlignAllLeft, LayoutAttribute::Left, false},
            {LayoutFormatOptions::AlignAllRight, LayoutAttribute::Right, false},
            {LayoutFormatOptions::AlignAllLeading, LayoutAttribute::Leading, false},
            {LayoutFormatOptions::AlignAllTrailing, LayoutAttribute::Trailing, false},
            {LayoutFormatOptions::AlignAllCenterX, LayoutAttribute::CenterX, false},
            {LayoutFormatOptions::AlignAllTop, LayoutAttribute::Top, true},
            {LayoutFormatOptions::AlignAllBottom, LayoutAttribute::Bottom, true},
            {LayoutFormatOptions::AlignAllCenterY, LayoutAttribute::CenterY, true},
        };
        for (const auto& align : aligns) {
            if (!hasAny(options, align.option)) continue;
            // Only cross-axis alignment is accepted: a horizontal format may use AlignAllTop, but
            // AlignAllLeft fails because it would compete with the spacing.
            if (align.verticalAttribute == vertical) fail("an alignment option along the format's own axis");
            std::shared_ptr<LayoutItem> previous;
            for (const auto& element : elements) {
                if (!element.item) continue;
                // Views are tied in a chain, each to the one before, so a, b and c give a-b and
                // b-c. Superview edges are skipped and don't break the chain. The chain starts
                // afresh for each option set.
                if (previous) {
                    add(LayoutConstraint::constraintWithItem(previous, align.attribute, LayoutRelation::Equal,
                                                             element.item, align.attribute, 1, 0),
                        LayoutPriorities::required);
                }
                previous = element.item;
            }
        }
        return out;
    }

    [[noreturn]] void fail(const std::string& why) const {
        throw ParseError(why + " at position " + std::to_string(pos_));
    }

  private:
    bool peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
    // compare() throws if pos_ is beyond the end, but at the end it just sees an empty rest and
    // reports no match. The cursor therefore must never pass s_.size(), which is why it advances
    // only after a successful match.
    bool peek(const char* text) const {
        return s_.compare(pos_, std::char_traits<char>::length(text), text) == 0;
    }

    void expect(char c) {
        if (!peek(c)) fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    std::string name() {
        std::size_t start = pos_;
        // The cast is needed because the character classifiers are undefined for negative char
        // values, which non-ASCII bytes can be.
        if (pos_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) {
            ++pos_;
            while (pos_ < s_.size() &&
                   (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
                ++pos_;
        }
        if (start == pos_) fail("expected a name");
        return s_.substr(start, pos_ - start);
    }

    // Puts the cursor back, sign included, when no number follows, so the caller can try a name at
    // the same place. Scanning stops at the next '-', which leaves the closing hyphen of "-8-" for
    // connection() to consume.
    std::optional<double> number() {
        std::size_t start = pos_;
        if (peek('-') || peek('+')) ++pos_;
        bool digits = false;
        while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) {
            digits = true;
            ++pos_;
        }
        if (!digits) {
            pos_ = start;
            return std::nullopt;
        }
        return std::strtod(s_.substr(start, pos_ - start).c_str(), nullptr);
    }

    double metricOrNumber() {
        if (auto n = number()) return *n;
        std::string key = name();
        auto it = metrics_.find(key);
        if (it == metrics_.end()) fail("unknown metric '" + key + "'");
        return it->second;
    }

    // ">=50@250" becomes GreaterThanOrEqual, constant 50, priority 250; without an operator the
    // relation stays Equal. Metrics are looked up before views, so a metric hides a view of the
    // same name. A null view entry counts as unknown.
    Predicate predicate(bool allowViews) {
        Predicate p;
        if (peek("==")) {
            pos_ += 2;
        } else if (peek("<=")) {
            p.relation = LayoutRelation::LessThanOrEqual;
            pos_ += 2;
        } else if (peek(">=")) {
            p.relation = LayoutRelation::GreaterThanOrEqual;
            pos_ += 2;
        }
        if (auto n = number()) {
            p.constant = *n;
        } else {
            std::string key = name();
            if (auto it = metrics_.find(key); it != metrics_.end()) {
                p.constant = it->second;
            } else if (auto v = views_.find(key); allowViews && v != views_.end() && v->second) {
                p.item = v->second;
            } else {
                fail("unknown metric '" + key + "'");
            }
        }
        if (peek('@')) {
            ++pos_;
            p.priority = metricOrNumber();
        }
        return p;
    }

    // Needs at least one predicate. Each one later becomes its own constraint, so "(>=50,<=100)"
    // bounds a width from both sides.
    std::vector<Predicate> predicateList(bool allowViews) {
        std::vector<Predicate> out;
        expect('(');
        out.push_back(predicate(allowViews));
        while (peek(',')) {
            ++pos_;
            out.push_back(predicate(allowViews));
        }
        expect(')');
        return out;
    }

    // The predicates of one connection; flush is "== 0", "-" alone the standard spacing.
    std::vector<Predicate> connection() {
        if (!peek('-')) return {Predicate{}};
        ++pos_;
        // The next character decides how a '-' is read: before a view or an edge it is complete in
        // itself, otherwise a value and a second '-' must follow.
        if (peek('[') || peek('|')) {
            Predicate p;
            p.constant = LayoutConstraint::kStandardSpacing;
            return {p};
        }
        std::vector<Predicate> out;
        if (peek('(')) {
            // View names are refused here, since a gap is measured by a constant and not by
            // another view's size.
            out = predicateList(false);
        } else {
            Predicate p;
            p.constant = metricOrNumber();
            out.push_back(p);
        }
        expect('-');
        return out;
    }

    Element view() {
        expect('[');
        std::string key = name();
        auto it = views_.find(key);
        // Rejecting null entries keeps an empty item reserved for the superview edge, which
        // parse() depends on to tell the two apart.
        if (it == views_.end() || !it->second) fail("unknown view '" + key + "'");
        Element e{it->second, {}};
        if (peek('(')) e.size = predicateList(true);
        expect(']');
        return e;
    }

    const std::string& s_;
    const VisualFormatMetrics& metrics_;
    const VisualFormatViews& views_;
    std::size_t pos_ = 0;
};

}  // namespace

// On a format error the reason is logged and an empty list returned. An empty list alone does not
// prove failure: a valid "[a]" has no sizes or neighbours and yields no constraints either.
LayoutConstraints LayoutConstraint::constraintsWithVisualFormat(const std::string& format,
                                                                LayoutFormatOptions options,
                                                                const VisualFormatMetrics& metrics,
                                                                const VisualFormatViews& views) {
    Parser parser(format, metrics, views);
    try {
        return parser.parse(options);
    } catch (const ParseError& error) {
        VLOG_ERROR("Unable to parse constraint format: ", error.what(), ": \"", format, "\"");
        return {};
    }
}

}  // namespace ui
