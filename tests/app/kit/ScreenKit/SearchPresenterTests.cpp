// A content screen's search entry on a phone: the search screen presented over it, cancelled, and a
// chosen item handed on after the dismissal.
#include <gtest/gtest.h>

#include "ScreenKit/VLRootViewController.h"
#include "ScreenKit/VLSearchPresenter.h"
#include "app/parts/Search/SearchTestSupport.h"
#include "services/CrashReporter.h"

namespace {

// Drives a content screen's search entry inside a window and navigation controller, then checks
// the profile filter on stored results by itself. The presenter tests build the screen first,
// attach a presenter to it and then press the entry, calling settle() between steps so that a
// presentation or dismissal is over before its outcome is read. The filter test takes two
// suggestions from the back end and runs the same items through the filter once per table row. The
// search item, the active profile and the crash reporter are process-wide, so each is set before
// the step that depends on it.
class PresenterTest : public searchtest::SearchScreenFixture {
  protected:
    void showContentScreen() {
        VLAppEnvironment::current().setSearchItem(searchItem_);
        content_ = ui::ViewController::create<VLRootViewController>();
        content_->setTheme(AdultModeTheme::singleton());
        navigation_ = ui::NavigationController::create(content_);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        settle();
    }
    void TearDown() override {
        // A test may end without a presenter, as the one that attaches nothing does, hence the
        // null checks. The search controller is reached through the presenter, so it is torn down
        // before that reference is dropped.
        if (presenter_ && presenter_->searchController()) presenter_->searchController()->tearDown();
        presenter_.reset();
        content_.reset();
        SearchScreenFixture::TearDown();
    }

    std::shared_ptr<VLRootViewController> content_;
    std::shared_ptr<VLSearchPresenter> presenter_;
};

TEST_F(PresenterTest, TheEntryPresentsTheSearchAndAChosenItemOpensAfterTheDismissal) {
    showContentScreen();
    presenter_ = VLSearchPresenter::attach(content_);
    ASSERT_TRUE(presenter_);
    auto search = presenter_->searchController();
    EXPECT_EQ(search->item(), searchItem_);
    std::vector<std::string> opened;
    std::vector<bool> presentedWhenOpened;
    presenter_->navigateAction = [&](const std::shared_ptr<VLItem>& item) {  // capture: the test outlives it
        opened.push_back(item->title());
        // Whether something is still presented is recorded inside the callback. Read after
        // settle(), the screen would be gone in either order and the check could not tell an early
        // hand-over from a late one.
        presentedWhenOpened.push_back(content_->presentedViewController() != nullptr);
    };

    content_->searchButtonPressed();
    settle();
    ASSERT_TRUE(content_->presentedViewController());
    // What the content screen presents is the navigation controller around the search, not the
    // search controller itself.
    EXPECT_EQ(search->navigationController(), content_->presentedViewController());
    EXPECT_EQ(search->navigationController()->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);

    // Cancel closes it; the entry opens it again.
    search->searchBarCancelButtonClicked(search->searchBar());
    settle();
    EXPECT_FALSE(content_->presentedViewController());
    // The same presenter and search controller serve the second opening, so a cancel must leave
    // them usable.
    content_->searchButtonPressed();
    settle();
    ASSERT_TRUE(content_->presentedViewController());

    type("Café");
    ASSERT_TRUE(quiet());
    ASSERT_TRUE(search->collectionView()->tapItemAtIndexPath(ui::IndexPath{0, 0}));
    settle();
    EXPECT_EQ(opened, std::vector<std::string>{"Café Soleil"});
    // One entry, and it is false: the action ran once, with the search already dismissed.
    EXPECT_EQ(presentedWhenOpened, std::vector<bool>{false});
    EXPECT_FALSE(content_->presentedViewController());
}

TEST_F(PresenterTest, NothingIsAttachedWithoutASearchItem) {
    showContentScreen();
    // Cleared after the screen is up, which shows that the environment's item is looked at when
    // attach() runs and not when the screen is built.
    VLAppEnvironment::current().setSearchItem(nullptr);
    EXPECT_FALSE(VLSearchPresenter::attach(content_));
    EXPECT_FALSE(content_->searchPresenter());
}

}  // namespace

namespace {

using searchtest::SearchScreenFixture;

class FilterTest : public SearchScreenFixture {};

// The class filter on stored items: per profile, in reply order, reporting a removal when asked.
TEST_F(FilterTest, TheProfileFilterKeepsOrderAndReportsRemovalsOnlyWhenAsked) {
    apitest::Outcome reply;
    client_->getSuggestionsAtPath(searchItem_->suggestions(), "ör", reply.completion());
    ASSERT_TRUE(wait(reply));
    auto channel = reply.resultAs<VLChannel>();
    ASSERT_TRUE(channel);
    const auto items = channel->items();
    // The table below names both titles in this order, so any other reply would make its rows
    // meaningless.
    ASSERT_EQ(items.size(), 2u);

    auto titles = [](const std::vector<std::shared_ptr<VLItem>>& list) {
        std::vector<std::string> out;
        for (const auto& item : list) out.push_back(item->title());
        return out;
    };
    svc::CrashReporter::sharedInstance()->startWithAPIKey("test-key");
    svc::CrashRecorder recorder;
    // The first row asks for reports but drops nothing, so none is made. Kids drops one of the two
    // titles: 0 reports when not asked, 1 when asked.
    struct Case {
        ProfileType profile;
        bool report;
        std::vector<std::string> titles;
        std::size_t reports;
    } cases[] = {
        {ProfileType::None, true, {"Öresund Nights", "Örnungens äventyr"}, 0},
        {ProfileType::Adult, false, {"Öresund Nights"}, 0},
        {ProfileType::Kids, false, {"Örnungens äventyr"}, 0},
        {ProfileType::Kids, true, {"Örnungens äventyr"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.profile));
        // Each row counts only the reports of its own filter call.
        recorder.clear();
        ProfileManager::setActiveProfile(c.profile);  // the filter follows the active profile
        EXPECT_EQ(titles(VLSearchDataSource::filterItems(items, c.profile, c.report)), c.titles);
        auto reports = recorder.reports();
        // This must stop the test on a mismatch, because reports[0] is read next.
        ASSERT_EQ(reports.size(), c.reports);
        if (!reports.empty()) {
            EXPECT_EQ(reports[0]["name"].stringValue(), "Received search results for non-active profile");
            EXPECT_EQ(reports[0]["reason"].stringValue(), "??");
            EXPECT_EQ(reports[0]["userInfo"]["ProfileManager.activeProfile"].stringValue(),
                      "ProfileTypeKids");
        }
    }
    // An empty list is valid input, even with reporting on.
    EXPECT_TRUE(VLSearchDataSource::filterItems({}, ProfileType::Kids, true).empty());
    svc::CrashReporter::sharedInstance()->resetForTesting();
}

}  // namespace
