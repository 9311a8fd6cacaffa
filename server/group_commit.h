#pragma once
// The queue between the request threads and a store's one writer. The writer takes the posts
// that are waiting (gathering for at most `batchWait` after the oldest arrived, at most
// `maxBatch` of them), hands them to the backend to apply in one transaction, and only then
// calls each post's completion. A batch whose transaction fails fails as a whole: none of its
// posts is reported accepted.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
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

  GroupCommit(const StorageOptions& options, Apply apply);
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
  void Run();
  void Enqueue(Pending pending);

  size_t maxBatch_;
  std::chrono::microseconds batchWait_;
  Apply apply_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Queued> queue_;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace velgrim::server
