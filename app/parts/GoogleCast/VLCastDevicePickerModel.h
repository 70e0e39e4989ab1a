#pragma once
// What the device sheet (phone) and the device popover (tablet) show and do, without their views: the
// receivers to list, the face the cast state asks for, the receiver's name, the item on the receiver,
// play/pause, the volume, and the actions (connect, disconnect, which stops casting, play/pause and the
// volume). It keeps no session state: every answer reads the application's cast manager at the time
// of asking. Started, it follows the manager's notices and tells its view what changed.
//
//   model_ = VLCastDevicePickerModel::create(VLCastDevicePickerModel::Listing::OwnCopy);
//   model_->start(weakView, /*volumeEvery=*/0.5);   // the view hears updateCastState() and the rest
//   model_->chooseReceiverAt(row);                   // connects, and says whether there was such a row
//   model_->stop();                                  // before the view goes
//
// Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GoogleCast/VLCastManager.h"
#include "foundation/Subscription.h"

class VLItem;

// The view of a device picker: told when the manager's notices arrive, after the model has taken them
// in. The names are the sheet's and the popover's own.
class VLCastDevicePickerView {
  public:
    virtual ~VLCastDevicePickerView() = default;
    // "VTLMCastStateChanged": the face may have changed.
    virtual void updateCastState() = 0;
    // "VTLMCastDeviceCameOnline" and "VTLMCastDeviceWentOffline": the receivers changed.
    virtual void deviceWentOnline() = 0;
    virtual void deviceWentOffline() = 0;
    // "VTLMCastStatusChanged": the receiver plays or pauses.
    virtual void castStatusChanged() = 0;
    // The periodic refresh, when the model was started with one.
    virtual void periodicUpdate() {}
    // The three faces, chosen by VLCastDevicePickerModel::showFace().
    virtual void showDisconnectedState() = 0;
    virtual void showConnectedState() = 0;
    virtual void showPlayingState() = 0;
};

class VLCastDevicePickerModel : public std::enable_shared_from_this<VLCastDevicePickerModel> {
  public:
    // What the picker shows for the cast state.
    enum class Face {
        Receivers,   // idle: the receiver list
        Session,     // connecting or connected: the receiver's name, "Ready to Cast", "Disconnect"
        NowPlaying,  // casting: the item, play/pause and the volume
    };
    // Where the rows come from.
    enum class Listing {
        // The picker's own copy of the discovered receivers, taken when it starts and again when a
        // receiver comes or goes; while a session is connected, its receiver alone (or none).
        OwnCopy,
        // The manager's discovery list at the time of asking.
        Live,
    };

    static std::shared_ptr<VLCastDevicePickerModel> create(Listing listing);
    ~VLCastDevicePickerModel();

    // Follows the manager's notices for `view` (held weakly) until stop(); with `volumeEvery` also
    // a periodic observer on the manager at that interval, which calls periodicUpdate().
    void start(std::weak_ptr<VLCastDevicePickerView> view, std::optional<double> volumeEvery = std::nullopt);
    // Stops following and removes the periodic observer. Idempotent.
    void stop();
    const std::shared_ptr<VLPeriodicTimeObserver>& periodicObserver() const { return periodicObserver_; }

    // ---- What to show ----
    Face face() const;
    // Puts `view` in the face of the cast state now.
    void showFace(VLCastDevicePickerView& view) const;
    std::vector<VLCastDevice> receivers() const;
    // With Listing::OwnCopy, the copy as last taken (all discovered receivers); else empty.
    const std::vector<VLCastDevice>& ownCopy() const { return copy_; }
    std::size_t numberOfReceivers() const { return receivers().size(); }
    std::optional<VLCastDevice> receiverAt(std::size_t row) const;
    // The friendly name of the session's receiver; empty without one.
    std::string receiverName() const;
    std::shared_ptr<VLItem> nowPlayingItem() const;
    bool isPlaying() const;
    float volume() const;

    // ---- Actions ----
    // Connects to the receiver of that row (the session's own receiver again changes nothing). False,
    // and nothing done, without such a row or without a manager.
    bool chooseReceiverAt(std::size_t row);
    // Ends the session and tells the receiver application to tear down.
    void disconnect();
    // Pauses what plays, plays what does not; answers whether it now plays (nothing without a manager).
    std::optional<bool> togglePlayback();
    // Sets the receiver's volume, 0 to 1, when a device session exists.
    void setVolume(float level);

    // The name of the session's receiver of `manager`: the device session's, else the one connecting.
    static std::string receiverName(const VLCastManager& manager);

  private:
    explicit VLCastDevicePickerModel(Listing listing) : listing_(listing) {}
    void takeCopy();

    Listing listing_;
    std::vector<VLCastDevice> copy_;
    std::shared_ptr<VLPeriodicTimeObserver> periodicObserver_;
    std::weak_ptr<VLCastManager> observedManager_;
    std::vector<fnd::Subscription> observers_;
};
