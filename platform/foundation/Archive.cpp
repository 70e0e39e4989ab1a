/*
 * Turns a Value tree into bytes of JSON text and back, with objects going through one process-wide
 * table of coders keyed by class name. Archiving wraps the root in an envelope and hands it to the
 * JSON codec; unarchiving decodes the text and checks the envelope before giving out its root. The
 * functions in fnd::detail run the table's coder for a single object, so a class has to be
 * registered before either is asked about it.
 */
#include "foundation/Archive.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "foundation/detail/JsonCodec.h"

namespace fnd::archive {

namespace {

constexpr const char* kArchiverName = "fnd.archive";
constexpr int kArchiveVersion = 1;

struct Entry {
    Encoder encoder;
    Decoder decoder;
};

struct Registry {
    std::shared_mutex mutex;
    std::map<std::string, Entry, std::less<>> classes;
};

Registry& registry() {
    static Registry* instance = new Registry;  // never destroyed: archives may be read during exit
    return *instance;
}

// Hands back a copy, so the lock is released before a coder runs: a coder may look up or register
// classes itself, and an unregistration meanwhile cannot destroy the function being called.
std::optional<Entry> lookup(const std::string& className) {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.classes.find(className);
    if (it == r.classes.end()) return std::nullopt;
    return it->second;
}

}  // namespace

void registerClass(std::string className, Encoder encoder, Decoder decoder) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    // Assignment through the index replaces an earlier entry, where an insert would keep the old
    // coders.
    r.classes[std::move(className)] = Entry{std::move(encoder), std::move(decoder)};
}

void unregisterClass(const std::string& className) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    r.classes.erase(className);
}

bool isRegistered(const std::string& className) {
    return lookup(className).has_value();
}

std::optional<Bytes> archivedData(const Value& root) {
    Dictionary envelope;
    envelope.set("archiver", kArchiverName);
    envelope.set("version", kArchiveVersion);
    envelope.set("top", root);  // an absent root is left out, and reads back as absent
    auto text = detail::encodeJson(Value(std::move(envelope)), detail::JsonMode::Archive, false);
    if (!text) return std::nullopt;
    return Bytes(text->begin(), text->end());
}

std::optional<Value> unarchive(std::string_view data) {
    auto envelope = detail::decodeJson(data, detail::JsonMode::Archive);
    if (!envelope || !envelope->isDictionary()) return std::nullopt;
    const Value& archiver = (*envelope)["archiver"];
    const Value& version = (*envelope)["version"];
    if (!archiver.isString() || *archiver.asString() != kArchiverName) return std::nullopt;
    // The match is exact: an envelope with version 2 gives nothing.
    if (!version.isInteger() || *version.asInteger() != kArchiveVersion) return std::nullopt;
    return (*envelope)["top"];
}

std::optional<Value> unarchive(const Bytes& data) {
    return unarchive(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace fnd::archive

namespace fnd::detail {

std::optional<ArchivedObject> encodeArchivedObject(const Object& object) {
    std::string name = object.className();
    auto entry = archive::lookup(name);
    // A class may be registered with an empty function, and calling that would throw, so it counts
    // as not registered.
    if (!entry || !entry->encoder) return std::nullopt;
    auto fields = entry->encoder(object);
    if (!fields) return std::nullopt;
    return ArchivedObject{std::move(name), std::move(*fields)};
}

std::shared_ptr<Object> decodeArchivedObject(const std::string& className, const Value& fields) {
    auto entry = archive::lookup(className);
    if (!entry || !entry->decoder) return nullptr;
    return entry->decoder(fields);
}

}  // namespace fnd::detail
