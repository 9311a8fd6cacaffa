#pragma once
// The queue between the request threads and a store's writers. A free writer takes the posts
// that are waiting (gathering for at most `batchWait` after the oldest arrived, at most
// `maxBatch` of them), hands them to the backend to apply in one transaction, and only then
// calls each post's completion. A batch whose transaction fails fails as a whole: none of its
// posts is reported accepted.
//
// With several writers, a post whose device has a post in another writer's batch waits for that
// batch, so a device's posts are applied in order and never in two transactions at once; the
// friends service's writes likewise run in one batch at a time, in the order they came.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/storage.h"

namespace velgrim::server {

class GroupCommit {
 public:
  struct Pending {
    PlayerPost post;
    PostDone done;
    PostOutcome outcome = PostOutcome::kFailed;
    SqlTask task;       // set: a friends-service write instead of a post
    std::string error;  // why a task failed alone
  };
  // Applies the batch in one transaction and sets each outcome; throws StorageError when the
  // transaction did not commit.
  using Apply = std::function<void(std::vector<Pending>& batch)>;
  // The same, told which of the writers (0 to writers - 1) runs it.
  using ApplyOn = std::function<void(size_t writer, std::vector<Pending>& batch)>;

  GroupCommit(const StorageOptions& options, Apply apply);
  GroupCommit(const StorageOptions& options, size_t writers, ApplyOn apply);
  ~GroupCommit();
  // Commits what is still queued, then stops the writer; later posts fail at once.
  void Stop();
  GroupCommit(const GroupCommit&) = delete;
  GroupCommit& operator=(const GroupCommit&) = delete;

  void Submit(PlayerPost post, PostDone done);
  void SubmitTask(SqlTask task, PostDone done);

 private:
  using Clock = std::chrono::steady_clock;
  struct Queued {
    Pending pending;
    Clock::time_point at;
  };
  void Run(size_t writer);
  void Enqueue(Pending pending);
  bool Takeable(const Pending& p) const;
  bool AnyTakeable() const;
  void Take(std::vector<Pending>& batch);
  void Release(const std::vector<Pending>& batch);

  size_t maxBatch_;
  std::chrono::microseconds batchWait_;
  ApplyOn apply_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Queued> queue_;
  // Devices (and the friends service's writes) in the batches being applied; only kept with
  // more than one writer. The views point into those batches, which stay put meanwhile.
  std::unordered_map<std::string_view, int> busy_;
  bool tasksBusy_ = false;
  bool stopping_ = false;
  std::vector<std::thread> writers_;
};

}  // namespace velgrim::server
