// The subtitle and audio picker: its lists and the reported choice.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "AppTestSupport.h"
#include "Model/VLMediaAudioTrack.h"
#include "Model/VLMediaSubtitle.h"
#include "MoviePlayer/MultiSectionedHeader.h"
#include "MoviePlayer/SubtitleAndAudioCollectionViewCell.h"
#include "MoviePlayer/SubtitleAndAudioCollectionViewController.h"
#include "Theme/Theme.h"
#include "foundation/Device.h"
#include "media/MediaSelection.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Render.h"
#include "ui/Window.h"

namespace {

// Exercises the subtitle and audio picker in two ways: as a bare object whose lists, marks and
// reports are read directly, and as a presented screen checked through taps, cell positions and
// drawn pixels. The record builders and the listener declared first serve both ways. A screen test
// starts with show(), which builds a new window, picker and listener, so cells, lists and colours
// have to be fetched after that call. A tap or select moves a mark, and the listener hears of the
// choice when Done is pressed.
class PickerTest : public vtest::AppFixture {};

using Picker = SubtitleAndAudioCollectionViewController;

// Keeps the reports in the order they arrive, so a test can check both what was reported and how
// many times.
class Listener : public SubtitleAndAudioCollectionViewControllerDelegate {
  public:
    // First the subtitle's language code, empty for "None", then the audio track's name.
    std::vector<std::pair<std::string, std::string>> reports;
    void subtitleAndAudioViewControllerDidSelect(Picker&, const std::string& subtitle,
                                                 const std::string& audioTrack) override {
        reports.emplace_back(subtitle, audioTrack);
    }
};

// The record carries a code and no name, so the names the tests expect, such as "Svenska" for
// "sv_vtlm", have to be worked out by the code under test.
std::shared_ptr<VLMediaSubtitle> subtitle(const std::string& lang) {
    return VLMediaSubtitle::modelWithDictionary(fnd::Value::dictionary({{"lang", lang}}));
}
// The language is "sv" whatever the name, so tracks differ by name alone. The enabled flag plays
// the part of the receiver's active track.
std::shared_ptr<VLMediaAudioTrack> track(const std::string& name, bool enabled = false) {
    return VLMediaAudioTrack::modelWithDictionary(
        fnd::Value::dictionary({{"name", name}, {"language", "sv"}, {"enabled", enabled}}));
}
// Keeps the items' order, so comparing the result checks the sorting as well as the names.
std::vector<std::string> names(const std::vector<Picker::MediaItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.displayName);
    return out;
}

TEST_F(PickerTest, TheItemsRecordsAreListedByNameWithNoneFirstAndTheChoiceIsReportedOnDone) {
    // Both lists go in unsorted, and the two empty strings mean that no subtitle and no audio
    // track was chosen beforehand.
    auto picker = Picker::makeWithVLMediaSubtitles({subtitle("sv_vtlm"), subtitle("en"), subtitle("fi")},
                                                   {track("Svenska"), track("Original", true)}, "", "");
    // The first expected name is taken from the picker itself, so this comparison holds whatever
    // the wording of the "None" row. That the row really is "None" is checked by its empty code.
    EXPECT_EQ(names(picker->availableSubtitles()),
              (std::vector<std::string>{picker->availableSubtitles().front().displayName, "English", "Suomi",
                                        "Svenska"}));
    EXPECT_TRUE(picker->availableSubtitles().front().languageCode.empty()) << "\"None\" first";
    // The name shown drops the suffix, but the code must keep it, since the code is what gets
    // reported.
    EXPECT_EQ(picker->availableSubtitles()[3].languageCode, "sv_vtlm");
    EXPECT_EQ(names(picker->availableAudioTracks()), (std::vector<std::string>{"Original", "Svenska"}));

    EXPECT_TRUE(picker->isMarked(Picker::SubtitleSection, 0)) << "no subtitle: \"None\" is marked";
    // "Original" was passed second but sorts to row 0. It is marked because it is the enabled
    // track and no audio choice was passed in.
    EXPECT_TRUE(picker->isMarked(Picker::AudioTrackSection, 0)) << "the receiver's active track";
    EXPECT_FALSE(picker->isMarked(Picker::AudioTrackSection, 1));
    // MaxSections names no list, so asking about it must answer false.
    EXPECT_FALSE(picker->isMarked(Picker::MaxSections, 0));

    auto listener = std::make_shared<Listener>();
    picker->setSubtitleAudioDelegate(listener);
    picker->select(Picker::SubtitleSection, 3);
    picker->select(Picker::AudioTrackSection, 1);
    EXPECT_TRUE(picker->isMarked(Picker::SubtitleSection, 3));
    EXPECT_FALSE(picker->isMarked(Picker::SubtitleSection, 0));
    EXPECT_FALSE(picker->isMarked(Picker::AudioTrackSection, 0)) << "a known code wins over the receiver";
    // Neither of these points at a row: the first names no list, the second asks for row 9 of two.
    // The report that follows shows that the earlier choices survive them.
    picker->select(Picker::MaxSections, 0);
    picker->select(Picker::AudioTrackSection, 9);
    picker->doneButtonPressed();
    // Row 0 is "None", so the second report has an empty subtitle code while the audio choice
    // stays as it was.
    picker->select(Picker::SubtitleSection, 0);
    picker->doneButtonPressed();
    // Two presses of Done give two reports; the select calls between them add none.
    EXPECT_EQ(listener->reports,
              (std::vector<std::pair<std::string, std::string>>{{"sv_vtlm", "Svenska"}, {"", "Svenska"}}));
}

TEST_F(PickerTest, OneAudioTrackIsNoChoiceAndThePassedCodesAreKept) {
    // With one track the audio list is empty and the selected track is that track, "Original",
    // even though "Svenska" was passed. The code "en" is kept although no subtitle record carries
    // it.
    auto single = Picker::makeWithVLMediaSubtitles({}, {track("Original")}, "en", "Svenska");
    EXPECT_TRUE(single->availableAudioTracks().empty());
    EXPECT_EQ(single->selectedAudioTrack(), "Original");
    EXPECT_EQ(single->selectedSubtitle(), "en");
    EXPECT_EQ(single->availableSubtitles().size(), 1u) << "only \"None\"";

    // The same picker built from a stream's media options, which bring their own display names.
    // The lower-case "svenska" is there to show how case affects the sorting.
    auto options = Picker::makeWithSubtitleAVMediaOptions(
        {std::make_shared<media::MediaSelectionOption>(media::kMediaTypeSubtitle, "svenska", "sv", "s/sv"),
         std::make_shared<media::MediaSelectionOption>(media::kMediaTypeSubtitle, "English", "en", "s/en")},
        {std::make_shared<media::MediaSelectionOption>(media::kMediaTypeAudio, "Svenska", "sv", "a/sv"),
         std::make_shared<media::MediaSelectionOption>(media::kMediaTypeAudio, "English", "en", "a/en")},
        "sv", "English");
    EXPECT_EQ(
        names(options->availableSubtitles()),
        (std::vector<std::string>{options->availableSubtitles().front().displayName, "English", "svenska"}))
        << "upper case sorts before lower case";
    EXPECT_EQ(options->availableSubtitles()[2].languageCode, "sv");
    EXPECT_EQ(options->availableAudioTracks()[0].title, "English");
    EXPECT_EQ(options->selectedAudioTrack(), "English");
    // The two choices are matched differently: audio by title, so "English" marks row 0, and
    // subtitles by language code, so "sv" marks row 2, after "None" and "English".
    EXPECT_TRUE(options->isMarked(Picker::AudioTrackSection, 0));
    EXPECT_TRUE(options->isMarked(Picker::SubtitleSection, 2));
}

}  // namespace

// ---- The screen, through the driver ----

namespace screen {

// The screen is built by show() and not during set-up, so a test can pick its device and
// orientation and start again with another.
class PickerScreenTest : public vtest::AppFixture {
  protected:
    void TearDown() override {
        // The window is hidden and released before the shared application is reset, and the base
        // fixture is torn down last.
        if (window_) window_->setHidden(true);
        window_.reset();
        ui::Application::shared().resetForTesting();
        AppFixture::TearDown();
    }
    void show(fnd::ScreenEnvironment screen, fnd::InterfaceOrientation orientation,
              std::vector<std::shared_ptr<VLMediaAudioTrack>> tracks) {
        // On a second call the earlier window must go first, or two would be showing. The screen
        // and orientation are then set before the new window is created, so the layout starts out
        // with the right size.
        if (window_) window_->setHidden(true);
        fnd::Device::current().setScreen(screen);
        ui::Application::shared().resetForTesting();
        ui::Application::shared().setStatusBarOrientation(orientation);
        // Over the video: a dark, striped stand-in for the picture.
        root_ = ui::ViewController::create();
        window_ = ui::Window::create();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        root_->view()->setBackgroundColor(gfx::Color::fromRGBA(0.12, 0.14, 0.18));
        // The subtitle choice is passed in, so the "Svenska" subtitle row starts out marked. The
        // audio choice is empty, which leaves that mark to the enabled track, if there is one.
        picker_ = Picker::makeWithVLMediaSubtitles({subtitle("sv_vtlm"), subtitle("en"), subtitle("fi")},
                                                   std::move(tracks), "sv_vtlm", "");
        listener_ = std::make_shared<Listener>();
        picker_->setSubtitleAudioDelegate(listener_);
        auto navigation = ui::NavigationController::create(picker_);
        // The clear background and the over-full-screen style keep the root view visible behind
        // the picker. The tests that look for the picture or the toolbar showing through depend on
        // both.
        navigation->view()->setBackgroundColor(gfx::Color::clear());
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
        root_->presentViewController(navigation, false);
        settle();
    }
    // Null when the list has no cell at that place or the cell is of another class, so callers
    // check the result or let a test fail on it.
    std::shared_ptr<SubtitleAndAudioCollectionViewCell> cell(std::size_t section, std::size_t item) {
        return std::dynamic_pointer_cast<SubtitleAndAudioCollectionViewCell>(
            picker_->collectionView()->cellForItemAtIndexPath(ui::IndexPath{section, item}));
    }
    // The text of every shown row and whether it is marked, in index-path order.
    std::vector<std::string> rows() {
        // A missing cell becomes "?" and keeps its place, so a failed comparison shows which row
        // was absent. A blank grid cell gives an empty string instead.
        std::vector<std::string> out;
        auto list = picker_->collectionView();
        for (std::size_t s = 0; s < list->numberOfSections(); ++s)
            for (std::size_t i = 0; i < list->numberOfItemsInSection(s); ++i) {
                auto c = cell(s, i);
                if (!c) {
                    out.push_back("?");
                    continue;
                }
                out.push_back(c->languageLabel()->text() + (c->isMarked() ? " *" : ""));
            }
        return out;
    }
    // A missing header gives an empty list, which fails the comparison with the expected titles
    // instead of reading through a null pointer.
    std::vector<std::string> headerTitles(std::size_t section) {
        auto header = std::dynamic_pointer_cast<MultiSectionedHeader>(
            picker_->collectionView()->supplementaryViewForElementKind(
                ui::kCollectionElementKindSectionHeader, ui::IndexPath{section, 0}));
        std::vector<std::string> out;
        if (header)
            for (const auto& label : header->labels()) out.push_back(label->text());
        return out;
    }
    // The drawn pixel under a point (at the drawing's scale) is the colour, to within one step a channel.
    static void expectColour(const gfx::Image& drawn, gfx::Point at, const gfx::Color& colour, double scale,
                             const std::string& where) {
        // Turns a channel from the 0 to 1 range into 0 to 255 with rounding: 0.85 gives 216.75,
        // hence 217.
        auto channel = [](double value) { return static_cast<int>(std::lround(value * 255)); };
        // Points become pixels by scaling and cutting off the fraction, so at scale 2 a height of
        // 30.5 reads pixel row 61.
        const auto pixel = drawn.pixel(static_cast<int>(at.x * scale), static_cast<int>(at.y * scale));
        EXPECT_NEAR(pixel.r, channel(colour.r), 1) << where;
        EXPECT_NEAR(pixel.g, channel(colour.g), 1) << where;
        EXPECT_NEAR(pixel.b, channel(colour.b), 1) << where;
    }
    void snapshot(const std::string& name) {
        // Pictures go to the directory named by this variable, or to the fixture's home directory
        // when it is unset. The test checks that the file was written and does not compare its
        // contents.
        const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR");
        const std::filesystem::path path = std::filesystem::path(dir ? dir : home()) / name;
        EXPECT_TRUE(ui::writeKeyWindowPNG(path.string())) << path;
    }

    ui::Driver driver_{ui::Application::shared()};
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<Picker> picker_;
    std::shared_ptr<Listener> listener_;
};

using Orientation = fnd::InterfaceOrientation;

TEST_F(PickerScreenTest, PortraitStacksTheListsATapMovesTheMarkAndDoneReports) {
    show(fnd::ScreenEnvironment::phone375x667(), Orientation::Portrait,
         {track("Svenska"), track("Original", true)});
    EXPECT_TRUE(driver_.exists(ui::Query::text("Subtitles and Audio")));
    EXPECT_EQ(picker_->collectionView()->numberOfSections(), 2u);
    EXPECT_EQ(headerTitles(0), (std::vector<std::string>{"SUBTITLES"}));
    EXPECT_EQ(headerTitles(1), (std::vector<std::string>{"AUDIO"}));
    // Section by section: four subtitle rows, then two audio rows. The subtitle mark comes from
    // the code passed in show(), the audio mark from the enabled track.
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"None", "English", "Suomi", "Svenska *", "Original *", "Svenska"}));
    const auto size = cell(0, 0)->frame().size;
    EXPECT_EQ(size.width, 375);
    EXPECT_GT(size.height, 30);
    snapshot("picker-phone-portrait.png");

    ASSERT_TRUE(driver_.tap(ui::Query::text("None")));
    // Tapped by cell and not by text, because "Svenska" appears in both lists. Section 1, row 1 is
    // the audio one.
    ASSERT_TRUE(driver_.tap(cell(1, 1)));
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"None *", "English", "Suomi", "Svenska", "Original", "Svenska *"}));
    EXPECT_TRUE(listener_->reports.empty()) << "nothing is reported before Done";
    ASSERT_TRUE(driver_.tap(ui::Query::text("Done")));
    EXPECT_EQ(listener_->reports, (std::vector<std::pair<std::string, std::string>>{{"", "Svenska"}}));
    EXPECT_TRUE(picker_->presentingViewController()) << "the screen never dismisses itself";

    // Without an audio list (one track is no choice): one section.
    show(fnd::ScreenEnvironment::phone375x667(), Orientation::Portrait, {track("Svenska")});
    EXPECT_EQ(picker_->collectionView()->numberOfSections(), 1u);
    // The mark on "Svenska" is the subtitle's; the single audio track has no row here.
    EXPECT_EQ(rows(), (std::vector<std::string>{"None", "English", "Suomi", "Svenska *"}));
}

TEST_F(PickerScreenTest, LandscapePutsTheListsSideBySideAndRotationSwitchesBack) {
    // Five audio tracks against four subtitle rows, so the last line of the grid has nothing on
    // its left.
    show(fnd::ScreenEnvironment::phone375x667(), Orientation::LandscapeLeft,
         {track("Svenska"), track("Original", true), track("English"), track("Deutsch"), track("Suomi")});
    auto list = picker_->collectionView();
    ASSERT_EQ(list->numberOfSections(), 1u);
    // The longer list sets the number of lines: five lines of two cells make ten items.
    EXPECT_EQ(list->numberOfItemsInSection(0), 10u);
    EXPECT_EQ(headerTitles(0), (std::vector<std::string>{"SUBTITLES", "AUDIO"}));
    // The lists alternate: item 2r is subtitle row r and item 2r + 1 is audio row r. Item 5 is
    // therefore audio row 2, "Original", and item 8, subtitle row 4, is blank.
    EXPECT_EQ(rows(), (std::vector<std::string>{"None", "Deutsch", "English", "English", "Suomi",
                                                "Original *", "Svenska *", "Suomi", "", "Svenska"}));
    const double width = list->frame().size.width;
    EXPECT_EQ(width, 667);
    // 667 / 2 - 1 gives 332.5 points.
    EXPECT_EQ(cell(0, 0)->frame().size.width, width / 2 - 1) << "half less the line spacing";
    EXPECT_LT(cell(0, 0)->frame().minX(), 1);
    EXPECT_GT(cell(0, 1)->frame().minX(), width / 2 - 1) << "audio on the right";
    snapshot("picker-phone-landscape.png");

    // A blank grid cell is no choice.
    ASSERT_TRUE(driver_.tap(cell(0, 8)));
    // Item 9 is audio row 4, "Svenska". The tap on the blank item 8 just before it must leave the
    // subtitle as it was.
    ASSERT_TRUE(driver_.tap(cell(0, 9)));
    EXPECT_EQ(picker_->selectedAudioTrack(), "Svenska");
    EXPECT_EQ(picker_->selectedSubtitle(), "sv_vtlm");

    // Rotation reaches the picker through the status bar's orientation, and the layout has to
    // settle before the same list is read again.
    ui::Application::shared().setStatusBarOrientation(Orientation::Portrait);
    settle();
    EXPECT_EQ(list->numberOfSections(), 2u) << "stacked again";
    // The audio mark follows the track chosen in the grid, now row 4 of its own section, and does
    // not fall back to the enabled "Original".
    EXPECT_EQ(rows(), (std::vector<std::string>{"None", "English", "Suomi", "Svenska *", "Deutsch", "English",
                                                "Original", "Suomi", "Svenska *"}));
}

TEST_F(PickerScreenTest, TabletPicturesAndTheHeaderWidth) {
    for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
        show(fnd::ScreenEnvironment::pad768x1024(orientation), orientation,
             {track("Svenska"), track("Original", true), track("English")});
        auto list = picker_->collectionView();
        auto layout = list->collectionViewLayout();
        auto reference = picker_->referenceSizeForHeaderInSection(*list, *layout, 0);
        // The picker may return no size, so this is checked before the width is read.
        ASSERT_TRUE(reference);
        EXPECT_EQ(reference->width, list->frame().size.width / 2) << "half the width on a tablet";
        snapshot(orientation == Orientation::Portrait ? "picker-tablet-portrait.png"
                                                      : "picker-tablet-landscape.png");
    }
}

// The picker's bar lies over the player's top toolbar (its Done and CC): drawn, the bar is its own
// colour all over, nothing of the toolbar through it, on a phone and on a tablet either way up.
TEST_F(PickerScreenTest, NothingOfThePlayersToolbarShowsThroughTheBar) {
    const std::pair<fnd::ScreenEnvironment, Orientation> screens[] = {
        {fnd::ScreenEnvironment::phone375x667(), Orientation::Portrait},
        {fnd::ScreenEnvironment::pad768x1024(), Orientation::Portrait},
        {fnd::ScreenEnvironment::pad768x1024(Orientation::LandscapeLeft), Orientation::LandscapeLeft},
    };
    for (const auto& [screen, orientation] : screens) {
        show(screen, orientation, {track("Svenska"), track("Original", true)});
        SCOPED_TRACE(window_->bounds().width());
        // The toolbar's white titles, at its two ends, under the bar.
        for (double x : {0.0, window_->bounds().width() - 80}) {
            // Each block covers 80 points across and runs from 20 to 64 down. The pixels read
            // later, 20 points in from either side at height 30, lie over a block, so a bar that
            // let anything through would come out lighter than its tint.
            auto title = ui::View::create(gfx::Rect{x, 20, 80, 44});
            title->setBackgroundColor(gfx::Color::white());
            root_->view()->addSubview(title);
        }
        auto bar = picker_->navigationController()->navigationBar();
        ASSERT_TRUE(bar->barTintColor());
        const gfx::Color tint = *bar->barTintColor();
        // The blocks were added after show() had settled, so the window is laid out again before
        // it is drawn.
        window_->layoutIfNeeded();
        auto drawn = ui::render(*window_, 1);
        ASSERT_TRUE(drawn);
        for (int x : {20, static_cast<int>(window_->bounds().width()) - 20})
            expectColour(*drawn, {double(x), 30}, tint, 1, "at " + std::to_string(x));
        // The widths are 375, 768 and 1024, so no picture overwrites another from this loop.
        snapshot("picker-bar-" + std::to_string(static_cast<int>(window_->bounds().width())) + ".png");
    }
}

// The picker lies over the moving picture: drawn over a bright one, its header strip and the 1-point
// gaps between its rows (and between the grid's two columns) are the theme's opaque grey, nothing of
// the picture between them, and the rows stay the theme's background, so the gaps read as dividers.
// Below the last row the backing ends: the picture shows there as before, across the whole width.
TEST_F(PickerScreenTest, NothingOfThePictureShowsBetweenTheRowsOrUnderTheHeader) {
    const std::pair<fnd::ScreenEnvironment, Orientation> screens[] = {
        {fnd::ScreenEnvironment::phone375x667(), Orientation::Portrait},
        {fnd::ScreenEnvironment::phone375x667(), Orientation::LandscapeLeft},
        {fnd::ScreenEnvironment::pad768x1024(), Orientation::Portrait},
        {fnd::ScreenEnvironment::pad768x1024(Orientation::LandscapeLeft), Orientation::LandscapeLeft},
    };
    // At two pixels to a point a 1-point gap is two pixels thick, so a sample half a point into it
    // lands inside the gap and not on a neighbouring row.
    constexpr double kScale = 2;
    const gfx::Color picture = gfx::Color::fromRGBA(1, 0.85, 0);
    for (const auto& [screen, orientation] : screens) {
        show(screen, orientation, {track("Svenska"), track("Original", true), track("English")});
        const bool grid = orientation == Orientation::LandscapeLeft;
        SCOPED_TRACE(std::to_string(static_cast<int>(window_->bounds().width())) + (grid ? " grid" : ""));
        // show() paints the root view dark, so the bright colour has to be set after it and before
        // drawing.
        root_->view()->setBackgroundColor(picture);
        window_->layoutIfNeeded();
        auto drawn = ui::render(*window_, kScale);
        ASSERT_TRUE(drawn);
        auto list = picker_->collectionView();
        // Converting to no particular view gives window coordinates, which match the drawn image
        // because the whole window is rendered.
        auto onScreen = [&](const std::shared_ptr<ui::View>& view) {
            return view->convertRectToView(view->bounds(), nullptr);
        };
        auto expect = [&](gfx::Point at, const gfx::Color& colour, const std::string& where) {
            expectColour(*drawn, at, colour, kScale, where);
        };
        const gfx::Color backing = picker_->theme()->colorForAssestBackground();
        const gfx::Color rows = picker_->theme()->defaultBackgroundColor();
        ASSERT_NE(backing, rows) << "a divider the rows' own colour would not show";

        auto header = list->supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader,
                                                            ui::IndexPath{0, 0});
        ASSERT_TRUE(header);
        const gfx::Rect strip = onScreen(header);
        // Beside the titles, at both ends of the strip (a tablet's header is half the list wide).
        expect({strip.minX() + 5, strip.midY()}, backing, "header strip, leading end");
        expect({onScreen(list).maxX() - 5, strip.midY()}, backing, "header strip, trailing end");

        // Rows one above the other: the first two of the subtitles' list.
        const std::size_t below = grid ? 2 : 1;
        const gfx::Rect upper = onScreen(cell(0, 0));
        // In the grid the item after the first is the audio cell beside it, so the next subtitle
        // down is two items on.
        const gfx::Rect lower = onScreen(cell(0, below));
        // The samples below assume a gap of exactly 1 point, so the test stops here if the spacing
        // differs.
        ASSERT_NEAR(lower.minY() - upper.maxY(), 1, 1e-9) << "the spacing stays";
        expect({upper.midX(), upper.maxY() + 0.5}, backing, "gap between rows");
        // Read above the row's middle line. In a row more than 30 points high, 14 points up is
        // still inside the row.
        expect({upper.midX(), upper.midY() - 14}, rows, "a row");
        if (grid) {
            const gfx::Rect right = onScreen(cell(0, 1));
            // Without a real space between the columns, the midpoint taken next would fall on a
            // cell and not in a gap.
            ASSERT_GT(right.minX(), upper.maxX());
            expect({(upper.maxX() + right.minX()) / 2, upper.midY()}, backing, "gap between columns");
        }

        // From just under the last row (the grid's right-hand one shares its line) to the screen's foot.
        const std::size_t lastSection = list->numberOfSections() - 1;
        // In the grid, four subtitles and three tracks make eight items, so the last one is the
        // blank cell beside the fourth subtitle. Its lower edge is still the edge of that line.
        auto lastRow = cell(lastSection, list->numberOfItemsInSection(lastSection) - 1);
        ASSERT_TRUE(lastRow);
        const double end = onScreen(lastRow).maxY();
        const double foot = window_->bounds().height();
        // Ten points of room keep the three heights in order and clear of the rows: the lowest, 2
        // points above the foot, is then more than 8 points below the last row.
        ASSERT_LT(end + 10, foot) << "room below the rows";
        const gfx::Rect across = onScreen(list);
        // Starting 1.5 points down goes past the width of one more gap, so a backing that ran on
        // beyond that would be caught.
        for (double y : {end + 1.5, (end + foot) / 2, foot - 2})
            for (double x : {across.minX() + 5, across.midX(), across.maxX() - 5})
                expect({x, y}, picture,
                       "below the last row, at " + std::to_string(int(x)) + "," + std::to_string(int(y)));
        snapshot("picker-over-picture-" + std::to_string(static_cast<int>(window_->bounds().width())) +
                 ".png");
    }
}

// Labels share the header with equal widths; the last one ends 15 points inside the trailing edge,
// and over the grid each title starts 15 points into its half.
TEST_F(PickerScreenTest, HeaderLabelsStayInsideTheHeader) {
    // An odd width makes the halves fractional: 401 / 2 is 200.5, so the second title should start
    // near 215.5 and end at 386.
    auto header = ui::View::create<MultiSectionedHeader>(gfx::Rect{0, 0, 401, 40});
    header->configure({"SUBTITLES", "AUDIO"});
    header->layoutIfNeeded();
    ASSERT_EQ(header->labels().size(), 2u);
    const auto first = header->labels()[0]->frame();
    const auto second = header->labels()[1]->frame();
    EXPECT_EQ(first.minX(), 15);
    EXPECT_EQ(second.size.width, first.size.width);
    EXPECT_NEAR(second.minX(), 401.0 / 2 + 15, 0.5);
    EXPECT_EQ(second.maxX(), 401 - 15);
    // Measured with two titles and kept, to compare with the height for one.
    const double twoHigh = header->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize).height;

    header->configure({"SUBTITLES"});
    header->layoutIfNeeded();
    // Configuring again replaces the earlier labels and does not add to them.
    ASSERT_EQ(header->labels().size(), 1u);
    EXPECT_EQ(header->labels()[0]->frame().minX(), 15);
    // A single title gets the full width between the margins, from 15 to 386.
    EXPECT_EQ(header->labels()[0]->frame().maxX(), 401 - 15);
    EXPECT_EQ(header->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize).height, twoHigh);
    // The height is one label's own height plus 20 points, whether there are one or two titles.
    EXPECT_EQ(twoHigh, header->labels()[0]->intrinsicContentSize().height + 20);
}

}  // namespace screen
