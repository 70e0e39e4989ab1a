// The read-only text view: wraps at its width, scrolls when the text is taller than it.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "ui/Label.h"
#include "ui/TextView.h"

namespace {

class TextViewTest : public vtest::Fixture {};

TEST_F(TextViewTest, WrapsAtItsWidthAndScrollsALongText) {
    auto view = ui::View::create<ui::TextView>({0, 0, 120, 60});
    EXPECT_FALSE(view->isEditable());
    EXPECT_EQ(view->text(), "");

    view->setText("short");
    view->layoutIfNeeded();
    const double oneLine = view->contentSize().height;
    EXPECT_GT(oneLine, 0);
    EXPECT_LE(oneLine, 60);

    std::string many;
    for (int i = 0; i < 30; ++i) many += "line " + std::to_string(i) + " with a few words\n";
    view->setText(many);
    view->layoutIfNeeded();
    EXPECT_EQ(view->text(), many);
    EXPECT_DOUBLE_EQ(view->contentSize().width, 120);
    EXPECT_GT(view->contentSize().height, 30 * oneLine);  // every line wraps once at least
    EXPECT_DOUBLE_EQ(view->textLabel()->frame().size.width, 120);
    view->setContentOffset({0, 100});
    EXPECT_DOUBLE_EQ(view->contentOffset().y, 100);
}

}  // namespace
