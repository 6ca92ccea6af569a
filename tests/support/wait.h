// Waiting for what a test expects to happen, up to a deadline, rather than for a fixed time:
// the test goes on as soon as it has happened, and a slow machine only makes it wait longer.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace testing_support {

// Asks `done` every `every` until it says yes or `limit` has passed; whether it said yes. The
// last time it is asked is at the deadline, so a yes that comes just in time still counts.
template <class Done>
bool WaitUntil(Done&& done, std::chrono::steady_clock::duration limit,
               std::chrono::steady_clock::duration every = std::chrono::milliseconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return false;
    std::this_thread::sleep_for(std::min(every, until - now));
  }
}

}  // namespace testing_support
