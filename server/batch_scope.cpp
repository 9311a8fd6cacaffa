/*
 * Links the scopes of each thread through outer_ into a stack.
 */
#include "server/batch_scope.h"

namespace velgrim::server {
namespace {

thread_local BatchScope* current = nullptr;

}  // namespace

BatchScope::BatchScope() : outer_(current) { current = this; }

BatchScope::~BatchScope() {
  // Restored first, so AtEnd called from fn never grows atEnd_ mid-loop.
  current = outer_;
  for (auto& fn : atEnd_) fn();
}

void BatchScope::AtEnd(std::function<void()> fn) {
  if (current) {
    current->atEnd_.push_back(std::move(fn));
  } else {
    fn();
  }
}

}  // namespace velgrim::server
