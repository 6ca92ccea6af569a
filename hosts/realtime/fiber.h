// A run on a stack of its own, for a host that is called once a frame by a loop that is not
// its own (the libretro core's frontend): the magazine blocks in its waits, so the host runs
// the program on this stack, and a wait yields back to the caller's frame until the next call
// resumes it. The address sanitizer is told of every change of stacks.
#pragma once

#include <ucontext.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace realtime {

class Fiber {
 public:
  // `body` runs on the fiber's stack from the first Resume; it must not throw.
  Fiber(size_t stackBytes, std::function<void()> body);
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // From the caller's stack: runs the body until it yields or ends. Nothing once it ended.
  void Resume();
  // From the body: back to the caller, until the next Resume.
  void Yield();
  bool Started() const { return started_; }
  bool Finished() const { return finished_; }

 private:
  static void Enter();
  // The sanitizer's notes: before a switch to the stack at `bottom` (the fake frames of the
  // stack being left kept in `fake`, none when it goes for good), and after one.
  void Leave(void** fake, const void* bottom, size_t size);
  void Arrived(bool onOwnStack);

  std::vector<unsigned char> stack_;
  std::function<void()> body_;
  ucontext_t caller_{}, own_{};
  void* callerFake_ = nullptr;
  void* ownFake_ = nullptr;
  const void* callerBottom_ = nullptr;
  size_t callerSize_ = 0;
  bool started_ = false, finished_ = false;
};

}  // namespace realtime
