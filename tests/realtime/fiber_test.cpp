// The fiber a frame-called host runs the program on: each Resume runs the body to its next
// Yield, with its own stack's locals kept between calls, and an ended body stays ended.
#include "hosts/realtime/fiber.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Fiber, EachResumeRunsTheBodyToItsNextYieldAndAnEndedBodyStaysEnded) {
  std::string trace;
  realtime::Fiber* self = nullptr;
  realtime::Fiber fiber(size_t{256} << 10, [&] {
    int deep[1024] = {};  // a local on the fiber's own stack, kept across the yields
    for (int i = 0; i < 3; ++i) {
      deep[i * 100] = i + 1;
      trace += "b" + std::to_string(i);
      self->Yield();
      trace += deep[i * 100] == i + 1 ? "" : "!";
    }
    trace += "end";
  });
  self = &fiber;
  EXPECT_FALSE(fiber.Started());
  for (int i = 0; i < 3; ++i) {
    fiber.Resume();
    trace += "f" + std::to_string(i);
    EXPECT_TRUE(fiber.Started());
    EXPECT_FALSE(fiber.Finished());
  }
  fiber.Resume();
  EXPECT_TRUE(fiber.Finished());
  fiber.Resume();  // nothing left to run
  EXPECT_EQ(trace, "b0f0b1f1b2f2end");
}

TEST(Fiber, TwoFibersKeepTheirOwnPlaces) {
  std::string trace;
  realtime::Fiber* a = nullptr;
  realtime::Fiber* b = nullptr;
  realtime::Fiber first(size_t{64} << 10, [&] {
    trace += "a1";
    a->Yield();
    trace += "a2";
  });
  realtime::Fiber second(size_t{64} << 10, [&] {
    trace += "b1";
    b->Yield();
    trace += "b2";
  });
  a = &first;
  b = &second;
  first.Resume();
  second.Resume();
  second.Resume();
  first.Resume();
  EXPECT_EQ(trace, "a1b1b2a2");
  EXPECT_TRUE(first.Finished() && second.Finished());
}

}  // namespace
