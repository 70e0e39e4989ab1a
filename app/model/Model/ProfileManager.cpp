/*
 * Keeps the active profile as one Boolean in the standard user defaults and posts a notice when a
 * write changes it. The launch profile is held in the app environment instead, so later switches
 * do not move it once it has been read. Family settings go through a replaceable service kept in
 * mutex-guarded static state and looked up anew for each request. Replies to a read become a
 * configuration handed over on the main thread, while updates have their PIN checked before they
 * are sent.
 */
#include "Model/ProfileManager.h"

#include <unicode/uchar.h>

#include <mutex>

#include "Utilities/VLAppEnvironment.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"

namespace {

constexpr const char* kFamilyAnalyticsString = "Family";
constexpr const char* kStandardAnalyticsString = "Standard";
constexpr std::size_t kPINLength = 4;

// The Boolean reading of the stored value; nothing when it has none (absent, or not a number or text).
std::optional<bool> storedKidsMode() {
    const fnd::Value stored = fnd::UserDefaults::standard().objectForKey(kProfileManagerInKidsModeKey);
    if (stored.isNumber() || stored.isString()) return stored.boolValue();
    return std::nullopt;
}

ProfileType profileFromStore() {
    auto kidsMode = storedKidsMode();
    if (!kidsMode) return ProfileType::None;
    return *kidsMode ? ProfileType::Kids : ProfileType::Adult;
}

// The text-to-Boolean rule of server settings.
bool settingToBool(const std::string& text) {
    // Case is ignored, but other words read as false: "TRUE" and "Yes" give true, while "on", "2"
    // and "" give false.
    const std::string lower = fnd::lowercase(text);
    return lower == "true" || lower == "yes" || lower == "1";
}

struct SettingsServiceState {
    std::mutex mutex;
    std::shared_ptr<ProfileSettingsService> service;
    std::shared_ptr<ProfileSettingsService> defaultService;
};

SettingsServiceState& serviceState() {
    static SettingsServiceState state;
    return state;
}

// The service when none is installed: before start-up has made the back-end client.
class UnconnectedSettingsService : public ProfileSettingsService {
  public:
    void getSettings(Completion completion) override { fail(completion); }
    void updateSettings(const fnd::Dictionary&, Completion completion) override { fail(completion); }

  private:
    // The completion runs before the request returns, on the caller's own thread. An empty one is
    // skipped, since an update may be sent without a completion.
    static void fail(const Completion& completion) {
        VLOG_ERROR("no back-end client for the Family settings");
        if (completion)
            completion(fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::NotConnectedToInternet,
                                        "No back-end client."),
                       nullptr);
    }
};

}  // namespace

// Mapped case by case instead of cast, because a cast would accept 3 or -1 and yield a ProfileType
// that matches no enumerator.
std::optional<ProfileType> ProfileTypeFromRawValue(std::int64_t rawValue) {
    switch (rawValue) {
        case 0:
            return ProfileType::None;
        case 1:
            return ProfileType::Adult;
        case 2:
            return ProfileType::Kids;
        default:
            return std::nullopt;
    }
}

// ---- PIN errors ----

fnd::ErrorPtr makePINValidationError(PINValidationError error) {
    const char* description = error == PINValidationError::wrongLength ? "The PIN must have four digits."
                                                                       : "The PIN may only hold digits.";
    return fnd::Error::make(kPINValidationErrorDomain, static_cast<int>(error), description);
}

const char* PINValidationException::what() const noexcept {
    return error_ == PINValidationError::wrongLength ? "PINValidationError.wrongLength"
                                                     : "PINValidationError.notNumeric";
}

// ---- KidsModeConfiguration ----

KidsModeConfiguration::KidsModeConfiguration(std::optional<bool> kidsModeIgnore,
                                             std::optional<std::string> kidsModePIN)
    : kidsModeIgnore_(kidsModeIgnore), kidsModePIN_(std::move(kidsModePIN)) {}

fnd::Dictionary KidsModeConfiguration::settingsDictionary() const {
    fnd::Dictionary settings;
    if (kidsModeIgnore_) settings.set(kKidsModeIgnoreSetting, *kidsModeIgnore_ ? "true" : "false");
    if (kidsModePIN_) settings.set(kKidsModePINSetting, *kidsModePIN_);
    return settings;
}

// ---- Active and launch profile ----

ProfileType ProfileManager::activeProfile() {
    return profileFromStore();
}

void ProfileManager::setActiveProfile(ProfileType profile) {
    // Read before the write; afterwards the store would already hold the new profile and the
    // comparison below would see no change.
    const ProfileType old = activeProfile();
    auto& defaults = fnd::UserDefaults::standard();
    switch (profile) {
        case ProfileType::None:
            defaults.removeObjectForKey(kProfileManagerInKidsModeKey);
            break;
        case ProfileType::Adult:
            defaults.setBool(kProfileManagerInKidsModeKey, false);
            break;
        case ProfileType::Kids:
            defaults.setBool(kProfileManagerInKidsModeKey, true);
            break;
    }
    // The store is written even when the profile stays the same, so setting None also clears a
    // value that has no Boolean reading. Only the notice is held back.
    if (old == profile) return;
    // Posted after the write, so an observer that calls activeProfile() gets the new profile. A
    // switch from Adult to Kids carries oldValue 1 and newValue 2.
    fnd::NotificationCenter::defaultCenter().post(
        kProfileManagerActiveProfileChangedNotification, nullptr,
        fnd::Dictionary{{kProfileManagerOldValueKey, static_cast<int>(old)},
                        {kProfileManagerNewValueKey, static_cast<int>(profile)}});
}

ProfileType ProfileManager::launchProfile() {
    auto& env = VLAppEnvironment::current();
    // The first call copies the stored profile into the environment, None included, and later
    // calls return that copy. A switch made before the first call is therefore what gets kept, so
    // this must be read before any switch.
    if (auto profile = env.launchProfile()) return *profile;
    const ProfileType stored = profileFromStore();
    env.setLaunchProfile(stored);
    return stored;
}

void ProfileManager::setLaunchProfile(ProfileType profile) {
    VLAppEnvironment::current().setLaunchProfile(profile);
}

std::string ProfileManager::analyticsStringForActiveProfile() {
    return storedKidsMode().value_or(false) ? kFamilyAnalyticsString : kStandardAnalyticsString;
}

// ---- Family settings ----

std::optional<PINValidationError> ProfileManager::validatePIN(std::string_view pin) {
    // Counted in UTF-16 units, not bytes: four Arabic-Indic digits take eight bytes in UTF-8 but
    // four units, and they pass, because the category test below accepts decimal digits of any
    // script. Length is tested first, so "12a" is refused as wrongLength, not notNumeric.
    const std::u16string units = fnd::toUTF16(pin);
    if (units.size() != kPINLength) return PINValidationError::wrongLength;
    for (char16_t unit : units) {
        // A surrogate half is no digit: the rule looks at UTF-16 units, as the length does.
        if (u_charType(static_cast<UChar32>(unit)) != U_DECIMAL_DIGIT_NUMBER)
            return PINValidationError::notNumeric;
    }
    return std::nullopt;
}

std::shared_ptr<ProfileSettingsService> ProfileManager::settingsService() {
    static const auto unconnected = std::make_shared<UnconnectedSettingsService>();
    auto& state = serviceState();
    // The pointer is copied out under the lock, so a caller keeps its service alive while another
    // thread replaces it, and the request itself runs with the lock released.
    std::lock_guard lock(state.mutex);
    if (state.service) return state.service;
    return state.defaultService ? state.defaultService : unconnected;
}

void ProfileManager::setSettingsService(std::shared_ptr<ProfileSettingsService> service) {
    auto& state = serviceState();
    std::lock_guard lock(state.mutex);
    state.service = std::move(service);
}

void ProfileManager::setDefaultSettingsService(std::shared_ptr<ProfileSettingsService> service) {
    auto& state = serviceState();
    std::lock_guard lock(state.mutex);
    state.defaultService = std::move(service);
}

void ProfileManager::getKidsModeConfiguration(ConfigurationCompletion completion) {
    settingsService()->getSettings(
        [completion = std::move(completion)](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
            if (!completion) return;
            std::shared_ptr<KidsModeConfiguration> configuration;
            if (!error) {
                if (auto reply = std::dynamic_pointer_cast<ProfileSettingsReply>(result)) {
                    auto ignore = reply->settingWithName(kKidsModeIgnoreSetting);
                    auto pin = reply->settingWithName(kKidsModePINSetting);
                    // Settings missing from the reply become false and "", so a configuration read
                    // here has both fields set, and sending it back writes both.
                    configuration = std::make_shared<KidsModeConfiguration>(
                        ignore ? settingToBool(*ignore) : false, pin.value_or(""));
                }
            }
            // A settings service may answer on any thread; screens hear on the main thread.
            fnd::dispatchMain([completion, configuration, error] { completion(configuration, error); });
        });
}

fnd::Result<void> ProfileManager::setKidsModeConfiguration(const KidsModeConfiguration& configuration,
                                                           NetworkCompletion networkCompletion) {
    const auto& pin = configuration.kidsModePIN();
    // The empty PIN stands for no PIN and must skip the check, which would refuse it as
    // wrongLength.
    if (pin && !pin->empty()) {
        if (auto refused = validatePIN(*pin)) return makePINValidationError(*refused);
    }
    // The completion goes to the service as it is, without the hop to the main thread that the
    // read makes, so it runs wherever the service answers. The success returned below means only
    // that the settings were handed over.
    settingsService()->updateSettings(configuration.settingsDictionary(), std::move(networkCompletion));
    return fnd::success();
}

void ProfileManager::setKidsModeConfigurationOrThrow(const KidsModeConfiguration& configuration,
                                                     NetworkCompletion networkCompletion) {
    // Checked here as well because setKidsModeConfiguration reports a refusal as an error object,
    // while the exception needs the enum case. Both checks must stay alike, since the result of
    // the call below is dropped and a refusal there would go unnoticed.
    const auto& pin = configuration.kidsModePIN();
    if (pin && !pin->empty()) {
        if (auto refused = validatePIN(*pin)) throw PINValidationException(*refused);
    }
    (void)setKidsModeConfiguration(configuration, std::move(networkCompletion));  // the PIN passed above
}
