/*
 * Keeps one mutable record of device and screen facts behind a mutex, with getters that return
 * copies. Optional fields hold explicit settings; while one is empty its getter falls back to the
 * idiom's default, a constant or a system call. The mutex is not recursive, so methods that hold
 * it read and write the fields directly instead of calling each other.
 */
#include "foundation/Device.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace fnd {

namespace {

UserInterfaceIdiom idiomFromEnvironment() {
    const char* value = std::getenv("VANTOR_IDIOM");
    // An empty variable counts as unset. The comparison is case-sensitive, so "Pad" gives
    // Unspecified.
    if (!value || !*value || std::strcmp(value, "phone") == 0) return UserInterfaceIdiom::Phone;
    if (std::strcmp(value, "pad") == 0) return UserInterfaceIdiom::Pad;
    return UserInterfaceIdiom::Unspecified;
}

}  // namespace

Device& Device::current() {
    // Never deleted, so code that runs during process exit can still use it.
    static Device* instance = new Device;
    return *instance;
}

Device::Device() : idiom_(idiomFromEnvironment()) {}

UserInterfaceIdiom Device::userInterfaceIdiom() const {
    std::lock_guard lock(mutex_);
    return idiom_;
}

// Changes the idiom alone: a size or scale given earlier through setScreen stays in force.
void Device::setUserInterfaceIdiom(UserInterfaceIdiom idiom) {
    std::lock_guard lock(mutex_);
    idiom_ = idiom;
}

ScreenRect Device::mainScreenBounds() const {
    std::lock_guard lock(mutex_);
    // Portrait sizes; an unspecified idiom gets the phone's screen.
    double width = idiom_ == UserInterfaceIdiom::Pad ? 768.0 : 375.0;
    double height = idiom_ == UserInterfaceIdiom::Pad ? 1024.0 : 667.0;
    // A size from setScreen wins over the idiom's. Size and orientation are read under one lock,
    // so the result cannot mix two screens.
    if (portraitSize_) std::tie(width, height) = *portraitSize_;
    // The stored size is always portrait, so the swap happens on each read: a pad in landscape
    // gives 1024 x 768.
    if (isLandscape(orientation_)) std::swap(width, height);
    return ScreenRect{0, 0, width, height};
}

double Device::mainScreenScale() const {
    std::lock_guard lock(mutex_);
    return scale_.value_or(2.0);
}

double Device::statusBarHeight() const {
    std::lock_guard lock(mutex_);
    return statusBarHeight_;
}

void Device::setStatusBarHeight(double height) {
    std::lock_guard lock(mutex_);
    statusBarHeight_ = height < 0 ? 0 : height;
}

// Writes every field under one lock, so no getter can see half of the new screen. The interface
// and the device start out with the same orientation.
void Device::setScreen(const ScreenEnvironment& screen) {
    std::lock_guard lock(mutex_);
    idiom_ = screen.idiom;
    portraitSize_ = std::make_pair(screen.portraitWidth, screen.portraitHeight);
    scale_ = screen.scale;
    statusBarHeight_ = screen.statusBarHeight < 0 ? 0 : screen.statusBarHeight;
    orientation_ = screen.orientation;
    deviceOrientation_ = screen.orientation;
}

InterfaceOrientation Device::statusBarOrientation() const {
    std::lock_guard lock(mutex_);
    return orientation_;
}

// Takes effect in the next mainScreenBounds() and leaves the device's own orientation as it was.
void Device::setStatusBarOrientation(InterfaceOrientation orientation) {
    std::lock_guard lock(mutex_);
    orientation_ = orientation;
}

InterfaceOrientation Device::orientation() const {
    std::lock_guard lock(mutex_);
    return deviceOrientation_;
}

void Device::setOrientation(InterfaceOrientation orientation) {
    std::lock_guard lock(mutex_);
    deviceOrientation_ = orientation;
}

std::string Device::systemVersion() const {
    std::lock_guard lock(mutex_);
    return systemVersion_;
}

void Device::setSystemVersion(std::string version) {
    std::lock_guard lock(mutex_);
    systemVersion_ = std::move(version);
}

std::string Device::hardwareModel() const {
    {
        // The inner scope releases the lock before the system call, which needs none of the
        // guarded fields.
        std::lock_guard lock(mutex_);
        if (hardwareModel_) return *hardwareModel_;
    }
    struct utsname names {};
    if (::uname(&names) != 0) return "unknown";
    return names.machine;
}

void Device::setHardwareModel(std::optional<std::string> model) {
    std::lock_guard lock(mutex_);
    hardwareModel_ = std::move(model);
}

std::string Device::localizedModel() const {
    std::lock_guard lock(mutex_);
    if (localizedModel_) return *localizedModel_;
    // Uses idiom_ directly, since userInterfaceIdiom() would lock the same mutex again and
    // deadlock.
    switch (idiom_) {
        case UserInterfaceIdiom::Phone:
            return "Phone";
        case UserInterfaceIdiom::Pad:
            return "Pad";
        default:
            return "Device";
    }
}

void Device::setLocalizedModel(std::optional<std::string> model) {
    std::lock_guard lock(mutex_);
    localizedModel_ = std::move(model);
}

std::string Device::name() const {
    {
        std::lock_guard lock(mutex_);
        if (name_) return *name_;
    }
    char host[HOST_NAME_MAX + 1] = {};
    // The buffer is zeroed and its last byte is withheld from the call, so the name is terminated
    // even if it was cut short.
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
    return host;
}

void Device::setName(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

bool Device::isNetworkActivityIndicatorVisible() const {
    std::lock_guard lock(mutex_);
    return networkActivityIndicatorVisible_;
}

void Device::setNetworkActivityIndicatorVisible(bool visible) {
    std::lock_guard lock(mutex_);
    networkActivityIndicatorVisible_ = visible;
}

void Device::resetForTesting() {
    std::lock_guard lock(mutex_);
    // The environment is read again, so a VANTOR_IDIOM changed since startup takes effect here.
    // The constants below repeat the header's member initializers and must change together with
    // them.
    idiom_ = idiomFromEnvironment();
    orientation_ = InterfaceOrientation::Portrait;
    deviceOrientation_ = InterfaceOrientation::Portrait;
    portraitSize_.reset();
    scale_.reset();
    statusBarHeight_ = 20;
    systemVersion_ = "9.3";
    hardwareModel_.reset();
    localizedModel_.reset();
    name_.reset();
    networkActivityIndicatorVisible_ = false;
}

}  // namespace fnd
