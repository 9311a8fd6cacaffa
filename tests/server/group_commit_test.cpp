// The queue in front of the writers, with a backend that only records what it was given.
#include "server/group_commit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace velgrim::server {
namespace {

class NoSession final : public SqlSession {
 public:
  std::vector<SqlRow> Run(const char*, std::initializer_list<SqlValue>) override { return {}; }
  int64_t Changes() override { return 0; }
};

// Three writers on a burst from more devices than a batch holds, and the friends service: every post answered,
// each device's posts applied in the order they came and never in two batches at once, the
// friends' writes one batch at a time and in order.
TEST(GroupCommit, SeveralWritersKeepEachDeviceInOrder) {
  constexpr int kDevices = 20, kPerDevice = 30, kTasks = 20;
  std::mutex mutex;
  std::map<std::string, std::vector<int64_t>> applied;  // device → its posts' nowMs, as applied
  std::map<std::string, int> batchesHolding;            // device → batches being applied with it
  std::vector<int> tasksApplied;
  int batchesWithTasks = 0, applying = 0;
  bool devicesOverlapped = false, tasksOverlapped = false, writersOverlapped = false;
  std::atomic<int> answered{0}, refused{0};

  StorageOptions options;
  options.maxBatch = 7;  // many small batches: more chances to go wrong
  {
    GroupCommit commits(options, 3, [&](size_t, std::vector<GroupCommit::Pending>& batch) {
      std::map<std::string, int> devices;
      bool tasks = false;
      for (auto& p : batch) {
        if (p.task) {
          tasks = true;
        } else {
          devices[p.post.idUser] = 1;
        }
      }
      {
        std::lock_guard lock(mutex);
        if (++applying > 1) writersOverlapped = true;
        for (auto& [id, one] : devices) devicesOverlapped |= batchesHolding[id]++ > 0;
        if (tasks) tasksOverlapped |= batchesWithTasks++ > 0;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      NoSession session;
      std::lock_guard lock(mutex);
      for (auto& p : batch) {
        if (p.task) {
          p.task(session);
        } else {
          applied[p.post.idUser].push_back(p.post.nowMs);
        }
        p.outcome = PostOutcome::kAccepted;
      }
      for (auto& [id, one] : devices) --batchesHolding[id];
      if (tasks) --batchesWithTasks;
      --applying;
    });
    auto answer = [&](const PostResult& r) {
      ++answered;
      if (r.outcome != PostOutcome::kAccepted) ++refused;
    };
    int64_t now = 0;
    for (int k = 0; k < kPerDevice; ++k) {
      for (int d = 0; d < kDevices; ++d) {
        PlayerPost p;
        p.idUser = "dev-" + std::to_string(d);
        p.nowMs = ++now;
        commits.Submit(std::move(p), answer);
      }
      if (k < kTasks) {
        commits.SubmitTask([&, k](SqlSession&) { tasksApplied.push_back(k); }, answer);
      }
    }
    commits.Stop();  // answers everything still queued first
  }
  EXPECT_EQ(answered.load(), kDevices * kPerDevice + kTasks);
  EXPECT_EQ(refused.load(), 0);
  EXPECT_TRUE(writersOverlapped) << "the writers never ran at the same time: nothing was tested";
  EXPECT_FALSE(devicesOverlapped);
  EXPECT_FALSE(tasksOverlapped);
  for (auto& [id, times] : applied) {
    EXPECT_EQ(times.size(), static_cast<size_t>(kPerDevice)) << id;
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << id;
  }
  EXPECT_EQ(tasksApplied.size(), static_cast<size_t>(kTasks));
  EXPECT_TRUE(std::is_sorted(tasksApplied.begin(), tasksApplied.end()));
}

// After Stop a post is refused at once instead of waiting for a writer that is gone.
TEST(GroupCommit, APostAfterStopFailsAtOnce) {
  GroupCommit commits(StorageOptions{}, 2, [](size_t, std::vector<GroupCommit::Pending>& b) {
    for (auto& p : b) p.outcome = PostOutcome::kAccepted;
  });
  commits.Stop();
  std::optional<PostResult> got;
  commits.Submit(PlayerPost{}, [&](const PostResult& r) { got = r; });
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->outcome, PostOutcome::kFailed);
}

}  // namespace
}  // namespace velgrim::server
