#include "security/detail/SecretServiceConnection.h"

#include <dlfcn.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>

#include "foundation/Files.h"
#include "security/PasswordStore.h"
#include "security/detail/FileStore.h"

namespace sec::detail {

namespace {

// Every function of libsecret's, and of the GLib underneath it, that we call.
#define VANTOR_SECRET_FUNCTIONS(X)         \
    X(g_bus_get_sync)                      \
    X(g_dbus_connection_set_exit_on_close) \
    X(g_error_free)                        \
    X(g_hash_table_insert)                 \
    X(g_hash_table_lookup)                 \
    X(g_hash_table_new)                    \
    X(g_hash_table_unref)                  \
    X(g_initable_new)                      \
    X(g_list_free_full)                    \
    X(g_main_context_iteration)            \
    X(g_main_context_new)                  \
    X(g_main_context_pop_thread_default)   \
    X(g_main_context_push_thread_default)  \
    X(g_main_context_unref)                \
    X(g_object_unref)                      \
    X(g_str_equal)                         \
    X(g_str_hash)                          \
    X(secret_error_get_quark)              \
    X(secret_item_get_attributes)          \
    X(secret_item_get_locked)              \
    X(secret_item_get_secret)              \
    X(secret_service_clear_sync)           \
    X(secret_service_get_type)             \
    X(secret_service_lookup_sync)          \
    X(secret_service_search_sync)          \
    X(secret_service_store_sync)           \
    X(secret_value_get)                    \
    X(secret_value_new)                    \
    X(secret_value_unref)

struct Functions {
#define VANTOR_SECRET_POINTER(name) decltype(&::name) name = nullptr;
    VANTOR_SECRET_FUNCTIONS(VANTOR_SECRET_POINTER)
#undef VANTOR_SECRET_POINTER
};

struct Library {
    Functions functions;
    std::string problem;  // empty when every function is there
};

// libsecret is opened when the first store connects, not at start: the program does not list it, so a
// machine without it, or a run that never reaches the keyring, does not load it. GLib's functions come
// from the same handle (libsecret's own dependencies).
const Library& library() {
    static const Library loaded = [] {
        Library l;
        void* handle = dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            l.problem = std::string("libsecret could not be loaded") + (why ? std::string(": ") + why : "");
            return l;
        }
#define VANTOR_SECRET_RESOLVE(name)                                                           \
    if (l.problem.empty()) {                                                                  \
        l.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));         \
        if (!l.functions.name) l.problem = std::string(#name) + " is missing from libsecret"; \
    }
        VANTOR_SECRET_FUNCTIONS(VANTOR_SECRET_RESOLVE)
#undef VANTOR_SECRET_RESOLVE
        return l;
    }();
    return loaded;
}

const Functions& fn() {
    return library().functions;
}

const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema made{};
        made.name = kSecretSchemaName;
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &s;
}

// The error of a failed call, as the store's: a keyring that stays locked is Locked, anything else
// `code`. GLib's text names the D-Bus failure, never a value.
fnd::ErrorPtr errorFrom(GError* error, int code, const std::string& what) {
    std::string description = what;
    if (error) {
        if (error->domain == fn().secret_error_get_quark() && error->code == SECRET_ERROR_IS_LOCKED)
            code = PasswordStoreError::Locked;
        if (error->message) description += ": " + std::string(error->message);
        fn().g_error_free(error);
    }
    return storeError(code, description);
}

fnd::ErrorPtr lockedError() {
    return storeError(PasswordStoreError::Locked, "The keyring is locked and was not unlocked.");
}

// The attributes of one item; the strings must outlive the table.
struct Attributes {
    Attributes(const std::string& service, const std::string& account)
        : table(fn().g_hash_table_new(fn().g_str_hash, fn().g_str_equal)) {
        fn().g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
        fn().g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    }
    Attributes() : table(fn().g_hash_table_new(fn().g_str_hash, fn().g_str_equal)) {}
    ~Attributes() { fn().g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* table;
};

std::string textOf(SecretValue* value) {
    gsize length = 0;
    const gchar* data = fn().secret_value_get(value, &length);
    return data ? std::string(data, length) : std::string();
}

// The session bus as the desktop gives it: the variable, else the user's bus socket.
std::optional<std::string> sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = fnd::files::join(runtime, "bus");
        struct stat st {};
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
    }
    return std::nullopt;
}

}  // namespace

// The service object and what GDBus hands it (its signals, the name's owner) belong to a main context
// of the worker's own, run after every call: left to the process's default context, which nothing
// runs here, they would keep the object, and the bus connection, alive for ever.
struct SecretServiceConnection::Impl {
    Impl() : context(fn().g_main_context_new()) { fn().g_main_context_push_thread_default(context); }
    ~Impl() {
        if (service) fn().g_object_unref(service);
        if (connection) fn().g_object_unref(connection);
        settle();
        fn().g_main_context_pop_thread_default(context);
        fn().g_main_context_unref(context);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    void settle() {
        while (fn().g_main_context_iteration(context, FALSE)) {
        }
    }

    GMainContext* context;
    GDBusConnection* connection = nullptr;
    SecretService* service = nullptr;
};

SecretServiceConnection::SecretServiceConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SecretServiceConnection::~SecretServiceConnection() = default;

fnd::Result<std::unique_ptr<SecretServiceConnection>> SecretServiceConnection::connect() {
    if (const auto& problem = library().problem; !problem.empty())
        return storeError(PasswordStoreError::Unavailable, problem);
    // GLib would launch a bus of its own where there is none; there is then no keyring to ask either.
    if (!sessionBusAddress()) return storeError(PasswordStoreError::Unavailable, "There is no session bus.");

    auto impl = std::make_unique<Impl>();
    GError* error = nullptr;
    impl->connection = fn().g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!impl->connection)
        return errorFrom(error, PasswordStoreError::Unavailable, "The session bus cannot be reached");
    // A bus that goes away ends the keyring's use, not the program.
    fn().g_dbus_connection_set_exit_on_close(impl->connection, FALSE);
    // A service object of our own rather than libsecret's shared one, so it goes with this store.
    // Opening a session asks the service: nothing answering fails here.
    impl->service = static_cast<SecretService*>(fn().g_initable_new(
        fn().secret_service_get_type(), nullptr, &error, "flags", SECRET_SERVICE_OPEN_SESSION, nullptr));
    if (!impl->service)
        return errorFrom(error, PasswordStoreError::Unavailable,
                         "No Secret Service answers on the session bus");
    return std::unique_ptr<SecretServiceConnection>(new SecretServiceConnection(std::move(impl)));
}

fnd::Result<std::vector<KeyringItem>> SecretServiceConnection::loadAll() {
    Attributes all;
    GError* error = nullptr;
    GList* found = fn().secret_service_search_sync(
        impl_->service, schema(), all.table,
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    if (error) return errorFrom(error, PasswordStoreError::ReadFailed, "The keyring cannot be searched");
    std::vector<KeyringItem> items;
    bool locked = false;
    for (GList* at = found; at; at = at->next) {
        auto* item = static_cast<SecretItem*>(at->data);
        if (fn().secret_item_get_locked(item)) {
            locked = true;
            break;
        }
        GHashTable* attributes = fn().secret_item_get_attributes(item);
        const auto* service = static_cast<const char*>(fn().g_hash_table_lookup(attributes, "service"));
        const auto* account = static_cast<const char*>(fn().g_hash_table_lookup(attributes, "account"));
        SecretValue* value = fn().secret_item_get_secret(item);
        if (service && account && value) items.push_back({service, account, textOf(value)});
        if (value) fn().secret_value_unref(value);
        fn().g_hash_table_unref(attributes);
    }
    fn().g_list_free_full(found, fn().g_object_unref);
    impl_->settle();
    if (locked) return lockedError();
    return items;
}

fnd::Result<void> SecretServiceConnection::store(const std::string& service, const std::string& account,
                                                 const std::string& value, const std::string& label) {
    Attributes attributes(service, account);
    SecretValue* secret = fn().secret_value_new(value.data(), gssize(value.size()), "text/plain");
    GError* error = nullptr;
    const gboolean stored =
        fn().secret_service_store_sync(impl_->service, schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                       label.c_str(), secret, nullptr, &error);
    fn().secret_value_unref(secret);
    impl_->settle();
    if (!stored)
        return errorFrom(error, PasswordStoreError::WriteFailed, "The keyring did not store the item");
    return fnd::success();
}

fnd::Result<std::optional<std::string>> SecretServiceConnection::lookup(const std::string& service,
                                                                        const std::string& account) {
    Attributes attributes(service, account);
    GError* error = nullptr;
    SecretValue* value =
        fn().secret_service_lookup_sync(impl_->service, schema(), attributes.table, nullptr, &error);
    impl_->settle();
    if (error) return errorFrom(error, PasswordStoreError::ReadFailed, "The keyring cannot be read");
    if (!value) return std::optional<std::string>();
    std::string text = textOf(value);
    fn().secret_value_unref(value);
    return std::optional<std::string>(std::move(text));
}

fnd::Result<void> SecretServiceConnection::clear(const std::string& service, const std::string& account) {
    Attributes attributes(service, account);
    GError* error = nullptr;
    // A locked item is passed over by the clear without an error: it is unlocked first (which may ask
    // the user), and one that stays locked is a refusal, not a removal.
    GList* found = fn().secret_service_search_sync(
        impl_->service, schema(), attributes.table,
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &error);
    if (error) {
        impl_->settle();
        return errorFrom(error, PasswordStoreError::WriteFailed, "The keyring did not remove the item");
    }
    bool locked = false;
    for (GList* at = found; at && !locked; at = at->next)
        locked = fn().secret_item_get_locked(static_cast<SecretItem*>(at->data));
    fn().g_list_free_full(found, fn().g_object_unref);
    if (locked) {
        impl_->settle();
        return lockedError();
    }
    fn().secret_service_clear_sync(impl_->service, schema(), attributes.table, nullptr, &error);
    impl_->settle();
    if (error)
        return errorFrom(error, PasswordStoreError::WriteFailed, "The keyring did not remove the item");
    return fnd::success();
}

}  // namespace sec::detail
