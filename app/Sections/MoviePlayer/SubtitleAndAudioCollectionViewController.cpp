/*
 * Holds the subtitle and audio lists of a track picker and the user's current choice in each. The
 * two factories turn either media options or the app's own track records into the same MediaItem
 * form, sort them by name and pass them to applyInitialChoice. From then on isMarked and select
 * work on the lists through entry, and select changes only the stored choice. The delegate learns
 * of both choices together, when Done is pressed.
 */
#include "Sections/MoviePlayer/SubtitleAndAudioCollectionViewController.h"

#include <algorithm>

#include "Model/VLMediaAudioTrack.h"
#include "Model/VLMediaSubtitle.h"
#include "Sections/MoviePlayer/AVMediaSelectionOption+VLHelper.h"
#include "Theme/AdultModeTheme.h"
#include "foundation/Bundle.h"
#include "foundation/Locale.h"
#include "foundation/Strings.h"
#include "media/MediaSelection.h"

namespace {

using Picker = SubtitleAndAudioCollectionViewController;

// By Unicode value, case-sensitive: the bytes of UTF-8 sort in that order.
std::vector<Picker::MediaItem> sortedByName(std::vector<Picker::MediaItem> items) {
    // Stable, so items with equal names keep their incoming order. Capitals come before small
    // letters: "Zulu" precedes "apple", as Z is 90 and a is 97.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.displayName < b.displayName; });
    return items;
}

// Call this on a list that is already sorted: sorting afterwards would move "None" from index 0 to
// its alphabetical place. Only the display name is set; the other fields keep their defaults. The
// result has at least one entry, even for empty input.
std::vector<Picker::Subtitle> withNoneFirst(std::vector<Picker::Subtitle> subtitles) {
    Picker::Subtitle none;
    none.displayName = fnd::Bundle::main().localizedString("None");
    subtitles.insert(subtitles.begin(), none);
    return subtitles;
}

std::vector<Picker::MediaItem> fromOptions(const Picker::MediaOptions& options) {
    std::vector<Picker::MediaItem> items;
    for (const auto& option : options) {
        // Null entries are dropped, so an index in the result need not match one in the input.
        if (!option) continue;
        items.push_back({false, VLHelper::vtlm_languageCode(*option),
                         VLHelper::vtlm_localizedDisplayName(*option), VLHelper::title(*option)});
    }
    return sortedByName(std::move(items));
}

std::string replacingAll(std::string text, std::string_view what) {
    // The search resumes where the text was cut: in "en_vtlm" the match at 2 is erased, and the
    // next search from 2 finds nothing and ends the loop. `what` must not be empty, since an empty
    // match removes nothing and the loop would not end.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

}  // namespace

std::shared_ptr<Picker> Picker::makeWithSubtitleAVMediaOptions(const MediaOptions& subtitles,
                                                               const MediaOptions& audioTracks,
                                                               const std::string& selectedSubtitle,
                                                               const std::string& selectedAudioTrack) {
    auto picker = ui::ViewController::create<Picker>();
    picker->applyInitialChoice(makeSubtitlesFromMediaOptions(subtitles),
                               makeAudioTracksFromMediaOptions(audioTracks), selectedSubtitle,
                               selectedAudioTrack);
    return picker;
}

std::shared_ptr<Picker> Picker::makeWithVLMediaSubtitles(
    const std::vector<std::shared_ptr<VLMediaSubtitle>>& subtitles,
    const std::vector<std::shared_ptr<VLMediaAudioTrack>>& audioTracks, const std::string& selectedSubtitle,
    const std::string& selectedAudioTrack) {
    auto picker = ui::ViewController::create<Picker>();
    picker->applyInitialChoice(makeSubtitlesFromMediaSubtitles(subtitles),
                               makeAudioTracksFromMediaAudioTracks(audioTracks), selectedSubtitle,
                               selectedAudioTrack);
    return picker;
}

std::vector<Picker::Subtitle> Picker::makeSubtitlesFromMediaOptions(const MediaOptions& options) {
    return withNoneFirst(fromOptions(options));
}

std::vector<Picker::AudioTrack> Picker::makeAudioTracksFromMediaOptions(const MediaOptions& options) {
    return fromOptions(options);
}

std::vector<Picker::Subtitle> Picker::makeSubtitlesFromMediaSubtitles(
    const std::vector<std::shared_ptr<VLMediaSubtitle>>& records) {
    std::vector<Subtitle> items;
    for (const auto& record : records) {
        if (!record) continue;
        const std::string lang = record->lang();
        // The code is stored unshortened as the selection key; only the display name is made from
        // the shortened one.
        items.push_back({false, lang, displayNameForLanguageCode(lang), lang});
    }
    return withNoneFirst(sortedByName(std::move(items)));
}

std::vector<Picker::AudioTrack> Picker::makeAudioTracksFromMediaAudioTracks(
    const std::vector<std::shared_ptr<VLMediaAudioTrack>>& records) {
    std::vector<AudioTrack> items;
    for (const auto& record : records) {
        if (!record) continue;
        // The name serves both as the text shown and as the title by which a track is selected.
        items.push_back({record->enabled(), record->lang(), record->name(), record->name()});
    }
    return sortedByName(std::move(items));
}

// Both suffixes are removed before the lookup, so "en_vtlm" is looked up as "en". A code the
// locale has no name for is shown as the bare code.
std::string Picker::displayNameForLanguageCode(const std::string& code) {
    const std::string bare = replacingAll(replacingAll(code, "_vtlm"), "_vantorsolara");
    if (auto name = fnd::Locale::displayNameForLanguage(bare)) return fnd::Locale::capitalized(*name, bare);
    return bare;
}

void Picker::applyInitialChoice(std::vector<Subtitle> subtitles, std::vector<AudioTrack> audioTracks,
                                const std::string& subtitle, const std::string& audioTrack) {
    theme_ = AdultModeTheme::singleton();
    availableSubtitles_ = std::move(subtitles);
    availableAudioTracks_ = std::move(audioTracks);
    // One track is no choice: it is reported as it is.
    if (availableAudioTracks_.size() == 1) {
        // Read before the clear, which destroys the item. The caller's audioTrack is ignored here,
        // and the emptied list leaves the audio section without rows, yet Done still reports this
        // title. With no tracks at all the caller's value is kept.
        selectedAudioTrack_ = availableAudioTracks_.front().title;
        availableAudioTracks_.clear();
    } else {
        selectedAudioTrack_ = audioTrack;
    }
    selectedSubtitle_ = subtitle;
}

// Gives null for an unknown section or an index past the end, which callers must check. The
// pointer leads into the list itself and holds only as long as that list is unchanged.
const Picker::MediaItem* Picker::entry(int section, std::size_t index) const {
    const auto* list = section == SubtitleSection     ? &availableSubtitles_
                       : section == AudioTrackSection ? &availableAudioTracks_
                                                      : nullptr;
    return list && index < list->size() ? &(*list)[index] : nullptr;
}

bool Picker::isMarked(int section, std::size_t index) const {
    const MediaItem* item = entry(section, index);
    if (!item) return false;
    // Audio is matched by title and subtitles by language code, so rows that share the key are
    // marked together. While no audio title is selected, the tracks flagged as enabled are marked
    // instead.
    if (section == AudioTrackSection)
        return item->title == selectedAudioTrack_ ||
               (item->isChromecastEnabled && selectedAudioTrack_.empty());
    return item->languageCode == selectedSubtitle_;
}

void Picker::select(int section, std::size_t index) {
    const MediaItem* item = entry(section, index);
    if (!item) return;
    // The else branch can only mean audio, because entry has already returned null for other
    // sections.
    if (section == SubtitleSection)
        selectedSubtitle_ = item->languageCode;
    else
        selectedAudioTrack_ = item->title;
}

void Picker::doneButtonPressed() {
    // Holds the picker through the callback, as the delegate may release it there and still has a
    // reference to it.
    auto self = fnd::sharedSelf(this);
    if (auto delegate = subtitleAudioDelegate())
        delegate->subtitleAndAudioViewControllerDidSelect(*self, selectedSubtitle_, selectedAudioTrack_);
}
