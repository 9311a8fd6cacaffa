#pragma once
// While one thread runs a batch of completions (the writer answering the posts of a commit),
// code that hands their results on to other threads can wait for the end of the batch and wake
// each of those threads once, instead of once per result.
#include <functional>
#include <vector>

namespace velgrim::server {

class BatchScope {
 public:
  BatchScope();
  ~BatchScope();  // runs what was put off, in order
  BatchScope(const BatchScope&) = delete;
  BatchScope& operator=(const BatchScope&) = delete;

  // Runs `fn` when the innermost scope of this thread ends, or at once outside any.
  static void AtEnd(std::function<void()> fn);

 private:
  BatchScope* outer_;
  std::vector<std::function<void()>> atEnd_;
};

}  // namespace velgrim::server
