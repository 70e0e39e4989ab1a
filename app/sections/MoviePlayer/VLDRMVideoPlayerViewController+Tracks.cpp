// The subtitle and audio choice: remembered in the user defaults and the back end's settings, applied
// to the on-device engine, and chosen by the user in the picker.
#include "API/VLHTTPClient.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLItem.h"
#include "Model/VLMediaAudioTrack.h"
#include "Model/VLMediaSubtitle.h"
#include "MoviePlayer/AVMediaSelectionOption+VLHelper.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "foundation/Locale.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "media/MediaSelection.h"
#include "ui/NavigationController.h"
#include "ui/Transitioning.h"

namespace {

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void storeDefault(std::string_view key, const std::optional<std::string>& value) {
    auto& defaults = fnd::UserDefaults::standard();
    if (value)
        defaults.setString(key, *value);
    else
        defaults.removeObjectForKey(key);
}

media::MediaSelectionOptionPtr firstMatching(const media::MediaSelectionGroupPtr& group,
                                             const std::optional<std::string>& code, bool bySubtitleCode) {
    return VLDRMVideoPlayerViewController::matchingTrackOption(group, code, bySubtitleCode);
}

}  // namespace

media::MediaSelectionOptionPtr VLDRMVideoPlayerViewController::matchingTrackOption(
    const media::MediaSelectionGroupPtr& group, const std::optional<std::string>& code, bool bySubtitleCode) {
    // An empty code is no choice ("none"): it never matches an option without a language or title.
    if (!group || !code || code->empty()) return nullptr;
    for (const auto& option : group->options())
        if (option &&
            (bySubtitleCode ? VLHelper::vtlm_languageCode(*option) : VLHelper::title(*option)) == *code)
            return option;
    return nullptr;
}

std::optional<std::string> VLDRMVideoPlayerViewController::subtitleFromServerSetting(
    const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    if (fnd::lowercase(*value) == "none") return std::nullopt;
    if (endsWith(*value, "_vtlm") || endsWith(*value, "_vantorsolara")) return value;
    return std::nullopt;
}

void VLDRMVideoPlayerViewController::setSubtitle(const std::optional<std::string>& subtitle,
                                                 const std::optional<std::string>& audioTrack) {
    storeDefault(kVLLastSelectedSubtitleDefaultsKey, subtitle);
    storeDefault(kVLLastSelectedAudioTrackDefaultsKey, audioTrack);
    auto native = std::dynamic_pointer_cast<VLNativeVideoPlayer>(nativePlayer_);
    if (native && currentVideoPlayer_ == nativePlayer_) {
        auto option = firstMatching(native->subtitleGroup(), subtitle, true);
        if (option) storeDefault(kVLLastSelectedSubtitleDefaultsKey, VLHelper::vtlm_languageCode(*option));
        native->selectMediaOption(option, native->subtitleGroup());
        auto audio = firstMatching(native->audioGroup(), audioTrack, false);
        if (audio) storeDefault(kVLLastSelectedAudioTrackDefaultsKey, VLHelper::title(*audio));
        native->selectMediaOption(audio, native->audioGroup());
    } else if (auto manager = castManager(); manager && currentVideoPlayer_ == manager && assetItem_) {
        // No match sends nothing, which switches the receiver's subtitles (or dubbing) off.
        std::shared_ptr<VLMediaSubtitle> chosen;
        if (subtitle)
            for (const auto& record : assetItem_->subtitles())
                if (record && record->lang() == *subtitle) {
                    chosen = record;
                    break;
                }
        if (chosen) {
            manager->setSubtitleWithURL(chosen->url(), chosen->lang());
            storeDefault(kVLLastSelectedSubtitleDefaultsKey, chosen->lang());
        } else {
            manager->setSubtitleWithURL(std::nullopt, std::nullopt);
        }
        std::shared_ptr<VLMediaAudioTrack> track;
        if (audioTrack)
            for (const auto& record : assetItem_->audioTracks())
                if (record && record->name() == *audioTrack) track = record;  // the last of that name
        if (track) {
            manager->setAudioTrackMessage(track->chromecastDubbingJSON(), track->lang());
            storeDefault(kVLLastSelectedChromecastAudioTrackDefaultsKey, track->name());
        } else {
            manager->setAudioTrackMessage(std::nullopt, std::nullopt);
        }
    }
    fnd::UserDefaults::standard().synchronize();
}

void VLDRMVideoPlayerViewController::selectNativeSubtitleAndAudioTrack() {
    auto native = std::dynamic_pointer_cast<VLNativeVideoPlayer>(nativePlayer_);
    if (!native || currentVideoPlayer_ != nativePlayer_) return;
    auto& defaults = fnd::UserDefaults::standard();
    if (auto code = defaults.stringForKey(kVLLastSelectedSubtitleDefaultsKey); code && !code->empty())
        if (auto option = firstMatching(native->subtitleGroup(), code, true))
            native->selectMediaOption(option, native->subtitleGroup());

    auto group = native->audioGroup();
    if (!group) return;
    const auto remembered = defaults.stringForKey(kVLLastSelectedAudioTrackDefaultsKey);
    const std::string language = fnd::Locale::languageCode(fnd::Locale::currentLocaleIdentifier());
    media::MediaSelectionOptionPtr winner;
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
    storeDefault(kVLLastSelectedAudioTrackDefaultsKey,
                 title.empty() ? std::nullopt : std::optional<std::string>(title));
}

void VLDRMVideoPlayerViewController::subtitleButtonTapped() {
    auto native = std::dynamic_pointer_cast<VLNativeVideoPlayer>(nativePlayer_);
    const bool onDevice = nativePlayer_ && currentVideoPlayer_ == nativePlayer_;
    auto manager = castManager();
    const bool casting = manager && currentVideoPlayer_ == manager;
    if (onDevice) nativePlayer_->pause();
    cancelHideControlTimer();
    std::shared_ptr<SubtitleAndAudioCollectionViewController> picker;
    if (onDevice && native) {
        auto& defaults = fnd::UserDefaults::standard();
        const auto subtitles = native->subtitleGroup();
        const auto audio = native->audioGroup();
        std::string subtitle, audioTrack;
        if (auto stored = defaults.stringForKey(kVLLastSelectedSubtitleDefaultsKey);
            stored && firstMatching(subtitles, stored, true))
            subtitle = *stored;
        else if (subtitles && subtitles->defaultOption())
            subtitle = VLHelper::vtlm_languageCode(*subtitles->defaultOption());
        if (auto stored = defaults.stringForKey(kVLLastSelectedAudioTrackDefaultsKey);
            stored && firstMatching(audio, stored, false))
            audioTrack = *stored;
        else if (audio && audio->defaultOption())
            audioTrack = VLHelper::title(*audio->defaultOption());
        picker = SubtitleAndAudioCollectionViewController::makeWithSubtitleAVMediaOptions(
            subtitles ? subtitles->options() : SubtitleAndAudioCollectionViewController::MediaOptions{},
            audio ? audio->options() : SubtitleAndAudioCollectionViewController::MediaOptions{}, subtitle,
            audioTrack);
    } else if (casting && assetItem_) {
        picker = SubtitleAndAudioCollectionViewController::makeWithVLMediaSubtitles(
            assetItem_->subtitles(), assetItem_->audioTracks(), manager->subtitleKey().value_or(""),
            manager->audioTrackKey().value_or(""));
    }
    if (!picker) return;
    picker->setSubtitleAudioDelegate(sharedScreen());
    auto navigation = ui::NavigationController::create(picker);
    navigation->view()->setBackgroundColor(gfx::Color::clear());
    if (modalTransition_) {
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
        navigation->setTransitioningDelegate(
            std::static_pointer_cast<ui::ViewControllerTransitioningDelegate>(sharedScreen()));
    }
    auto presenter = navigationController();
    if (presenter)
        presenter->presentViewController(navigation, true);
    else
        presentViewController(navigation, true);
}

void VLDRMVideoPlayerViewController::subtitleAndAudioViewControllerDidSelect(
    SubtitleAndAudioCollectionViewController&, const std::string& subtitle, const std::string& audioTrack) {
    setSubtitle(subtitle, audioTrack);
    if (auto client = VLHTTPClient::sharedClient())
        client->updateSettings(
            fnd::Dictionary{{"subtitle", subtitle.empty() ? std::string("none") : subtitle},
                            {"audioTrack", audioTrack.empty() ? std::string("none") : audioTrack}},
            nullptr);
    if (auto presenter = navigationController(); presenter && presenter->presentedViewController())
        presenter->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
    if (userPlayerState_ == VLUserPlayerState::Playing && nativePlayer_ &&
        currentVideoPlayer_ == nativePlayer_)
        nativePlayer_->play();
    startHideControlTimer();
}
