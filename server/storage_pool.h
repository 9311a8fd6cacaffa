/*
 * Lends connections through a lease whose destructor hands them back, so an exception in the
 * borrower returns them too. One mutex guards both lists: all_ owns the connections, idle_ points
 * to those free now.
 */
#pragma once
// A fixed set of database connections handed out one thread at a time.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace velgrim::server {

template <typename Conn>
class ConnectionPool {
 public:
  void Add(std::unique_ptr<Conn> c) {
    std::lock_guard lock(mutex_);
    all_.push_back(std::move(c));
    idle_.push_back(all_.back().get());
  }

  class Lease {
   public:
    Lease(ConnectionPool& pool, Conn* c) : pool_(pool), conn_(c) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { pool_.Return(conn_); }
    Conn* operator->() const { return conn_; }
    Conn& operator*() const { return *conn_; }

   private:
    ConnectionPool& pool_;
    Conn* conn_;
  };

  Lease Acquire() {
    std::unique_lock lock(mutex_);
    // With every connection out, or none added yet, this blocks without a timeout until Return
    // signals.
    ready_.wait(lock, [&] { return !idle_.empty(); });
    Conn* c = idle_.back();
    idle_.pop_back();
    return Lease(*this, c);
  }

 private:
  void Return(Conn* c) {
    {
      std::lock_guard lock(mutex_);
      idle_.push_back(c);
    }
    // Signalled after unlocking, so the woken thread does not run into a held mutex.
    ready_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<Conn>> all_;
  std::vector<Conn*> idle_;
};

}  // namespace velgrim::server
