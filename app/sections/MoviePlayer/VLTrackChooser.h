#pragma once
// The subtitle and audio choice, without a screen: remembered in the user defaults (and, once the user
// picks, in the back end's settings), applied to the on-device engine's renditions or sent to the
// receiver from the title's own subtitle and dubbing records.
//
// The chooser asks its owner which engine plays each time it acts: the on-device engine while it is
// the current one, else the receiver while it is, with the title it plays; with neither only the
// remembered choice changes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/MediaSelection.h"

class VLCastManager;
class VLItem;
class VLMediaSubtitle;
class VLNativeVideoPlayer;

// The name of the last audio track sent to a receiver (written only).
inline constexpr const char* kVLLastSelectedChromecastAudioTrackDefaultsKey =
    "VLLastSelectedChromecastAudioTrackKey";

class VLTrackChooser {
  public:
    struct Target {
        bool onDevice = false;                        // the on-device engine is current
        std::shared_ptr<VLNativeVideoPlayer> device;  // that engine, when it is the native one
        std::shared_ptr<VLCastManager> receiver;      // set while the receiver is current
        std::shared_ptr<VLItem> item;                 // the title playing
    };
    using TargetSource = std::function<Target()>;

    explicit VLTrackChooser(TargetSource target) : target_(std::move(target)) {}

    // The user's (or the back end's) choice: `subtitle` is a subtitle code, `audioTrack` an audio
    // title; nothing (or no match) switches that track off.
    void choose(const std::optional<std::string>& subtitle, const std::optional<std::string>& audioTrack);
    // The picker's choice: applied, and stored in the back end's settings as it is remembered ("none"
    // for no choice).
    void chooseAndStore(const std::string& subtitle, const std::string& audioTrack);
    // The remembered subtitle, and the remembered audio track or else the one in the device's
    // language, on the on-device engine.
    void applyRememberedOnDevice();
    // The same from the title's records on the receiver.
    void applyRememberedOnReceiver();
    // Whether there is anything to choose on the current engine.
    bool offersChoice(const media::MediaSelectionGroupPtr& subtitles,
                      const media::MediaSelectionGroupPtr& audioTracks) const;
    // What the picker marks as chosen on the device: the remembered choice where the engine offers it,
    // else the renditions' defaults.
    struct Marks {
        std::string subtitle;
        std::string audioTrack;
    };
    Marks deviceMarks() const;

    // The server's "subtitle" setting counts only with a tenant suffix and not as "none".
    static std::optional<std::string> subtitleFromServerSetting(const std::optional<std::string>& value);
    // The first option whose subtitle code (or, for audio, title) is `code`; an empty code is "none"
    // and matches nothing.
    static media::MediaSelectionOptionPtr matchingTrackOption(const media::MediaSelectionGroupPtr& group,
                                                              const std::optional<std::string>& code,
                                                              bool bySubtitleCode);
    // The first of the title's subtitle records in the language of `code`: one named exactly so, else
    // one of the same language in another form ("sv" for "sv_vtlm"); an empty code matches nothing.
    static std::shared_ptr<VLMediaSubtitle> matchingSubtitleRecord(const VLItem& item,
                                                                   const std::optional<std::string>& code);

  private:
    Target target() const { return target_ ? target_() : Target{}; }
    TargetSource target_;
};
