/*
 * Keeps the nib loaders in one process-wide map by name; existence checks and instantiation share
 * find, which tries the device variant before the plain name.
 */
#include "ui/Nib.h"

#include <map>

#include "foundation/Device.h"
#include "ui/View.h"

namespace ui {

namespace {

// Built on first use, so nibs can be registered from static initialisers in whatever order those
// run.
std::map<std::string, Nib::Loader>& registry() {
    static std::map<std::string, Nib::Loader> nibs;
    return nibs;
}

// The device-specific variant first, then the plain name.
const Nib::Loader* find(const std::string& name) {
    auto& nibs = registry();
    bool pad = fnd::Device::current().userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad;
    for (const auto& candidate : {name + (pad ? "~ipad" : "~iphone"), name}) {
        auto it = nibs.find(candidate);
        if (it != nibs.end()) return &it->second;
    }
    return nullptr;
}

}  // namespace

void Nib::registerNib(const std::string& name, Loader loader) {
    registry()[name] = std::move(loader);
}

void Nib::unregisterNib(const std::string& name) {
    registry().erase(name);
}

bool Nib::exists(const std::string& name) {
    return find(name) != nullptr;
}

std::shared_ptr<View> Nib::instantiate(const std::string& name, const std::shared_ptr<fnd::Object>& owner) {
    const Loader* loader = find(name);
    // A nib registered with an empty loader exists but builds nothing.
    if (!loader || !*loader) return nullptr;
    // Registering the same name again from inside the loader would otherwise overwrite the
    // function being run.
    Loader copy = *loader;  // a loader may register nibs
    return copy(owner);
}

void Nib::resetForTesting() {
    registry().clear();
}

}  // namespace ui
