// A disk that can be made to refuse writes, under SQLite: a VFS over the default one whose
// files fail their writes, truncations and syncs with a chosen code (SQLITE_FULL is what
// SQLite's own layer reports when the disk is full, SQLITE_IOERR_WRITE a failing disk).
// While it lives it is the default VFS, so a store opened then goes through it.
#pragma once
#include <sqlite3.h>

#include <cstring>

namespace ps::test {

class FaultyDisk {
public:
    FaultyDisk() {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "faulty-disk";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
        vfs_.xOpen = Open;
        vfs_.pAppData = this;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~FaultyDisk() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
    }
    FaultyDisk(const FaultyDisk&) = delete;
    FaultyDisk& operator=(const FaultyDisk&) = delete;

    /// From now on every write, truncation and sync fails with `code`; SQLITE_OK mends it.
    void Fail(int code) { failWith_ = code; }
    /// Writes refused so far.
    int Refused() const { return refused_; }

private:
    struct File {
        sqlite3_file base;  // our methods
        FaultyDisk* disk;
        sqlite3_file* real;  // the default VFS's file, right after this struct
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
    static FaultyDisk* Disk(sqlite3_file* f) { return reinterpret_cast<File*>(f)->disk; }
    static int Refuse(sqlite3_file* f) {
        FaultyDisk* d = Disk(f);
        if (d->failWith_ == SQLITE_OK) return SQLITE_OK;
        ++d->refused_;
        return d->failWith_;
    }

    static int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
    static int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 off) { return Real(f)->pMethods->xRead(Real(f), p, n, off); }
    static int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
        if (int rc = Refuse(f)) return rc;
        return Real(f)->pMethods->xWrite(Real(f), p, n, off);
    }
    static int Truncate(sqlite3_file* f, sqlite3_int64 size) {
        if (int rc = Refuse(f)) return rc;
        return Real(f)->pMethods->xTruncate(Real(f), size);
    }
    static int Sync(sqlite3_file* f, int flags) {
        if (int rc = Refuse(f)) return rc;
        return Real(f)->pMethods->xSync(Real(f), flags);
    }
    static int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
    static int Lock(sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); }
    static int Unlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
    static int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
    static int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
    static int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
    static int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }

    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        static const sqlite3_io_methods methods = {
            1, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
            DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        auto* disk = static_cast<FaultyDisk*>(vfs->pAppData);
        File* file = reinterpret_cast<File*>(f);
        file->disk = disk;
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        std::memset(file->real, 0, static_cast<size_t>(disk->base_->szOsFile));
        const int rc = disk->base_->xOpen(disk->base_, name, file->real, flags, outFlags);
        // A file the real VFS did not open has no methods: SQLite then never calls ours.
        file->base.pMethods = file->real->pMethods ? &methods : nullptr;
        return rc;
    }

    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
    int failWith_ = SQLITE_OK;
    int refused_ = 0;
};

}  // namespace ps::test
