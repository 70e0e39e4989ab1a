#pragma once
// The profile the device is in (none chosen, adult or Family), the profile this process started in,
// and the two server-stored Family settings (the Family PIN and the flag that skips asking for it).
//
//   ProfileManager::setActiveProfile(ProfileType::Kids);   // posts the change notice once
//   if (ProfileManager::activeProfile() == ProfileType::Kids) ...
//
//   KidsModeConfiguration configuration(std::nullopt, pin);
//   fnd::ErrorPtr error;
//   if (!ProfileManager::setKidsModeConfiguration(configuration, &error, completion)) show(error);
//
// The active profile is the Boolean "inKidsMode" in the standard user defaults (absent: none chosen).
// The Family settings are read and written through the back end's settings requests every time; the
// PIN is checked before anything is sent, and is never logged or stored on the device. The profile
// operations run on the caller's thread (the main thread); the two Family-settings completions run on
// the queue the settings request completes on (a background queue for a successful read).

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Error.h"
#include "foundation/Result.h"
#include "foundation/Value.h"

enum class ProfileType : int { None = 0, Adult = 1, Kids = 2 };

// 0, 1 and 2 and nothing else.
std::optional<ProfileType> ProfileTypeFromRawValue(std::int64_t rawValue);

// User-defaults key of the active profile: absent, NO (adult) or YES (Family).
inline constexpr const char* kProfileManagerInKidsModeKey = "inKidsMode";
// Posted by setActiveProfile when the stored profile changes; no object; userInfo "oldValue" and
// "newValue", each the integer ProfileType value.
inline constexpr const char* kProfileManagerActiveProfileChangedNotification =
    "ProfileManagerActiveProfileChangedNotification";
inline constexpr const char* kProfileManagerOldValueKey = "oldValue";
inline constexpr const char* kProfileManagerNewValueKey = "newValue";

// The names of the Family settings on the back end.
inline constexpr const char* kKidsModeIgnoreSetting = "kidsModeIgnore";
inline constexpr const char* kKidsModePINSetting = "kidsModePIN";

// Why a Family PIN was refused; as an error object: this domain with the case number as its code.
enum class PINValidationError : int {
    wrongLength = 0,  // a non-empty PIN whose length (in UTF-16 units) is not 4
    notNumeric = 1,   // four characters, not all decimal digits
};
inline constexpr const char* kPINValidationErrorDomain = "vantorlumeno.PINValidationError";
[[nodiscard]] fnd::ErrorPtr makePINValidationError(PINValidationError error);

// Thrown by the throwing form of ProfileManager::setKidsModeConfiguration.
class PINValidationException : public std::exception {
  public:
    explicit PINValidationException(PINValidationError error) : error_(error) {}
    PINValidationError error() const { return error_; }
    [[nodiscard]] fnd::ErrorPtr errorObject() const { return makePINValidationError(error_); }
    const char* what() const noexcept override;

  private:
    PINValidationError error_;
};

// The server-stored Family settings.
class KidsModeConfiguration {
  public:
    // Either may be nothing (not set).
    KidsModeConfiguration(std::optional<bool> kidsModeIgnore, std::optional<std::string> kidsModePIN);

    // YES: the Family profile is left without asking for the PIN.
    const std::optional<bool>& kidsModeIgnore() const { return kidsModeIgnore_; }
    // Four decimal digits, or "" for no PIN.
    const std::optional<std::string>& kidsModePIN() const { return kidsModePIN_; }

    // The argument of the settings update: "kidsModeIgnore" -> "true"/"false" when set, "kidsModePIN"
    // -> the PIN when set ("" included).
    fnd::Dictionary settingsDictionary() const;

  private:
    std::optional<bool> kidsModeIgnore_;
    std::optional<std::string> kidsModePIN_;
};

// The Family settings as a settings read answers them; the back end's settings reply
// (VLSettingsResponse) is one.
class ProfileSettingsReply {
  public:
    virtual ~ProfileSettingsReply() = default;
    // The value of the first setting of exactly this name.
    virtual std::optional<std::string> settingWithName(const std::string& name) const = 0;
};

// Where ProfileManager reads and writes the Family settings. Without one of its own it uses the
// default one, the shared back-end client's settings requests (getSettingsWithCompletion,
// updateSettings), which the client installs with its first shared instance.
class ProfileSettingsService {
  public:
    // (error, result) as the back-end client's requests give them; the read's result is a
    // ProfileSettingsReply.
    using Completion = std::function<void(fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result)>;

    virtual ~ProfileSettingsService() = default;
    virtual void getSettings(Completion completion) = 0;
    // `completion` may be empty.
    virtual void updateSettings(const fnd::Dictionary& settings, Completion completion) = 0;
};

// Class operations only.
class ProfileManager {
  public:
    ProfileManager() = delete;

    using ConfigurationCompletion =
        std::function<void(std::shared_ptr<KidsModeConfiguration> configuration, fnd::ErrorPtr error)>;
    using NetworkCompletion = ProfileSettingsService::Completion;

    // Absent "inKidsMode", or a value with no Boolean reading: None; NO: Adult; YES: Kids.
    static ProfileType activeProfile();
    // Stores the profile (None removes the key) and posts the change notice when it differs from the
    // stored one.
    static void setActiveProfile(ProfileType profile);

    // The profile of this process: taken from "inKidsMode" on first use, then only set explicitly.
    static ProfileType launchProfile();
    static void setLaunchProfile(ProfileType profile);

    // (The theme of the active profile is Theme::forActiveProfile(), with the themes.)
    // "Family" exactly when "inKidsMode" holds YES, else "Standard".
    static std::string analyticsStringForActiveProfile();
    static const char* ActiveProfileChangedNotification() {
        return kProfileManagerActiveProfileChangedNotification;
    }

    // The PIN rule: nothing when the PIN is accepted. The empty PIN is not checked by the update.
    static std::optional<PINValidationError> validatePIN(std::string_view pin);

    // Reads the Family settings. The completion gets (configuration, nothing), (nothing, the request's
    // error), or (nothing, nothing) for a reply that is not a settings reply.
    static void getKidsModeConfiguration(ConfigurationCompletion completion);
    // Checks the PIN (unless nothing or ""), then sends the settings. On refusal the result is the
    // PINValidationError; nothing is sent and the completion never runs.
    static fnd::Result<void> setKidsModeConfiguration(const KidsModeConfiguration& configuration,
                                                      NetworkCompletion networkCompletion);
    // The same, throwing PINValidationException on refusal.
    static void setKidsModeConfigurationOrThrow(const KidsModeConfiguration& configuration,
                                                NetworkCompletion networkCompletion = {});

    // The settings requests used above: the one set, else the default one. Without either, every
    // request fails with the not-connected error.
    static std::shared_ptr<ProfileSettingsService> settingsService();
    // Nothing goes back to the default one.
    static void setSettingsService(std::shared_ptr<ProfileSettingsService> service);
    // The back-end client's settings requests, installed by the client (the model names no client).
    static void setDefaultSettingsService(std::shared_ptr<ProfileSettingsService> service);
};
