// The search screen as a person meets it: typing and submitting through the automation driver,
// against the local back end over TLS, on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "SearchTestSupport.h"
#include "net/Serializers.h"

namespace {

using searchtest::SearchScreenFixture;
using SearchScreenState = VLSearchDisplayState;

const char* name(SearchScreenState state) {
    switch (state) {
        case SearchScreenState::Idle:
            return "Idle";
        case SearchScreenState::Suggestions:
            return "Suggestions";
        case SearchScreenState::NoResults:
            return "NoResults";
        case SearchScreenState::Results:
            return "Results";
        case SearchScreenState::Failed:
            return "Failed";
        case SearchScreenState::NoConnection:
            return "NoConnection";
        case SearchScreenState::Searching:
            return "Searching";
    }
    return "?";
}

class SearchScreenTest : public SearchScreenFixture {};

// One table of the seven states, each reached by what a person does on one screen, in order.
TEST_F(SearchScreenTest, TheDisplayStatesFollowTypingAndSubmitting) {
    ProfileManager::setActiveProfile(ProfileType::Adult);
    auto screen = show();
    struct Step {
        const char* what;
        std::function<void()> act;
        SearchScreenState state;
        std::vector<std::string> titles;
        std::string message;
        bool requestedNothing;  // so far
    };
    const std::vector<Step> steps = {
        {"empty", [] {}, SearchScreenState::Idle, {}, "", true},
        {"one character", [&] { type("Ö"); }, SearchScreenState::Idle, {}, "", true},
        // Adult profile: the Family title that also begins with "Ör" is filtered out.
        {"suggestions", [&] { type("r"); }, SearchScreenState::Suggestions, {"Öresund Nights"}, "", false},
        {"back to one character", [&] { deleteBackward(); }, SearchScreenState::Idle, {}, "", false},
        {"no results",
         [&] {
             clear();
             type("zqxv");
             submit();
         },
         SearchScreenState::NoResults,
         {},
         "Your search had no results.",
         false},
        // A credit matches on search (not on suggestions): "Björn Ekström" directs the first title.
        {"search results through the filter",
         [&] {
             clear();
             type("Björn");
             submit();
         },
         SearchScreenState::Suggestions,
         {"Öresund Nights"},
         "",
         false},
        // An HTTP failure (403) of the search.
        {"failed",
         [&] {
             server_->setFaultMode(vantor::backend::FaultMode::GeoBlock);
             clear();
             type("Café");
             submit();
         },
         SearchScreenState::Failed,
         {},
         "Failed to find results,\ntry again.",
         false},
        // The held search times out.
        {"no connection",
         [&] {
             server_->setFaultMode(vantor::backend::FaultMode::None);
             server_->setSlowSearch("Soleil", std::chrono::milliseconds(30000));
             client_->requestSerializer()->setTimeoutInterval(0.3);
             clear();
             type("Soleil");
             submit();
         },
         SearchScreenState::NoConnection,
         {},
         "Please check your connection and try again.",
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_TRUE(quiet());
        EXPECT_EQ(name(screen->displayState()), std::string(name(step.state)));
        EXPECT_EQ(shownTitles(), step.titles);
        EXPECT_EQ(message(), step.message);
        if (step.requestedNothing) {
            EXPECT_EQ(requests(kSuggestionsPath) + requests(kSearchPath), 0u);
        }
    }
    // The non-ASCII query travelled intact.
    auto last = server_->requests();
    bool sawQuery = false;
    for (const auto& request : last)
        if (request.path == kSuggestionsPath && request.param("query") == std::optional<std::string>("Ör"))
            sawQuery = true;
    EXPECT_TRUE(sawQuery);
}

// Suggestions for "Ör" hold an adult and a Family title; the profile decides what is shown.
TEST_F(SearchScreenTest, TheActiveProfileFiltersSuggestionsAndSearchResults) {
    struct Case {
        ProfileType profile;
        std::vector<std::string> titles;
    } cases[] = {
        {ProfileType::None, {"Öresund Nights", "Örnungens äventyr"}},
        {ProfileType::Adult, {"Öresund Nights"}},
        {ProfileType::Kids, {"Örnungens äventyr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.profile));
        ProfileManager::setActiveProfile(c.profile);
        VLAppEnvironment::current().searchCache()->clear();
        show();
        type("ör");
        ASSERT_TRUE(quiet());
        EXPECT_EQ(shownTitles(), c.titles);
        // A submitted search goes through the same filter; the cache keeps the unfiltered reply.
        submit();
        ASSERT_TRUE(quiet());
        EXPECT_EQ(shownTitles(), c.titles);
        EXPECT_EQ(VLAppEnvironment::current().searchCache()->items().size(), 2u);
        close();
    }
}

TEST_F(SearchScreenTest, AFamilyProfileWhoseResultsAreAllAdultSeesNoResults) {
    ProfileManager::setActiveProfile(ProfileType::Kids);
    auto screen = show();
    type("Café");
    submit();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(screen->displayState(), SearchScreenState::NoResults);
    EXPECT_EQ(message(), "Your search had no results.");
    EXPECT_EQ(screen->searchCache()->items().size(), 1u) << "the unfiltered reply stays in the cache";
}

TEST_F(SearchScreenTest, AScreenMadeLaterOpensWithTheCachedQueryAndResults) {
    show();
    type("Ör");
    submit();
    ASSERT_TRUE(quiet());
    const auto searchesBefore = requests(kSearchPath);
    close();

    auto again = show();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(again->searchBar()->text(), "Ör");
    EXPECT_EQ(again->displayState(), SearchScreenState::Results)
        << "a cache with both lists opens in Results";
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Öresund Nights", "Örnungens äventyr"}))
        << "Results shows the unfiltered reply";
    EXPECT_EQ(requests(kSearchPath), searchesBefore) << "opening does not search again";
}

// The old query's search is held by the back end while the user types on; its late reply must not
// replace the list of what was typed since.
TEST_F(SearchScreenTest, ALateReplyForAnOlderQueryNeverReplacesTheNewerList) {
    ProfileManager::setActiveProfile(ProfileType::None);
    auto screen = show();
    server_->setSlowSearch("Örn", std::chrono::milliseconds(60000));
    type("Örn");
    // The suggestions for "Örn" are held too: wait for both, or the search could arrive after the
    // release below and be held for its whole delay.
    ASSERT_TRUE(waitForHeldSearch(1)) << "the suggestions for Örn";
    submit();
    ASSERT_TRUE(waitForHeldSearch(2)) << "and the search";

    // Back to "Ör": suggestions answer at once, while the search for "Örn" is still held.
    deleteBackward();
    ASSERT_TRUE(
        loop().runUntil([&] { return screen->displayState() == SearchScreenState::Suggestions; }, 20));
    settle();
    const std::vector<std::string> newer{"Öresund Nights", "Örnungens äventyr"};
    EXPECT_EQ(shownTitles(), newer);

    server_->releaseSlowSearches();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(requests(kSearchPath), 1u) << "the held search did answer";
    EXPECT_EQ(screen->displayState(), SearchScreenState::Suggestions);
    EXPECT_EQ(shownTitles(), newer);
    EXPECT_EQ(screen->searchCache()->lastSearchString(), "Ör");
    EXPECT_TRUE(screen->searchCache()->items().empty()) << "the old reply did not reach the cache";
}

TEST_F(SearchScreenTest, ASubmissionCancelsTheRunningSuggestions) {
    ProfileManager::setActiveProfile(ProfileType::None);
    auto screen = show();
    // Suggestions ask for the trimmed "Björn" (held); the search sends "Björn " as typed (not held).
    server_->setSlowSearch("Björn", std::chrono::milliseconds(60000));
    type("Björn ");
    ASSERT_TRUE(waitForHeldSearch());
    const auto tasks = client_->runningTasks();
    ASSERT_EQ(tasks.size(), 1u) << "the suggestions for Björn";
    const std::shared_ptr<net::DataTask> suggestions = tasks.front();
    submit();
    // The suggestions no longer run (the search, not held, may have answered already).
    EXPECT_NE(suggestions->state(), net::DataTask::State::Running) << "the suggestions are being cancelled";
    ASSERT_TRUE(quiet());
    EXPECT_EQ(screen->displayState(), SearchScreenState::Suggestions);
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Öresund Nights"}) << "the search's list, by credit";
    server_->releaseSlowSearches();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Öresund Nights"});
}

// Keystrokes in one turn ask once, for the last text; the next keystroke cancels a running request.
TEST_F(SearchScreenTest, EachKeystrokeSupersedesThePreviousSuggestions) {
    ProfileManager::setActiveProfile(ProfileType::None);
    auto screen = show();
    server_->setSlowSearch("Ca", std::chrono::milliseconds(60000));
    type("Ca");
    ASSERT_TRUE(waitForHeldSearch());
    EXPECT_EQ(screen->displayState(), SearchScreenState::Searching);

    type("fé");  // two keystrokes before the loop turns
    // The held request no longer runs in the client, though the server still holds it.
    ASSERT_TRUE(quiet());
    EXPECT_EQ(server_->slowSearchesWaiting(), 1u);
    EXPECT_EQ(screen->displayState(), SearchScreenState::Suggestions);
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Café Soleil"});
    EXPECT_EQ(screen->loadingStatus(), MTLoadingStatus::Loaded);

    // The server logs the held request once it has answered it; an empty task wakes the loop.
    server_->setLogger([](const std::string&) { fnd::dispatchMain([] {}); });
    server_->releaseSlowSearches();
    ASSERT_TRUE(loop().runUntil([&] { return requests(kSuggestionsPath) == 2; }, 20));
    server_->setLogger(nullptr);
    ASSERT_TRUE(quiet());
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Café Soleil"});
    std::vector<std::string> asked;
    for (const auto& request : server_->requests())
        if (request.path == kSuggestionsPath) asked.push_back(request.param("query").value_or("?"));
    // The held request is logged when it ends, after the one that answered at once.
    EXPECT_EQ(asked, (std::vector<std::string>{"Café", "Ca"})) << "nothing for \"Caf\"";

    // Two characters and a delete before the loop turns: nothing is asked, nothing spins.
    clear();
    settle();
    auto field = screen->searchBar()->searchTextField();
    field->insertText("Ö");
    field->insertText("r");
    field->deleteBackward();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(requests(kSuggestionsPath), 2u);
    EXPECT_EQ(screen->displayState(), SearchScreenState::Idle);
    EXPECT_EQ(screen->loadingStatus(), MTLoadingStatus::Loaded);
}

// A submission cancels a search still running for an earlier submission.
TEST_F(SearchScreenTest, ASubmissionCancelsTheRunningSearch) {
    ProfileManager::setActiveProfile(ProfileType::None);
    auto screen = show();
    server_->setSlowSearch("Örn", std::chrono::milliseconds(60000));
    type("Örn");
    ASSERT_TRUE(waitForHeldSearch(1)) << "the suggestions for Örn";
    submit();
    ASSERT_TRUE(waitForHeldSearch(2)) << "and the search";

    // Edited without passing under two characters, which would cancel everything anyway.
    screen->searchBar()->setText("Caf");
    type("é");
    submit();
    ASSERT_TRUE(quiet()) << "the search for Örn still runs";
    EXPECT_EQ(server_->slowSearchesWaiting(), 2u);
    EXPECT_EQ(screen->displayState(), SearchScreenState::Suggestions);
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Café Soleil"});
    EXPECT_EQ(screen->loadingStatus(), MTLoadingStatus::Loaded);

    server_->releaseSlowSearches();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Café Soleil"});
    EXPECT_EQ(screen->searchCache()->items().size(), 1u);
}

TEST_F(SearchScreenTest, SpacesAreTrimmedForSuggestionsButASubmissionSendsTheTextAsTyped) {
    show();
    type(" ab ");
    ASSERT_TRUE(quiet());
    auto last = lastRequestTo(kSuggestionsPath);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->param("query"), std::optional<std::string>("ab"));

    clear();
    const auto searches = requests(kSearchPath);
    submit();  // an empty field: the analytics event only
    ASSERT_TRUE(quiet());
    EXPECT_EQ(requests(kSearchPath), searches);

    type("   ");
    submit();
    ASSERT_TRUE(quiet());
    ASSERT_TRUE(lastRequestTo(kSearchPath));
    EXPECT_EQ(lastRequestTo(kSearchPath)->param("query"), std::optional<std::string>("   "));
}

TEST_F(SearchScreenTest, AScreenThatAppearsAgainKeepsItsStateAndDoesNotSearch) {
    auto screen = show();
    type("Café");
    submit();
    ASSERT_TRUE(quiet());
    ASSERT_EQ(screen->displayState(), SearchScreenState::Suggestions);
    const auto searches = requests(kSearchPath);

    navigation_->pushViewController(ui::ViewController::create<ui::ViewController>(), false);
    settle();
    navigation_->popViewControllerAnimated(false);
    ASSERT_TRUE(quiet());
    EXPECT_EQ(screen->displayState(), SearchScreenState::Suggestions);
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Café Soleil"});
    EXPECT_EQ(screen->searchBar()->text(), "Café");
    EXPECT_EQ(screen->loadingStatus(), MTLoadingStatus::Loaded);
    EXPECT_EQ(requests(kSearchPath), searches);
}

TEST_F(SearchScreenTest, ChoosingAResultTellsTheDelegate) {
    struct Recorder : VLSearchViewControllerDelegate {
        std::vector<std::string> chosen;
        void selectedSearchItem(const std::shared_ptr<VLItem>& item) override {
            chosen.push_back(item->title());
        }
    };
    auto recorder = std::make_shared<Recorder>();
    auto screen = show();
    screen->setDelegate(recorder);
    type("Café");
    ASSERT_TRUE(quiet());
    ASSERT_EQ(shownTitles(), std::vector<std::string>{"Café Soleil"});
    screen->collectionView()->tapItemAtIndexPath(ui::IndexPath{0, 0});
    EXPECT_EQ(recorder->chosen, std::vector<std::string>{"Café Soleil"});
}

// Only the results on screen keep a picture download running: the results that scrolled away while
// their pictures were still on their way (the back end holds every reply) have stopped theirs, although
// their cells wait in the reuse queue and are not configured again.
TEST_F(SearchScreenTest, ResultsThatScrollAwayStopTheirDownloads) {
    struct RecordingScreen : VLSearchViewController {
        // The cells of results that left the screen.
        std::vector<std::weak_ptr<ui::CollectionViewCell>> endedCells;
        void didEndDisplayingCell(ui::CollectionView& collectionView,
                                  const std::shared_ptr<ui::CollectionViewCell>& cell,
                                  const ui::IndexPath& indexPath) override {
            VLSearchViewController::didEndDisplayingCell(collectionView, cell, indexPath);
            endedCells.push_back(cell);
        }
    };
    auto screen = show<RecordingScreen>();
    type("ar");
    submit();
    ASSERT_TRUE(quiet());
    ASSERT_TRUE(waitUntilNetworkQuiet());
    const auto& grid = screen->collectionView();
    const auto firstShown = grid->indexPathsForVisibleItems();
    ASSERT_FALSE(firstShown.empty());
    server_->setReplyDelay(std::chrono::minutes(1));
    for (int stroke = 0; stroke < 3; ++stroke)  // to the end of the results
        ASSERT_TRUE(driver_.drag(grid, {0, -1500}, 0.3, 6)) << driver_.lastError();
    advance(1.0);
    runUntilIdle();
    const auto shown = grid->indexPathsForVisibleItems();
    ASSERT_GT(shown.front(), firstShown.back()) << "every result on screen came in while replies were held";
    const auto onScreen = grid->visibleCells();
    const auto parked =
        std::count_if(screen->endedCells.begin(), screen->endedCells.end(), [&](const auto& weak) {
            auto cell = weak.lock();
            return cell && std::find(onScreen.begin(), onScreen.end(), cell) == onScreen.end();
        });
    ASSERT_GE(parked, 1) << "no result that scrolled away waits in the reuse queue without being shown again";
    // A cancelled transfer reports once the network thread has dropped it.
    loop().runUntil([&] { return net::DataTask::unreportedCount() <= shown.size(); }, 10);
    EXPECT_EQ(net::DataTask::unreportedCount(), shown.size())
        << "downloads of results off the screen still run";
}

}  // namespace
