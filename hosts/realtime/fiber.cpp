// The fiber's switches of stacks.
#include "hosts/realtime/fiber.h"

#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace realtime {

namespace {

// The fiber being entered: makecontext passes its function no pointer.
thread_local Fiber* g_entering = nullptr;

}  // namespace

Fiber::Fiber(size_t stackBytes, std::function<void()> body)
    : stack_(stackBytes), body_(std::move(body)) {
  getcontext(&own_);
  own_.uc_stack = {stack_.data(), 0, stack_.size()};
  own_.uc_link = &caller_;
  makecontext(&own_, &Fiber::Enter, 0);
}

void Fiber::Enter() {
  Fiber* self = g_entering;
  self->Arrived(true);
  self->body_();
  self->finished_ = true;
  // The body's stack goes for good: the sanitizer drops its fake frames.
  self->Leave(nullptr, self->callerBottom_, self->callerSize_);
}

void Fiber::Resume() {
  if (finished_) return;
  if (!started_) g_entering = this;
  started_ = true;
  Leave(&callerFake_, stack_.data(), stack_.size());
  swapcontext(&caller_, &own_);
  Arrived(false);
}

void Fiber::Yield() {
  Leave(&ownFake_, callerBottom_, callerSize_);
  swapcontext(&own_, &caller_);
  Arrived(true);
}

void Fiber::Leave(void** fake, const void* bottom, size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_start_switch_fiber(fake, bottom, size);
#endif
}

void Fiber::Arrived(bool onOwnStack) {
#if defined(__SANITIZE_ADDRESS__)
  if (onOwnStack) {
    __sanitizer_finish_switch_fiber(ownFake_, &callerBottom_, &callerSize_);
  } else {
    __sanitizer_finish_switch_fiber(callerFake_, nullptr, nullptr);
  }
#endif
}

}  // namespace realtime
