// The subtitle and audio picker over the player, and the track chooser it and the engines report to.
#include "GoogleCast/VLCastManager.h"
#include "Model/VLItem.h"
#include "MoviePlayer/AVMediaSelectionOption+VLHelper.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "media/MediaSelection.h"
#include "ui/NavigationController.h"
#include "ui/Transitioning.h"

// Made on first use and kept for the life of the screen, so callers here share one chooser.
const std::shared_ptr<VLTrackChooser>& VLDRMVideoPlayerViewController::trackChooser() {
    if (trackChooser_) return trackChooser_;
    // The screen owns the chooser and the chooser owns this function; a strong pointer would keep
    // both alive for good.
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    trackChooser_ = std::make_shared<VLTrackChooser>([weak] {
        // The target is worked out at each call, so the chooser follows a switch between device
        // and receiver without being told. A screen already gone gives an empty target.
        VLTrackChooser::Target target;
        auto self = weak.lock();
        if (!self) return target;
        target.item = self->session_->item();
        const auto& current = self->engines_->current();
        if (self->engines_->onDevice()) {
            target.onDevice = true;
            // The device pointer is null when the engine is not a VLNativeVideoPlayer, although
            // onDevice is true; users of the target must check both.
            target.device = std::dynamic_pointer_cast<VLNativeVideoPlayer>(current);
        } else if (auto manager = castManager(); manager && current == manager) {
            target.receiver = manager;
        }
        return target;
    });
    return trackChooser_;
}

void VLDRMVideoPlayerViewController::selectNativeSubtitleAndAudioTrack() {
    trackChooser()->applyRememberedOnDevice();
}

void VLDRMVideoPlayerViewController::subtitleButtonTapped() {
    auto native = std::dynamic_pointer_cast<VLNativeVideoPlayer>(engines_->device());
    const bool onDevice = engines_->onDevice();
    auto manager = castManager();
    const bool casting = manager && engines_->current() == manager;
    // Only the device engine is paused while the picker is up; a cast plays on. The user's own
    // state is left alone, and the selection callback relies on that to resume.
    if (onDevice) engines_->device()->pause();
    cancelHideControlTimer();
    std::shared_ptr<SubtitleAndAudioCollectionViewController> picker;
    if (onDevice && native) {
        const auto marks = trackChooser()->deviceMarks();
        const auto subtitles = native->subtitleGroup();
        const auto audio = native->audioGroup();
        picker = SubtitleAndAudioCollectionViewController::makeWithSubtitleAVMediaOptions(
            subtitles ? subtitles->options() : SubtitleAndAudioCollectionViewController::MediaOptions{},
            audio ? audio->options() : SubtitleAndAudioCollectionViewController::MediaOptions{},
            marks.subtitle, marks.audioTrack);
    } else if (casting && session_->item()) {
        // A cast has no local media groups, so the lists come from the item and the marks from the
        // receiver's current keys. A missing key becomes an empty string.
        picker = SubtitleAndAudioCollectionViewController::makeWithVLMediaSubtitles(
            session_->item()->subtitles(), session_->item()->audioTracks(),
            manager->subtitleKey().value_or(""), manager->audioTrackKey().value_or(""));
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
    // The navigation controller presents when there is one; the dismissal after a selection
    // follows the same preference.
    auto presenter = navigationController();
    if (presenter)
        presenter->presentViewController(navigation, true);
    else
        presentViewController(navigation, true);
}

void VLDRMVideoPlayerViewController::subtitleAndAudioViewControllerDidSelect(
    SubtitleAndAudioCollectionViewController&, const std::string& subtitle, const std::string& audioTrack) {
    // The choice is applied and stored before the picker goes and playback resumes, so the title
    // does not start again with the old tracks.
    trackChooser()->chooseAndStore(subtitle, audioTrack);
    if (auto presenter = navigationController(); presenter && presenter->presentedViewController())
        presenter->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
    // Resumes what subtitleButtonTapped paused. A title the user had paused stays paused, and
    // during a cast the device engine is not current, so it is not started.
    if (userPlayerState_ == VLUserPlayerState::Playing && engines_->device() &&
        engines_->current() == engines_->device())
        engines_->device()->play();
    // The tap on the button cancelled this timer; without a new start the controls would stay up.
    startHideControlTimer();
}
