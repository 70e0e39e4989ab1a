#include "FuzzSupport.h"

#include <cstdlib>
#include <string>

#include "Model/VLCoreDataService.h"
#include "Utilities/JInjector.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"

namespace fuzz {

namespace {

std::string& home() {
    static std::string path;
    return path;
}

void removeHome() {
    if (!home().empty()) (void)fnd::files::removeRecursively(home());  // a leftover folder is harmless
}

}  // namespace

void setUpOnce() {
    // Refused input is logged as an error; written out, that would be most of a run's time. A capture
    // keeps it off stderr and is emptied before each input.
    static fnd::LogCapture quiet;
    quiet.clear();
    static const bool done = [] {
        fnd::setLogLevel(fnd::LogLevel::Error);
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantor-fuzz-XXXXXX";
        if (char* made = ::mkdtemp(pattern.data())) home() = made;
        if (home().empty()) std::abort();
        fnd::files::setHomeOverride(home());
        fnd::UserDefaults::standard().reloadFromDisk();
        fnd::setDeterministicQueues(true);
        std::atexit(removeHome);
        return true;
    }();
    (void)done;
}

std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

void drain() {
    fnd::RunLoop::main().runUntilIdle();
}

std::shared_ptr<VLCoreDataService> catalogueStore(int renewEvery) {
    static std::shared_ptr<VLCoreDataService> service;
    static int uses = 0;
    if (service && ++uses < renewEvery) return service;
    uses = 0;
    if (service) {
        service->invalidate();
        drain();
        (void)service->deleteStoreFile();  // the next store starts from an empty file either way
        service.reset();
    }
    auto made = VLCoreDataService::registerNewService();
    if (!made) std::abort();  // the harness itself is broken, not the input
    service = *made;
    return service;
}

}  // namespace fuzz
