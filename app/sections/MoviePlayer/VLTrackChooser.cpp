/*
 * Matches a subtitle and an audio choice against the tracks of the current title and applies them
 * to the player on the device or to the cast receiver. The methods that act on playback ask
 * target() anew where the title plays, and a device player is tried before a receiver. The user
 * defaults are the shared state: choose writes them, and the applyRemembered methods and
 * deviceMarks read them back later. On the device a subtitle is known by its language code and an
 * audio track by its title, while the receiver's tracks come from the item's own records.
 */
#include "MoviePlayer/VLTrackChooser.h"

#include "API/VLHTTPClient.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLItem.h"
#include "Model/VLMediaAudioTrack.h"
#include "Model/VLMediaSubtitle.h"
#include "MoviePlayer/AVMediaSelectionOption+VLHelper.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "Utilities/NSLocale+ISO639_2.h"
#include "foundation/Locale.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"

namespace {

bool endsWith(const std::string& text, std::string_view suffix) {
    // The size test must come first: for "sv" against "_vtlm" the unsigned 2 - 5 would wrap and
    // compare would throw.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// No value removes the key, while an empty string is stored as such; the matching functions above
// treat both as no choice.
void storeDefault(std::string_view key, const std::optional<std::string>& value) {
    auto& defaults = fnd::UserDefaults::standard();
    if (value)
        defaults.setString(key, *value);
    else
        defaults.removeObjectForKey(key);
}

}  // namespace

// Returns the first match in the group's order, or null. The flag decides what the code is
// compared with: the option's language code for subtitles, its title for audio.
media::MediaSelectionOptionPtr VLTrackChooser::matchingTrackOption(const media::MediaSelectionGroupPtr& group,
                                                                   const std::optional<std::string>& code,
                                                                   bool bySubtitleCode) {
    // An empty code is no choice ("none"): it never matches an option without a language or title.
    if (!group || !code || code->empty()) return nullptr;
    for (const auto& option : group->options())
        if (option &&
            (bySubtitleCode ? VLHelper::vtlm_languageCode(*option) : VLHelper::title(*option)) == *code)
            return option;
    return nullptr;
}

// Searches twice, so that an exact match late in the list wins over an earlier record that merely
// names the same language. With records "sv" and "sv_vtlm" the code "sv_vtlm" gives the second
// one.
std::shared_ptr<VLMediaSubtitle> VLTrackChooser::matchingSubtitleRecord(
    const VLItem& item, const std::optional<std::string>& code) {
    if (!code || code->empty()) return nullptr;
    const auto& records = item.subtitles();
    for (const auto& record : records)
        if (record && record->lang() == *code) return record;
    // The remembered code is in the device's form ("sv_vtlm"); the title's records may name the same
    // language bare ("sv").
    const std::string language = VLHelper::vtlm_languageCodeForCode(*code);
    // Without this return, a code that has no device form would match a record that has none
    // either.
    if (language.empty()) return nullptr;
    for (const auto& record : records)
        if (record && VLHelper::vtlm_languageCodeForCode(record->lang()) == language) return record;
    return nullptr;
}

// Accepts a value only with one of the two suffixes, and returns it unchanged: "sv_vtlm" is taken
// up, but "None" and a bare "sv" give nothing.
std::optional<std::string> VLTrackChooser::subtitleFromServerSetting(
    const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    if (fnd::lowercase(*value) == "none") return std::nullopt;
    if (endsWith(*value, "_vtlm") || endsWith(*value, "_vantorsolara")) return value;
    return std::nullopt;
}

void VLTrackChooser::choose(const std::optional<std::string>& subtitle,
                            const std::optional<std::string>& audioTrack) {
    // Both wishes are stored before a target is looked for, so they are remembered even if nothing
    // is playing or the title lacks the track. A match below may then rewrite them in the form
    // that later lookups expect.
    storeDefault(kVLLastSelectedSubtitleDefaultsKey, subtitle);
    storeDefault(kVLLastSelectedAudioTrackDefaultsKey, audioTrack);
    const auto now = target();
    if (const auto& native = now.device) {
        auto option = matchingTrackOption(native->subtitleGroup(), subtitle, true);
        if (option) storeDefault(kVLLastSelectedSubtitleDefaultsKey, VLHelper::vtlm_languageCode(*option));
        // A null option is passed on too, so a choice without a match still reaches the player.
        // applyRememberedOnDevice differs: it makes no call when nothing matches.
        native->selectMediaOption(option, native->subtitleGroup());
        auto audio = matchingTrackOption(native->audioGroup(), audioTrack, false);
        if (audio) storeDefault(kVLLastSelectedAudioTrackDefaultsKey, VLHelper::title(*audio));
        native->selectMediaOption(audio, native->audioGroup());
    } else if (const auto& manager = now.receiver; manager && now.item) {
        // No match sends nothing, which switches the receiver's subtitles (or dubbing) off.
        if (auto chosen = matchingSubtitleRecord(*now.item, subtitle)) {
            manager->setSubtitleWithURL(chosen->url(), chosen->lang());
            // Remembered in the device's form, which the device, the back end's settings and the
            // check at launch all read.
            storeDefault(kVLLastSelectedSubtitleDefaultsKey,
                         VLHelper::vtlm_languageCodeForCode(chosen->lang()));
        } else {
            manager->setSubtitleWithURL(std::nullopt, std::nullopt);
        }
        std::shared_ptr<VLMediaAudioTrack> track;
        if (audioTrack)
            for (const auto& record : now.item->audioTracks())
                if (record && record->name() == *audioTrack) track = record;  // the last of that name
        if (track) {
            // Kept by name, as the picker marks audio rows and the receiver's own reports name them.
            manager->setAudioTrackMessage(track->chromecastDubbingJSON(), track->name());
            // The receiver's track has a key of its own; the general audio key keeps the name
            // stored at the top.
            storeDefault(kVLLastSelectedChromecastAudioTrackDefaultsKey, track->name());
        } else {
            manager->setAudioTrackMessage(std::nullopt, std::nullopt);
        }
    }
    fnd::UserDefaults::standard().synchronize();
}

// choose has to run first, because it may rewrite the subtitle key that is read next. A receiver
// record "sv" is remembered as "sv_vtlm", and that form is sent. Empty strings stay empty in the
// defaults but go to the back end as "none".
void VLTrackChooser::chooseAndStore(const std::string& subtitle, const std::string& audioTrack) {
    choose(subtitle, audioTrack);
    // The subtitle as remembered: a receiver's record may name it without the suffix that the
    // settings must carry to be taken up again.
    const std::string remembered =
        fnd::UserDefaults::standard().stringForKey(kVLLastSelectedSubtitleDefaultsKey).value_or(subtitle);
    if (auto client = VLHTTPClient::sharedClient())
        client->updateSettings(
            fnd::Dictionary{{"subtitle", remembered.empty() ? std::string("none") : remembered},
                            {"audioTrack", audioTrack.empty() ? std::string("none") : audioTrack}},
            nullptr);
}

// Subtitle and audio are restored independently: a missing subtitle match does not stop the audio
// part, and without any match the player's selection is left as it is.
void VLTrackChooser::applyRememberedOnDevice() {
    const auto native = target().device;
    if (!native) return;
    auto& defaults = fnd::UserDefaults::standard();
    if (auto code = defaults.stringForKey(kVLLastSelectedSubtitleDefaultsKey); code && !code->empty())
        if (auto option = matchingTrackOption(native->subtitleGroup(), code, true))
            native->selectMediaOption(option, native->subtitleGroup());

    auto group = native->audioGroup();
    if (!group) return;
    const auto remembered = defaults.stringForKey(kVLLastSelectedAudioTrackDefaultsKey);
    const std::string language = fnd::Locale::languageCode(fnd::Locale::currentLocaleIdentifier());
    media::MediaSelectionOptionPtr winner;
    // A remembered title ends the search at once, wherever it stands in the group. A language
    // match only becomes the candidate and the loop goes on, so of two options with the current
    // language the later one wins.
    for (const auto& option : group->options()) {
        if (!option) continue;
        if (remembered && !remembered->empty() && VLHelper::title(*option) == *remembered) {
            winner = option;
            break;
        }
        if (option->localeIdentifier() == language) winner = option;
    }
    if (!winner) return;
    native->selectMediaOption(winner, group);
    // An option without a title has nothing to remember.
    const std::string title = VLHelper::title(*winner);
    // The winner's title replaces the remembered one even when it won by language alone, so the
    // next title starts from this track.
    storeDefault(kVLLastSelectedAudioTrackDefaultsKey,
                 title.empty() ? std::nullopt : std::optional<std::string>(title));
}

void VLTrackChooser::applyRememberedOnReceiver() {
    const auto now = target();
    const auto& manager = now.receiver;
    if (!manager || !now.item) return;
    auto& defaults = fnd::UserDefaults::standard();
    // Without a matching record no subtitle message is sent, whereas choose sends an empty one in
    // that case.
    if (auto subtitle =
            matchingSubtitleRecord(*now.item, defaults.stringForKey(kVLLastSelectedSubtitleDefaultsKey)))
        manager->setSubtitleWithURL(subtitle->url(), subtitle->lang());

    const auto remembered = defaults.stringForKey(kVLLastSelectedAudioTrackDefaultsKey);
    // The records' languages are compared in ISO 639-2 form, three letters such as "swe", unlike
    // the device path with its locale language code.
    const std::string language =
        VLLocaleISO639_2::ISO639_2LanguageCode(fnd::Locale::currentLocaleIdentifier());
    std::shared_ptr<VLMediaAudioTrack> winner;
    for (const auto& track : now.item->audioTracks()) {
        if (!track) continue;
        if (remembered && track->name() == *remembered) {
            winner = track;
            break;
        }
        if (track->lang() == language) winner = track;
    }
    if (!winner) return;
    manager->setAudioTrackMessage(winner->chromecastDubbingJSON(), winner->name());
    // Only the receiver's key is written, so a fallback by language does not overwrite the audio
    // choice remembered for the device.
    defaults.setString(kVLLastSelectedChromecastAudioTrackDefaultsKey, winner->name());
}

bool VLTrackChooser::offersChoice(const media::MediaSelectionGroupPtr& subtitles,
                                  const media::MediaSelectionGroupPtr& audioTracks) const {
    const auto now = target();
    if (now.onDevice) return VLNativeVideoPlayer::hasTrackChoice(subtitles, audioTracks);
    // One subtitle is already a choice, since it can be on or off, but audio needs two tracks. A
    // title with one audio track and no subtitles offers nothing, and neither does a missing item.
    return now.item && (!now.item->subtitles().empty() || now.item->audioTracks().size() > 1);
}

// Works out which rows to mark from the stored choices, not from the player's current selection. A
// stored value counts only if this title has a matching option; otherwise the group's default is
// marked. With "sv_vtlm" stored and a group holding only a default "en_vtlm", the mark is
// "en_vtlm". Without a default the mark keeps its initial value.
VLTrackChooser::Marks VLTrackChooser::deviceMarks() const {
    Marks marks;
    const auto native = target().device;
    if (!native) return marks;
    auto& defaults = fnd::UserDefaults::standard();
    const auto subtitles = native->subtitleGroup();
    const auto audio = native->audioGroup();
    if (auto stored = defaults.stringForKey(kVLLastSelectedSubtitleDefaultsKey);
        stored && matchingTrackOption(subtitles, stored, true))
        marks.subtitle = *stored;
    else if (subtitles && subtitles->defaultOption())
        marks.subtitle = VLHelper::vtlm_languageCode(*subtitles->defaultOption());
    if (auto stored = defaults.stringForKey(kVLLastSelectedAudioTrackDefaultsKey);
        stored && matchingTrackOption(audio, stored, false))
        marks.audioTrack = *stored;
    else if (audio && audio->defaultOption())
        marks.audioTrack = VLHelper::title(*audio->defaultOption());
    return marks;
}
