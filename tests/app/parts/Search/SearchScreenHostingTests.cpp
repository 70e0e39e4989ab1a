// The search screen's two hostings (the phone's modal root with the keyboard moving its bar, the
// pad's overlay child), its failed overlay's retry, the analytics of submitting and choosing, and
// the result cell's reuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "API/VLAnalytics.h"
#include "Model/ProfileManager.h"
#include "Search/VLSmallImageCell.h"
#include "SearchTestSupport.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/InputRouter.h"
#include "ui/Keyboard.h"
#include "ui/NibLoading.h"
#include "ui/Render.h"

namespace {

using searchtest::SearchScreenFixture;
using State = VLSearchDisplayState;

class Listener : public VLSearchViewControllerDelegate {
  public:
    int cancels = 0;
    std::vector<std::string> chosen;
    double offset = 0;
    void searchCancelled() override { ++cancels; }
    void selectedSearchItem(const std::shared_ptr<VLItem>& item) override { chosen.push_back(item->title()); }
    double searchBoxVerticalOffsetForIpad() const override { return offset; }
};

class SearchHostingTest : public SearchScreenFixture {
  protected:
    void TearDown() override {
        recorder_.reset();
        svc::Analytics::sharedInstance()->resetForTesting();
        SearchScreenFixture::TearDown();
    }
    void recordAnalytics() {
        auto analytics = svc::Analytics::sharedInstance();
        analytics->resetForTesting();
        VLAnalyticsSetupClient(*analytics);
        recorder_ = std::make_unique<svc::AnalyticsRecorder>(analytics);
    }
    // (action, label) of the events sent since the last call.
    std::vector<std::pair<std::string, std::string>> events() {
        svc::Analytics::sharedInstance()->dispatch();
        std::vector<std::pair<std::string, std::string>> sent;
        for (const auto& hit : recorder_->hits())
            if (hit.field("&t") == "event" && hit.field("&ec") == "Search")
                sent.emplace_back(hit.field("&ea"), hit.field("&el"));
        recorder_->clear();
        return sent;
    }

    // On a tablet, a content screen in a navigation controller hosting the search as a child over its
    // whole view, its bar in the content's navigation bar.
    void hostOnPad(const std::shared_ptr<Listener>& listener) {
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
        auto host = ui::ViewController::create<ui::ViewController>();
        navigation_ = ui::NavigationController::create(host);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        settle();
        screen_ = ui::ViewController::create<VLSearchViewController>();
        screen_->setItem(searchItem_);
        screen_->setTheme(AdultModeTheme::singleton());
        screen_->setDelegate(listener);
        host->addChildViewController(screen_);
        screen_->view()->setAlpha(0);
        screen_->view()->setUserInteractionEnabled(false);
        screen_->view()->setFrame(host->view()->bounds());
        host->view()->addSubview(screen_->view());
        screen_->didMoveToParentViewController(host);
        host->navigationItem()->setRightBarButtonItem(
            ui::BarButtonItem::createWithCustomView(screen_->searchBar()));
        settle();
    }

    std::unique_ptr<svc::AnalyticsRecorder> recorder_;
};

TEST_F(SearchHostingTest, SubmittingAndChoosingSendTheirEventsAlsoWithoutADelegate) {
    recordAnalytics();
    auto screen = show();
    submit();  // an empty field: the event and nothing else
    ASSERT_TRUE(quiet());
    EXPECT_EQ(events(), (std::vector<std::pair<std::string, std::string>>{{"Search", ""}}));
    EXPECT_EQ(requests(kSearchPath), 0u);

    struct Case {
        const char* query;
        const char* action;
        const char* label;
    } cases[] = {{"Harbour Lights", "Search_Series", "Harbour Lights"},
                 {"Café", "Search_Movie", "Café Soleil"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        clear();
        type(c.query);
        ASSERT_TRUE(quiet());
        ASSERT_EQ(screen->displayState(), State::Suggestions);
        events();
        ASSERT_TRUE(screen->collectionView()->tapItemAtIndexPath(ui::IndexPath{0, 0}));
        EXPECT_EQ(events(), (std::vector<std::pair<std::string, std::string>>{{c.action, c.label}}));
    }
}

TEST_F(SearchHostingTest, OnAPhoneTheKeyboardBringsTheBarDownAndADismissalSendsItBackUp) {
    auto listener = std::make_shared<Listener>();
    auto screen = show();
    screen->setDelegate(listener);
    EXPECT_EQ(screen->navigationItem()->titleView(), screen->searchBar());
    ASSERT_TRUE(screen->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem()->title(), "Cancel");
    EXPECT_EQ(screen->supportedInterfaceOrientations(), ui::InterfaceOrientationMask::Portrait);

    // As the drop-in presentation leaves it: the bar above the screen.
    auto bar = navigation_->navigationBar();
    auto frame = bar->frame();
    frame.origin.y = -64;
    bar->setFrame(frame);
    ASSERT_TRUE(screen->searchBar()->becomeFirstResponder());
    settle();
    EXPECT_EQ(bar->frame().origin.y, ui::Application::shared().statusBarFrame().maxY());
    EXPECT_GT(screen->collectionView()->contentInset().bottom, 0);
    EXPECT_TRUE(screen->dismissRecognizer());

    screen->searchBarCancelButtonClicked(screen->searchBar());
    settle();
    EXPECT_EQ(listener->cancels, 1);
    EXPECT_FALSE(screen->searchBar()->isFirstResponder());
    EXPECT_EQ(bar->frame().origin.y, -64);
    EXPECT_EQ(screen->collectionView()->contentInset().bottom, 0);
}

// On a phone the search field shares the bar with Cancel, and the results start below the bar.
TEST_F(SearchHostingTest, OnAPhoneCancelKeepsClearOfTheFieldAndTheFirstResultStartsBelowTheBar) {
    auto screen = show();
    type("harbour");
    ASSERT_TRUE(quiet());
    ASSERT_EQ(screen->displayState(), State::Suggestions);
    auto window = screen->view()->window();
    ASSERT_TRUE(window);
    auto inWindow = [&](const std::shared_ptr<ui::View>& view) {
        return view->convertRectToView(view->bounds(), window);
    };
    auto bar = navigation_->navigationBar();
    auto field = screen->searchBar()->searchTextField();
    ASSERT_TRUE(field && field->rightView()) << "the clear button";
    std::shared_ptr<ui::View> cancel;
    for (const auto& sub : bar->subviews())
        if (sub->descriptionText() == std::optional<std::string>("Cancel")) cancel = sub;
    ASSERT_TRUE(cancel);
    EXPECT_LE(inWindow(field->rightView()).maxX(), inWindow(cancel).minX());
    EXPECT_LE(inWindow(screen->searchBar()).maxX(), inWindow(cancel).minX());

    auto list = screen->collectionView();
    auto first = list->cellForItemAtIndexPath(ui::IndexPath{0, 0});
    ASSERT_TRUE(first);
    EXPECT_GE(inWindow(first).minY(), inWindow(bar).maxY());
}

// The keyboard's own duration and curve carry the lift of the message and spinner, both ways.
TEST_F(SearchHostingTest, OnAPhoneTheKeyboardsDurationAndCurveMoveTheMessageAndTheSpinner) {
    auto screen = show();
    auto loading = std::dynamic_pointer_cast<VLLoadingView>(screen->loadingView());
    ASSERT_TRUE(loading && loading->yAlignmentConstraint());
    struct Case {
        const char* notification;
        double height;
        double duration;
        int curve;
        double shift;
    } cases[] = {
        {ui::kKeyboardWillShowNotification, 216, 0.4, 7, 88},
        {ui::kKeyboardWillHideNotification, 216, 0.3, 2, 0},
        {ui::kKeyboardWillShowNotification, 260, 0.25, 3, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.notification) + " " + std::to_string(c.curve));
        ui::AnimationRecorder recorder;
        ui::Keyboard::postNotification(c.notification, {0, 667 - c.height, 375, c.height},
                                       {0, 667 - c.height, 375, c.height}, c.duration, c.curve);
        ASSERT_EQ(recorder.count(), 1u);
        const auto record = recorder.last();
        EXPECT_EQ(record.duration, c.duration);
        EXPECT_EQ(record.delay, 0);
        EXPECT_EQ(static_cast<int>(record.curve), c.curve);
        EXPECT_EQ(loading->yAlignmentConstraint()->constant(), c.shift);
        EXPECT_EQ(screen->noResultsCenterYAlignment()->constant(), c.shift);
        settle();
    }
}

// On a tablet in the Family profile, suggestions that are all adult titles tell the child there are
// none: the message shows over the overlay, in front of the empty list. A query the back end suggests
// nothing for keeps the overlay searching, without a message.
TEST_F(SearchHostingTest, OnAPadAFamilyProfileWhoseSuggestionsAreAllFilteredOutIsToldThereAreNone) {
    ProfileManager::setActiveProfile(ProfileType::Kids);
    struct Case {
        const char* query;
        State state;
        const char* message;
    } const cases[] = {
        {"Caf", State::NoResults, "Your search had no results."},  // only "Café Soleil", an adult film
        {"zqxv", State::Searching, ""},                            // nothing suggested
    };
    hostOnPad(std::make_shared<Listener>());
    ASSERT_TRUE(screen_->searchBar()->becomeFirstResponder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        clear();
        type(c.query);
        ASSERT_TRUE(quiet());
        EXPECT_EQ(screen_->displayState(), c.state);
        EXPECT_TRUE(shownTitles().empty());
        EXPECT_EQ(message(), c.message);
        if (std::string(c.message).empty()) continue;
        auto label = screen_->errorLabel();
        auto panel = label->superview();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->subviews().back(), label) << "in front";
        EXPECT_TRUE(window_->bounds().contains(label->convertRectToView(label->bounds(), window_)));
        EXPECT_EQ(screen_->view()->alpha(), 1);
        EXPECT_FALSE(label->isHidden());
        EXPECT_EQ(label->alpha(), 1) << "drawn, not faded out";
    }
}

TEST_F(SearchHostingTest, OnAPadTheScreenIsAHiddenOverlayUntilTheBarIsUsed) {
    auto listener = std::make_shared<Listener>();
    listener->offset = 52;
    hostOnPad(listener);
    EXPECT_FALSE(screen_->failedView()) << "the pad has no failed overlay";
    EXPECT_EQ(screen_->searchBar()->frame().size.width, 225);
    EXPECT_EQ(screen_->menuViewTopLayoutConstraint()->constant(), 52);

    // A load while hidden does nothing.
    screen_->reloadContent(true);
    ASSERT_TRUE(quiet());
    EXPECT_EQ(requests(kSearchPath), 0u);

    ASSERT_TRUE(screen_->searchBar()->becomeFirstResponder());
    EXPECT_EQ(screen_->view()->alpha(), 1);
    EXPECT_TRUE(screen_->view()->isUserInteractionEnabled());
    // A touch beside the (empty, hidden) results closes the overlay.
    ASSERT_TRUE(driver_.tapAt(window_, {384, 900})) << driver_.lastError();
    EXPECT_EQ(screen_->view()->alpha(), 0);
    EXPECT_FALSE(screen_->searchBar()->isFirstResponder());
    EXPECT_EQ(listener->cancels, 1);

    ASSERT_TRUE(screen_->searchBar()->becomeFirstResponder());
    type("Café");
    ASSERT_TRUE(quiet());
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Café Soleil"});

    // Choosing closes the overlay first, then tells the host.
    ASSERT_TRUE(screen_->collectionView()->tapItemAtIndexPath(ui::IndexPath{0, 0}));
    EXPECT_EQ(screen_->view()->alpha(), 0);
    EXPECT_FALSE(screen_->view()->isUserInteractionEnabled());
    EXPECT_EQ(listener->cancels, 2);
    EXPECT_EQ(listener->chosen, std::vector<std::string>{"Café Soleil"});
    EXPECT_EQ(screen_->searchCache()->lastSearchString(), "Café") << "the query stays";
}

// On a tablet a tap anywhere but on the results shown closes the overlay: the dimmed area below the
// last result (the list spans the overlay) and the navigation bar beside the field. A tap on the field
// keeps it open, and one on a result chooses it, down to the foot of a list that fills the overlay.
TEST_F(SearchHostingTest, OnAPadATapAnywhereButOnTheResultsShownClosesTheOverlay) {
    enum class Place { BelowTheRows, OnTheBar, OnTheField, OnTheLastRowsFoot };
    enum class Then { Closes, StaysOpen, Chooses };
    struct Tap {
        const char* where;
        const char* query;
        Place place;
        Then then;
    } const taps[] = {
        {"below the one result", "Café", Place::BelowTheRows, Then::Closes},
        {"on the navigation bar beside the field", "Café", Place::OnTheBar, Then::Closes},
        {"on the field", "Café", Place::OnTheField, Then::StaysOpen},
        {"on the one result", "Café", Place::OnTheLastRowsFoot, Then::Chooses},
        {"on the last row of a long list scrolled to its end", "harbour", Place::OnTheLastRowsFoot,
         Then::Chooses},
    };
    for (const auto& tap : taps) {
        SCOPED_TRACE(tap.where);
        auto listener = std::make_shared<Listener>();
        hostOnPad(listener);
        ASSERT_TRUE(screen_->searchBar()->becomeFirstResponder());
        ASSERT_TRUE(driver_.clearText(ui::Query::id("searchTextField"))) << driver_.lastError();
        type(tap.query);
        const bool many = std::string(tap.query) == "harbour";
        if (many) submit();
        ASSERT_TRUE(quiet());
        ASSERT_FALSE(shownTitles().empty());
        auto list = screen_->collectionView();
        if (many) {
            // Scrolled to its end: the rows' places on the list move with it.
            ASSERT_GT(list->contentSize().height, list->bounds().height()) << "the results fill the overlay";
            list->setContentOffset({0, list->contentSize().height - list->bounds().height()});
            settle();
        }
        std::shared_ptr<ui::CollectionViewCell> row;  // the lowest shown
        for (const auto& path : list->indexPathsForVisibleItems())
            if (auto cell = list->cellForItemAtIndexPath(path);
                cell && (!row || cell->frame().maxY() > row->frame().maxY()))
                row = cell;
        ASSERT_TRUE(row);
        const auto bar = navigation_->navigationBar();
        const auto field = screen_->searchBar();
        const double listFoot = list->convertPointToView({0, list->bounds().maxY()}, window_).y;
        gfx::Point at;
        switch (tap.place) {
            case Place::BelowTheRows:
                at = row->convertPointToView({row->bounds().midX(), row->bounds().maxY() + 100}, window_);
                ASSERT_LT(at.y, listFoot) << "on the list, below its rows";
                break;
            case Place::OnTheBar:
                at = bar->convertPointToView({bar->bounds().midX() - 150, bar->bounds().midY()}, window_);
                break;
            case Place::OnTheField:
                at = field->convertPointToView({field->bounds().midX(), field->bounds().midY()}, window_);
                break;
            case Place::OnTheLastRowsFoot:
                at = row->convertPointToView({row->bounds().midX(), row->bounds().maxY() - 2}, window_);
                break;
        }
        if (many) {
            ASSERT_GT(at.y, listFoot - 74) << "the last row at the overlay's foot";
        }
        ASSERT_TRUE(driver_.tapAt(window_, at)) << driver_.lastError();
        const bool open = screen_->view()->alpha() > 0;
        EXPECT_EQ(open, tap.then == Then::StaysOpen);
        EXPECT_EQ(screen_->view()->isUserInteractionEnabled(), open);
        EXPECT_EQ(listener->chosen.size(), tap.then == Then::Chooses ? 1u : 0u);
        EXPECT_EQ(listener->cancels, open ? 0 : 1);
        screen_->tearDown();
        window_.reset();
        navigation_.reset();
        screen_.reset();
        settle();
    }
}

TEST_F(SearchHostingTest, TheFailedOverlaysTryAgainRunsTheSearchAgain) {
    auto screen = show();
    server_->setFaultMode(vantor::backend::FaultMode::GeoBlock);
    type("Café");
    submit();
    ASSERT_TRUE(quiet());
    ASSERT_EQ(screen->displayState(), State::Failed);
    EXPECT_EQ(screen->loadingStatus(), MTLoadingStatus::Failed);
    ASSERT_TRUE(driver_.exists(ui::Query::id("tryAgainButton"))) << driver_.dump();

    server_->setFaultMode(vantor::backend::FaultMode::None);
    ASSERT_TRUE(driver_.tap(ui::Query::id("tryAgainButton"))) << driver_.lastError();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(screen->displayState(), State::Suggestions);
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Café Soleil"});
    EXPECT_EQ(requests(kSearchPath), 2u);
}

// What a submitted search ends in is shown on both hostings, over the panel: no results, and a reply
// that is not a feed at all (cut off mid-element), which is a failed search and not an empty panel.
// On a phone the failed overlay with its Try Again comes over a failure as well.
TEST_F(SearchHostingTest, ASubmittedSearchShowsItsMessageOnPhoneAndPad) {
    struct Row {
        const char* what;
        bool pad;
        vantor::backend::FaultMode fault;
        const char* query;
        State state;
        const char* message;
        bool tryAgain;
    };
    using vantor::backend::FaultMode;
    const Row rows[] = {
        {"phone, no results", false, FaultMode::None, "zzzq", State::NoResults, "Your search had no results.",
         false},
        {"pad, no results", true, FaultMode::None, "zzzq", State::NoResults, "Your search had no results.",
         false},
        {"phone, unreadable reply", false, FaultMode::MalformedXml, "harb", State::Failed,
         "Failed to find results,\ntry again.", true},
        {"pad, unreadable reply", true, FaultMode::MalformedXml, "harb", State::Failed,
         "Failed to find results,\ntry again.", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto listener = std::make_shared<Listener>();
        if (row.pad) {
            hostOnPad(listener);
            ASSERT_TRUE(screen_->searchBar()->becomeFirstResponder());
        } else {
            fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
            show();
        }
        server_->setFaultMode(row.fault);
        type(row.query);
        submit();
        ASSERT_TRUE(quiet());
        driver_.wait(0.2);  // the fade
        EXPECT_EQ(screen_->displayState(), row.state);
        EXPECT_EQ(screen_->view()->alpha(), 1);
        EXPECT_TRUE(driver_.exists(ui::Query::text(row.message))) << driver_.dump();
        EXPECT_FALSE(driver_.exists(ui::Query::id("searchResults"))) << "the empty list is gone";
        EXPECT_EQ(driver_.exists(ui::Query::id("tryAgainButton")), row.tryAgain);
        server_->setFaultMode(FaultMode::None);
        screen_->searchCache()->setLastSearchString("");
        close();
    }
}

// After a submitted search (the field no longer editing), × empties the field and gives it the caret,
// so that the keys typed next go into it: the screen is back at rest with nothing listed, and from the
// second character on they bring suggestions again. On a tablet the overlay stays open.
TEST_F(SearchHostingTest, AfterASubmittedSearchTheClearButtonKeepsTheTypingInTheField) {
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        auto listener = std::make_shared<Listener>();
        if (pad) {
            hostOnPad(listener);
            ASSERT_TRUE(screen_->searchBar()->becomeFirstResponder());
        } else {
            fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
            show();
        }
        type("harbour");
        submit();
        ASSERT_TRUE(quiet());
        ASSERT_FALSE(shownTitles().empty());
        auto field = screen_->searchBar()->searchTextField();
        ASSERT_FALSE(field->isFirstResponder()) << "a submission ends the editing";
        const auto suggestionsBefore = requests(kSuggestionsPath);

        ASSERT_TRUE(driver_.tap(field->rightView())) << driver_.lastError();
        EXPECT_EQ(field->text(), "");
        EXPECT_TRUE(field->isFirstResponder()) << "the field has the caret";
        EXPECT_TRUE(field->isHighlighted()) << "and shows it";
        EXPECT_TRUE(ui::Keyboard::shared().isVisible());
        EXPECT_EQ(field->rightView()->alpha(), 0) << "nothing left to clear";
        EXPECT_EQ(screen_->displayState(), State::Idle);
        EXPECT_TRUE(shownTitles().empty());
        EXPECT_EQ(screen_->view()->alpha(), 1) << "the overlay stays open";
        EXPECT_EQ(listener->cancels, 0);
        if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
            EXPECT_TRUE(
                ui::writeScreenPNG(std::string(dir) + "/search-cleared-" + (pad ? "pad" : "phone") + ".png"));
        }

        ui::InputRouter keys;
        EXPECT_TRUE(keys.text("C"));
        ASSERT_TRUE(quiet());
        EXPECT_EQ(field->text(), "C");
        EXPECT_EQ(requests(kSuggestionsPath), suggestionsBefore) << "one character asks for nothing";
        EXPECT_TRUE(keys.text("af\xC3\xA9"));
        ASSERT_TRUE(quiet());
        EXPECT_EQ(field->text(), "Caf\xC3\xA9");
        EXPECT_EQ(screen_->displayState(), State::Suggestions);
        EXPECT_EQ(shownTitles(), std::vector<std::string>{"Caf\xC3\xA9 Soleil"});
        auto asked = lastRequestTo(kSuggestionsPath);
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->param("query"), std::optional<std::string>("Caf\xC3\xA9"));
        screen_->searchCache()->setLastSearchString("");
        close();
    }
}

// A reused cell configured for an item without a thumbnail stays empty, even when the previous
// item's picture arrives later.
TEST_F(SearchHostingTest, AReusedCellForAnItemWithoutAThumbnailStaysEmpty) {
    apitest::Outcome world;
    client_->browseToPath("browse/movies-world", 0, std::nullopt, std::nullopt, true, false, false,
                          world.completion());
    ASSERT_TRUE(wait(world));
    auto channel = world.resultAs<VLChannel>();
    ASSERT_TRUE(channel);
    ASSERT_FALSE(channel->items().empty());
    auto pictured = channel->items().front();  // never shown before: its picture is not cached

    const std::string pictures = "/images/" + pictured->guid() + "/";
    auto answered = [&] {
        std::size_t count = 0;
        for (const auto& request : server_->requests())
            if (request.path.rfind(pictures, 0) == 0) ++count;
        return count;
    };
    // The server logs each request it has answered; an empty task wakes the loop to look.
    server_->setLogger([](const std::string&) { fnd::dispatchMain([] {}); });

    auto cell = ui::loadInstanceFromNib<VLSmallImageCell>(VLSmallImageCell::kNibName);
    ASSERT_TRUE(cell);
    cell->apply(*AdultModeTheme::singleton());
    cell->configureWithItem(*pictured);
    EXPECT_EQ(cell->title()->text(), pictured->title());
    // The picture is on its way when the cell is reused.
    ASSERT_TRUE(loop().runUntil([&] { return answered() >= 1; }, 20));
    server_->setLogger(nullptr);
    cell->configureWithItem(*searchItem_);  // the root menu's search entry has no thumbnail
    EXPECT_EQ(cell->title()->text(), searchItem_->title());

    // A second cell asks for the same picture after the first reply was sent, so its reply comes
    // later; once the second cell has its picture and every decode has handed its result to the
    // loop, the first download's completion has run too.
    auto probe = ui::loadInstanceFromNib<VLSmallImageCell>(VLSmallImageCell::kNibName);
    probe->configureWithItem(*pictured);
    ASSERT_TRUE(loop().runUntil([&] { return probe->thumbnail()->image() != nullptr; }, 20));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_FALSE(cell->thumbnail()->image()) << "the previous item's picture came in";
}

}  // namespace
