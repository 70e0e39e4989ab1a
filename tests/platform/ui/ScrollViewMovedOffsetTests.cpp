// A scroll view whose offset is moved by code while a finger drags it or while it animates (an
// endless pager jumping back by whole pages) carries on from the moved offset.
#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "ui/ScrollView.h"

namespace {

// Jumps back by `jump` points whenever the offset passes `limit`.
class Wrapper : public ui::ScrollViewDelegate {
  public:
    double limit = 1000;
    double jump = 800;
    int jumps = 0;
    void scrollViewDidScroll(ui::ScrollView& view) override {
        gfx::Rect b = view.bounds();
        if (b.origin.x <= limit) return;
        ++jumps;
        b.origin.x -= jump;
        view.setBounds(b);
    }
};

class ScrollViewMovedOffsetTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        scroll = ui::View::create<ui::ScrollView>({0, 0, 200, 100});
        scroll->setContentSize({1400, 100});
        wrapper = std::make_shared<Wrapper>();
        scroll->setDelegate(wrapper);
    }
    std::shared_ptr<ui::ScrollView> scroll;
    std::shared_ptr<Wrapper> wrapper;
};

TEST_F(ScrollViewMovedOffsetTest, ADragCarriesOnFromAnOffsetMovedByCode) {
    scroll->setContentOffset({900, 0});
    scroll->beginDragging();
    for (int i = 0; i < 4; ++i) scroll->dragBy({-50, 0});  // finger left: offset 950, 1000, 1050 -> 250, 300
    EXPECT_EQ(wrapper->jumps, 1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 300) << "the finger's later moves start from the jump";
    scroll->endDragging({0, 0});
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 300);
}

TEST_F(ScrollViewMovedOffsetTest, AnAnimationCarriesOnFromAnOffsetMovedByCode) {
    scroll->setContentOffset({900, 0});
    scroll->setContentOffset({1100, 0}, true);
    advance(ui::ScrollView::kScrollAnimationDuration + 0.05);
    EXPECT_EQ(wrapper->jumps, 1) << "one jump, no flipping back and forth";
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 300) << "the end moved with the jump";
    EXPECT_FALSE(scroll->isScrollAnimating());
}

}  // namespace
