/*
 * Wraps one search field in a view and turns the field's editing callbacks into calls on the bar's
 * own delegate. Begin, end and return arrive through the text field delegate, while text changes
 * arrive through the notification center and are matched to the field by sender. Both the field
 * and the delegate are held weakly, so each use locks them first and copes with their absence. The
 * field must be set before awakeFromNib runs, because setup does nothing without it.
 */
#include "Search/VLCustomSearchBar.h"

#include "Views/SearchThemeableTextField.h"
#include "ui/Button.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"

void VLCustomSearchBar::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    setup();
}

void VLCustomSearchBar::awakeFromNib() {
    ui::View::awakeFromNib();
    setup();
}

void VLCustomSearchBar::setup() {
    auto field = searchTextField();
    if (!field) return;
    field->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self()));
    field->setReturnKeyType(ui::ReturnKeyType::Search);
    // Only the bar's own field: another field's typing is none of its business.
    std::weak_ptr<VLCustomSearchBar> weak = self();
    // No sender is named here, so textFieldTextChanged has to compare the sender itself. The
    // observer gets a weak pointer, so this registration does not ask the center to own the bar.
    textChangeObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, nullptr, weak, &VLCustomSearchBar::textFieldTextChanged);
}

std::string VLCustomSearchBar::text() const {
    auto field = searchTextField();
    return field ? field->text() : std::string();
}

void VLCustomSearchBar::setText(const std::string& text) {
    if (auto field = searchTextField()) field->setText(text);
}

bool VLCustomSearchBar::isFirstResponder() const {
    auto field = searchTextField();
    return field && field->isFirstResponder();
}

bool VLCustomSearchBar::becomeFirstResponder() {
    auto field = searchTextField();
    return field && field->becomeFirstResponder();
}

bool VLCustomSearchBar::resignFirstResponder() {
    auto field = searchTextField();
    // With no field there is nothing to give up, so the answer is true; becomeFirstResponder
    // answers false in the same case.
    return !field || field->resignFirstResponder();
}

void VLCustomSearchBar::apply(const Theme& theme) {
    if (auto field = searchTextField()) theme.applyToThemeableTextField(*field, ThemeTextFieldType::Search);
}

void VLCustomSearchBar::updateClearButton() {
    auto field = searchTextField();
    if (!field) return;
    // Only the alpha changes, so the button stays the field's right view and its layout is not
    // touched.
    if (auto clear = field->rightView()) clear->setAlpha(field->text().empty() ? 0 : 1);
}

std::optional<bool> VLCustomSearchBar::textFieldShouldBeginEditing(const std::shared_ptr<ui::TextField>&) {
    auto protector = self();
    if (auto target = delegate()) {
        // An answer from the delegate, including false, is final. With no delegate, or a delegate
        // that returns nothing, control falls through to true.
        if (auto answer = target->searchBarShouldBeginEditing(protector)) return answer;
    }
    return true;
}

void VLCustomSearchBar::textFieldDidBeginEditing(const std::shared_ptr<ui::TextField>&) {
    // The strong pointer keeps the bar alive for the whole call, even if the delegate drops its
    // last other reference to it.
    auto protector = self();
    updateClearButton();
    if (auto target = delegate()) target->searchBarTextDidBeginEditing(protector);
}

void VLCustomSearchBar::textFieldDidEndEditing(const std::shared_ptr<ui::TextField>&) {
    auto protector = self();
    if (auto target = delegate()) target->searchBarTextDidEndEditing(protector);
}

std::optional<bool> VLCustomSearchBar::textFieldShouldReturn(const std::shared_ptr<ui::TextField>&) {
    auto protector = self();
    // The delegate hears of the search before the field gets its answer, and its call has no
    // influence on that answer.
    if (auto target = delegate()) target->searchBarSearchButtonClicked(protector);
    return true;
}

void VLCustomSearchBar::textFieldTextChanged(const fnd::Notification& notification) {
    auto field = searchTextField();
    if (!field) return;
    const void* sender = notification.object.get();
    // Both sides are compared as plain addresses. Base parts of one object can lie at different
    // addresses, so the sender is accepted if it equals the field seen either as a TextField or as
    // a View.
    if (sender != static_cast<const ui::TextField*>(field.get()) &&
        sender != static_cast<const ui::View*>(field.get()))
        return;
    auto protector = self();
    // The button is brought up to date before the delegate runs, so the delegate already finds it
    // matching the new text.
    updateClearButton();
    if (auto target = delegate()) target->searchBarTextDidChange(protector, field->text());
}

void VLCustomSearchBar::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto bar = ui::View::createFromNib<VLCustomSearchBar>();
        bar->setFrame({0, 0, 320, 38});
        bar->setBackgroundColor(gfx::Color::clear());
        auto field = ui::View::createFromNib<SearchThemeableTextField>();
        field->setAccessibilityIdentifier("searchTextField");
        field->setTranslatesAutoresizingMaskIntoConstraints(false);
        bar->addSubview(field);
        using A = ui::LayoutAttribute;
        auto pin = [&](A attribute, double constant) {
            return ui::LayoutConstraint::constraintWithItem(field, attribute, ui::LayoutRelation::Equal, bar,
                                                            attribute, 1, constant);
        };
        // The sides are flush and the top and bottom are inset by 4, so in the initial 38 high bar
        // the field runs from 4 to 34 and is 30 high.
        bar->addConstraints({pin(A::Leading, 0), pin(A::Trailing, 0), pin(A::Top, 4), pin(A::Bottom, -4)});
        bar->setSearchTextField(field);
        // This must follow setSearchTextField: awakeFromNib calls setup, which returns early
        // without a field and would leave the delegate, the return key and the text observer
        // unset.
        bar->awakeFromNib();
        return std::static_pointer_cast<ui::View>(bar);
    });
}
