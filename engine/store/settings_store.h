#pragma once
// The device's persistent key-value settings: strings and integers in one SQLite file.
//
// Every write is durable when it returns, so the game never needs a save on exit; writes made
// inside a Batch become durable together when the outermost batch ends. A file whose content
// is not our store is moved aside and the store starts empty (one line on stderr). A store
// that is there but cannot be used as it is (read-only, locked by another program) is an
// error reported to the caller with the file left untouched, as is a folder where no store can
// be made at all.
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace vg {

class SettingsStore {
 public:
  // Opens or creates the store file. A file whose content is not a store of ours is renamed to
  // "<file>.corrupt-<time>" and a fresh store is made in its place; an empty file or one without
  // our table gets the table, with one line saying so. Returns null with a one-line reason in
  // *error when the file cannot be used as it is (it is then left untouched) or no store can be
  // made at that path.
  static std::unique_ptr<SettingsStore> OpenFile(const std::string& file, std::string* error = nullptr);
  // A store that lives only as long as the process (nothing is written to disk).
  static std::unique_ptr<SettingsStore> OpenInMemory();

  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // A value of the other kind under the key reads as the default, as if absent.
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
  int GetInt(std::string_view key, int defaultValue = 0) const;
  // False (with one warning line) when the write did not reach the disk. Inside a batch, true
  // means the write is part of the batch, which commits or fails as a whole.
  bool SetString(std::string_view key, std::string_view value);
  bool SetInt(std::string_view key, int value);
  bool HasKey(std::string_view key) const;
  bool DeleteKey(std::string_view key);
  bool DeleteAll();
  // Folds the write-ahead log into the main file so the file alone holds every value. Inside a
  // batch it happens once the outermost batch has committed.
  bool Flush();

  // Writes made while a Batch lives are one transaction: all of them reach the disk or none
  // does, so a kill in the middle never leaves half of a logical save. A batch opened inside
  // another joins it; the outermost one commits when it ends. A failed write, or an exception
  // leaving the scope, rolls the whole transaction back (one warning line).
  class Batch {
   public:
    explicit Batch(SettingsStore& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    SettingsStore& store_;
    int exceptionsAtStart_;
  };
  bool InBatch() const { return batchDepth_ > 0; }

  const std::string& path() const { return path_; }  // empty for an in-memory store
  // The name the unreadable file was moved to when this store was opened (empty otherwise).
  const std::string& movedAsidePath() const { return movedAside_; }
  // True when opening made the store new: no file was there, or it was empty, had no table or
  // was moved aside. An in-memory store is always new.
  bool madeNew() const { return madeNew_; }

 private:
  SettingsStore() = default;
  bool Prepare(std::string* error);
  bool Step(sqlite3_stmt* stmt, const char* what);
  int Run(sqlite3_stmt* stmt);  // one step of a statement without bindings
  void BeginBatch();
  void EndBatch(bool commit);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* has_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  std::string path_;
  std::string movedAside_;
  bool madeNew_ = true;
  int batchDepth_ = 0;
  bool batchOpen_ = false;    // BEGIN succeeded: the batch's writes wait for its COMMIT
  bool batchFailed_ = false;  // a write of the batch failed: it rolls back
  bool flushAfterBatch_ = false;
};

// The user's data folder: $XDG_DATA_HOME/velgrim when that is an absolute path, else
// ~/.local/share/velgrim. Empty when no home folder can be found.
std::string DefaultDataDir();
// Creates the folder (and missing parents) with mode 0700 and checks that it is a writable
// folder. False with a one-line reason otherwise.
bool PrepareDataDir(const std::string& dir, std::string* error = nullptr);

// The process-wide store the game uses.
class Settings {
 public:
  static constexpr const char* kFileName = "settings.db";
  // Opens "<dir>/settings.db"; an empty dir means DefaultDataDir(). False with a one-line reason
  // when the folder is unusable (the program reports it and exits).
  static bool Open(const std::string& dir, std::string* error = nullptr);
  // Opens a store at an explicit file path (tests, tools). Its folder becomes DataDir().
  static bool OpenFile(const std::string& file, std::string* error = nullptr);
  // The open store. Used before any Open, it is a temporary in-memory store (with a warning),
  // so a wiring mistake loses progress of that run but never crashes.
  static SettingsStore& Instance();
  static bool IsOpen();
  static void Close();
  // The folder of the open store; empty when none is open or it lives in memory.
  static const std::string& DataDir();
};

}  // namespace vg
