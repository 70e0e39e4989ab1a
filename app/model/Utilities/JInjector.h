#pragma once
// The service locator: one object per class, registered by the class's name.
//
//   JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(service);   // start-up, restart
//   auto service = JInjector::defaultInjector()->objectForClass<VLCoreDataService>();
//
// Lookups come from the main thread and from background queues (the page import) while the main
// thread may re-register after a sign-in, so the table is guarded and every lookup hands out shared
// ownership: a caller keeps the object it got alive even when it is replaced meanwhile.
//
// A class that derives from JInjectable may be created on demand with its default constructor when
// nothing is registered for it; looking up any other unregistered class throws
// JInjectorClassNotInjectableException.

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>

// Adopted by classes whose single instance the injector may create on demand.
class JInjectable {
  public:
    virtual ~JInjectable() = default;
    // Called once after the on-demand default construction, before registration.
    virtual void awakeFromInitialization() {}
};

class JInjectorClassNotInjectableException : public std::logic_error {
  public:
    static constexpr const char* kName = "JInjectorClassNotInjectableException";
    explicit JInjectorClassNotInjectableException(const std::string& reason) : std::logic_error(reason) {}
    const char* name() const { return kName; }
};

class JInjector {
  public:
    static std::shared_ptr<JInjector> defaultInjector();

    // The object registered for T, created and registered on demand when T is JInjectable.
    template <class T>
    std::shared_ptr<T> objectForClass() {
        const std::string key = classNameOf<T>();
        if (auto found = lookup(key)) return std::static_pointer_cast<T>(found);
        if constexpr (std::is_base_of_v<JInjectable, T> && std::is_default_constructible_v<T>) {
            auto made = std::make_shared<T>();
            static_cast<JInjectable&>(*made).awakeFromInitialization();
            // Another thread may have registered meanwhile: the first registration wins, so every
            // caller gets the same instance.
            return std::static_pointer_cast<T>(registerIfAbsent(key, std::type_index(typeid(T)), made));
        } else {
            throwNotInjectable();
        }
    }

    // Registers the object for T, replacing any earlier one. The object must not be null.
    template <class T>
    void setObjectForClass(std::shared_ptr<T> object) {
        if (!object) throw std::invalid_argument("JInjector: a null object cannot be registered");
        store(classNameOf<T>(), std::type_index(typeid(T)),
              std::static_pointer_cast<void>(std::move(object)));
    }

    // Whether something is registered for T (no on-demand creation).
    template <class T>
    bool hasObjectForClass() {
        return lookup(classNameOf<T>()) != nullptr;
    }

    // The key a class is registered under: its name as text ("VLCoreDataService").
    template <class T>
    static std::string classNameOf() {
        return demangle(typeid(T).name());
    }

    // Tests: forgets every registration.
    void removeAllObjectsForTesting();

    JInjector() = default;

  private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> object;
    };

    std::shared_ptr<void> lookup(const std::string& key);
    std::shared_ptr<void> registerIfAbsent(const std::string& key, std::type_index type,
                                           std::shared_ptr<void> object);
    void store(const std::string& key, std::type_index type, std::shared_ptr<void> object);
    [[noreturn]] static void throwNotInjectable();
    static std::string demangle(const char* mangled);

    std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> objectCache_;
};
