/*
 * Provides a SQLite file system layer that gathers the small writes of a write-ahead log into
 * larger ones. Opening a log file wraps the default file system's object; other files go straight
 * to the default. Writes collect in a per-file buffer while they are contiguous, and go out when a
 * transaction's last page arrives, the run breaks or the buffer grows too large. Calls that depend
 * on the log's contents or size write the buffer out first, so SQLite sees the file as if nothing
 * had been held back.
 */
#include "server/sqlite_log_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace velgrim::server {
namespace {

constexpr size_t kFrameHeaderBytes = 24;
constexpr size_t kMaxPendingBytes = 8 << 20;  // a huge transaction is written in pieces
constexpr size_t kWriteBytes = 64 << 10;

sqlite3_vfs* Base(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// Our file object; the default file system's own object follows it in the same allocation.
struct LogFile {
  // Must stay the first member: SQLite hands out sqlite3_file pointers, and the casts here rely on
  // both addresses being equal.
  sqlite3_file base;
  sqlite3_file* real;
  // A pointer because SQLite supplies raw memory and runs no constructors; Open creates the
  // vector, and Close or a failed Open deletes it.
  std::vector<char>* pending;  // contiguous bytes not yet written
  sqlite3_int64 pendingAt;
  bool commitFrame;  // the last header written ends a transaction: its page closes the run
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<LogFile*>(f)->real; }

// Writes the buffer in 64 KiB steps: 150,000 bytes go out as 65,536, 65,536 and 18,928. The buffer
// is emptied on failure too, and the error goes to whichever call caused the flush. An empty
// buffer is a successful no-op.
int Flush(LogFile* f) {
  std::vector<char>& p = *f->pending;
  int rc = SQLITE_OK;
  // The default file system takes at most 128 KiB in one write.
  for (size_t done = 0; done < p.size() && rc == SQLITE_OK; done += kWriteBytes) {
    size_t n = std::min(kWriteBytes, p.size() - done);
    rc = f->real->pMethods->xWrite(f->real, p.data() + done, static_cast<int>(n),
                                   f->pendingAt + static_cast<sqlite3_int64>(done));
  }
  p.clear();
  return rc;
}

int FlushFile(sqlite3_file* file) { return Flush(reinterpret_cast<LogFile*>(file)); }

// The real file is closed even when the last flush fails; the flush error then takes precedence
// over the close result.
int Close(sqlite3_file* file) {
  auto* f = reinterpret_cast<LogFile*>(file);
  int rc = Flush(f);
  delete f->pending;
  f->pending = nullptr;
  int closed = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
  return rc != SQLITE_OK ? rc : closed;
}

// Success here may only mean that the bytes are buffered. With 4096-byte pages and an empty
// buffer, a two-page commit arrives as writes at offsets 32, 56, 4152 and 4176, and leaves as one
// write of 8,240 bytes at 32.
int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  auto* f = reinterpret_cast<LogFile*>(file);
  std::vector<char>& p = *f->pending;
  // A jump in offset, as when the log restarts from its beginning, ends the run, since the buffer
  // has a single start offset. The size is checked before appending, so the buffer can pass the
  // limit by one write.
  if (!p.empty() && (offset != f->pendingAt + static_cast<sqlite3_int64>(p.size()) || p.size() > kMaxPendingBytes)) {
    if (int rc = Flush(f); rc != SQLITE_OK) return rc;
  }
  if (p.empty()) f->pendingAt = offset;
  const char* bytes = static_cast<const char*>(data);
  p.insert(p.end(), bytes, bytes + amount);
  // Size alone identifies a frame header: pages have at least 512 bytes and the log's own header
  // has 32. The OR only tests for non-zero, so byte order and char sign don't matter.
  if (static_cast<size_t>(amount) == kFrameHeaderBytes) {
    // Bytes 4-7 of a frame header: the database size after the commit, zero for other frames.
    f->commitFrame = (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
    return SQLITE_OK;
  }
  // This is the committing frame's page. It must reach the file before returning, because SQLite
  // next announces the commit to other connections, which read the log through their own file
  // objects.
  if (f->commitFrame) {
    f->commitFrame = false;
    return Flush(f);
  }
  return SQLITE_OK;
}

// Everything else sees the file as written so far.
int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  if (int rc = FlushFile(file); rc != SQLITE_OK) return rc;
  return Real(file)->pMethods->xRead(Real(file), out, amount, offset);
}
// Flushing after the truncation instead would let held-back bytes extend the file again.
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (int rc = FlushFile(file); rc != SQLITE_OK) return rc;
  return Real(file)->pMethods->xTruncate(Real(file), size);
}
// A sync covers only what the real file has received, so the buffer must go first for a commit to
// be durable.
int Sync(sqlite3_file* file, int flags) {
  if (int rc = FlushFile(file); rc != SQLITE_OK) return rc;
  return Real(file)->pMethods->xSync(Real(file), flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  if (int rc = FlushFile(file); rc != SQLITE_OK) return rc;
  return Real(file)->pMethods->xFileSize(Real(file), size);
}
// Locking calls touch no log contents, so they pass through without a flush.
int Lock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
int Unlock(sqlite3_file* file, int level) { return Real(file)->pMethods->xUnlock(Real(file), level); }
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  if (int rc = FlushFile(file); rc != SQLITE_OK) return rc;
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  return Real(file)->pMethods->xShmMap(Real(file), page, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }
int ShmUnmap(sqlite3_file* file, int deleteFlag) { return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag); }
// A mapped view bypasses Read, so buffered bytes must be in the file before it is handed out.
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  if (int rc = FlushFile(file); rc != SQLITE_OK) return rc;
  return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* p) {
  return Real(file)->pMethods->xUnfetch(Real(file), offset, p);
}

// Ours offers what the default file system's table for the file offers: version 1 has no shared
// memory and no memory mapping.
sqlite3_io_methods logMethods[2];

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  sqlite3_vfs* base = Base(vfs);
  // The default's xOpen installs its own method table in the object, so later calls on these files
  // never come through this layer.
  if (!(flags & SQLITE_OPEN_WAL)) return base->xOpen(base, name, file, flags, outFlags);
  auto* f = reinterpret_cast<LogFile*>(file);
  // SQLite calls xClose after a failed open if the method table is set. Leaving it null until the
  // end means the failure paths must free the buffer themselves.
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->pending = new (std::nothrow) std::vector<char>();
  f->pendingAt = 0;
  f->commitFrame = false;
  if (!f->pending) return SQLITE_NOMEM;
  int rc = base->xOpen(base, name, f->real, flags, outFlags);
  if (rc != SQLITE_OK) {
    delete f->pending;
    f->pending = nullptr;
    return rc;
  }
  // A default table of version 2 also gets the version 1 table, because the full one promises
  // xFetch, which arrives with version 3.
  f->base.pMethods = &logMethods[f->real->pMethods->iVersion >= 3 ? 1 : 0];
  return SQLITE_OK;
}

// The forwarding calls pass the default's own vfs object, not ours, since its functions may use
// their private pAppData.
int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) { return Base(vfs)->xDelete(Base(vfs), name, syncDir); }
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return Base(vfs)->xAccess(Base(vfs), name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  return Base(vfs)->xFullPathname(Base(vfs), name, n, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) { return Base(vfs)->xDlOpen(Base(vfs), name); }
void DlError(sqlite3_vfs* vfs, int n, char* out) { Base(vfs)->xDlError(Base(vfs), n, out); }
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return Base(vfs)->xDlSym(Base(vfs), handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle) { Base(vfs)->xDlClose(Base(vfs), handle); }
int Randomness(sqlite3_vfs* vfs, int n, char* out) { return Base(vfs)->xRandomness(Base(vfs), n, out); }
int Sleep(sqlite3_vfs* vfs, int micros) { return Base(vfs)->xSleep(Base(vfs), micros); }
int CurrentTime(sqlite3_vfs* vfs, double* out) { return Base(vfs)->xCurrentTime(Base(vfs), out); }
int GetLastError(sqlite3_vfs* vfs, int n, char* out) { return Base(vfs)->xGetLastError(Base(vfs), n, out); }
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return Base(vfs)->xCurrentTimeInt64(Base(vfs), out);
}

// Has static lifetime because SQLite keeps the pointer after registration.
sqlite3_vfs logVfs;

// Fills both method tables before registering, so no file can be opened with a half-built one.
// Returns null if there is no default file system or registration fails.
const char* Register() {
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  if (!base) return nullptr;
  for (sqlite3_io_methods& m : logMethods) {
    m.xClose = Close;
    m.xRead = Read;
    m.xWrite = Write;
    m.xTruncate = Truncate;
    m.xSync = Sync;
    m.xFileSize = FileSize;
    m.xLock = Lock;
    m.xUnlock = Unlock;
    m.xCheckReservedLock = CheckReservedLock;
    m.xFileControl = FileControl;
    m.xSectorSize = SectorSize;
    m.xDeviceCharacteristics = DeviceCharacteristics;
  }
  logMethods[0].iVersion = 1;
  sqlite3_io_methods& full = logMethods[1];
  full.iVersion = 3;
  full.xShmMap = ShmMap;
  full.xShmLock = ShmLock;
  full.xShmBarrier = ShmBarrier;
  full.xShmUnmap = ShmUnmap;
  full.xFetch = Fetch;
  full.xUnfetch = Unfetch;

  logVfs.iVersion = 2;
  // SQLite allocates this many bytes per file object: our part, then the default's directly behind
  // it, where Open places it.
  logVfs.szOsFile = static_cast<int>(sizeof(LogFile)) + base->szOsFile;
  logVfs.mxPathname = base->mxPathname;
  logVfs.zName = "velgrim-combined-log";
  logVfs.pAppData = base;
  logVfs.xOpen = Open;
  logVfs.xDelete = Delete;
  logVfs.xAccess = Access;
  logVfs.xFullPathname = FullPathname;
  logVfs.xDlOpen = DlOpen;
  logVfs.xDlError = DlError;
  logVfs.xDlSym = DlSym;
  logVfs.xDlClose = DlClose;
  logVfs.xRandomness = Randomness;
  logVfs.xSleep = Sleep;
  logVfs.xCurrentTime = CurrentTime;
  logVfs.xGetLastError = GetLastError;
  logVfs.xCurrentTimeInt64 = CurrentTimeInt64;
  // The 0 keeps the existing default, so only connections that ask for this name use the layer.
  if (sqlite3_vfs_register(&logVfs, 0) != SQLITE_OK) return nullptr;
  return logVfs.zName;
}

}  // namespace

// The static initialiser registers once, even with concurrent first calls, and a null result is
// remembered as well.
const char* CombinedLogVfs() {
  static const char* name = Register();
  return name;
}

}  // namespace velgrim::server
