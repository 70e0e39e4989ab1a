// The featured collection layout: item sizes per idiom, the odd last item centred, the sticky
// background's place, growth and layering at a table of offsets, and the hero header (with its real
// blur) that a collection view shows in the background's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Home/VLFeaturedCollectionViewLayout.h"
#include "TestSupport.h"
#include "Views/BlurredBackgroundView.h"
#include "Views/VLCustomBlurImageView.h"
#include "foundation/Device.h"
#include "graphics/Image.h"
#include "ui/CollectionView.h"
#include "ui/Nib.h"

namespace {

// Checks the featured layout by running it inside a real collection view and reading back the
// attributes it produces. A data source that only knows item counts feeds the view, and a fixture
// builds view, layout and source together for a chosen screen, sticky setting, width and inset.
// Tests then scroll or change the layout and ask it again, either for a rect or for a single
// element. The screen is process-wide state, so it is set before the layout is created and reset
// after each test.
class Counts : public ui::CollectionViewDataSource {
  public:
    explicit Counts(std::vector<std::size_t> sections) : sections_(std::move(sections)) {}
    std::size_t numberOfSectionsInCollectionView(ui::CollectionView&) override { return sections_.size(); }
    std::size_t numberOfItemsInSection(ui::CollectionView&, std::size_t section) override {
        // No range check: the section must be below the count given by
        // numberOfSectionsInCollectionView.
        return sections_[section];
    }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                   const ui::IndexPath& indexPath) override {
        // The identifiers here and in the supplementary method must match the ones make()
        // registers.
        return view.dequeueReusableCellWithReuseIdentifier("cell", indexPath);
    }
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(
        ui::CollectionView& view, const std::string& kind, const ui::IndexPath& indexPath) override {
        return view.dequeueReusableSupplementaryViewOfKind(kind, "background", indexPath);
    }

  private:
    std::vector<std::size_t> sections_;
};

class FeaturedLayoutTest : public vtest::Fixture {
  protected:
    // The registered nib and the device screen outlive the fixture's objects, so both are undone
    // here before the base class tears down; otherwise the next test would start with this one's
    // idiom.
    void TearDown() override {
        ui::Nib::unregisterNib(VLCustomBlurImageView::kNibName);
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
    }
    // Can be called several times in one test: each call replaces layout, view and data source, so
    // attributes fetched earlier belong to the previous setup. It returns after a finished layout
    // pass, which lets a test query positions at once.
    void make(fnd::ScreenEnvironment screen, bool sticky, std::vector<std::size_t> sections, double width,
              gfx::EdgeInsets inset = {}, bool heroHeader = false) {
        fnd::Device::current().setScreen(screen);
        layout_ = ui::CollectionViewFlowLayout::create<VLFeaturedCollectionViewLayout>();
        layout_->setStickyTopSectionBackground(sticky);
        collection_ = ui::CollectionView::create({0, 0, width, 600}, layout_);
        collection_->registerClass<ui::CollectionViewCell>("cell");
        if (heroHeader) {
            VLCustomBlurImageView::registerNib();
            collection_->registerNibForSupplementaryViewOfKind(
                VLCustomBlurImageView::kNibName, kVLCollectionElementKindBlurBackground, "background");
        }
        collection_->setContentInset(inset);
        // Held in a member so that the data source lives as long as the fixture, whatever kind of
        // reference the view keeps to it.
        counts_ = std::make_shared<Counts>(std::move(sections));
        collection_->setDataSource(counts_);
        collection_->reloadData();
        collection_->layoutIfNeeded();
    }
    // Searches the layout's answer for a rect much larger than the view (y from -1000 to 4000), so
    // cells below the visible 600 points are found too. Gives null when no cell has that index
    // path.
    ui::LayoutAttributesPtr item(std::size_t section, std::size_t index) {
        for (const auto& a : layout_->layoutAttributesForElementsInRect({0, -1000, 2000, 5000})) {
            if (a->representedElementCategory() == ui::CollectionElementCategory::Cell &&
                a->indexPath() == ui::IndexPath{section, index})
                return a;
        }
        return nullptr;
    }
    // Asks with the view's current bounds, so the result depends on the scroll offset at the time
    // of the call. Null means the layout offers no background there.
    ui::LayoutAttributesPtr background() {
        for (const auto& a : layout_->layoutAttributesForElementsInRect(collection_->bounds())) {
            if (a->representedElementKind() == kVLCollectionElementKindBlurBackground) return a;
        }
        return nullptr;
    }

    std::shared_ptr<VLFeaturedCollectionViewLayout> layout_;
    std::shared_ptr<ui::CollectionView> collection_;
    std::shared_ptr<Counts> counts_;
};

const fnd::ScreenEnvironment kPhone = fnd::ScreenEnvironment::phone375x667();
const fnd::ScreenEnvironment kPad = fnd::ScreenEnvironment::pad768x1024();

TEST_F(FeaturedLayoutTest, ItemSizesSpacingAndTheBackgroundPerIdiom) {
    make(kPhone, true, {3}, 375);
    EXPECT_EQ(layout_->blurBackgroundSize(), (gfx::Size{375, 128}));
    EXPECT_NEAR(layout_->itemSize().width, 375, 1e-9);
    // The height is the width divided by 2.4870467: 375 gives about 150.78. The second item
    // therefore starts at about 278.78, and three items plus the 128 of background make about
    // 580.34.
    EXPECT_NEAR(layout_->itemSize().height, 150.78, 0.005);
    EXPECT_EQ(layout_->minimumLineSpacing(), 0);
    EXPECT_EQ(layout_->sectionInset(), (gfx::EdgeInsets{}));
    EXPECT_NEAR(item(0, 0)->frame().minY(), 128, 1e-6) << "pushed down by the background";
    EXPECT_NEAR(item(0, 1)->frame().minY(), 128 + 375 / 2.4870467, 1e-6);
    EXPECT_NEAR(collection_->contentSize().height, 3 * 375 / 2.4870467 + 128, 1e-6);

    make(kPad, false, {4}, 768);
    // Two columns: 768 less the section insets (28) and the gap (20) leaves 720, so 360 each.
    EXPECT_NEAR(layout_->itemSize().width, 360, 1e-9);
    EXPECT_NEAR(layout_->itemSize().height, 144.75, 0.005);
    EXPECT_EQ(layout_->sectionInset(), (gfx::EdgeInsets{14, 14, 14, 14}));
    EXPECT_EQ(layout_->minimumInteritemSpacing(), 20);
    EXPECT_EQ(layout_->blurBackgroundSize(), (gfx::Size{0, 0}));
    EXPECT_EQ(background(), nullptr);

    make(kPad, true, {4}, 768, {0, 10, 0, 10});
    EXPECT_EQ(layout_->blurBackgroundSize(), (gfx::Size{742, 160}));
    // The left and right content insets take another 20 from the row, giving 350 per item.
    EXPECT_NEAR(layout_->itemSize().width, (768 - 28 - 20 - 20) * 0.5, 1e-9) << "content insets count";
}

TEST_F(FeaturedLayoutTest, TheOddLastItemIsCentredAndLayersPutTheFirstCellBelow) {
    make(kPad, false, {5}, 768);
    auto fifth = item(0, 4);
    ASSERT_NE(fifth, nullptr);
    // Half the view's width less half the item: 384 - 180 = 204.
    EXPECT_NEAR(fifth->frame().minX(), 768 * 0.5 - 180, 1e-9) << "under the first two rows";
    EXPECT_NEAR(item(0, 2)->frame().minX(), 14, 1e-9) << "the others stay";
    EXPECT_EQ(item(0, 0)->zIndex(), -1);
    // With the background at -10 and the first cell at -1, a cell at 3 lies above both.
    EXPECT_EQ(layout_->layoutAttributesForItemAtIndexPath({0, 1})->zIndex(), 3);

    make(kPad, false, {5, 4}, 768);
    EXPECT_NEAR(item(1, 3)->frame().minX(), 14 + 360 + 20, 1e-9) << "an even last section stays as it flows";

    // Centred on the collection view's frame, not within its insets as the flow layout centres a line.
    make(kPad, false, {3}, 768, {0, 0, 0, 40});
    EXPECT_NEAR(layout_->itemSize().width, 340, 1e-9);
    // 384 - 170 = 214. Centring inside the 728 points left by the right inset would give 194, so
    // this case tells the two rules apart.
    EXPECT_NEAR(item(0, 2)->frame().minX(), 768 * 0.5 - 170, 1e-9);
}

TEST_F(FeaturedLayoutTest, TheStickyBackgroundFollowsTheTopAndGrowsOverTheFirst150Points) {
    struct Case {
        double scrolledUp;  // points above the resting offset
        double scale;
    };
    const double top = 64;
    make(kPhone, true, {6}, 375, {top, 0, 0, 0});
    // Growth runs on scrolledUp / 150, eased by smootherstep: 30 points is 0.2 of the way, and 75
    // is halfway, giving 1 + 0.15 * 0.5 = 1.075. Below 0 the scale holds at 1, and beyond 150 it
    // holds at 1.15.
    for (const auto& c :
         {Case{0, 1}, Case{-80, 1}, Case{30, 1 + 0.15 * VLFeaturedCollectionViewLayout::smootherstep(0.2)},
          Case{75, 1.075}, Case{150, 1.15}, Case{400, 1.15}}) {
        SCOPED_TRACE(c.scrolledUp);
        collection_->setContentOffset({0, -top + c.scrolledUp});
        collection_->layoutIfNeeded();
        auto bg = background();
        ASSERT_NE(bg, nullptr);
        // The inset cancels out: 64 + (-64 + scrolledUp). The frame stays the unscaled one, which
        // is why minX remains 0 even at scale 1.15.
        EXPECT_NEAR(bg->frame().minY(), c.scrolledUp, 1e-9) << "top inset + offset";
        EXPECT_NEAR(bg->frame().minX(), 0, 1e-9);
        EXPECT_NEAR(bg->transform().a, c.scale, 1e-6);
        EXPECT_NEAR(bg->transform().d, c.scale, 1e-6);
        EXPECT_EQ(bg->zIndex(), -10);
        EXPECT_EQ(bg->indexPath(), (ui::IndexPath{0, 0}));
    }
    EXPECT_TRUE(layout_->shouldInvalidateLayoutForBoundsChange({0, 5, 375, 600})) << "every scroll step";

    // An offset moved off-centre, and a one-shot correction consumed by the next supplementary query.
    layout_->setStickyTopSectionBackgroundOffset({10, 5});
    collection_->setContentOffset({0, 11});
    layout_->setCollapsingUpdateYOffset(20);
    // No layout pass runs between setting the correction and this query, so this query is the one
    // that uses it: 64 + 11 - 20 + 5 = 60. The following query gives 80.
    auto corrected =
        layout_->layoutAttributesForSupplementaryViewOfKind(kVLCollectionElementKindBlurBackground, {0, 0});
    EXPECT_NEAR(corrected->frame().minX(), 10, 1e-9);
    EXPECT_NEAR(corrected->frame().minY(), top + 11 - 20 + 5, 1e-9);
    EXPECT_EQ(layout_->collapsingUpdateYOffset(), 0);
    auto next =
        layout_->layoutAttributesForSupplementaryViewOfKind(kVLCollectionElementKindBlurBackground, {0, 0});
    EXPECT_NEAR(next->frame().minY(), top + 11 + 5, 1e-9);

    layout_->setCollapsingUpdateYOffset(20);
    collection_->setContentOffset({0, 0});
    EXPECT_NEAR(
        layout_->layoutAttributesForSupplementaryViewOfKind(kVLCollectionElementKindBlurBackground, {0, 0})
            ->frame()
            .minY(),
        top + 5, 1e-9)
        << "an offset of 0 is not corrected";
    EXPECT_EQ(layout_->collapsingUpdateYOffset(), 0) << "but the correction is used up";
}

TEST_F(FeaturedLayoutTest, ACollectionWithoutSectionsHasNoBackground) {
    // The background carries index path {0, 0}, which needs a section 0 to exist.
    make(kPhone, true, {}, 375);
    EXPECT_TRUE(layout_->layoutAttributesForElementsInRect({0, -500, 375, 2000}).empty());
    // Passing the unchanged bounds shows that a sticky layout invalidates whatever the new bounds
    // are.
    EXPECT_TRUE(layout_->shouldInvalidateLayoutForBoundsChange(collection_->bounds())) << "sticky";
    make(kPad, false, {2}, 768);
    EXPECT_FALSE(layout_->shouldInvalidateLayoutForBoundsChange({0, 300, 768, 600})) << "a plain scroll";
    // Item width is derived from the view's width, so a new width needs a new layout while a new
    // offset alone does not.
    EXPECT_TRUE(layout_->shouldInvalidateLayoutForBoundsChange({0, 0, 1024, 600}));
}

TEST_F(FeaturedLayoutTest, TheHeroHeaderShowsBlurredBehindEveryCellAndGrowsWithTheScroll) {
    make(kPhone, true, {4}, 375, {}, true);
    collection_->setContentOffset({0, 75});
    collection_->layoutIfNeeded();
    auto shown = collection_->visibleSupplementaryViewsOfKind(kVLCollectionElementKindBlurBackground);
    ASSERT_EQ(shown.size(), 1u);
    auto header = std::dynamic_pointer_cast<VLCustomBlurImageView>(shown[0]);
    ASSERT_NE(header, nullptr);
    EXPECT_NEAR(header->transform().a, 1.075, 1e-6);
    // Scaling leaves the centre in place, so it is the offset plus half the unscaled height of
    // 128.
    EXPECT_NEAR(header->center().y, 75 + 64, 1e-6) << "pinned to the top of the visible area";

    // Stacked by z-index: the background, then the first cell, then the other cells.
    const auto& subviews = collection_->subviews();
    // A view missing from the list yields subviews.size(), so an absent header or first cell fails
    // one of the comparisons below.
    auto indexOf = [&](const std::shared_ptr<ui::View>& view) {
        return std::find(subviews.begin(), subviews.end(), view) - subviews.begin();
    };
    auto first = collection_->cellForItemAtIndexPath({0, 0});
    auto second = collection_->cellForItemAtIndexPath({0, 1});
    ASSERT_TRUE(first && second);
    EXPECT_LT(indexOf(header), indexOf(first));
    EXPECT_LT(indexOf(first), indexOf(second));

    // The background's picture is the real blur of the hero image.
    auto source = gfx::Image::withColor(gfx::Color::red(), {40, 20}, 2);
    auto blurred = header->blurBackgroundView();
    ASSERT_NE(blurred, nullptr);
    blurred->blurFromImage(source);
    // The blurred image arrives later, so the loop runs until it is set, for at most 10 seconds.
    ASSERT_TRUE(loop().runUntil([&] { return blurred->image() != nullptr; }, 10));
    EXPECT_NE(blurred->image(), source);
    EXPECT_EQ(blurred->image()->size(), source->size());
}

}  // namespace
