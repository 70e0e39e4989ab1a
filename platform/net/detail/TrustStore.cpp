#include "net/detail/TrustStore.h"

#include <dirent.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <mutex>
#include <string_view>

#include "foundation/Log.h"

namespace net::detail {
namespace {

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
// The same roots, one file each under their subject hash: read only when a chain needs one, instead of
// parsing the whole bundle at start.
constexpr const char* kSystemHashedFolder = "/etc/ssl/certs";

bool hasHashedRoots(const char* folder) {
    DIR* dir = ::opendir(folder);
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        // "<8 hex digits>.<n>", as c_rehash names them.
        if (name.size() >= 10 && name[8] == '.' && name.find_first_not_of("0123456789abcdef") == 8) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// What identifies a version of the extra file: a rewritten CA file gives a new store.
std::string stampOf(const std::string& path) {
    if (path.empty()) return {};
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "missing";
    return std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ino);
}

X509_STORE* load(const std::string& extraCAFile) {
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    bool roots = hasHashedRoots(kSystemHashedFolder) && X509_STORE_load_path(store, kSystemHashedFolder) == 1;
    if (!roots && X509_STORE_load_file(store, kSystemBundle) != 1)
        VLOG_WARNING("cannot load the system's trusted roots from ", kSystemBundle);
    if (!extraCAFile.empty() && X509_STORE_load_file(store, extraCAFile.c_str()) != 1)
        VLOG_WARNING("cannot load the extra CA file ", extraCAFile);
    // The same chain rules libcurl applies to the stores it builds itself.
    X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

struct Entry {
    std::string key;
    X509_STORE* store = nullptr;
};

}  // namespace

TrustStoreRef::~TrustStoreRef() {
    X509_STORE_free(static_cast<X509_STORE*>(store_));
}

TrustStoreRef::TrustStoreRef(const TrustStoreRef& other) : store_(other.store_) {
    if (store_) X509_STORE_up_ref(static_cast<X509_STORE*>(store_));
}

TrustStoreRef& TrustStoreRef::operator=(const TrustStoreRef& other) {
    if (this == &other) return *this;
    if (other.store_) X509_STORE_up_ref(static_cast<X509_STORE*>(other.store_));
    X509_STORE_free(static_cast<X509_STORE*>(store_));
    store_ = other.store_;
    return *this;
}

TrustStoreRef TrustStoreRef::shared(const std::string& extraCAFile) {
    // One store: a process has one extra CA file (tests switch it, and then the old store goes).
    static std::mutex mutex;
    static Entry current;
    std::lock_guard lock(mutex);
    std::string key = extraCAFile + "\n" + stampOf(extraCAFile);
    if (!current.store || current.key != key) {
        // Transfers holding the old store keep their own reference.
        X509_STORE_free(current.store);
        current.store = load(extraCAFile);
        current.key = std::move(key);
    }
    if (current.store) X509_STORE_up_ref(current.store);
    return TrustStoreRef(current.store);
}

}  // namespace net::detail
