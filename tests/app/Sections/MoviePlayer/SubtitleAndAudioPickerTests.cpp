// The subtitle and audio picker: its lists and the reported choice.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "Model/VLMediaAudioTrack.h"
#include "Model/VLMediaSubtitle.h"
#include "Sections/MoviePlayer/SubtitleAndAudioCollectionViewController.h"
#include "media/MediaSelection.h"

namespace {

// Builds pickers from fixed records and checks what they list, mark and report. A picker comes
// from one of two factories, model records or media selection options, with the initial subtitle
// and audio codes as the last two arguments. Its state is then read through its lists and
// isMarked. A select changes only the marks, and the delegate hears of the choice on
// doneButtonPressed, so the first test drives both and compares the listener's record.
class PickerTest : public vtest::AppFixture {};

using Picker = SubtitleAndAudioCollectionViewController;

class Listener : public SubtitleAndAudioCollectionViewControllerDelegate {
  public:
    // One pair per report in call order, subtitle first, so a test checks the number of reports
    // along with their content.
    std::vector<std::pair<std::string, std::string>> reports;
    void subtitleAndAudioViewControllerDidSelect(Picker&, const std::string& subtitle,
                                                 const std::string& audioTrack) override {
        reports.emplace_back(subtitle, audioTrack);
    }
};

std::shared_ptr<VLMediaSubtitle> subtitle(const std::string& lang) {
    // The record carries only a code, so an expected name such as "Suomi" for "fi" has to be
    // derived from it by the picker.
    return VLMediaSubtitle::modelWithDictionary(fnd::Value::dictionary({{"lang", lang}}));
}
std::shared_ptr<VLMediaAudioTrack> track(const std::string& name, bool enabled = false) {
    // The language is the same for every track made here, so the tests tell tracks apart by name
    // and by the enabled flag alone.
    return VLMediaAudioTrack::modelWithDictionary(
        fnd::Value::dictionary({{"name", name}, {"language", "sv"}, {"enabled", enabled}}));
}
std::vector<std::string> names(const std::vector<Picker::MediaItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.displayName);
    return out;
}

TEST_F(PickerTest, TheItemsRecordsAreListedByNameWithNoneFirstAndTheChoiceIsReportedOnDone) {
    // The subtitles go in as sv, en, fi and the tracks as Svenska, Original, so neither list
    // passes its check unless it is sorted. Both codes are empty: nothing is chosen yet.
    auto picker = Picker::makeWithVLMediaSubtitles({subtitle("sv_vtlm"), subtitle("en"), subtitle("fi")},
                                                   {track("Svenska"), track("Original", true)}, "", "");
    // The first name is read back from the picker, so the check does not depend on the wording of
    // that entry; its empty code below identifies it.
    EXPECT_EQ(names(picker->availableSubtitles()),
              (std::vector<std::string>{picker->availableSubtitles().front().displayName, "English", "Suomi",
                                        "Svenska"}));
    EXPECT_TRUE(picker->availableSubtitles().front().languageCode.empty()) << "\"None\" first";
    EXPECT_EQ(picker->availableSubtitles()[3].languageCode, "sv_vtlm");
    EXPECT_EQ(names(picker->availableAudioTracks()), (std::vector<std::string>{"Original", "Svenska"}));

    EXPECT_TRUE(picker->isMarked(Picker::SubtitleSection, 0)) << "no subtitle: \"None\" is marked";
    EXPECT_TRUE(picker->isMarked(Picker::AudioTrackSection, 0)) << "the receiver's active track";
    EXPECT_FALSE(picker->isMarked(Picker::AudioTrackSection, 1));
    EXPECT_FALSE(picker->isMarked(Picker::MaxSections, 0));

    auto listener = std::make_shared<Listener>();
    picker->setSubtitleAudioDelegate(listener);
    picker->select(Picker::SubtitleSection, 3);
    picker->select(Picker::AudioTrackSection, 1);
    EXPECT_TRUE(picker->isMarked(Picker::SubtitleSection, 3));
    EXPECT_FALSE(picker->isMarked(Picker::SubtitleSection, 0));
    EXPECT_FALSE(picker->isMarked(Picker::AudioTrackSection, 0)) << "a known code wins over the receiver";
    // Neither call may change anything: MaxSections names no list, and row 9 lies outside the two
    // audio tracks. The first report therefore still holds "sv_vtlm" and "Svenska".
    picker->select(Picker::MaxSections, 0);
    picker->select(Picker::AudioTrackSection, 9);
    picker->doneButtonPressed();
    // A second done reports the full state again: the subtitle is now the empty code, and the
    // audio choice carries over.
    picker->select(Picker::SubtitleSection, 0);
    picker->doneButtonPressed();
    EXPECT_EQ(listener->reports,
              (std::vector<std::pair<std::string, std::string>>{{"sv_vtlm", "Svenska"}, {"", "Svenska"}}));
}

TEST_F(PickerTest, OneAudioTrackIsNoChoiceAndThePassedCodesAreKept) {
    // The passed "Svenska" matches no track, so the single track's own name is the selection,
    // while "en" stays although no subtitle record has it.
    auto single = Picker::makeWithVLMediaSubtitles({}, {track("Original")}, "en", "Svenska");
    EXPECT_TRUE(single->availableAudioTracks().empty());
    EXPECT_EQ(single->selectedAudioTrack(), "Original");
    EXPECT_EQ(single->selectedSubtitle(), "en");
    EXPECT_EQ(single->availableSubtitles().size(), 1u) << "only \"None\"";

    // Subtitles are matched by language code and audio tracks by title, hence "sv" next to
    // "English" as the passed choice. After sorting these are subtitle row 2, behind "None" and
    // "English", and audio row 0.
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
    EXPECT_TRUE(options->isMarked(Picker::AudioTrackSection, 0));
    EXPECT_TRUE(options->isMarked(Picker::SubtitleSection, 2));
}

}  // namespace
