// A returning player's data folder, damaged in one way, then one start of the real game: each
// damage gets its one line, and nothing that can be kept is lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "engine/device/device.h"
#include "engine/store/settings_store.h"
#include "game/state/modules.h"
#include "game/state/profile.h"
#include "game/state/save_load_data.h"
#include "scenario/flow_scenario.h"
#include "scenario/run_program.h"

namespace {

namespace fs = std::filesystem;
using scenario::TempDir;

constexpr int kCoins = 1234;
constexpr int kBest = 5000;

std::string Store(const TempDir& d) { return d.file(vg::Settings::kFileName); }
std::string IdFile(const TempDir& d) { return d.file(vg::Device::kIdFileName); }

void Write(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Whatever the test keeps alive while the game starts (a lock on the store).
using Holder = std::shared_ptr<void>;

struct StoreCase {
  const char* name;
  std::function<Holder(const TempDir&)> damage;
  int exitCode;
  const char* line;     // what the one line says
  int coins;            // what the game then holds; -1: it did not start
  int best;             // its best score; -1: not looked at
  bool storeUntouched;  // the store file is byte for byte as it was
};

// Test names carry the case; this keeps its bytes out of them.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

Holder NoHold() { return nullptr; }

const StoreCase kCases[] = {
    {"ReadOnlyStore",
     [](const TempDir& d) {
       fs::permissions(Store(d), fs::perms::owner_read);
       return NoHold();
     },
     3, "is read-only", -1, -1, true},
    {"LockedStore",
     [](const TempDir& d) -> Holder {
       // Another program in the middle of a write holds the store's write lock.
       auto store = std::shared_ptr<vg::SettingsStore>(vg::SettingsStore::OpenFile(Store(d)).release());
       auto batch = std::make_shared<vg::SettingsStore::Batch>(*store);
       return std::make_shared<std::pair<Holder, Holder>>(store, batch);
     },
     3, "is locked by another program", -1, -1, true},
    {"ZeroLengthStore",
     [](const TempDir& d) {
       Write(Store(d), "");
       return NoHold();
     },
     0, "was an empty file; made a new one", 0, -1, false},
    {"StoreWithoutItsTable",
     [](const TempDir& d) {
       // A database whose table another tool dropped.
       sqlite3* db = nullptr;
       sqlite3_open(Store(d).c_str(), &db);
       sqlite3_exec(db, "DROP TABLE entries", nullptr, nullptr, nullptr);
       sqlite3_close(db);
       return NoHold();
     },
     0, "had no settings table; made a new one", 0, -1, false},
    {"GarbageStore",
     [](const TempDir& d) {
       Write(Store(d), std::string(5000, 'g'));
       return NoHold();
     },
     0, "is not a settings store", 0, -1, false},
    {"TornPair",
     [](const TempDir& d) {
       // A coin total whose enciphered copy was never written (or was edited by hand).
       auto store = vg::SettingsStore::OpenFile(Store(d));
       store->SetString("SaveCoin", "99999");
       return NoHold();
     },
     0, "protected value SaveCoin does not match its enciphered copy", 0, kBest, false},
    {"DeviceIdCutShort",
     [](const TempDir& d) {
       fs::resize_file(IdFile(d), 11);
       return NoHold();
     },
     0, "is cut short; restored it from the settings store", kCoins, kBest, false},
    {"DeviceIdGarbage",
     [](const TempDir& d) {
       Write(IdFile(d), "\x01\x02not an id at all\n");
       return NoHold();
     },
     0, "does not hold an id; restored it from the settings store", kCoins, kBest, false},
    {"DeviceIdTenMegabytes",
     [](const TempDir& d) {
       Write(IdFile(d), std::string(10 << 20, 'a'));
       return NoHold();
     },
     0, "is 10485760 bytes long, not an id; restored it from the settings store", kCoins, kBest, false},
    {"DeviceIdIsAFolder",
     [](const TempDir& d) {
       fs::remove(IdFile(d));
       fs::create_directory(IdFile(d));
       return NoHold();
     },
     0, "is a folder and cannot be restored", kCoins, kBest, false},
    {"DeviceIdDeleted",
     [](const TempDir& d) {
       fs::remove(IdFile(d));
       return NoHold();
     },
     0, "was missing; restored it from the settings store", kCoins, kBest, false},
    {"StoreAndDeviceIdBothGone",
     [](const TempDir& d) {
       for (const auto& e : fs::directory_iterator(d.str())) fs::remove_all(e.path());
       return NoHold();
     },
     0, "new install: made a device id", 0, 100, false},
};

class StoreDamage : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreDamage, GetsItsOneLineAndKeepsWhatCanBeKept) {
  const StoreCase& c = GetParam();
  TempDir data, out;
  scenario::PrepareData(data, [] {
    velgrim::Modules::totalCoin = kCoins;
    velgrim::Modules::totalScore = kBest;
    velgrim::SaveProfile(velgrim::Modules::totalCoin, velgrim::Modules::totalScore);
  });
  const std::string id = scenario::ReadFile(IdFile(data));

  std::vector<std::string> launcher;
  if (std::string(c.name) == "ReadOnlyStore" && ::geteuid() == 0) {
    // Root writes through any permission bits; without these capabilities it is held to them.
    launcher = {"setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"};
  }
  Holder hold = c.damage(data);
  const std::string before = scenario::ReadFile(Store(data));

  const std::string dump = out.file("dump.json");
  auto r = scenario::RunProgramUnder(launcher, "velgrim",
                                     {"--headless", "--data-dir", data.str(), "--frames", "1", "--dump-state", dump});
  hold.reset();
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  // No line ever carries the device id (the cipher key is made of it).
  EXPECT_EQ(r.out.find(id.substr(0, 32)), std::string::npos) << r.out;
  if (c.storeUntouched) {
    EXPECT_TRUE(scenario::ReadFile(Store(data)) == before) << "the store file changed";
    for (const auto& e : fs::directory_iterator(data.str()))
      EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos) << e.path();
  }
  if (c.coins < 0) return;
  auto state = nlohmann::json::parse(scenario::ReadFile(dump), nullptr, false);
  ASSERT_TRUE(state.is_object()) << r.out;
  EXPECT_EQ(state["totalCoin"], c.coins);
  if (c.best >= 0) {
    EXPECT_EQ(state["totalScore"], c.best);
  }
  // A restored device id is the one the folder had.
  if (c.coins == kCoins && !fs::is_directory(IdFile(data))) {
    EXPECT_EQ(scenario::ReadFile(IdFile(data)), id);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreDamage, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
