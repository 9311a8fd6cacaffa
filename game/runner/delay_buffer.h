#pragma once
// A fixed-capacity first-in first-out queue: the chaser's record of the hero's recent
// positions and states. Never allocates after construction.
#include <cstddef>
#include <vector>

namespace velgrim {

template <class T>
class DelayBuffer {
 public:
  explicit DelayBuffer(size_t capacity = 64) : items_(capacity ? capacity : 1) {}

  // Grows only when asked for more room than it has (a scene changing the delay).
  void Reserve(size_t capacity) {
    if (capacity <= items_.size()) return;
    std::vector<T> bigger(capacity);
    for (size_t i = 0; i < count_; ++i) bigger[i] = items_[(head_ + i) % items_.size()];
    items_.swap(bigger);
    head_ = 0;
  }
  void Clear() { head_ = count_ = 0; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // When full the oldest entry is dropped to make room.
  void Push(const T& v) {
    if (count_ == items_.size()) Pop();
    items_[(head_ + count_) % items_.size()] = v;
    ++count_;
  }
  const T& Front() const { return items_[head_]; }
  void Pop() {
    if (count_ == 0) return;
    head_ = (head_ + 1) % items_.size();
    --count_;
  }

 private:
  std::vector<T> items_;
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace velgrim
