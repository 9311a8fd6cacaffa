#include "engine/store/settings_store.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <vector>

#include "engine/core/log.h"
#include "engine/store/sqlite_heap.h"

namespace vg {
namespace {

constexpr const char* kLog = "store";
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;";

std::string SqliteError(sqlite3* db, int rc) {
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return msg + " (code " + std::to_string(rc) + ")";
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string AsideName(const std::string& file) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string base = file + ".corrupt-" + stamp;
  std::string name = base;
  for (int n = 2; Exists(name) || Exists(name + "-wal"); ++n) name = base + "-" + std::to_string(n);
  return name;
}

// Statements are reused; this puts one back in its initial state whatever happens.
struct Reset {
  sqlite3_stmt* s;
  ~Reset() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

// The text outlives the step that reads it (every caller binds, steps and resets in one scope),
// so SQLite need not copy it.
void BindText(sqlite3_stmt* s, int index, std::string_view text) {
  sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// Why a file could not be opened as the store. Only a file whose content is not ours is moved
// aside; a store that cannot be used as it is (read-only, locked, an I/O error) keeps the
// player's progress, so it is left alone and the program stops with the reason.
struct OpenFailure {
  bool notOurs = false;
  std::string message;
};

void SqliteFailure(sqlite3* db, int rc, OpenFailure* failure) {
  const int primary = rc & 0xff;
  failure->notOurs = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
  const std::string why = SqliteError(db, rc);
  if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_AUTH)
    failure->message = "is read-only (" + why + ")";
  else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    failure->message = "is locked by another program (" + why + "); close it and start again";
  else if (failure->notOurs)
    failure->message = "is not a settings store (" + why + ")";
  else
    failure->message = "cannot be used (" + why + ")";
}

}  // namespace

SettingsStore::~SettingsStore() {
  for (sqlite3_stmt* s : {get_, set_, has_, delete_, deleteAll_, begin_, commit_, rollback_}) sqlite3_finalize(s);
  if (db_) sqlite3_close_v2(db_);
}

bool SettingsStore::Prepare(std::string* error) {
  const struct {
    sqlite3_stmt** slot;
    const char* sql;
  } statements[] = {
      {&get_, "SELECT value FROM entries WHERE key = ?1"},
      {&set_, "INSERT INTO entries(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
      {&has_, "SELECT 1 FROM entries WHERE key = ?1"},
      {&delete_, "DELETE FROM entries WHERE key = ?1"},
      {&deleteAll_, "DELETE FROM entries"},
      {&begin_, "BEGIN IMMEDIATE"},
      {&commit_, "COMMIT"},
      {&rollback_, "ROLLBACK"},
  };
  for (const auto& st : statements) {
    int rc = sqlite3_prepare_v3(db_, st.sql, -1, SQLITE_PREPARE_PERSISTENT, st.slot, nullptr);
    if (rc != SQLITE_OK) {
      if (error) *error = SqliteError(db_, rc);
      return false;
    }
  }
  return true;
}

std::unique_ptr<SettingsStore> SettingsStore::OpenInMemory() {
  InstallSqliteHeap();
  std::unique_ptr<SettingsStore> store(new SettingsStore());
  if (sqlite3_open_v2(":memory:", &store->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
      sqlite3_exec(store->db_, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK ||
      !store->Prepare(nullptr)) {
    // Only an out-of-memory process gets here; nothing sensible is left to do.
    LogError(kLog, "cannot create an in-memory settings store");
    std::abort();
  }
  return store;
}

namespace {

// One attempt at opening the file as a store of ours. On failure, db is closed. *made tells
// whether the table had to be created.
bool TryOpen(const std::string& file, sqlite3** out, bool* made, OpenFailure* failure) {
  // Create the file ourselves so it never exists with wider permissions than 0600; SQLite
  // gives its -wal and -shm companions the same mode as the database.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    const int e = errno;
    // Something other than a file under the store's name holds nothing of ours.
    failure->notOurs = e == EISDIR || e == ELOOP;
    if (e == EACCES || e == EPERM || e == EROFS)
      failure->message = std::string("is read-only (") + std::strerror(e) + ")";
    else
      failure->message = std::string("cannot be opened (") + std::strerror(e) + ")";
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0600) ::fchmod(fd, 0600);
  ::close(fd);

  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  auto fail = [&](int code) {
    SqliteFailure(db, code, failure);
    sqlite3_close_v2(db);
    return false;
  };
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 2000);

  // Durability: write-ahead log with synchronous=FULL. Each write (or batch) is its own
  // transaction and FULL syncs the log at every commit, so a value is on disk when Set returns
  // even if the process dies before the next Flush. (NORMAL would only be durable after a
  // checkpoint, and the game writes plain entries without flushing.) Saves are a few per user
  // action, never per frame, so the extra sync costs nothing visible.
  for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"}) {
    rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
  }
  // A damaged page would otherwise surface later as a failed read of some value.
  sqlite3_stmt* check = nullptr;
  rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  rc = sqlite3_step(check);
  bool ok = rc == SQLITE_ROW && std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") == 0;
  sqlite3_finalize(check);
  if (!ok) {
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_CORRUPT;
    return fail(rc);
  }
  sqlite3_stmt* has = nullptr;
  rc = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'entries'", -1, &has,
                          nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  rc = sqlite3_step(has);
  sqlite3_finalize(has);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(rc);
  *made = rc == SQLITE_DONE;
  // Creating the table is also the check that the file takes writes (a read-only copy would
  // silently lose progress).
  const std::string create = std::string("BEGIN IMMEDIATE; ") + kCreateTable + " COMMIT";
  rc = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  *out = db;
  return true;
}

std::string Describe(const std::string& file) { return "settings store " + file; }

// A new store is made complete beside its final name and renamed into place, so a kill while
// it is made never leaves an empty or half-made file under the store's name.
bool CreateStore(const std::string& file, OpenFailure* failure) {
  const std::string tmp = file + ".new-" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    failure->message = std::string("cannot be made (") + std::strerror(errno) + ")";
    return false;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) SqliteFailure(db, rc, failure);
  sqlite3_close_v2(db);
  if (rc == SQLITE_OK && ::rename(tmp.c_str(), file.c_str()) != 0) {
    failure->message = std::string("cannot be made (") + std::strerror(errno) + ")";
    rc = SQLITE_CANTOPEN;
  }
  if (rc != SQLITE_OK) {
    ::unlink(tmp.c_str());
    ::unlink((tmp + "-journal").c_str());
    failure->notOurs = false;
    return false;
  }
  const size_t slash = file.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
  if (int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace

std::unique_ptr<SettingsStore> SettingsStore::OpenFile(const std::string& file, std::string* error) {
  InstallSqliteHeap();
  std::string movedTo;
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct stat before;
    const bool existed = ::lstat(file.c_str(), &before) == 0;
    const bool wasEmpty = existed && S_ISREG(before.st_mode) && before.st_size == 0 && !Exists(file + "-wal");
    sqlite3* db = nullptr;
    bool made = !existed;
    OpenFailure failure;
    if ((existed || CreateStore(file, &failure)) && TryOpen(file, &db, &made, &failure)) {
      made = made || !existed;
      std::unique_ptr<SettingsStore> store(new SettingsStore());
      store->db_ = db;
      store->path_ = file;
      store->movedAside_ = movedTo;
      store->madeNew_ = made;
      std::string why;
      if (store->Prepare(&why)) {
        if (made && existed && movedTo.empty()) {
          LogWarn(kLog, Describe(file) + (wasEmpty ? " was an empty file" : " had no settings table") +
                            "; made a new one and started with empty settings");
        }
        return store;
      }
      // Our table exists but with another shape: not a store we can use.
      failure.notOurs = true;
      failure.message = "is not a settings store (" + why + ")";
    }
    if (!existed || attempt > 0 || !failure.notOurs) {
      if (error) *error = Describe(file) + " " + failure.message + "; it was left as it is";
      return nullptr;
    }
    movedTo = AsideName(file);
    if (::rename(file.c_str(), movedTo.c_str()) != 0) {
      if (error)
        *error = Describe(file) + " " + failure.message + " and cannot be moved aside: " + std::strerror(errno);
      return nullptr;
    }
    // The log belongs to the old file; the shared-memory index is rebuilt from scratch.
    if (Exists(file + "-wal")) ::rename((file + "-wal").c_str(), (movedTo + "-wal").c_str());
    ::unlink((file + "-shm").c_str());
    LogWarn(kLog, Describe(file) + " " + failure.message + "; moved it to " + movedTo +
                      " and started with empty settings");
  }
  return nullptr;
}

int SettingsStore::Run(sqlite3_stmt* stmt) {
  Reset r{stmt};
  return sqlite3_step(stmt);
}

void SettingsStore::BeginBatch() {
  if (batchDepth_++ > 0) return;
  batchFailed_ = false;
  flushAfterBatch_ = false;
  int rc = Run(begin_);
  batchOpen_ = rc == SQLITE_DONE;
  // Without the transaction each write still commits on its own: better than losing them.
  if (!batchOpen_) LogWarn(kLog, "starting a batch of settings failed: " + SqliteError(db_, rc));
}

void SettingsStore::EndBatch(bool commit) {
  if (--batchDepth_ > 0) {
    if (!commit) batchFailed_ = true;
    return;
  }
  if (batchOpen_) {
    batchOpen_ = false;
    if (!commit || batchFailed_) {
      Run(rollback_);
      LogWarn(kLog, "a save of several settings was not written (a write failed); the previous values stay");
    } else if (int rc = Run(commit_); rc != SQLITE_DONE) {
      Run(rollback_);
      LogWarn(kLog, "saving several settings failed: " + SqliteError(db_, rc) + "; the previous values stay");
    }
  }
  if (flushAfterBatch_) {
    flushAfterBatch_ = false;
    Flush();
  }
}

SettingsStore::Batch::Batch(SettingsStore& store) : store_(store), exceptionsAtStart_(std::uncaught_exceptions()) {
  store_.BeginBatch();
}

SettingsStore::Batch::~Batch() { store_.EndBatch(std::uncaught_exceptions() == exceptionsAtStart_); }

bool SettingsStore::Step(sqlite3_stmt* stmt, const char* what) {
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  LogWarn(kLog, std::string(what) + " failed: " + SqliteError(db_, rc));
  if (batchDepth_ > 0) batchFailed_ = true;
  return false;
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
  Reset r{get_};
  BindText(get_, 1, key);
  if (sqlite3_step(get_) != SQLITE_ROW || sqlite3_column_type(get_, 0) != SQLITE_TEXT) return std::string(defaultValue);
  const auto* text = static_cast<const char*>(sqlite3_column_blob(get_, 0));
  return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(get_, 0)));
}

int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
  Reset r{get_};
  BindText(get_, 1, key);
  if (sqlite3_step(get_) != SQLITE_ROW || sqlite3_column_type(get_, 0) != SQLITE_INTEGER) return defaultValue;
  sqlite3_int64 v = sqlite3_column_int64(get_, 0);
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return defaultValue;
  return static_cast<int>(v);
}

bool SettingsStore::SetString(std::string_view key, std::string_view value) {
  Reset r{set_};
  BindText(set_, 1, key);
  BindText(set_, 2, value);
  return Step(set_, "saving a setting");
}

bool SettingsStore::SetInt(std::string_view key, int value) {
  Reset r{set_};
  BindText(set_, 1, key);
  sqlite3_bind_int64(set_, 2, value);
  return Step(set_, "saving a setting");
}

bool SettingsStore::HasKey(std::string_view key) const {
  Reset r{has_};
  BindText(has_, 1, key);
  return sqlite3_step(has_) == SQLITE_ROW;
}

bool SettingsStore::DeleteKey(std::string_view key) {
  Reset r{delete_};
  BindText(delete_, 1, key);
  return Step(delete_, "deleting a setting");
}

bool SettingsStore::DeleteAll() {
  Reset r{deleteAll_};
  return Step(deleteAll_, "deleting all settings");
}

bool SettingsStore::Flush() {
  if (path_.empty()) return true;
  if (batchDepth_ > 0) {
    flushAfterBatch_ = true;
    return true;
  }
  int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc == SQLITE_OK) return true;
  // A busy checkpoint (another reader) loses nothing: every write is already in the log.
  if ((rc & 0xff) == SQLITE_BUSY) return true;
  LogWarn(kLog, "flushing settings failed: " + SqliteError(db_, rc));
  return false;
}

std::string DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/velgrim";
  std::string home;
  if (const char* h = std::getenv("HOME"); h && h[0]) {
    home = h;
  } else {
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  if (home.empty()) return {};
  return home + "/.local/share/velgrim";
}

bool PrepareDataDir(const std::string& dir, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "data folder " + (dir.empty() ? std::string("(none)") : dir) + " is unusable: " + why;
    return false;
  };
  if (dir.empty()) return fail("no folder given and no home folder found");
  // Create each missing level; the folders hold the player's progress and device id, so
  // only the player may enter them.
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) == 0) {
      ::chmod(part.c_str(), 0700);  // whatever the umask
    } else if (errno != EEXIST) {
      return fail("cannot create " + part + ": " + std::strerror(errno));
    }
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return fail(std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return fail("not a folder");
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return fail(std::string("not writable: ") + std::strerror(errno));
  return true;
}

namespace {
std::unique_ptr<SettingsStore> g_store;
std::string g_dataDir;
}  // namespace

bool Settings::Open(const std::string& dir, std::string* error) {
  std::string folder = dir.empty() ? DefaultDataDir() : dir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!PrepareDataDir(folder, error)) return false;
  return OpenFile(folder + "/" + kFileName, error);
}

bool Settings::OpenFile(const std::string& file, std::string* error) {
  std::string why;
  auto store = SettingsStore::OpenFile(file, &why);
  if (!store) {
    if (error) *error = why;
    return false;
  }
  g_store = std::move(store);
  size_t slash = file.rfind('/');
  g_dataDir = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
  return true;
}

SettingsStore& Settings::Instance() {
  if (!g_store) {
    LogWarn(kLog, "settings used before the store was opened; keeping them in memory for this run");
    g_store = SettingsStore::OpenInMemory();
    g_dataDir.clear();
  }
  return *g_store;
}

bool Settings::IsOpen() { return g_store != nullptr; }

void Settings::Close() {
  g_store.reset();
  g_dataDir.clear();
}

const std::string& Settings::DataDir() { return g_dataDir; }

}  // namespace vg
