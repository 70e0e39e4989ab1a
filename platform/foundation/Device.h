#pragma once
// Facts about the device the client runs on, and the process-wide status-bar state.
//
//   auto& device = fnd::Device::current();
//   if (device.userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad) ...
//   fnd::ScreenRect bounds = device.mainScreenBounds();   // 375 x 667 on a phone in portrait
//
// The idiom comes from VANTOR_IDIOM ("phone", the default, or "pad"; anything else is unspecified).
// Screens: phone 375 x 667 points, pad 768 x 1024 points (portrait), both at scale 2, with a 20-point
// status bar; the bounds follow the status-bar orientation (width and height swap in landscape).
//
// Two orientations: the device's (orientation(), how the person holds it) and the interface's
// (statusBarOrientation(), how the screens are laid out). They differ when the screens on show do not
// turn with the device, as a phone's pages stay upright while it is held sideways; ui::Application
// decides the interface's, and only it and tests set it.
// Tests and screens that branch on the screen set another one whole:
//
//   fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone414x736());
//   fnd::Device::current().setScreen({fnd::UserInterfaceIdiom::Pad, 768, 1024, 2, 20,
//                                     fnd::InterfaceOrientation::LandscapeLeft}); The hardware model is the
//                                     kernel's
// machine name (uname), the device name the host name; both can be set. Every fact is settable for
// tests, and resetForTesting() returns to the environment's values.

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace fnd {

enum class UserInterfaceIdiom : int { Unspecified = -1, Phone = 0, Pad = 1 };

enum class InterfaceOrientation : int {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

inline bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

// A rectangle in points; kept here so that foundation does not depend on graphics.
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// A screen: the idiom, the portrait size in points, the scale, the status bar's height and the
// orientation (of the device and of its interface).
struct ScreenEnvironment {
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
    double portraitWidth = 375;
    double portraitHeight = 667;
    double scale = 2;
    double statusBarHeight = 20;
    InterfaceOrientation orientation = InterfaceOrientation::Portrait;

    static ScreenEnvironment phone320x568() { return {UserInterfaceIdiom::Phone, 320, 568, 2, 20}; }
    static ScreenEnvironment phone375x667() { return {UserInterfaceIdiom::Phone, 375, 667, 2, 20}; }
    static ScreenEnvironment phone414x736() { return {UserInterfaceIdiom::Phone, 414, 736, 3, 20}; }
    static ScreenEnvironment pad768x1024(InterfaceOrientation orientation = InterfaceOrientation::Portrait) {
        return {UserInterfaceIdiom::Pad, 768, 1024, 2, 20, orientation};
    }
};

class Device {
  public:
    static Device& current();

    UserInterfaceIdiom userInterfaceIdiom() const;
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom);

    // In points, at the origin; swapped in landscape.
    ScreenRect mainScreenBounds() const;
    double mainScreenScale() const;
    // The status bar's height while it shows (taller during a call or tethering).
    double statusBarHeight() const;
    void setStatusBarHeight(double height);
    // Sets idiom, screen size, scale, status-bar height and orientation together; resetForTesting
    // returns to the environment's idiom and its default screen.
    void setScreen(const ScreenEnvironment& screen);

    // The interface's orientation; the screen's bounds follow it.
    InterfaceOrientation statusBarOrientation() const;
    void setStatusBarOrientation(InterfaceOrientation orientation);
    // How the device is held, as the interface orientation that would be upright in it: portrait
    // until set. Setting it turns nothing: ui::Application does, when the screens allow it.
    InterfaceOrientation orientation() const;
    void setOrientation(InterfaceOrientation orientation);

    // "9.3" unless set.
    std::string systemVersion() const;
    void setSystemVersion(std::string version);
    std::string systemName() const { return "Linux"; }

    // The hardware model identifier ("hw.machine"): uname's machine ("x86_64") unless set.
    std::string hardwareModel() const;
    void setHardwareModel(std::optional<std::string> model);
    // The model's name as shown to people: "Phone", "Pad" or "Device" by idiom, unless set.
    std::string localizedModel() const;
    void setLocalizedModel(std::optional<std::string> model);
    // The name the user gave the device: the host name unless set.
    std::string name() const;
    void setName(std::optional<std::string> name);

    bool isNetworkActivityIndicatorVisible() const;
    void setNetworkActivityIndicatorVisible(bool visible);

    void resetForTesting();

    Device();

  private:
    mutable std::mutex mutex_;
    UserInterfaceIdiom idiom_;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
    InterfaceOrientation deviceOrientation_ = InterfaceOrientation::Portrait;
    std::optional<std::pair<double, double>> portraitSize_;  // else by idiom
    std::optional<double> scale_;
    double statusBarHeight_ = 20;
    std::string systemVersion_ = "9.3";
    std::optional<std::string> hardwareModel_;
    std::optional<std::string> localizedModel_;
    std::optional<std::string> name_;
    bool networkActivityIndicatorVisible_ = false;
};

}  // namespace fnd
