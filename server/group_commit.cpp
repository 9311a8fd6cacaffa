#include "server/group_commit.h"

#include "server/batch_scope.h"

#include <algorithm>

namespace velgrim::server {

GroupCommit::GroupCommit(const StorageOptions& options, Apply apply)
    : GroupCommit(options, 1, [apply = std::move(apply)](size_t, std::vector<Pending>& b) { apply(b); }) {}

GroupCommit::GroupCommit(const StorageOptions& options, size_t writers, ApplyOn apply)
    : maxBatch_(std::max<size_t>(1, options.maxBatch)), batchWait_(options.batchWait), apply_(std::move(apply)) {
  writers = std::max<size_t>(1, writers);
  for (size_t i = 0; i < writers; ++i) writers_.emplace_back([this, i] { Run(i); });
}

GroupCommit::~GroupCommit() { Stop(); }

void GroupCommit::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& w : writers_) {
    if (w.joinable()) w.join();
  }
}

void GroupCommit::Submit(PlayerPost post, PostDone done) {
  Pending p;
  p.post = std::move(post);
  p.done = std::move(done);
  Enqueue(std::move(p));
}

void GroupCommit::SubmitTask(SqlTask task, PostDone done) {
  Pending p;
  p.task = std::move(task);
  p.done = std::move(done);
  Enqueue(std::move(p));
}

void GroupCommit::Enqueue(Pending pending) {
  bool wake;
  {
    std::unique_lock lock(mutex_);
    if (stopping_) {
      lock.unlock();
      pending.done(PostResult{PostOutcome::kFailed, "the store is closing"});
      return;
    }
    queue_.push_back(Queued{std::move(pending), Clock::now()});
    // The writer sleeps either for the first post or for a full batch; nothing in between
    // needs it awake.
    wake = queue_.size() == 1 || queue_.size() == maxBatch_;
  }
  if (wake) wake_.notify_one();
}

bool GroupCommit::Takeable(const Pending& p) const {
  if (p.task) return !tasksBusy_;
  return busy_.empty() || !busy_.contains(p.post.idUser);
}

bool GroupCommit::AnyTakeable() const {
  return std::any_of(queue_.begin(), queue_.end(), [&](const Queued& q) { return Takeable(q.pending); });
}

// Everything waiting that no other writer holds back, in arrival order. What is skipped keeps
// its place, so a device's later posts stay behind its earlier ones.
void GroupCommit::Take(std::vector<Pending>& batch) {
  for (auto it = queue_.begin(); it != queue_.end() && batch.size() < maxBatch_;) {
    if (!Takeable(it->pending)) {
      ++it;
      continue;
    }
    batch.push_back(std::move(it->pending));
    it = queue_.erase(it);
  }
  if (writers_.size() < 2) return;
  for (const Pending& p : batch) {
    if (p.task) {
      tasksBusy_ = true;
    } else {
      ++busy_[p.post.idUser];
    }
  }
}

void GroupCommit::Release(const std::vector<Pending>& batch) {
  if (writers_.size() < 2) return;
  for (const Pending& p : batch) {
    if (p.task) {
      tasksBusy_ = false;
    } else if (auto it = busy_.find(p.post.idUser); it != busy_.end() && --it->second == 0) {
      busy_.erase(it);
    }
  }
}

void GroupCommit::Run(size_t writer) {
  std::vector<Pending> batch;
  batch.reserve(maxBatch_);
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return (stopping_ && queue_.empty()) || AnyTakeable(); });
      if (queue_.empty()) return;  // stopping, and everything answered
      auto deadline = queue_.front().at + batchWait_;
      wake_.wait_until(lock, deadline, [&] { return stopping_ || queue_.size() >= maxBatch_; });
      Take(batch);
      // Another writer's turn may be waiting behind this one: what is left can go to it.
      if (!queue_.empty()) wake_.notify_one();
    }
    if (batch.empty()) continue;  // another writer took it meanwhile
    std::string error;
    try {
      apply_(writer, batch);
    } catch (const std::exception& e) {
      error = e.what();
    }
    {
      // Before the replies: a device's next post may be on its way the moment it has its answer.
      std::lock_guard lock(mutex_);
      Release(batch);
    }
    if (writers_.size() > 1) wake_.notify_all();
    BatchScope replies;  // the replies of one commit wake each I/O thread once
    for (Pending& p : batch) {
      PostResult r;
      if (error.empty()) {
        r.outcome = p.outcome;
        r.error = std::move(p.error);
      } else {
        r.outcome = PostOutcome::kFailed;
        r.error = error;
      }
      p.done(r);
    }
    batch.clear();
  }
}

}  // namespace velgrim::server
