#pragma once
// Facts about the device the client runs on, and the process-wide status-bar state.
//
//   auto& device = fnd::Device::current();
//   if (device.userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad) ...
//   fnd::ScreenRect bounds = device.mainScreenBounds();   // 375 x 667 on a phone in portrait
//
// The idiom comes from VANTOR_IDIOM ("phone", the default, or "pad"; anything else is unspecified).
// Screens: phone 375 x 667 points, pad 1024 x 768 points, both at scale 2; the bounds follow the
// status-bar orientation (width and height swap in landscape). The hardware model is the kernel's
// machine name (uname), the device name the host name; both can be set. Every fact is settable for
// tests, and resetForTesting() returns to the environment's values.

#include <mutex>
#include <optional>
#include <string>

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

class Device {
  public:
    static Device& current();

    UserInterfaceIdiom userInterfaceIdiom() const;
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom);

    // In points, at the origin; swapped in landscape.
    ScreenRect mainScreenBounds() const;
    double mainScreenScale() const;

    InterfaceOrientation statusBarOrientation() const;
    void setStatusBarOrientation(InterfaceOrientation orientation);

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
    std::string systemVersion_ = "9.3";
    std::optional<std::string> hardwareModel_;
    std::optional<std::string> localizedModel_;
    std::optional<std::string> name_;
    bool networkActivityIndicatorVisible_ = false;
};

}  // namespace fnd
