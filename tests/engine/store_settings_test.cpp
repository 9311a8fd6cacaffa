/*
 * These tests drive a key/value settings store kept in an SQLite file, both through SettingsStore
 * on a given path and through the process-wide Settings that opens a folder. Most of them write,
 * close or kill the writer, then reopen the file to see what really reached the disk. Damage tests
 * overwrite or cut the closed file and check that exactly one line goes to stderr and that the
 * next open is quiet. Settings is shared by the whole process, so a test that opens it closes it
 * again before ending. The last test watches the allocator under SQLite through its counters.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/store/settings_store.h"
#include "engine/store/sqlite_heap.h"
#include "engine/store_test_util.h"

using namespace vg;
using vgtest::TempDir;

namespace {

// Returns bare file names, not paths, so callers join them to the folder again. The order is
// whatever the directory gives, which is why callers check the count before using the first.
std::vector<std::string> AsideFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    // rfind with position 0 matches only at the start of the name, so this is a prefix test. A log
    // moved along with its store is left out, so one damaged store counts once.
    if (name.rfind("settings.db.corrupt-", 0) == 0 && name.find("-wal") == std::string::npos) out.push_back(name);
  }
  return out;
}

TEST(SettingsStore, StringsAndIntsAreKeptApartAndSurviveReopen) {
  TempDir tmp;
  std::string file = tmp / "s.db";
  {
    auto store = SettingsStore::OpenFile(file);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->SetString("SaveCoin", "120"));
    EXPECT_TRUE(store->SetInt("SaveTotalUseGame", -7));
    // An empty string is a real value: after the reopen the key must exist and must not read as
    // the default.
    EXPECT_TRUE(store->SetString("empty", ""));
    store->SetString("SaveCoin", "130");  // overwrite keeps one entry
    // The other kind under a key reads as the default.
    EXPECT_EQ(store->GetInt("SaveCoin", 42), 42);
    EXPECT_EQ(store->GetString("SaveTotalUseGame", "d"), "d");
  }
  auto store = SettingsStore::OpenFile(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->GetString("SaveCoin"), "130");
  EXPECT_EQ(store->GetInt("SaveTotalUseGame"), -7);
  EXPECT_TRUE(store->HasKey("empty"));
  EXPECT_EQ(store->GetString("empty", "d"), "");
  EXPECT_FALSE(store->HasKey("absent"));
  EXPECT_EQ(store->GetString("absent", "dflt"), "dflt");
  EXPECT_EQ(store->GetInt("absent", 5), 5);
}

TEST(SettingsStore, KeysAndValuesAreDataNotSql) {
  TempDir tmp;
  auto store = SettingsStore::OpenFile(tmp / "s.db");
  ASSERT_TRUE(store);
  const std::string key = "x'); DROP TABLE entries; --";
  // The explicit length of 7 keeps the zero byte and what follows it; without it the string would
  // end after "a" and the test would not cover embedded zeros.
  const std::string value = std::string("a\0b';--", 7);
  ASSERT_TRUE(store->SetString(key, value));
  store->SetString("other", "kept");
  EXPECT_EQ(store->GetString(key), value);
  // If the quote in the key had ended an SQL literal, the entry would have landed under "x".
  EXPECT_FALSE(store->HasKey("x"));
  EXPECT_EQ(store->GetString("other"), "kept");
}

TEST(SettingsStore, DeleteOneAndDeleteAll) {
  TempDir tmp;
  auto store = SettingsStore::OpenFile(tmp / "s.db");
  ASSERT_TRUE(store);
  store->SetString("a", "1");
  store->SetInt("b", 2);
  store->SetString("c", "3");
  EXPECT_TRUE(store->DeleteKey("a"));
  // Deleting a key that does not exist counts as success.
  EXPECT_TRUE(store->DeleteKey("never-there"));
  EXPECT_FALSE(store->HasKey("a"));
  EXPECT_TRUE(store->HasKey("b"));
  EXPECT_TRUE(store->DeleteAll());
  EXPECT_FALSE(store->HasKey("b"));
  EXPECT_FALSE(store->HasKey("c"));
  store->SetString("d", "4");  // still usable afterwards
  EXPECT_TRUE(store->Flush());
  EXPECT_EQ(store->GetString("d"), "4");
}

// A write is on disk when it returns: a process that dies right after it (no flush, no close,
// no destructors) loses nothing.
TEST(SettingsStore, WriteIsDurableWithoutFlushOrClose) {
  TempDir tmp;
  std::string file = tmp / "s.db";
  // The parent has no store open at this point: an SQLite connection must not be carried across a
  // fork, so the child opens its own.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto store = SettingsStore::OpenFile(file);
    // _exit skips destructors, so the child's copy of tmp does not delete the folder the parent is
    // about to read. The 2 sets a failed open apart from a normal end.
    if (!store) ::_exit(2);
    store->SetString("SaveKey", "9");
    store->SetInt("SaveVersionCode", 2);
    store->Flush();
    store->SetString("SaveCoin", "77");  // after the last flush
    store.release();                      // never closed
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED comes first. A child that
  // could not open the store fails here and not as missing values below.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto store = SettingsStore::OpenFile(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->GetString("SaveKey"), "9");
  EXPECT_EQ(store->GetInt("SaveVersionCode"), 2);
  EXPECT_EQ(store->GetString("SaveCoin"), "77");
}

TEST(SettingsStore, FlushLeavesEverythingInTheMainFile) {
  TempDir tmp;
  std::string file = tmp / "s.db";
  auto store = SettingsStore::OpenFile(file);
  ASSERT_TRUE(store);
  for (int i = 0; i < 50; ++i) store->SetInt(std::string("k").append(std::to_string(i)), i);
  ASSERT_TRUE(store->Flush());
  // The main file alone (a copy without its log) holds every value.
  std::filesystem::copy_file(file, tmp / "copy.db");
  // The copy has no log beside it, so a value that was still only in the log would read as -1
  // here.
  auto copy = SettingsStore::OpenFile(tmp / "copy.db");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetInt("k49", -1), 49);
}

// One kind of damage. The content "truncate" is a marker rather than bytes to write: it makes the
// test build a real store and cut it.
struct CorruptCase {
  // Becomes part of the generated test name, so it must be unique and made of letters and digits.
  const char* name;
  std::string content;  // written over the store file
};

class CorruptFile : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptFile, IsMovedAsideAndTheStoreStartsEmpty) {
  TempDir tmp;
  {
    // A healthy store with a known value comes first, so that the later HasKey check proves the
    // old data is gone from the new store.
    ASSERT_TRUE(Settings::Open(tmp.path()));
    Settings::Instance().SetString("SaveCoin", "500");
    Settings::Close();
  }
  std::string file = tmp / Settings::kFileName;
  // A log left from the healthy store could otherwise be replayed over the damaged file and hide
  // the damage. Removing a file that is not there is no error.
  std::filesystem::remove(file + "-wal");
  std::filesystem::remove(file + "-shm");
  std::string content = GetParam().content;
  if (content == "truncate") {
    // A real store cut short in the middle of its pages.
    auto store = SettingsStore::OpenFile(file);
    // 400 values of 200 bytes make about 80,000 bytes, so the file spans many pages and half of it
    // is still a sizeable piece.
    for (int i = 0; i < 400; ++i) store->SetString(std::string("key").append(std::to_string(i)), std::string(200, 'x'));
    store->Flush();
    // The store must be closed before the cut, or closing it later could write to the file again.
    store.reset();
    // SQLite page sizes are multiples of 512, so half the file plus 100 bytes ends inside a page
    // and not on a page boundary.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2 + 100);
  } else {
    vgtest::WriteFile(file, content);
  }

  // Starts only after the damage is done, so the line count covers nothing but the open.
  vgtest::StderrCapture capture;
  std::string error;
  bool opened = Settings::Open(tmp.path(), &error);
  std::string err = capture.Stop();
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(vgtest::StderrCapture::Lines(err), 1) << err;
  EXPECT_NE(err.find("moved it to"), std::string::npos) << err;
  EXPECT_FALSE(Settings::Instance().HasKey("SaveCoin"));
  EXPECT_FALSE(Settings::Instance().HasKey("key1"));
  EXPECT_TRUE(Settings::Instance().SetString("SaveCoin", "1"));
  EXPECT_EQ(Settings::Instance().GetString("SaveCoin"), "1");
  auto aside = AsideFiles(tmp.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(Settings::Instance().movedAsidePath(), tmp / aside[0]);
  // In the truncated case the parameter is just the marker, so there are no expected bytes to
  // compare.
  if (content != "truncate") {
    EXPECT_EQ(vgtest::ReadFile(tmp / aside[0]), content);
  }
  Settings::Close();

  // The fresh store opens quietly next time.
  vgtest::StderrCapture again;
  ASSERT_TRUE(Settings::Open(tmp.path()));
  EXPECT_EQ(again.Stop(), "");
  EXPECT_EQ(Settings::Instance().GetString("SaveCoin"), "1");
  Settings::Close();
}

// Three depths of damage: no SQLite header at all, a valid 16-byte header (its closing zero
// included) followed by 4080 bytes of noise to make 4096, and a real store with its tail missing.
INSTANTIATE_TEST_SUITE_P(
    Garbage, CorruptFile,
    ::testing::Values(CorruptCase{"Text", std::string(3000, 'g') + "not a database"},
                      CorruptCase{"SqliteHeaderThenNoise",
                                  std::string("SQLite format 3\0", 16) + std::string(4080, '\x5a')},
                      CorruptCase{"Truncated", "truncate"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that is a store in all but its table (empty, or the table dropped) keeps its place:
// the table is made again, with a line saying what was found.
TEST(SettingsStore, EmptyFileOrMissingTableIsRemadeWithALine) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    const char* line;
  } cases[] = {
      {"empty", [](const std::string& f) { vgtest::WriteFile(f, ""); }, "was an empty file; made a new one"},
      {"no table",
       [](const std::string& f) {
         sqlite3* db = nullptr;
         sqlite3_open(f.c_str(), &db);
         // Leaves a valid database that holds another table, so the file is neither empty nor
         // corrupt and only the settings table is missing.
         sqlite3_exec(db, "DROP TABLE entries; CREATE TABLE notes (x)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       "had no settings table; made a new one"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const std::string file = tmp / Settings::kFileName;
    // The temporary store is destroyed at the end of this statement, so the damage is done to a
    // closed file.
    SettingsStore::OpenFile(file)->SetString("SaveCoin", "5");
    c.damage(file);
    vgtest::StderrCapture capture;
    auto store = SettingsStore::OpenFile(file);
    std::string err = capture.Stop();
    ASSERT_TRUE(store) << c.name;
    EXPECT_EQ(vgtest::StderrCapture::Lines(err), 1) << err;
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    EXPECT_TRUE(store->madeNew());
    // Unlike a corrupt file, this one is repaired where it is and nothing is moved aside.
    EXPECT_TRUE(AsideFiles(tmp.path()).empty());
    EXPECT_TRUE(store->SetString("SaveCoin", "6"));
    store.reset();
    // Quiet and kept from then on.
    vgtest::StderrCapture again;
    store = SettingsStore::OpenFile(file);
    EXPECT_EQ(again.Stop(), "");
    EXPECT_FALSE(store->madeNew());
    EXPECT_EQ(store->GetString("SaveCoin"), "6");
  }
}

// Batches: several writes reach the disk together or not at all, whatever kills the process.
TEST(SettingsStoreBatch, AKillInsideABatchLeavesNoneOfItsWrites) {
  TempDir tmp;
  const std::string file = tmp / "s.db";
  // Committed and closed before the fork; this is the value that must survive the killed batch.
  SettingsStore::OpenFile(file)->SetString("SaveCoin", "100");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto store = SettingsStore::OpenFile(file);
    {
      SettingsStore::Batch outer(*store);
      store->SetString("SaveCoin", "200");
      {
        SettingsStore::Batch inner(*store);  // joins the outer one: its end commits nothing
        store->SetString("SaveCoinmh", "x");
      }
      store->SetString("SaveKey", "3");
      ::_exit(0);  // dies inside the batch, no destructor runs
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  auto store = SettingsStore::OpenFile(file);
  ASSERT_TRUE(store);
  // The child had already set 200 inside the batch, so reading 100 shows that the unfinished batch
  // was dropped as a whole.
  EXPECT_EQ(store->GetString("SaveCoin"), "100");
  EXPECT_FALSE(store->HasKey("SaveCoinmh"));
  EXPECT_FALSE(store->HasKey("SaveKey"));
}

TEST(SettingsStoreBatch, CommitsOnlyWhenTheOutermostEndsAndRollsBackOnAnException) {
  TempDir tmp;
  const std::string file = tmp / "s.db";
  auto store = SettingsStore::OpenFile(file);
  // What another program reading the file sees: committed values only.
  auto committed = [&](const char* key) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM entries WHERE key = ?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    std::string v = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "-";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
  };
  {
    SettingsStore::Batch outer(*store);
    {
      SettingsStore::Batch inner(*store);
      EXPECT_TRUE(store->SetString("a", "1"));
      EXPECT_TRUE(store->InBatch());
    }
    EXPECT_EQ(committed("a"), "-");          // the inner end committed nothing
    EXPECT_EQ(store->GetString("a"), "1");  // the batch sees its own writes...
    EXPECT_TRUE(store->Flush());            // ...and a flush waits for its end
  }
  EXPECT_FALSE(store->InBatch());
  EXPECT_EQ(committed("a"), "1");

  vgtest::StderrCapture capture;
  try {
    // The throw unwinds through this object's destructor, which has to undo both writes; the
    // rollback reports itself with one line on stderr.
    SettingsStore::Batch batch(*store);
    store->SetString("a", "2");
    store->SetString("b", "2");
    throw std::runtime_error("a save that went wrong half way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(vgtest::StderrCapture::Lines(capture.Stop()), 1);
  // Back to the value committed by the earlier batch, not to an absent key.
  EXPECT_EQ(store->GetString("a"), "1");
  EXPECT_FALSE(store->HasKey("b"));
  // The store goes on as before.
  EXPECT_TRUE(store->SetString("b", "3"));
  EXPECT_EQ(committed("b"), "3");
}

TEST(SettingsStore, FolderAndFileAreOnlyTheOwners) {
  TempDir tmp;
  std::string dir = tmp / "deep/er/velgrim";
  ASSERT_TRUE(Settings::Open(dir));
  Settings::Instance().SetString("a", "b");
  EXPECT_EQ(vgtest::Mode(dir), 0700u);
  // Parent folders made on the way get the same mode as the last one.
  EXPECT_EQ(vgtest::Mode(tmp / "deep"), 0700u);
  EXPECT_EQ(vgtest::Mode(dir + "/settings.db"), 0600u);
  // Whether a log exists at this moment is up to SQLite, so its mode is checked only when it is
  // there.
  if (std::filesystem::exists(dir + "/settings.db-wal")) {
    EXPECT_EQ(vgtest::Mode(dir + "/settings.db-wal"), 0600u);
  }
  EXPECT_EQ(Settings::DataDir(), dir);
  Settings::Close();
}

TEST(SettingsStore, UnusableFolderIsAClearError) {
  TempDir tmp;
  vgtest::WriteFile(tmp / "plainfile", "x");
  // Two ways a folder cannot be used: the path is itself a plain file, or it lies below one.
  struct Case {
    std::string dir;
  } cases[] = {{tmp / "plainfile"}, {tmp / "plainfile/sub"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Settings::Open(c.dir, &error)) << c.dir;
    EXPECT_FALSE(Settings::IsOpen());
    // Only the part up to the plain file has to appear in the message. For the first case find
    // returns npos, so substr keeps the whole path; for the second, "/sub" is cut off.
    EXPECT_NE(error.find(c.dir.substr(0, c.dir.find("/sub"))), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  // A folder under the store's name is unreadable as a store: moved aside like one.
  std::filesystem::create_directories(tmp / "d/settings.db");
  vgtest::StderrCapture capture;
  ASSERT_TRUE(Settings::Open(tmp / "d"));
  EXPECT_EQ(vgtest::StderrCapture::Lines(capture.Stop()), 1);
  EXPECT_TRUE(Settings::Instance().SetString("a", "b"));
  Settings::Close();
}

TEST(SettingsStore, DefaultFolderFollowsXdgThenHome) {
  // An absolute XDG_DATA_HOME wins; a relative, empty or unset one (nullptr) falls back to HOME.
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/data/xdg", "/home/p", "/data/xdg/velgrim"},
      {"relative/ignored", "/home/p", "/home/p/.local/share/velgrim"},
      {"", "/home/q", "/home/q/.local/share/velgrim"},
      {nullptr, "/home/r", "/home/r/.local/share/velgrim"},
  };
  for (const auto& c : cases) {
    vgtest::EnvVar xdg("XDG_DATA_HOME", c.xdg);
    vgtest::EnvVar home("HOME", c.home);
    EXPECT_EQ(DefaultDataDir(), c.expected);
  }
}

TEST(SettingsStore, UseBeforeOpenIsAnInMemoryStoreNotACrash) {
  // Makes sure no store is open, whatever ran earlier in this process.
  Settings::Close();
  vgtest::StderrCapture capture;
  Settings::Instance().SetString("a", "1");
  EXPECT_EQ(Settings::Instance().GetString("a"), "1");
  // Instance is called twice above but the notice appears once.
  EXPECT_EQ(vgtest::StderrCapture::Lines(capture.Stop()), 1);
  EXPECT_EQ(Settings::DataDir(), "");
  Settings::Close();
}

}  // namespace

// SQLite's heap keeps what it frees: values of every size (one beyond the largest class, and
// ones that grow a block in place or move it) come back intact, and once a kind of save has
// been made, making it again takes nothing from the system.
TEST(SqliteHeap, ValuesOfEverySizeRoundTripAndRepeatedSavesReuseBlocks) {
  TempDir tmp;
  auto store = SettingsStore::OpenFile(tmp / "h.db");
  ASSERT_TRUE(store);
  // SQLite accepts a new allocator only before it is initialised; if another one is already in
  // use, the counters below would say nothing, so the test is skipped.
  if (!InstallSqliteHeap()) GTEST_SKIP() << "SQLite started before the store in this process";
  // The same key is overwritten with growing values, from nothing through both sides of 16 bytes
  // up to 300,000.
  for (size_t size : {0u, 1u, 15u, 16u, 17u, 1000u, 4096u, 70000u, 300000u}) {
    std::string value(size, 'v');
    // A repeating alphabet, so byte 27 is "b"; a lost, shifted or stale stretch shows up where a
    // single repeated letter would hide it.
    for (size_t i = 0; i < size; ++i) value[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(store->SetString("Big", value));
    EXPECT_EQ(store->GetString("Big", "missing"), value) << size << " bytes";
  }
  // Two small writes in one batch, repeated unchanged so that each round asks for the same kinds
  // of blocks.
  auto save = [&] {
    SettingsStore::Batch pair(*store);
    store->SetString("SaveKey", "17");
    store->SetString("SaveKeymh", "Qx");
  };
  // Warm-up rounds and a flush let the heap collect the blocks this work needs before the first
  // reading. The measured part ends with a flush too, so both readings cover the same kind of
  // work.
  for (int i = 0; i < 20; ++i) save();
  store->Flush();
  const SqliteHeapStats warm = GetSqliteHeapStats();
  for (int i = 0; i < 200; ++i) save();
  store->Flush();
  const SqliteHeapStats after = GetSqliteHeapStats();
  // 200 more rounds must not ask the system for a single block, and the growing reuse count shows
  // that the requests did reach this heap.
  EXPECT_EQ(after.systemAllocations, warm.systemAllocations);
  EXPECT_GT(after.reused, warm.reused);
}
