#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "engine/store/settings_store.h"
#include "engine/store_test_util.h"

using namespace vg;
using vgtest::TempDir;

namespace {

std::vector<std::string> AsideFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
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
  const std::string value = std::string("a\0b';--", 7);
  ASSERT_TRUE(store->SetString(key, value));
  store->SetString("other", "kept");
  EXPECT_EQ(store->GetString(key), value);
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
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto store = SettingsStore::OpenFile(file);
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
  auto copy = SettingsStore::OpenFile(tmp / "copy.db");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetInt("k49", -1), 49);
}

struct CorruptCase {
  const char* name;
  std::string content;  // written over the store file
};

class CorruptFile : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptFile, IsMovedAsideAndTheStoreStartsEmpty) {
  TempDir tmp;
  {
    ASSERT_TRUE(Settings::Open(tmp.path()));
    Settings::Instance().SetString("SaveCoin", "500");
    Settings::Close();
  }
  std::string file = tmp / Settings::kFileName;
  std::filesystem::remove(file + "-wal");
  std::filesystem::remove(file + "-shm");
  std::string content = GetParam().content;
  if (content == "truncate") {
    // A real store cut short in the middle of its pages.
    auto store = SettingsStore::OpenFile(file);
    for (int i = 0; i < 400; ++i) store->SetString(std::string("key").append(std::to_string(i)), std::string(200, 'x'));
    store->Flush();
    store.reset();
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2 + 100);
  } else {
    vgtest::WriteFile(file, content);
  }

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

INSTANTIATE_TEST_SUITE_P(
    Garbage, CorruptFile,
    ::testing::Values(CorruptCase{"Text", std::string(3000, 'g') + "not a database"},
                      CorruptCase{"SqliteHeaderThenNoise",
                                  std::string("SQLite format 3\0", 16) + std::string(4080, '\x5a')},
                      CorruptCase{"Truncated", "truncate"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsStore, EmptyFileIsAnEmptyStoreNotCorruption) {
  TempDir tmp;
  vgtest::WriteFile(tmp / Settings::kFileName, "");
  vgtest::StderrCapture capture;
  ASSERT_TRUE(Settings::Open(tmp.path()));
  EXPECT_EQ(capture.Stop(), "");
  EXPECT_TRUE(AsideFiles(tmp.path()).empty());
  Settings::Close();
}

TEST(SettingsStore, FolderAndFileAreOnlyTheOwners) {
  TempDir tmp;
  std::string dir = tmp / "deep/er/velgrim";
  ASSERT_TRUE(Settings::Open(dir));
  Settings::Instance().SetString("a", "b");
  EXPECT_EQ(vgtest::Mode(dir), 0700u);
  EXPECT_EQ(vgtest::Mode(tmp / "deep"), 0700u);
  EXPECT_EQ(vgtest::Mode(dir + "/settings.db"), 0600u);
  if (std::filesystem::exists(dir + "/settings.db-wal")) {
    EXPECT_EQ(vgtest::Mode(dir + "/settings.db-wal"), 0600u);
  }
  EXPECT_EQ(Settings::DataDir(), dir);
  Settings::Close();
}

TEST(SettingsStore, UnusableFolderIsAClearError) {
  TempDir tmp;
  vgtest::WriteFile(tmp / "plainfile", "x");
  struct Case {
    std::string dir;
  } cases[] = {{tmp / "plainfile"}, {tmp / "plainfile/sub"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Settings::Open(c.dir, &error)) << c.dir;
    EXPECT_FALSE(Settings::IsOpen());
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
  Settings::Close();
  vgtest::StderrCapture capture;
  Settings::Instance().SetString("a", "1");
  EXPECT_EQ(Settings::Instance().GetString("a"), "1");
  EXPECT_EQ(vgtest::StderrCapture::Lines(capture.Stop()), 1);
  EXPECT_EQ(Settings::DataDir(), "");
  Settings::Close();
}

}  // namespace
