#pragma once
// Routines: C++20 coroutines resumed by the World between Update and LateUpdate.
//
//   Routine Blink(Component* c) {
//     co_await WaitSeconds(0.5f);     // game clock
//     co_await NextFrame();
//     co_await WaitSecondsRealtime(1); // ignores the time scale
//     co_await WaitUntil([&] { return ready; });
//     co_await request;                // anything with IsDone() (web requests)
//     co_await OtherRoutine();         // runs it to completion
//   }
//   component->StartRoutine(Blink(this));
//
// A routine runs at once until its first wait, and resumes at most once per frame.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vg {

struct NextFrame {};
struct WaitSeconds { float seconds; explicit WaitSeconds(float s) : seconds(s) {} };
struct WaitSecondsRealtime { float seconds; explicit WaitSecondsRealtime(float s) : seconds(s) {} };
struct WaitUntil {
  std::function<bool()> pred;
  explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
};

namespace detail {
int64_t CurrentFrame();
double CurrentTime();
double CurrentUnscaledTime();
void ReportRoutineException();
template <class T>
concept HasIsDone = requires(const T& t) { { t.IsDone() } -> std::convertible_to<bool>; };
}  // namespace detail

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct Wait {
    std::function<bool()> ready;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle h) {
      h.promise().ready = std::move(ready);
      h.promise().suspendedFrame = detail::CurrentFrame();
    }
    void await_resume() const noexcept {}
  };

  struct promise_type {
    std::function<bool()> ready;
    int64_t suspendedFrame = -1;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { detail::ReportRoutineException(); }

    Wait await_transform(NextFrame) { return Wait{[] { return true; }}; }
    Wait await_transform(WaitSeconds w) {
      double until = detail::CurrentTime() + w.seconds;
      return Wait{[until] { return detail::CurrentTime() >= until; }};
    }
    Wait await_transform(WaitSecondsRealtime w) {
      double until = detail::CurrentUnscaledTime() + w.seconds;
      return Wait{[until] { return detail::CurrentUnscaledTime() >= until; }};
    }
    Wait await_transform(WaitUntil w) { return Wait{std::move(w.pred)}; }
    template <detail::HasIsDone T>
    Wait await_transform(std::shared_ptr<T> p) { return Wait{[p] { return p->IsDone(); }}; }
    template <detail::HasIsDone T>
    Wait await_transform(T& t) { return Wait{[&t] { return t.IsDone(); }}; }
    Wait await_transform(Routine&& child);
  };

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) { Reset(); h_ = std::exchange(o.h_, {}); }
    return *this;
  }
  ~Routine() { Reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  // Runs the routine if it has never run, or if its wait is over and it did not
  // already run this frame. Returns done().
  bool Tick() {
    if (done()) return true;
    auto& p = h_.promise();
    if (p.suspendedFrame < 0) {  // first run: immediately
      h_.resume();
    } else if (p.suspendedFrame < detail::CurrentFrame() && (!p.ready || p.ready())) {
      h_.resume();
    }
    return done();
  }
  void Reset() {
    if (h_) h_.destroy();
    h_ = {};
  }

 private:
  Handle h_;
};

inline Routine::Wait Routine::promise_type::await_transform(Routine&& child) {
  auto owned = std::make_shared<Routine>(std::move(child));
  owned->Tick();
  // The child is driven by the parent's wait check, so it keeps the parent's pace.
  return Wait{[owned] { return owned->Tick(); }};
}

}  // namespace vg
