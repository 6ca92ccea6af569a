// A live host for the core's tests: a clock of its own that moves only when the core sleeps
// (and then as late as the test says), and a reader who acts at instants of that clock or
// when the program asks for input. What the core does with real time is thus seen exactly,
// on any machine however busy.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "console/pc/machine.h"
#include "hosts/realtime/core.h"

namespace realtime_testing {

class FakePlatform : public realtime::Platform {
 public:
  static constexpr int64_t kStart = 5'000'000'000;
  int64_t nanos = kStart;
  // How much later than asked the host wakes from its n-th timed sleep.
  std::function<int64_t(int n)> lateness = [](int) { return int64_t{0}; };
  // Called at every turn of a wait, before the scheduled events are acted on.
  std::function<void(realtime::Core&, pc::Machine&)> onPoll;
  int64_t frames = 0;  // frames presented

  // Acts at the host's time `at`.
  void At(int64_t at, std::function<void(realtime::Core&)> act) {
    events_.push_back({at, std::move(act)});
  }

  int64_t Nanos() override { return nanos; }
  void Poll(realtime::Core& core, pc::Machine& machine) override {
    if (onPoll) onPoll(core, machine);
    for (size_t i = 0; i < events_.size();) {
      if (events_[i].at <= nanos) {
        const auto act = std::move(events_[i].act);
        events_.erase(events_.begin() + static_cast<long>(i));
        act(core);
      } else {
        ++i;
      }
    }
  }
  void Present(const pc::Machine&) override { ++frames; }
  bool Blinks() const override { return false; }
  bool Sleep(int64_t until) override {
    int64_t event = std::numeric_limits<int64_t>::max();
    for (const Event& e : events_) event = std::min(event, e.at);
    if (until < 0 && event == std::numeric_limits<int64_t>::max()) {
      throw pc::HostStop{kNothingToWakeFor};
    }
    if (until >= 0 && until <= event) {
      nanos = std::max(nanos, until) + lateness(wakes_++);
      return true;
    }
    nanos = std::max(nanos, event);
    return false;
  }

  // The stop when the program waits for ever and the reader has nothing more to do.
  static constexpr int kNothingToWakeFor = 99;

 private:
  struct Event {
    int64_t at;
    std::function<void(realtime::Core&)> act;
  };
  std::vector<Event> events_;
  int wakes_ = 0;
};

}  // namespace realtime_testing
