#pragma once
// A SQLite VFS over the default one that fails on demand: writes after a budget of bytes (a full
// disk) and syncs. While installed it is the default VFS, so a store opened meanwhile uses it; every
// file of the store counts (the database, its WAL and shared memory). It lives as long as the process:
// a store closes its connections on its own queue, possibly after the test that opened it.
//
//   auto& vfs = FaultyVFS::shared();
//   vfs.install();                        // before the store is opened
//   vfs.failWritesAfter(64 * 1024);       // SQLITE_FULL once 64 KiB more have been written
//   vfs.setFailSyncs(true);               // SQLITE_IOERR_FSYNC from every sync
//   vfs.heal();                           // the disk has room again
//   vfs.uninstall();                      // later stores use the default VFS again

#include <atomic>
#include <cstdint>
#include <optional>

struct sqlite3_vfs;

class FaultyVFS {
  public:
    static FaultyVFS& shared();
    FaultyVFS(const FaultyVFS&) = delete;
    FaultyVFS& operator=(const FaultyVFS&) = delete;

    void install();
    void uninstall();

    void failWritesAfter(std::int64_t bytes);
    void setFailSyncs(bool fail) { failSyncs_ = fail; }
    void heal();

    // What the faults refused so far.
    int refusedWrites() const { return refusedWrites_; }
    int refusedSyncs() const { return refusedSyncs_; }

    // Used by the VFS's own functions.
    bool admitWrite(int bytes);
    bool admitSync();
    sqlite3_vfs* underlying() const { return underlying_; }

  private:
    FaultyVFS();
    sqlite3_vfs* underlying_ = nullptr;
    sqlite3_vfs* vfs_ = nullptr;
    std::atomic<std::int64_t> budget_{-1};  // -1: unlimited
    std::atomic<bool> failSyncs_{false};
    std::atomic<int> refusedWrites_{0};
    std::atomic<int> refusedSyncs_{0};
};
