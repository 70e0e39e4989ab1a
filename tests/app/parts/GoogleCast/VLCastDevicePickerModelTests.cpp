// The device picker's model on its own, without a sheet or a popover: the face of each cast state, the
// picker's own copy of the receivers and the live list, the notices it passes to its view, and the
// actions, against a manager double and against the receiver emulator.
#include <gtest/gtest.h>

#include "GoogleCast/VLCastDevicePickerModel.h"
#include "GoogleCast/VLCastManager.h"
#include "TestSupport.h"
#include "Utilities/VLAppEnvironment.h"
#include "app/parts/GoogleCast/CastScannerTestSupport.h"
#include "foundation/Device.h"
#include "platform/cast/CastTestSupport.h"
#include "ui/Application.h"

namespace {

using Face = VLCastDevicePickerModel::Face;
using Listing = VLCastDevicePickerModel::Listing;

// What a picker's view hears; `onReceivers` looks at the model while the view is told.
struct RecordingView : VLCastDevicePickerView {
    std::vector<std::string> heard;
    std::function<void()> onReceivers;
    void updateCastState() override { heard.push_back("state"); }
    void deviceWentOnline() override {
        heard.push_back("online");
        if (onReceivers) onReceivers();
    }
    void deviceWentOffline() override {
        heard.push_back("offline");
        if (onReceivers) onReceivers();
    }
    void castStatusChanged() override { heard.push_back("status"); }
    void periodicUpdate() override { heard.push_back("tick"); }
    void showDisconnectedState() override { heard.push_back("receivers"); }
    void showConnectedState() override { heard.push_back("session"); }
    void showPlayingState() override { heard.push_back("now playing"); }
};

// A manager whose state, receiver and playback the test sets.
class ManagerDouble : public VLCastManager {
  public:
    static std::shared_ptr<ManagerDouble> make() { return std::shared_ptr<ManagerDouble>(new ManagerDouble); }
    using VLCastManager::setCastState;
    using VLCastManager::setConnectedDevice;
    bool playing = false;
    std::vector<std::string> calls;
    bool isPlaying() const override { return playing; }
    void play() override {
        playing = true;
        calls.push_back("play");
    }
    void pause() override {
        playing = false;
        calls.push_back("pause");
    }
};

class PickerModelTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        auto& env = VLAppEnvironment::current();
        casttest::usePlainDeviceScanner();
        manager_ = ManagerDouble::make();
        env.setCastManager(manager_);
        manager_->startScanning();
        for (const char* name : {"Living Room", "Kitchen"}) online(name);
    }
    void TearDown() override {
        if (manager_) manager_->stopScanning();
        manager_.reset();
        VLAppEnvironment::current().resetForTesting();
        fnd::Device::current().resetForTesting();
        ui::Application::shared().resetForTesting();
        Fixture::TearDown();
    }
    void online(const std::string& name) {
        manager_->deviceScanner()->deviceDidComeOnline({"id-" + name, name, "Receiver"});
    }
    static std::vector<std::string> names(const std::vector<VLCastDevice>& devices) {
        std::vector<std::string> out;
        for (const auto& device : devices) out.push_back(device.friendlyName);
        return out;
    }

    std::shared_ptr<ManagerDouble> manager_;
};

TEST_F(PickerModelTest, TheFaceFollowsTheCastState) {
    auto model = VLCastDevicePickerModel::create(Listing::Live);
    struct Row {
        VLCastState state;
        Face face;
        const char* shown;
    };
    for (const Row& row : {Row{VLCastState::Idle, Face::Receivers, "receivers"},
                           Row{VLCastState::Connecting, Face::Session, "session"},
                           Row{VLCastState::Connected, Face::Session, "session"},
                           Row{VLCastState::Casting, Face::NowPlaying, "now playing"}}) {
        manager_->setCastState(row.state);
        EXPECT_EQ(model->face(), row.face) << unsigned(row.state);
        RecordingView view;
        model->showFace(view);
        EXPECT_EQ(view.heard, std::vector<std::string>{row.shown}) << unsigned(row.state);
    }
    manager_->setConnectedDevice(VLCastDevice{"id-Kitchen", "Kitchen", "Receiver"});
    EXPECT_EQ(model->receiverName(), "Kitchen") << "the receiver being connected, before any session";

    VLAppEnvironment::current().setCastManager(nullptr);
    EXPECT_EQ(model->face(), Face::Receivers) << "no manager: nothing is connected";
    EXPECT_EQ(model->receiverName(), "");
    EXPECT_FALSE(model->chooseReceiverAt(0));
    EXPECT_FALSE(model->togglePlayback());
}

// The own copy is taken at the start and again when a receiver comes or goes, before the view is told;
// the live list is the scanner's at every question, so a scanner dropped without a notice empties it.
TEST_F(PickerModelTest, TheOwnCopyIsRetakenBeforeTheViewHearsOfAReceiver) {
    auto copy = VLCastDevicePickerModel::create(Listing::OwnCopy);
    auto live = VLCastDevicePickerModel::create(Listing::Live);
    auto copyView = std::make_shared<RecordingView>();
    auto liveView = std::make_shared<RecordingView>();
    std::vector<std::size_t> seenByTheView;
    copyView->onReceivers = [&] { seenByTheView.push_back(copy->numberOfReceivers()); };
    copy->start(copyView);
    live->start(liveView);
    EXPECT_EQ(names(copy->receivers()), (std::vector<std::string>{"Living Room", "Kitchen"}));

    online("Hall");
    manager_->deviceScanner()->deviceDidGoOffline("id-Living Room");
    EXPECT_EQ(seenByTheView, (std::vector<std::size_t>{3, 2}));
    EXPECT_EQ(copyView->heard, (std::vector<std::string>{"online", "offline"}));
    EXPECT_EQ(liveView->heard, copyView->heard);
    EXPECT_EQ(names(copy->receivers()), (std::vector<std::string>{"Kitchen", "Hall"}));
    EXPECT_EQ(copy->receiverAt(1)->friendlyName, "Hall");
    EXPECT_FALSE(copy->receiverAt(2));

    manager_->stopScanning();
    EXPECT_EQ(copy->numberOfReceivers(), 2u) << "the picker's own copy";
    EXPECT_EQ(live->numberOfReceivers(), 0u);
}

// Stopped, a model tells its view nothing more and leaves no periodic observer on the manager; a view
// that has gone is told nothing.
TEST_F(PickerModelTest, AStoppedModelOrAGoneViewHearsNothing) {
    auto model = VLCastDevicePickerModel::create(Listing::OwnCopy);
    auto view = std::make_shared<RecordingView>();
    model->start(view, 0.5);
    ASSERT_TRUE(model->periodicObserver());
    advance(1.0);
    manager_->setCastState(VLCastState::Connecting);
    fnd::NotificationCenter::defaultCenter().post(kVTLMCastStatusChanged);
    EXPECT_EQ(view->heard, (std::vector<std::string>{"tick", "tick", "state", "status"}));

    std::weak_ptr<VLPeriodicTimeObserver> observer = model->periodicObserver();
    model->stop();
    EXPECT_TRUE(manager_->timeObservers().empty());
    EXPECT_TRUE(observer.expired());
    view->heard.clear();
    advance(1.0);
    online("Hall");
    EXPECT_TRUE(view->heard.empty());

    model->start(view, 0.5);
    view.reset();
    advance(1.0);
    manager_->setCastState(VLCastState::Idle);
    online("Attic");
    model.reset();
    EXPECT_TRUE(manager_->timeObservers().empty()) << "released with its model";
}

// A row connects to its receiver (these test receivers have no address: the connection starts, fails
// and is cleaned up); a row past the end does nothing. Play/pause flips what the manager does.
TEST_F(PickerModelTest, ARowConnectsAndPlayPauseFlips) {
    auto model = VLCastDevicePickerModel::create(Listing::OwnCopy);
    auto view = std::make_shared<RecordingView>();
    model->start(view);
    std::vector<VLCastState> states;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kVTLMCastStateChanged, nullptr,
        [&](const fnd::Notification&) { states.push_back(manager_->castState()); });
    EXPECT_FALSE(model->chooseReceiverAt(2));
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(model->chooseReceiverAt(1));
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), VLCastState::Connecting);
    advance(1);
    EXPECT_EQ(manager_->castState(), VLCastState::Idle);

    EXPECT_EQ(model->togglePlayback(), true);
    EXPECT_TRUE(model->isPlaying());
    EXPECT_EQ(model->togglePlayback(), false);
    EXPECT_EQ(manager_->calls, (std::vector<std::string>{"play", "pause"}));
}

// Against the receiver emulator: while a session is connected the own copy lists the session's
// receiver alone and the live list every receiver; choosing the session's receiver again changes
// nothing; the volume reaches the receiver; disconnecting ends the session.
class PickerModelSession : public casttest::CastFixture {
  protected:
    void SetUp() override {
        CastFixture::SetUp();
        ::setenv("VANTOR_CAST_RECEIVERS", receiver_->hostAndPort().c_str(), 1);
    }
    void TearDown() override {
        if (manager_) {
            manager_->stopScanning();
            manager_->cleanupDeviceConnection();
        }
        manager_.reset();
        VLAppEnvironment::current().resetForTesting();
        CastFixture::TearDown();
    }
    std::shared_ptr<VLCastManager> manager_;
};

TEST_F(PickerModelSession, WhileConnectedTheCopyListsTheSessionsReceiverAndTheActionsReachIt) {
    manager_ = VLCastManager::create();
    VLAppEnvironment::current().setCastManager(manager_);
    manager_->startScanning();
    ASSERT_TRUE(waitFor([&] { return manager_->devicesExist(); }));
    auto copy = VLCastDevicePickerModel::create(Listing::OwnCopy);
    auto live = VLCastDevicePickerModel::create(Listing::Live);
    auto view = std::make_shared<RecordingView>();
    copy->start(view);
    live->start(view);
    ASSERT_TRUE(copy->chooseReceiverAt(0));
    EXPECT_EQ(copy->face(), Face::Session);
    ASSERT_TRUE(waitFor([&] { return manager_->castState() == VLCastState::Connected; }));
    const std::string name = manager_->connectedDevice()->friendlyName;
    EXPECT_EQ(copy->receiverName(), name);

    manager_->deviceScanner()->deviceDidComeOnline({"elsewhere", "Elsewhere", "Receiver"});
    ASSERT_EQ(copy->numberOfReceivers(), 1u);
    EXPECT_EQ(copy->receiverAt(0)->friendlyName, name);
    EXPECT_EQ(live->numberOfReceivers(), 2u);
    const auto launches = receiver_->count("urn:x-cast:com.google.cast.receiver", "LAUNCH");
    EXPECT_TRUE(copy->chooseReceiverAt(0));
    EXPECT_EQ(manager_->castState(), VLCastState::Connected) << "the session's own receiver again";

    copy->setVolume(0.5);
    EXPECT_TRUE(waitFor([&] { return volumeSetTo(0.5); }));
    EXPECT_EQ(receiver_->count("urn:x-cast:com.google.cast.receiver", "LAUNCH"), launches);

    copy->disconnect();
    ASSERT_TRUE(waitFor([&] { return manager_->castState() == VLCastState::Idle; }));
    EXPECT_EQ(copy->face(), Face::Receivers);
    EXPECT_EQ(copy->numberOfReceivers(), 2u) << "the copy again, taken when the second receiver came";
    EXPECT_NE(std::find(view->heard.begin(), view->heard.end(), "state"), view->heard.end());
}

}  // namespace
