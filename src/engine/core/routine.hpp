#pragma once
// Timed routines: coroutines that belong to a component, run their first step at once and
// then resume from the frame loop when their wait has ended.
#include <cstdint>
#include <exception>
#include <memory>

#include "engine/core/coro.hpp"
#include "engine/core/small_fn.hpp"

namespace qz {

class HttpRequest;

// What a suspended routine waits for.
struct WaitState {
  enum class Kind { None, Seconds, Request, Predicate } kind = Kind::None;
  double wake_time = 0;      // Seconds: scene time at which it may resume
  uint64_t min_frame = 0;    // never resume in the frame that started the wait
  bool chained = false;      // Seconds: counted from when the previous wait ended, in a catch-up step
  std::shared_ptr<HttpRequest> request;
  SmallFn<bool()> predicate;
};

class Routine {
 public:
  struct promise_type {
    WaitState wait;
    Routine get_return_object() {
      return Routine(co::coroutine_handle<promise_type>::from_promise(*this));
    }
    co::suspend_always initial_suspend() noexcept { return {}; }
    co::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  using Handle = co::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.h_;
      o.h_ = {};
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  Handle release() {
    Handle h = h_;
    h_ = {};
    return h;
  }

 private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_{};
};

// Identifies a started routine so that it can be stopped; 0 is "none".
using RoutineId = uint64_t;

// Awaitables. The scene fills in the wake time, since only it knows the clock.
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
struct WaitRequest {
  std::shared_ptr<HttpRequest> request;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
struct WaitUntil {
  SmallFn<bool()> predicate;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept;  // hands the predicate to the routine
  void await_resume() const noexcept {}
};

inline WaitSeconds wait_seconds(float s) { return WaitSeconds{s}; }
inline WaitSeconds wait_frame() { return WaitSeconds{0.0f}; }
inline WaitRequest wait_request(std::shared_ptr<HttpRequest> r) { return WaitRequest{std::move(r)}; }
inline WaitUntil wait_until(SmallFn<bool()> p) { return WaitUntil{std::move(p)}; }

}  // namespace qz
