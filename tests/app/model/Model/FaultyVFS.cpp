#include "FaultyVFS.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kName = "vantor-faulty";

FaultyVFS* owner(sqlite3_vfs* vfs) {
    return static_cast<FaultyVFS*>(vfs->pAppData);
}

// Our file: the underlying file follows this header in the same allocation.
struct File {
    sqlite3_file base;
    FaultyVFS* faults;
    sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* file) {
    return reinterpret_cast<File*>(file)->real;
}

int xClose(sqlite3_file* f) {
    sqlite3_file* real = realOf(f);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int xRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    return realOf(f)->pMethods->xRead(realOf(f), data, amount, offset);
}
int xWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    if (!reinterpret_cast<File*>(f)->faults->admitWrite(amount)) return SQLITE_FULL;
    return realOf(f)->pMethods->xWrite(realOf(f), data, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int xSync(sqlite3_file* f, int flags) {
    if (!reinterpret_cast<File*>(f)->faults->admitSync()) return SQLITE_IOERR_FSYNC;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int xLock(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int xUnlock(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int xSectorSize(sqlite3_file* f) {
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int xDeviceCharacteristics(sqlite3_file* f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) {
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}

// Memory-mapped reads are left out (version 2 methods), so every page goes through xRead and xWrite.
const sqlite3_io_methods kMethods = {
    2,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    xShmMap,
    xShmLock,
    xShmBarrier,
    xShmUnmap,
    nullptr,
    nullptr,
};

int xOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    FaultyVFS* faults = owner(vfs);
    sqlite3_vfs* under = faults->underlying();
    auto* ours = reinterpret_cast<File*>(file);
    ours->base.pMethods = nullptr;
    ours->faults = faults;
    ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
    std::memset(ours->real, 0, static_cast<std::size_t>(under->szOsFile));
    int rc = under->xOpen(under, name, ours->real, flags, outFlags);
    if (ours->real->pMethods) ours->base.pMethods = &kMethods;
    return rc;
}
int xDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    return owner(vfs)->underlying()->xDelete(owner(vfs)->underlying(), name, syncDir);
}
int xAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return owner(vfs)->underlying()->xAccess(owner(vfs)->underlying(), name, flags, out);
}
int xFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return owner(vfs)->underlying()->xFullPathname(owner(vfs)->underlying(), name, size, out);
}
void* xDlOpen(sqlite3_vfs* vfs, const char* name) {
    return owner(vfs)->underlying()->xDlOpen(owner(vfs)->underlying(), name);
}
void xDlError(sqlite3_vfs* vfs, int size, char* out) {
    owner(vfs)->underlying()->xDlError(owner(vfs)->underlying(), size, out);
}
void (*xDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return owner(vfs)->underlying()->xDlSym(owner(vfs)->underlying(), handle, symbol);
}
void xDlClose(sqlite3_vfs* vfs, void* handle) {
    owner(vfs)->underlying()->xDlClose(owner(vfs)->underlying(), handle);
}
int xRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return owner(vfs)->underlying()->xRandomness(owner(vfs)->underlying(), size, out);
}
int xSleep(sqlite3_vfs* vfs, int microseconds) {
    return owner(vfs)->underlying()->xSleep(owner(vfs)->underlying(), microseconds);
}
int xCurrentTime(sqlite3_vfs* vfs, double* out) {
    return owner(vfs)->underlying()->xCurrentTime(owner(vfs)->underlying(), out);
}
int xGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return owner(vfs)->underlying()->xGetLastError(owner(vfs)->underlying(), size, out);
}
int xCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return owner(vfs)->underlying()->xCurrentTimeInt64(owner(vfs)->underlying(), out);
}

}  // namespace

FaultyVFS::FaultyVFS() {
    sqlite3_initialize();
    underlying_ = sqlite3_vfs_find(nullptr);
    vfs_ = new sqlite3_vfs{};
    vfs_->iVersion = 2;
    vfs_->szOsFile = static_cast<int>(sizeof(File)) + underlying_->szOsFile;
    vfs_->mxPathname = underlying_->mxPathname;
    vfs_->zName = kName;
    vfs_->pAppData = this;
    vfs_->xOpen = xOpen;
    vfs_->xDelete = xDelete;
    vfs_->xAccess = xAccess;
    vfs_->xFullPathname = xFullPathname;
    vfs_->xDlOpen = xDlOpen;
    vfs_->xDlError = xDlError;
    vfs_->xDlSym = xDlSym;
    vfs_->xDlClose = xDlClose;
    vfs_->xRandomness = xRandomness;
    vfs_->xSleep = xSleep;
    vfs_->xCurrentTime = xCurrentTime;
    vfs_->xGetLastError = xGetLastError;
    vfs_->xCurrentTimeInt64 = xCurrentTimeInt64;
    sqlite3_vfs_register(vfs_, 0);
}

FaultyVFS& FaultyVFS::shared() {
    // Never destroyed: connections opened through it may close at any time, even at exit.
    static FaultyVFS* instance = new FaultyVFS();
    return *instance;
}

void FaultyVFS::install() {
    sqlite3_vfs_register(vfs_, 1);
}

void FaultyVFS::uninstall() {
    heal();
    sqlite3_vfs_register(underlying_, 1);
}

void FaultyVFS::failWritesAfter(std::int64_t bytes) {
    budget_ = bytes;
}

void FaultyVFS::heal() {
    budget_ = -1;
    failSyncs_ = false;
}

bool FaultyVFS::admitWrite(int bytes) {
    std::int64_t budget = budget_.load();
    while (budget >= 0) {
        if (budget < bytes) {
            // A full disk stays full: smaller writes after this one fail as well.
            budget_ = 0;
            ++refusedWrites_;
            return false;
        }
        if (budget_.compare_exchange_weak(budget, budget - bytes)) return true;
    }
    return true;
}

bool FaultyVFS::admitSync() {
    if (!failSyncs_) return true;
    ++refusedSyncs_;
    return false;
}
