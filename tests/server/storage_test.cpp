// The stores themselves: posts handed to the writer all at once, as a busy server does.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "server/sha256.h"
#include "tests/server/support.h"

namespace velgrim::server::test {
namespace {

class StorageTest : public BackendTest {};

// Posts submitted without waiting, so the writers take many at a time: one device's posts share
// batches, and a wrong secret sits right behind the post that registered the device.
TEST_P(StorageTest, ABurstLandsOnceAndInOrder) {
  const std::string good = Sha256Hex("00112233445566778899aabbccddeeff");
  const std::string bad = Sha256Hex("ffeeddccbbaa99887766554433221100");
  constexpr int kDevices = 50, kRounds = 7;
  std::vector<PostOutcome> expected, got(kDevices * kRounds, PostOutcome::kFailed);
  std::mutex mutex;
  std::condition_variable allDone;
  int answered = 0;
  std::string failure;
  {
    // Several writers on PostgreSQL: each device's posts must still land in order.
    StorageOptions options;
    options.writeConnections = 3;
    auto store = OpenStorage(url_, options);
    int64_t now = 1000;
    for (int k = 0; k < kRounds; ++k) {
      for (int d = 0; d < kDevices; ++d) {
        PlayerPost p;
        p.idUser = "dev-" + std::to_string(d);
        p.secretHash = k == 3 ? bad : good;  // someone else's secret: refused, changes nothing
        p.name = (k >= 5 ? "Q" : "P") + std::to_string(d);  // the latest name counts
        p.avatar = "Null";
        p.country = d % 2 ? "FR" : "DE";
        p.score = k == 4 ? 0 : 100 * d + 10 * std::min(k, 5);  // a lower score keeps the best
        p.win = k == 6 ? 0 : 1;  // the last round repeats what is known: accepted, nothing written
        p.nowMs = ++now;
        expected.push_back(k == 3 ? PostOutcome::kWrongSecret : PostOutcome::kAccepted);
        size_t slot = expected.size() - 1;
        store->Post(std::move(p), [&, slot](const PostResult& r) {
          std::lock_guard lock(mutex);
          got[slot] = r.outcome;
          if (r.outcome == PostOutcome::kFailed) failure = r.error;
          if (++answered == kDevices * kRounds) allDone.notify_one();
        });
      }
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(allDone.wait_for(lock, std::chrono::seconds(30), [&] { return answered == kDevices * kRounds; }));
  }
  EXPECT_EQ(got, expected) << failure;

  // Read back by a store opened afresh: everything answered was kept.
  auto store = OpenStorage(url_);
  std::vector<BoardRow> world = store->WorldBoard(3);
  std::vector<BoardRow> wantWorld = {{"Q49", "Null", 4950}, {"Q48", "Null", 4850}, {"Q47", "Null", 4750}};
  EXPECT_EQ(world, wantWorld);
  std::vector<BoardRow> france = store->CountryBoard("FR", 2);
  std::vector<BoardRow> wantFrance = {{"Q49", "Null", 4950}, {"Q47", "Null", 4750}};
  EXPECT_EQ(france, wantFrance);
  // Five races won each (rounds 0, 1, 2, 4 and 5); equal standings go to who got there first.
  std::vector<BoardRow> races = store->RaceBoard(2);
  std::vector<BoardRow> wantRaces = {{"Q0", "Null", 5}, {"Q1", "Null", 5}};
  EXPECT_EQ(races, wantRaces);
  EXPECT_EQ(store->PostAndWait(PlayerPost{"dev-0", bad, "X", "Null", "DE", 1, 0, 0, 0, 99999}),
            PostOutcome::kWrongSecret);
}

INSTANTIATE_TEST_SUITE_P(Stores, StorageTest, testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

}  // namespace
}  // namespace velgrim::server::test
