#include "server/group_commit.h"

#include "server/batch_scope.h"

#include <algorithm>

namespace velgrim::server {

GroupCommit::GroupCommit(const StorageOptions& options, Apply apply)
    : maxBatch_(std::max<size_t>(1, options.maxBatch)), batchWait_(options.batchWait), apply_(std::move(apply)) {
  writer_ = std::thread([this] { Run(); });
}

GroupCommit::~GroupCommit() { Stop(); }

void GroupCommit::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (writer_.joinable()) writer_.join();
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

void GroupCommit::Run() {
  std::vector<Pending> batch;
  batch.reserve(maxBatch_);
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything answered
      auto deadline = queue_.front().at + batchWait_;
      wake_.wait_until(lock, deadline, [&] { return stopping_ || queue_.size() >= maxBatch_; });
      size_t n = std::min(queue_.size(), maxBatch_);
      for (size_t i = 0; i < n; ++i) {
        batch.push_back(std::move(queue_.front().pending));
        queue_.pop_front();
      }
    }
    std::string error;
    try {
      apply_(batch);
    } catch (const std::exception& e) {
      error = e.what();
    }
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
