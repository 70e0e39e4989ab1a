/*
 * Writes a view tree as indented text, one line for each view that is on screen and has something
 * to tell. appendOutline walks the tree from the given view down, asks visibleRectInWindow whether
 * a view shows, and has outlineLine word it. Nothing is cached, so the text reflects the views at
 * the time of the call.
 */
#include "ui/detail/Outline.h"

#include "ui/View.h"
#include "ui/Window.h"

namespace ui::detail {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // A real line break would split the entry, since the outline is read line by line.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

bool isShown(const View& view) {
    for (const View* v = &view; v;) {
        if (v->isHidden() || v->alpha() < 0.01) return false;
        auto parent = v->superview();
        v = parent.get();
    }
    return true;
}

gfx::Rect visibleRectInWindow(const View& view) {
    auto root = view.rootView();
    // A null target stands for window coordinates, so the clips below are all in one space.
    gfx::Rect rect = view.convertRectToView(view.bounds(), nullptr);
    if (root) rect = rect.intersection(root->bounds());
    // Ancestors that do not clip are passed over, as content may show outside them. The walk stops
    // once nothing is left.
    for (auto ancestor = view.superview(); ancestor && !rect.isNull(); ancestor = ancestor->superview()) {
        if (ancestor->clipsToBounds())
            rect = rect.intersection(ancestor->convertRectToView(ancestor->bounds(), nullptr));
    }
    // Callers get a plain empty rectangle at the origin instead of the null one.
    if (rect.isNull()) return {0, 0, 0, 0};
    return rect;
}

std::string outlineLine(const View& view) {
    std::string line = view.className();
    if (!view.accessibilityIdentifier().empty()) line += " #" + view.accessibilityIdentifier();
    auto text = view.descriptionText();
    if (text) line += " " + quoted(*text);
    // A label equal to the text is left out, so a view with text and label "Save" shows it once.
    if (!view.accessibilityLabel().empty() && view.accessibilityLabel() != text.value_or(""))
        line += " label=" + quoted(view.accessibilityLabel());
    if (!view.isUserInteractionEnabled()) line += " noninteractive";
    if (auto state = view.descriptionState(); !state.empty()) line += " " + state;
    return line;
}

void appendOutline(const View& view, int indent, std::string& out) {
    // Returning here drops the whole subtree, since children of a hidden view do not show either.
    if (view.isHidden() || view.alpha() < 0.01) return;
    gfx::Rect visible = visibleRectInWindow(view);
    bool onScreen = !visible.isEmpty();
    bool plain = view.className() == "View" || view.className() == "TransitionView";
    bool tells = !plain || !view.accessibilityIdentifier().empty() || view.descriptionText().has_value() ||
                 !view.descriptionState().empty() || !view.accessibilityLabel().empty();
    // The indent grows only when a line is written, so children of an omitted container take its
    // level.
    int childIndent = indent;
    if (onScreen && tells) {
        out.append(static_cast<std::size_t>(indent), ' ');
        out += outlineLine(view);
        out += '\n';
        childIndent = indent + 2;
        // A frozen picture shows what it froze.
        if (auto* snapshot = dynamic_cast<const SnapshotView*>(&view)) {
            const std::string& frozen = snapshot->frozenOutline();
            std::size_t start = 0;
            // Each frozen line is indented again to sit below the snapshot's own line; a last line
            // without a break is kept too.
            while (start < frozen.size()) {
                std::size_t end = frozen.find('\n', start);
                if (end == std::string::npos) end = frozen.size();
                out.append(static_cast<std::size_t>(childIndent), ' ');
                out.append(frozen, start, end - start);
                out += '\n';
                start = end + 1;
            }
        }
    }
    // A view off screen that does not clip may still have children on screen, so only a clipping
    // one ends the walk.
    if (view.clipsToBounds() && !onScreen) return;
    for (const auto& sub : view.subviews()) appendOutline(*sub, childIndent, out);
}

}  // namespace ui::detail
