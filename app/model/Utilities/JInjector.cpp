/*
 * Keeps a mutex-guarded table from class name to shared object, behind the typed templates of the
 * header. Objects are stored as untyped pointers; the templates cast them back, relying on the key
 * and the type always coming from the same class.
 */
#include "Utilities/JInjector.h"

#include <cxxabi.h>

#include <cstdlib>

#include "Utilities/VLAppEnvironment.h"

std::shared_ptr<JInjector> JInjector::defaultInjector() {
    return VLAppEnvironment::current().injector();
}

std::shared_ptr<void> JInjector::lookup(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = objectCache_.find(key);
    return it == objectCache_.end() ? nullptr : it->second.object;
}

std::shared_ptr<void> JInjector::registerIfAbsent(const std::string& key, std::type_index type,
                                                  std::shared_ptr<void> object) {
    std::lock_guard lock(mutex_);
    // try_emplace leaves an existing entry alone, so a caller that lost the race gets the earlier
    // object back.
    auto [it, inserted] = objectCache_.try_emplace(key, Entry{type, std::move(object)});
    return it->second.object;
}

void JInjector::store(const std::string& key, std::type_index type, std::shared_ptr<void> object) {
    std::shared_ptr<void> replaced;  // released outside the lock: its destructor may do real work
    {
        std::lock_guard lock(mutex_);
        auto it = objectCache_.find(key);
        if (it == objectCache_.end()) {
            objectCache_.emplace(key, Entry{type, std::move(object)});
        } else {
            // Moved out before the entry is overwritten, otherwise the assignment would release
            // the old object under the lock.
            replaced = std::move(it->second.object);
            it->second = Entry{type, std::move(object)};
        }
    }
}

void JInjector::removeAllObjectsForTesting() {
    // Swapped out under the lock and destroyed after it, for the same reason as in store().
    std::map<std::string, Entry, std::less<>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(objectCache_);
    }
}

void JInjector::throwNotInjectable() {
    throw JInjectorClassNotInjectableException(localized("Class is not injectable"));
}

std::string JInjector::demangle(const char* mangled) {
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : mangled;
    // The demangler allocates its result with malloc; the text is already copied, and free accepts
    // null.
    std::free(readable);
    return name;
}
