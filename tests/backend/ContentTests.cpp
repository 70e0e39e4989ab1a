// The content back end: sign-in and request checks, the catalogue feed, paging, search, watchlist,
// settings and playback sessions.

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "BackendTestSupport.h"

namespace vantor::backend::testing {
namespace {

// Kept without a query, so that tests can append a folder name and then let get() add the
// parameters.
constexpr const char* kBrowse = "/tsoffice/client/ios/browse";

TEST_F(BackendTest, SignInWithDoublyEncodedPasswordGivesAWorkingToken) {
    auto res = login("Demo@Example.com", kPassword);  // user names ignore letter case
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    Doc doc(res->body);
    EXPECT_EQ(doc.first("/result/status"), "success");
    const std::string token = doc.first("/result/token");
    EXPECT_GE(token.size(), 32u);
    EXPECT_NE(doc.first("/result/identityGuid"), "<none>");
    EXPECT_NE(doc.first("/result/accountGuid"), "<none>");
    EXPECT_EQ(get(kBrowse, {}, token)->status, 200);
    // Tokens are kept as digests only.
    std::ifstream in(stateDir / "state" / "state.json");
    // Reads the whole file into one string; the {} is the end-of-stream iterator. The search then
    // covers every field, wherever a token might have been written.
    std::string saved((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(saved.find(token), std::string::npos);
}

// The requests are built by hand because login() always encodes the password correctly and puts
// the same device id in the header and the body, which are the very things some of these cases
// break.
TEST_F(BackendTest, SignInFailures) {
    struct Case {
        const char* name;
        std::string authorization;
        std::string deviceInBody;
        int status;
        const char* code;
    };
    // A wrong password and an unknown user must give the same status and code, so the reply
    // doesn't tell which of the two was wrong. Only the device id mismatch, sent with correct
    // credentials, is a 400.
    const Case cases[] = {
        {"wrong password", "Basic " + base64(std::string(kUser) + ":" + base64("nope")), kDevice, 401,
         "TS3003"},
        {"unknown user", "Basic " + base64("nobody@example.com:" + base64(kPassword)), kDevice, 401,
         "TS3003"},
        {"password not encoded twice", "Basic " + base64(std::string(kUser) + ":" + kPassword), kDevice, 401,
         "TS3003"},
        {"no authorization", "", kDevice, 401, "TS3003"},
        {"device id differs from header", "Basic " + base64(std::string(kUser) + ":" + base64(kPassword)),
         "OTHER", 400, "TS4000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = device();
        // An empty string stands for leaving the header out, not for sending it empty.
        if (!c.authorization.empty()) h.emplace("Authorization", c.authorization);
        auto res =
            client()->Post("/tsoffice/client/device/login?language=en", h,
                           "<device><type>ios</type><deviceId>" + c.deviceInBody + "</deviceId></device>",
                           "application/xml");
        // ASSERT leaves the whole test, so later rows don't run after a failed connection; the
        // EXPECT checks below let the loop go on to the next row.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        Doc doc(res->body);
        EXPECT_EQ(doc.first("/result/errorCode"), c.code);
        EXPECT_NE(doc.first("/result/userMessage"), "<none>");
    }
}

// Starts from one request that succeeds and changes a single thing in each further row, so a
// refusal can be put down to that change. Problems with the token give 401, a missing header or
// language gives 400.
TEST_F(BackendTest, ProtectedRequestsCheckDeviceHeadersTokenAndLanguage) {
    const std::string token = signIn();
    // Works on a fresh copy of the full signed-in headers, so that removing one leaves the other
    // rows complete.
    auto headersWithout = [&](const std::string& name) {
        auto h = device(token);
        h.erase(name);
        return h;
    };
    struct Case {
        const char* name;
        httplib::Headers headers;
        std::string path;
        int status;
        const char* code;
    };
    const std::string withLanguage = std::string(kBrowse) + "?language=en_vtlm";
    const Case cases[] = {
        {"signed in", device(token), withLanguage, 200, "<none>"},
        {"no token", device(), withLanguage, 401, "TS3010"},
        {"unknown token", device("0123abcd"), withLanguage, 401, "TS3010"},
        {"token of another device", device(token, "ANOTHER-DEVICE"), withLanguage, 401, "TS3010"},
        {"no device id", headersWithout("X-Tessaro-DeviceId"), withLanguage, 400, "TS4000"},
        {"no client name", headersWithout("X-Client-Name"), withLanguage, 400, "TS4000"},
        {"no client version", headersWithout("X-Client-Version"), withLanguage, 400, "TS4000"},
        {"no language", device(token), kBrowse, 400, "TS4000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sent without get(), which would add the language and the full device headers to every
        // row.
        auto res = client()->Get(c.path, c.headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(Doc(res->body).first("/result/errorCode"), c.code);
    }

    // Has to come after the table, whose rows need the token to be valid. The same token that gave
    // 200 there must give 401 once the device is signed out.
    auto logout = client()->Delete("/tsoffice/client/device/logout?language=en", device(token));
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->status, 200);
    EXPECT_EQ(get(kBrowse, {}, token)->status, 401);
}

TEST_F(BackendTest, RootMenuDeclaresTheFeedNamespacesAndTheSpecialEntries) {
    auto res = get(kBrowse, {}, signIn());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/xml");
    Doc doc(res->body);
    auto ns = doc.rootNamespaces();
    // The map is keyed by prefix. The media address is compared exactly, while the other two
    // prefixes only have to be declared; without them the XPath queries below would find nothing.
    EXPECT_EQ(ns["media"], "http://search.yahoo.com/mrss/");
    EXPECT_EQ(ns.count("tessaro"), 1u);
    EXPECT_EQ(ns.count("dcterms"), 1u);
    EXPECT_EQ(doc.first("/rss/channel/guid"), "ROOT");
    // Equal only if the whole root menu comes in one page, since totalResults counts the folder
    // and count() the items in this reply.
    EXPECT_EQ(doc.first("/rss/channel/tessaro:totalResults"), std::to_string(doc.count("/rss/channel/item")));
    EXPECT_EQ(doc.first("//item[tessaro:itemType='search']/tessaro:suggestions"), "search/suggestions");
    // '=' needs the keywords to be exactly "Landing", whereas contains() in the next check accepts
    // the word among others.
    EXPECT_EQ(doc.first("//item[media:keywords='Landing']/title"), "Home");
    EXPECT_EQ(doc.first("//item[contains(media:keywords,'lockable')]/title"), "Family");
    // Links are relative and have no leading slash; the catalogue walk below puts
    // "/tsoffice/client/ios/" in front of them.
    EXPECT_EQ(doc.first("//item[category='watchlist']/link"), "browse/watchlist");
    EXPECT_EQ(doc.first("//item[contains(media:keywords,'recentlywatched')]/link"),
              "browse/recently-watched");
    // The placeholder must not reach a client as literal text, which could not be used as an
    // address.
    EXPECT_EQ(res->body.find("${BASE}"), std::string::npos);
}

// Walks every folder reachable from the root menu: each link resolves to its channel, and the sample
// catalogue holds what the client's screens need.
TEST_F(BackendTest, SampleCatalogueIsConsistentAndComplete) {
    const std::string token = signIn();
    // The walk is breadth first. A link goes into seen when it is queued, not when it is fetched,
    // so a folder listed by several parents is read once and folders that link to each other can't
    // make it endless.
    std::deque<std::string> todo{"browse"};
    std::set<std::string> seen{"browse"};
    std::set<std::string> keywords;
    // These are counted per listing: an item that appears in two folders counts twice. The limits
    // at the end are therefore lower bounds on listings, not numbers of distinct titles.
    size_t seasons = 0, episodes = 0, fullMovies = 0, largest = 0;
    // What the pages of the catalogue need on both devices: the tablet's key art beside the phone's on
    // every playable title, a tagline over every recommended shelf, an age-range shelf, a title filed
    // under "Series" that is not a folder (the tablet grid's card transition), and "Featured" pages
    // with a carousel and without one (whose hero is then the folder's own picture).
    std::vector<std::string> withoutKeyArt, withoutTagline, featuredWithoutPicture;
    size_t ageRangeShelves = 0, seriesTitles = 0;
    std::set<std::string> featured, featuredWithCarousel;
    // A carousel lays its texts over the lower part of a banner whose top carries the title already.
    std::set<std::string> carousels;
    std::vector<std::string> taglinesOverTheTitle;
    while (!todo.empty()) {
        const std::string link = todo.front();
        todo.pop_front();
        auto res = get("/tsoffice/client/ios/" + link, {}, token);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << link;
        Doc doc(res->body);
        ASSERT_TRUE(doc.ok()) << link;
        // The channel guid is the last part of the link, so "browse/movies-new" must answer as
        // "movies-new"; only the root has a name of its own.
        const std::string guid = link == "browse" ? "ROOT" : link.substr(link.rfind('/') + 1);
        EXPECT_EQ(doc.first("/rss/channel/guid"), guid);
        largest = std::max(largest, size_t(std::stoul(doc.first("/rss/channel/tessaro:totalResults"))));
        for (const auto& k : doc.all("//item/media:keywords")) keywords.insert(k);
        EXPECT_EQ(doc.count("//item[not(guid) or not(title) or not(tessaro:itemType)]"), 0u) << link;
        seasons += doc.count("//item[contains(media:keywords,'Season')]");
        episodes += doc.count("//item[tessaro:episodeInSeason > 0 and tessaro:series != '']");
        // A full movie needs all of these at once: a video in both formats, credit, rating,
        // subtitles, tagline and at least four thumbnails, counted together whether they sit on
        // the item or in its media:group.
        fullMovies += doc.count(
            "//item[media:group/media:content[@profile='VTLM-HLS-FPS' and @medium='video'] and "
            "media:group/media:content[@profile='VTLM-SMOOTH-PlayReady'] and media:credit and media:rating "
            "and "
            "media:subTitle/profile and tessaro:tagline/line1 and count(media:thumbnail | "
            "media:group/media:thumbnail) > 3]");
        // The brackets are needed: without them a [@profile=...] added behind would apply only to
        // the second path of the union.
        const char* images = "(media:thumbnail | media:group/media:thumbnail)";
        // The not() covers both conditions together, so a title is collected if either poster is
        // missing. One that has only the 720-405 image is reported as well.
        for (auto& title : doc.all(std::string("//item[tessaro:itemType='media' and not(") + images +
                                   "[@profile='VTLM-MOVIE-POSTER-720-405'] and " + images +
                                   "[@profile='VTLM-MOVIE-POSTER-640-360'])]/guid"))
            withoutKeyArt.push_back(title);
        // In XPath, comparing a missing element with != '' is false, so the not() catches shelves
        // whose lines are absent as well as those whose lines are empty.
        for (auto& shelf : doc.all("//item[contains(media:keywords,'featured_shelf') and "
                                   "not(tessaro:tagline/line1 != '' and tessaro:tagline/line2 != '')]/guid"))
            withoutTagline.push_back(shelf);
        // contains() respects case, so "featured_shelf" doesn't count as "Shelf" here.
        ageRangeShelves +=
            doc.count("//item[contains(media:keywords,'age_range') and contains(media:keywords,'Shelf')]");
        seriesTitles += doc.count("//item[contains(media:keywords,'Series') and tessaro:itemType!='folder']");
        for (auto& page :
             doc.all("//item[tessaro:itemType='folder' and contains(media:keywords,'Featured')]/guid"))
            featured.insert(page);
        // Here guid is the channel being read, while featured is filled from the items of its
        // parents. The two sets can only be compared once the walk is over.
        if (doc.count("//item[contains(media:keywords,'carousel')]") > 0) featuredWithCarousel.insert(guid);
        for (auto& carousel : doc.all("//item[contains(media:keywords,'carousel')]/guid"))
            carousels.insert(carousel);
        // Relies on the order of the walk: the listing that marks a folder as a carousel is read
        // before the folder queued from it, so the guid is already in the set when its own channel
        // arrives.
        if (carousels.count(guid))
            for (auto& page : doc.all("//item[starts-with(tessaro:tagline/position,'upper') or "
                                      "tessaro:tagline/line1 = title]/guid"))
                taglinesOverTheTitle.push_back(page);
        for (auto& page : doc.all(std::string("//item[tessaro:itemType='folder' and "
                                              "contains(media:keywords,'Featured') and not(") +
                                  images + "[@profile='LUMENO-SEASONAL-HUG'])]/guid"))
            featuredWithoutPicture.push_back(page);
        for (const auto& next : doc.all("//item[tessaro:itemType='folder']/link"))
            if (seen.insert(next).second) todo.push_back(next);
    }
    // Compared with an empty vector instead of checking the size, so that a failure prints the
    // guids concerned.
    EXPECT_EQ(withoutKeyArt, std::vector<std::string>{}) << "titles without both posters";
    EXPECT_EQ(withoutTagline, std::vector<std::string>{}) << "recommended shelves without a tagline";
    EXPECT_EQ(taglinesOverTheTitle, std::vector<std::string>{})
        << "carousel pages whose texts repeat the title";
    EXPECT_GE(ageRangeShelves, 1u);
    EXPECT_GE(seriesTitles, 1u);
    const auto withCarousel = std::count_if(
        featured.begin(), featured.end(), [&](const auto& page) { return featuredWithCarousel.count(page); });
    EXPECT_GE(withCarousel, 1) << "a Featured page with its carousel";
    // withCarousel counts members of featured, so this unsigned subtraction can't go below zero.
    EXPECT_GE(featured.size() - size_t(withCarousel), 1u) << "a Featured page whose hero is its own picture";
    // A Featured page may lack its own picture only if it has a carousel to show in its place.
    for (const auto& page : featuredWithoutPicture)
        EXPECT_TRUE(featuredWithCarousel.count(page)) << page << ": a hero without a picture";
    // Looks for the word anywhere in an item's keyword text, since one text can hold several
    // keywords.
    auto has = [&](const char* word) {
        return std::any_of(keywords.begin(), keywords.end(),
                           [&](const std::string& k) { return k.find(word) != std::string::npos; });
    };
    for (const char* word : {"carousel", "Shelf", "featured_shelf", "age_range", "Series", "Season", "kids"})
        EXPECT_TRUE(has(word)) << word;
    EXPECT_GE(seasons, 4u);  // two series with two seasons each, listed once per series
    EXPECT_GE(episodes, 10u);
    EXPECT_GE(fullMovies, 6u);
    EXPECT_GT(largest, 60u);  // a folder longer than two pages of 30
    // Counts the root link as well, which is in the set from the start.
    EXPECT_GE(seen.size(), 25u);
}

// A character keeps one name across a series: its overview and its episodes' descriptions call the
// harbourmaster alike (the actress who plays her is credited apart).
TEST_F(BackendTest, TheSampleSeriesNamesItsHarbourmasterAlikeInItsOverviewAndEpisodes) {
    const std::string token = signIn();
    // Captures the two capitalised words after the title as the name. A mention of the
    // harbourmaster without a full name doesn't match and is not counted.
    const std::regex role("Harbourmaster ([A-Z][a-z]+ [A-Z][a-z]+)");
    // Maps each name to the links where it was found, one entry per mention, in the order the
    // channels are read.
    std::map<std::string, std::vector<std::string>> namedIn;
    for (const char* link : {"browse/series-harbour-lights", "browse/harbour-lights-s1"}) {
        auto res = get(std::string("/tsoffice/client/ios/") + link, {}, token);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << link;
        Doc doc(res->body);
        for (const auto& text : doc.all("//description"))
            for (std::sregex_iterator it(text.begin(), text.end(), role), end; it != end; ++it)
                namedIn[(*it)[1]].push_back(link);
    }
    // ASSERT guards the begin() below, which must not be dereferenced if no name was found.
    ASSERT_EQ(namedIn.size(), 1u) << "the harbourmaster goes by " << namedIn.size() << " names";
    // Exact equality means one mention in each channel: a second one would add its link again and
    // fail the test even with the same name.
    EXPECT_EQ(namedIn.begin()->second,
              (std::vector<std::string>{"browse/series-harbour-lights", "browse/harbour-lights-s1"}));
}

TEST_F(BackendTest, BrowsePagesAndSorts) {
    const std::string token = signIn();
    const std::string archive = std::string(kBrowse) + "/movies-archive";
    Doc first(get(archive, {{"offset", "0"}, {"max", "30"}}, token)->body);
    EXPECT_EQ(first.count("//item"), 30u);
    const size_t total = std::stoul(first.first("//tessaro:totalResults"));
    EXPECT_GT(total, 60u);
    Doc last(get(archive, {{"offset", "60"}, {"max", "30"}}, token)->body);
    // Holds while the folder has no more than 90 titles, because max cuts the page at 30. With a
    // total of 75, offset 60 would leave 15 items.
    EXPECT_EQ(last.count("//item"), total - 60);
    EXPECT_EQ(last.first("//tessaro:totalResults"), std::to_string(total));
    // An offset just past the last item is valid and gives an empty page, not an error.
    EXPECT_EQ(Doc(get(archive, {{"offset", std::to_string(total)}}, token)->body).count("//item"), 0u);
    EXPECT_EQ(Doc(get(archive, {}, token)->body).count("//item"),
              total);  // no max: the whole folder (to 100)

    // Asks for up to 200 items so that the order is checked over the whole folder, and reads the
    // sort name, which need not be the same as the title shown.
    auto titles = [&](const char* order) {
        return Doc(get(archive, {{"sort", "name"}, {"order", order}, {"max", "200"}}, token)->body)
            .all("//item/tessaro:titleSortName");
    };
    auto ascending = titles("asc");
    auto descending = titles("desc");
    ASSERT_EQ(ascending.size(), total);
    // The cast keeps tolower defined for bytes above 127, which are negative where char is signed.
    auto lower = [](std::string s) {
        for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end(),
                               [&](const auto& a, const auto& b) { return lower(a) < lower(b); }));
    // Descending must be the exact mirror of ascending, which also shows that neither order drops
    // or repeats a title.
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(ascending, descending);

    // One broken rule per query. A max of 500 is refused although 200 was accepted above, and the
    // last query has a valid sort with an unknown order.
    for (const Query& bad : {Query{{"offset", "-1"}}, Query{{"max", "0"}}, Query{{"max", "500"}},
                             Query{{"sort", "colour"}}, Query{{"sort", "name"}, {"order", "up"}}}) {
        auto res = get(archive, bad, token);
        // The message shows only the first parameter, so a failure of the last query reads
        // "sort=name" although the order is the wrong part.
        EXPECT_EQ(res->status, 400) << bad.front().first << "=" << bad.front().second;
        EXPECT_EQ(Doc(res->body).first("/result/errorCode"), "TS4000");
    }
    EXPECT_EQ(get(std::string(kBrowse) + "/no-such-folder", {}, token)->status, 404);
}

TEST_F(BackendTest, SearchAndSuggestions) {
    const std::string token = signIn();
    // Upper case on purpose: the match must ignore case to find "The Glass Orchard".
    Doc found(get("/tsoffice/client/ios/search", {{"query", "ORCHARD"}}, token)->body);
    EXPECT_EQ(found.first("/rss/channel/guid"), "search");
    auto titles = found.all("//item/title");
    EXPECT_NE(std::find(titles.begin(), titles.end(), "The Glass Orchard"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Frost Fruit"), titles.end());  // an episode of it
    // Series may turn up in the results as folders, but menu folders and shelves must not.
    EXPECT_EQ(found.count("//item[tessaro:itemType='folder' and not(contains(media:keywords,'Series'))]"),
              0u);
    // A search needs its query and answers 400 without one, whereas suggestions without a query,
    // checked at the end, simply list nothing.
    EXPECT_EQ(get("/tsoffice/client/ios/search", {}, token)->status, 400);

    Doc suggested(get("/tsoffice/client/ios/search/suggestions", {{"query", "harb"}}, token)->body);
    EXPECT_EQ(suggested.first("/rss/channel/guid"), "search-suggestions");
    EXPECT_EQ(suggested.first("//item[1]/title"), "Harbour Lights");
    EXPECT_LE(suggested.count("//item"), 8u);
    EXPECT_EQ(Doc(get("/tsoffice/client/ios/search/suggestions", {}, token)->body).count("//item"), 0u);
}

TEST_F(BackendTest, WatchlistFollowsAddAndRemove) {
    const std::string token = signIn();
    // Adding and removing differ in both method and path, but both take the guid in the query. The
    // language is added here because get(), which does it for other requests, only sends GET.
    auto change = [&](bool add, const std::string& guid) {
        const std::string path =
            withQuery(add ? "/tsoffice/client/ios/addSavedAsset" : "/tsoffice/client/ios/savedAsset",
                      {{"guid", guid}, {"language", "en"}});
        return add ? client()->Post(path, device(token), "", "text/plain")
                   : client()->Delete(path, device(token));
    };
    EXPECT_EQ(change(true, "movie-meridian-falls")->status, 200);
    EXPECT_EQ(change(true, "series-glass-orchard")->status, 200);
    Doc list(get(std::string(kBrowse) + "/watchlist", {}, token)->body);
    // The order is part of the check: the title added last comes first.
    EXPECT_EQ(list.all("//item/guid"),
              (std::vector<std::string>{"series-glass-orchard", "movie-meridian-falls"}));
    EXPECT_EQ(list.count("//item[tessaro:savedAsset='true']"), 2u);
    // The saved flag must also follow the title into ordinary folders, with "false" written out
    // for a title that isn't saved.
    Doc folder(get(std::string(kBrowse) + "/movies-new", {}, token)->body);
    EXPECT_EQ(folder.first("//item[guid='movie-meridian-falls']/tessaro:savedAsset"), "true");
    EXPECT_EQ(folder.first("//item[guid='movie-salt-and-copper']/tessaro:savedAsset"), "false");

    EXPECT_EQ(change(false, "movie-meridian-falls")->status, 200);
    // Asks the server object directly, so the stored list is checked and not only the feed made
    // from it.
    EXPECT_EQ(server.watchlist(kUser), std::vector<std::string>{"series-glass-orchard"});
    // A guid that doesn't exist is 404, while an empty one or one that exists but can't be saved
    // is 400.
    EXPECT_EQ(change(true, "no-such-title")->status, 404);
    EXPECT_EQ(change(true, "home")->status, 400);  // a menu folder is not a title
    EXPECT_EQ(change(true, "")->status, 400);
}

TEST_F(BackendTest, SettingsAreKeptPerAccountAndCheckedAsAWhole) {
    const std::string token = signIn();
    auto post = [&](const std::string& body) {
        return client()->Post("/tsoffice/client/settings?language=en", device(token), body,
                              "text/xml;charset=UTF-8");
    };
    EXPECT_EQ(
        post(
            R"(<request><setting Name="kidsModePIN">1234</setting><setting Name="kidsModeIgnore">true</setting>)"
            R"(<setting Name="subtitle">sv</setting></request>)")
            ->status,
        200);
    Doc doc(get("/tsoffice/client/settings", {}, token)->body);
    // The shape differs by direction: a request names the setting in a Name attribute, the reply
    // in a name element with the value beside it.
    EXPECT_EQ(doc.first("/result/settings/setting[name='kidsModePIN']/value"), "1234");
    EXPECT_EQ(doc.first("/result/settings/setting[name='kidsModeIgnore']/value"), "true");

    // In turn: a PIN with a letter, an unknown setting after a valid one, a value that isn't true
    // or false, and XML that doesn't parse. The second tests the rule in the test's name: its
    // valid subtitle "en" must not be stored, so "sv" has to remain.
    for (const char* bad :
         {R"(<request><setting Name="kidsModePIN">12a4</setting></request>)",
          R"(<request><setting Name="subtitle">en</setting><setting Name="colour">red</setting></request>)",
          R"(<request><setting Name="kidsModeIgnore">maybe</setting></request>)", "<request>"}) {
        auto res = post(bad);
        EXPECT_EQ(res->status, 400) << bad;
        EXPECT_EQ(Doc(res->body).first("/result/errorCode"), "TS4000");
    }
    EXPECT_EQ(server.settings(kUser).at("subtitle"), "sv");  // the refused request changed nothing

    // A null element removes the setting instead of storing an empty value, so the key itself must
    // be gone.
    EXPECT_EQ(post(R"(<request><setting Name="kidsModePIN"><null></null></setting></request>)")->status, 200);
    EXPECT_EQ(server.settings(kUser).count("kidsModePIN"), 0u);
    EXPECT_EQ(server.settings("solara@example.com").size(), 0u);
}

TEST_F(BackendTest, AccountAndForgotPassword) {
    Doc account(get("/tsoffice/client/account", {}, signIn())->body);
    EXPECT_EQ(account.first("/result/account/country"), "SE");
    EXPECT_EQ(account.first("/result/account/firstName"), "Dana");

    auto forgot = [&](const std::string& user) {
        return client()->Post(
            withQuery("/tsoffice/client/identities/forgotPassword", {{"userId", user}, {"language", "en"}}),
            device(), "", "text/plain");
    };
    EXPECT_EQ(forgot("someone@example.com")->status, 200);  // the same reply for unknown addresses
    auto refused = forgot("not an address");
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(Doc(refused->body).first("/result/userMessage"), "Please enter a valid e-mail address.");
}

TEST_F(BackendTest, PlaybackSessionBookmarksAndNextEpisode) {
    const std::string token = signIn();
    Doc season(get(std::string(kBrowse) + "/harbour-lights-s1", {}, token)->body);
    // The path ends in an attribute, so first() returns its value with XML entities already
    // decoded: an &amp; in the feed is a plain & here.
    const std::string sessionURL = season.first(
        "//item[guid='harbour-lights-s1e2']/media:group/media:content[@profile='VTLM-HLS-FPS']/@url");
    ASSERT_EQ(
        sessionURL.rfind(server.baseURL() + "/tsoffice/client/ios/session/harbour-lights-s1e2?assetId=", 0),
        0u)
        << sessionURL;
    const std::string path = sessionURL.substr(server.baseURL().size());  // path and the URL's own query
    // 8 is the length of "assetId=". Everything after it is taken, so the asset id has to be the
    // last parameter of the URL.
    const std::string assetId = path.substr(path.find("assetId=") + 8);

    // Joined with '&' because the URL from the feed already has its '?'.
    auto session = client()->Get(path + "&responseType=xml&language=en", device(token));
    ASSERT_EQ(session->status, 200) << session->body;
    Doc reply(session->body);
    EXPECT_EQ(reply.first("/result/status"), "success");
    EXPECT_EQ(reply.first("/result/url"), server.baseURL() + "/streams/harbour-lights-s1e2/master.m3u8");
    EXPECT_EQ(reply.first("/result/tessaro:chainplayTimer"), "15");
    EXPECT_EQ(reply.count("/result/tessaro:cuePoints/tessaro:cuePoint[@type]"), 1u);
    // The session carries the next episode inside it: s1e2 was asked for, so s1e3 is expected.
    EXPECT_EQ(reply.first("/result/rss/channel/item/guid"), "harbour-lights-s1e3");
    EXPECT_EQ(reply.rootNamespaces().count("tessaro"), 1u);

    auto sessionPath = [&](const Query& extra) {
        // Starts with the valid asset and language, so callers name only what they add or want to
        // get wrong.
        Query q{{"assetId", assetId}, {"language", "en"}};
        q.insert(q.end(), extra.begin(), extra.end());
        return withQuery("/tsoffice/client/ios/session/harbour-lights-s1e2", q);
    };
    // The steps build on each other: the POST stores 300, a DELETE without a position must leave
    // it, and a DELETE with 420 replaces it, which the recently watched folder then shows.
    EXPECT_EQ(client()->Post(sessionPath({{"bookmarkSecs", "300"}}), device(token), "", "text/plain")->status,
              200);
    EXPECT_EQ(server.bookmark(kUser, "harbour-lights-s1e2"), 300);
    EXPECT_EQ(client()->Delete(sessionPath({}), device(token))->status, 200);  // no bookmark: keeps 300
    EXPECT_EQ(client()->Delete(sessionPath({{"bookmarkSecs", "420"}}), device(token))->status, 200);
    Doc recent(get(std::string(kBrowse) + "/recently-watched", {}, token)->body);
    EXPECT_EQ(recent.first("//item/guid"), "harbour-lights-s1e2");
    EXPECT_EQ(recent.first("//item/tessaro:bookmark"), "420");

    struct Bad {
        const char* name;
        std::string method;
        std::string path;
        int status;
    };
    // A missing responseType, a foreign asset id and a negative bookmark are bad requests (400); a
    // menu folder has no session at all (404).
    const Bad bad[] = {
        {"no responseType", "GET", sessionPath({}), 400},
        {"other asset", "GET",
         withQuery("/tsoffice/client/ios/session/harbour-lights-s1e2",
                   {{"assetId", "VA-0"}, {"responseType", "xml"}, {"language", "en"}}),
         400},
        {"not playable", "GET",
         withQuery("/tsoffice/client/ios/session/home", {{"responseType", "xml"}, {"language", "en"}}), 404},
        {"bookmark not a number", "POST", sessionPath({{"bookmarkSecs", "-5"}}), 400},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        auto res = b.method == "GET" ? client()->Get(b.path, device(token))
                                     : client()->Post(b.path, device(token), "", "text/plain");
        EXPECT_EQ(res->status, b.status);
    }
}

// The Smooth content of a title is a receiver's playback session: set up with the device headers a
// sender hands its receiver, it names the title's Smooth manifest and the same cue point, countdown and
// next episode; the sender closes it with the position when it leaves the receiver.
TEST_F(BackendTest, TheSmoothContentIsAReceiversSessionNamingTheManifest) {
    const std::string token = signIn();
    Doc season(get(std::string(kBrowse) + "/harbour-lights-s1", {}, token)->body);
    const std::string url = season.first(
        "//item[guid='harbour-lights-s1e1']/media:group/media:content[@profile='VTLM-SMOOTH-PlayReady']/"
        "@url");
    ASSERT_EQ(url, server.baseURL() + "/tsoffice/client/cast/session/harbour-lights-s1e1?assetId=VA-100082");
    const std::string path = url.substr(server.baseURL().size());

    // The request is the same as the next one apart from the token, so the 401 comes from its
    // absence.
    EXPECT_EQ(client()->Get(path + "&responseType=xml&language=en", device())->status, 401)
        << "a device's token";
    auto session = client()->Get(path + "&responseType=xml&language=en", device(token));
    ASSERT_EQ(session->status, 200) << session->body;
    Doc reply(session->body);
    EXPECT_EQ(reply.first("/result/status"), "success");
    EXPECT_EQ(reply.first("/result/url"), server.baseURL() + "/smooth/harbour-lights-s1e1/manifest");
    EXPECT_EQ(reply.first("/result/tessaro:cuePoints/tessaro:cuePoint"), "2670000");
    EXPECT_EQ(reply.first("/result/tessaro:chainplayTimer"), "15");
    EXPECT_EQ(reply.first("/result/rss/channel/item/guid"), "harbour-lights-s1e2");

    // The manifest: the title's length in ten-millionths, a video stream of the three qualities and an
    // audio stream per language, each of 450 chunks of 6 s. No device headers: a player fetches it.
    auto manifest = client()->Get("/smooth/harbour-lights-s1e1/manifest");
    ASSERT_EQ(manifest->status, 200);
    EXPECT_EQ(manifest->get_header_value("Content-Type"), "application/vnd.ms-sstr+xml");
    Doc smooth(manifest->body);
    // 27000000000 ten-millionths are 2700 s. A chunk of 60000000 is 6 s, and 2700 / 6 gives the
    // 450 chunks counted below.
    EXPECT_EQ(smooth.first("/SmoothStreamingMedia/@Duration"), "27000000000");
    EXPECT_EQ(smooth.count("/SmoothStreamingMedia/StreamIndex[@Type='video']/QualityLevel"), 3u);
    EXPECT_EQ(smooth.count("/SmoothStreamingMedia/StreamIndex[@Type='audio']"), 2u);
    // Counts only chunks of exactly 6 s, so a shorter last chunk would make it 449.
    EXPECT_EQ(smooth.count("/SmoothStreamingMedia/StreamIndex[@Type='video']/c[@d='60000000']"), 450u);
    EXPECT_EQ(client()->Get("/smooth/home/manifest")->status, 404);

    EXPECT_EQ(
        client()
            ->Delete(withQuery("/tsoffice/client/cast/session/harbour-lights-s1e1",
                               {{"assetId", "VA-100082"}, {"bookmarkSecs", "2580"}, {"language", "en"}}),
                     device(token))
            ->status,
        200);
    // The position sent to the cast address is read back with the same bookmark call as in the
    // phone's session test, so playback can go on from there on either device.
    EXPECT_EQ(server.bookmark(kUser, "harbour-lights-s1e1"), 2580);
}

// This account can sign in and browse like the others; it is only the playback session that is
// refused.
TEST_F(BackendTest, SessionOfAnAccountWithoutSubscriptionIsRefused) {
    // Uses login() directly, because signIn() is tied to the demo account.
    auto res = login("unpaid@example.com", kPassword);
    const std::string token = Doc(res->body).first("/result/token");
    Doc movies(get(std::string(kBrowse) + "/movies-new", {}, token)->body);
    const std::string url = movies.first("//item[1]/media:group/media:content[1]/@url");
    auto session =
        client()->Get(url.substr(server.baseURL().size()) + "&responseType=xml&language=en", device(token));
    // This refusal comes with status 200, unlike the 400 and 401 cases above, so a client has to
    // read errorCode to notice it.
    EXPECT_EQ(session->status, 200);
    EXPECT_EQ(Doc(session->body).first("/result/errorCode"), "TS2002");
}

}  // namespace
}  // namespace vantor::backend::testing
