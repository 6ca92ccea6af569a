// The real-time core under the live hosts, on a host clock of the test's own: waits end at
// their own deadlines however late the host wakes, so lateness never adds up; taps are one
// look of the viewer however late or bunched they come; the key log replayed headless, and
// played into a new run, reaches the state the live run reached.
#include "hosts/realtime/core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/pc/io.h"
#include "console/pc/keys.h"
#include "console/services.h"
#include "effects/transitions.h"
#include "hosts/headless/headless.h"
#include "shell/program.h"
#include "tests/realtime/fake_platform.h"
#include "tests/support/issue_builder.h"

namespace {

using realtime_testing::FakePlatform;

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kFrameNanos = pc::TicksToNanos(pc::kTicksPerFrame);

struct Lateness {
  const char* name;
  std::function<int64_t(int)> late;
};

const Lateness kLateness[] = {
    {"on time", [](int) { return int64_t{0}; }},
    {"1 ms late", [](int) { return 1 * kMs; }},
    {"4 ms late, as a browser's timers", [](int) { return 4 * kMs; }},
    {"13 ms late, a loaded machine", [](int) { return 13 * kMs; }},
    {"0 to 9 ms late", [](int n) { return (n * 7919 % 10) * kMs; }},
};

// A wall time within one frame or 2 % of the virtual duration, whichever is larger.
void ExpectWithin(int64_t wall, pc::Ticks virtualTicks, const std::string& what) {
  const int64_t asked = pc::TicksToNanos(virtualTicks);
  EXPECT_GE(wall, asked) << what << ": never sooner than the program asked";
  EXPECT_LE(wall, asked + std::max(kFrameNanos, asked / 50)) << what;
}

TEST(CoreDeadlines, EightyShortWaitsTakeTheirOwnTimeHoweverLateTheHostWakes) {
  for (const Lateness& l : kLateness) {
    FakePlatform platform;
    platform.lateness = l.late;
    realtime::Core core(platform);
    core.Begin();
    pc::Machine machine(core, {});
    const pc::Ticks start = core.Now();
    const int64_t wallStart = platform.nanos;
    for (int i = 0; i < 80; ++i) machine.WaitMicros(5000);
    EXPECT_EQ(core.Now() - start, 80 * pc::Micros(5000))
        << l.name << ": each wait ends at its own deadline";
    ExpectWithin(platform.nanos - wallStart, 80 * pc::Micros(5000), l.name);
  }
}

TEST(CoreDeadlines, AWakeFarLaterThanAskedIsAPauseTheMachineDoesNotSee) {
  FakePlatform platform;
  platform.lateness = [](int n) { return n == 3 ? 5'000 * kMs : int64_t{0}; };
  realtime::Core core(platform);
  core.Begin();
  pc::Machine machine(core, {});
  for (int i = 0; i < 10; ++i) machine.WaitMicros(5000);
  EXPECT_EQ(core.Now(), 10 * pc::Micros(5000));
  // The five seconds went by as a pause: the waits after it are not cut short to catch up.
  const int64_t before = platform.nanos;
  machine.WaitMicros(50'000);
  EXPECT_GE(platform.nanos - before, 50 * kMs);
}

// The column wipes, as the NEWS page and the end scroller leave: the whole transition takes
// its virtual duration on the host's clock too, within a frame or 2 %.
TEST(CoreDeadlines, TheColumnWipesTakeTheirVirtualDurationOnTheHostsClock) {
  struct Wipe {
    const char* name;
    void (*run)();
  };
  const Wipe wipes[] = {{"weave", effects::ColumnWipeWeave}, {"inward", effects::ColumnWipeInward}};
  static pc::Machine* running = nullptr;
  static void (*wipe)() = nullptr;
  static pc::Ticks duration = 0;
  for (const Wipe& w : wipes) {
    for (const Lateness& l : kLateness) {
      FakePlatform platform;
      platform.lateness = l.late;
      realtime::Core core(platform);
      core.Begin();
      pc::Machine machine(core, {});
      running = &machine;
      wipe = w.run;
      const int64_t wallStart = platform.nanos;
      machine.Run([] {
        const pc::Ticks from = running->Now();
        wipe();
        duration = running->Now() - from;
      });
      EXPECT_GE(duration, pc::Ms(80 * 5)) << w.name << ", " << l.name;
      ExpectWithin(platform.nanos - wallStart, duration, std::string(w.name) + ", " + l.name);
    }
  }
}

// A host whose screen stands still: every frame it is shown shows nothing new.
class StillPlatform : public FakePlatform {
 public:
  bool Quiet() const override { return true; }
  bool Sleep(int64_t until) override {
    if (until >= 0) ++timedSleeps;
    return FakePlatform::Sleep(until);
  }
  int timedSleeps = 0;
};

class CountingPlatform : public StillPlatform {
 public:
  bool Quiet() const override { return false; }
};

// A page that reads the keyboard port once a frame, as the viewer does, noting what it read
// and when.
struct PortLook {
  pc::Ticks at;
  uint8_t code;
  bool operator==(const PortLook&) const = default;
};
std::vector<PortLook>* g_looks = nullptr;
pc::Machine* g_looking = nullptr;
void ReadThePortEveryFrame() {
  for (int i = 0; i < 420; ++i) {
    g_looks->push_back({g_looking->Now(), pc::InB(pc::kPortKeyboardData)});
    console::WaitRetrace();
  }
}

// While the screen stands still the host wakes only every few frames, and the machine runs the
// frames in between when it wakes; the program reads the same codes at the same instants, and
// keys (a tap, a held key, keys bunched together) go in at the same frames as with a host
// that wakes every frame.
TEST(CoreStillScreen, FewerWakesAndTheProgramSeesTheSameFrames) {
  struct Keys {
    const char* name;
    std::vector<std::pair<int64_t, int64_t>> taps;  // when, on the host's clock, and how long
    int fewer;  // at least this many times fewer wakes than a host that wakes every frame
  };
  const Keys cases[] = {
      {"one tap on a still screen", {{2'000 * kMs, 20 * kMs}}, 4},
      {"three taps 30 ms apart",
       {{1'500 * kMs, 10 * kMs}, {1'530 * kMs, 10 * kMs}, {1'560 * kMs, 10 * kMs}},
       4},
      {"a key held half a second", {{1'000 * kMs, 500 * kMs}}, 3},
      {"a key held at a page's end", {{500 * kMs, 4'000 * kMs}}, 4},
      {"a tap a moment after the last", {{3'000 * kMs, 5 * kMs}, {3'600 * kMs, 5 * kMs}}, 4},
  };
  for (const Keys& k : cases) {
    for (const Lateness& l : kLateness) {
      auto run = [&](StillPlatform& platform, std::vector<PortLook>& looks, std::string& log) {
        platform.lateness = l.late;
        realtime::Core core(platform);
        core.Begin();
        const pc::KeyStroke down = *pc::KeyByName("Down");
        for (const auto& [at, hold] : k.taps) {
          platform.At(FakePlatform::kStart + at, [down](realtime::Core& c) { c.Press(down); });
          platform.At(FakePlatform::kStart + at + hold,
                      [down](realtime::Core& c) { c.Release(down.scan); });
        }
        pc::Machine machine(core, {});
        g_looks = &looks;
        g_looking = &machine;
        machine.Run(ReadThePortEveryFrame);
        log = core.KeyLog(true);
      };
      StillPlatform still;
      CountingPlatform every;
      std::vector<PortLook> stillLooks, everyLooks;
      std::string stillLog, everyLog;
      run(still, stillLooks, stillLog);
      run(every, everyLooks, everyLog);
      const std::string what = std::string(k.name) + ", " + l.name;
      EXPECT_EQ(stillLooks, everyLooks) << what;
      EXPECT_EQ(stillLog, everyLog) << what;
      EXPECT_NE(everyLog.find("press Down"), std::string::npos) << what;
      // Past a second of stillness the host wakes only every eighth frame.
      EXPECT_LT(still.timedSleeps * k.fewer, every.timedSleeps) << what;
    }
  }
}

// A still host at the end of a delay: the frames presented during one long wait are not the
// program's, so the first frame after it (a fade's first step) is shown at its own time, not
// batched with the frames after it.
class PresentTimes : public StillPlatform {
 public:
  void Present(const pc::Machine& machine) override {
    StillPlatform::Present(machine);
    at.push_back({core->Now(), nanos});
  }
  realtime::Core* core = nullptr;
  std::vector<std::pair<pc::Ticks, int64_t>> at;  // the frame's time, the host's clock then
};

pc::Machine* g_delaying = nullptr;
pc::Ticks g_afterDelay = 0;
void LookThenDelayThenChange() {
  for (int i = 0; i < 40; ++i) {
    pc::InB(pc::kPortKeyboardData);
    console::WaitRetrace();
  }
  g_delaying->WaitMicros(200'000);
  g_afterDelay = g_delaying->Now();
  for (int i = 0; i < 8; ++i) console::WaitRetrace();
}

TEST(CoreStillScreen, TheFramesAfterADelayAreShownOnTime) {
  PresentTimes platform;
  realtime::Core core(platform);
  platform.core = &core;
  core.Begin();
  pc::Machine machine(core, {});
  g_delaying = &machine;
  machine.Run(LookThenDelayThenChange);
  const int64_t start = FakePlatform::kStart;
  int checked = 0;
  for (const auto& [frameAt, hostAt] : platform.at) {
    if (frameAt <= g_afterDelay) continue;
    ++checked;
    EXPECT_LE(hostAt - start - pc::TicksToNanos(frameAt), kFrameNanos)
        << "the frame at " << frameAt << " ticks came late";
  }
  EXPECT_GE(checked, 6) << "the frames after the delay were presented";
}

// A reader at the fake host: each step waits until the program asks for input after the
// previous step's keys went in (as a key script's wait-input does), then taps its keys `gap`
// apart on the host's clock, each held for `hold`.
class Reader {
 public:
  Reader(FakePlatform& platform, std::vector<std::vector<std::string>> steps, int64_t gap,
         int64_t hold)
      : platform_(platform), steps_(std::move(steps)), gap_(gap), hold_(hold) {
    platform_.onPoll = [this](realtime::Core& core, pc::Machine& machine) { Poll(core, machine); };
  }
  // Every step taken and all its keys gone in.
  bool Done() const { return next_ == steps_.size(); }
  size_t Keys() const { return expected_; }

 private:
  void Poll(realtime::Core& core, pc::Machine& machine) {
    if (core.Keys().size() < expected_) return;
    if (!settled_) {
      settled_ = true;
      block_ = machine.BlockCount();
    }
    // A key read waiting counts at once; a program reading the port, from its next wait on.
    const bool asks = machine.Waiting() == pc::WaitKind::kKey ||
                      (machine.Waiting() == pc::WaitKind::kPort && machine.BlockCount() > block_);
    if (Done() || !asks) return;
    int64_t at = platform_.nanos;
    for (const std::string& name : steps_[next_]) {
      const pc::KeyStroke key = *pc::KeyByName(name);
      platform_.At(at, [key](realtime::Core& c) { c.Press(key); });
      platform_.At(at + hold_, [key](realtime::Core& c) { c.Release(key.scan); });
      at += gap_;
      expected_ += 2;
    }
    ++next_;
    settled_ = false;
  }

  FakePlatform& platform_;
  std::vector<std::vector<std::string>> steps_;
  int64_t gap_;
  int64_t hold_;
  size_t next_ = 0;
  size_t expected_ = 0;
  bool settled_ = true;
  uint64_t block_ = 0;
};

class CoreRun : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::WriteIssue(dir_.path(),
                                {{"NEWS", "vok", 0, testing_support::NumberedBody(60)},
                                 {"An article", "qx", 1, testing_support::NumberedBody(30)}});
    settings_.dir = dir_.path().string();
  }
  // The NEWS page's top row after a headless run of `script`.
  std::string Headless(const std::string& script) {
    headless::ScriptedHost host;
    host.Load(script);
    pc::Machine machine(host, settings_);
    machine.Run(shell::ProgramEntry);
    return NewsTop(machine);
  }
  static std::string NewsTop(const pc::Machine& machine) {
    return headless::ScreenText(machine.Text())[9].substr(0, 8);
  }
  testing_support::TempDir dir_;
  pc::MachineSettings settings_;
};

std::string NewsAfterTaps(int taps) {
  std::string script = "wait-input\ntap Enter\nwait-input\ntap Enter\nwait-input\n";
  for (int i = 0; i < taps; ++i) script += "tap Down\nframes 3\n";
  return script + "frames 30\n";
}

// Three taps 30 ms apart scroll the NEWS page three lines, however late the host wakes and
// also when a stalled host finds all six events at once.
TEST_F(CoreRun, ThreeQuickTapsScrollThreeLines) {
  const std::string two = Headless(NewsAfterTaps(2));
  const std::string three = Headless(NewsAfterTaps(3));
  const std::string four = Headless(NewsAfterTaps(4));
  ASSERT_NE(two, three);
  ASSERT_NE(three, four);
  std::vector<Lateness> cases(std::begin(kLateness), std::end(kLateness));
  cases.push_back({"stalled 100 ms at a time", [](int) { return 100 * kMs; }});
  for (const Lateness& l : cases) {
    for (const int64_t hold : {int64_t{1}, 8 * kMs}) {
      FakePlatform platform;
      platform.lateness = l.late;
      Reader reader(platform, {{"Enter"}, {"Enter"}, {"Down", "Down", "Down"}}, 30 * kMs, hold);
      realtime::Core core(platform);
      core.Begin();
      pc::Machine machine(core, settings_);
      // Forty frames after the last key, the reader leaves.
      platform.onPoll = [&, poll = platform.onPoll](realtime::Core& c, pc::Machine& m) {
        poll(c, m);
        if (reader.Done() && c.Keys().size() == reader.Keys() &&
            pc::FrameAt(c.Now()) > pc::FrameAt(c.Keys().back().at) + 40) {
          throw pc::HostStop{0};
        }
      };
      machine.Run(shell::ProgramEntry);
      ASSERT_TRUE(reader.Done()) << l.name;
      EXPECT_EQ(NewsTop(machine), three) << l.name << ", taps held " << hold / kMs << " ms\n"
                                         << core.KeyLog(false);
    }
  }
}

// A live run to the program's end, its key log replayed headless and played into a new run:
// the same final state, to the frame.
TEST_F(CoreRun, TheKeyLogReachesTheSameFinalState) {
  for (const Lateness& l : kLateness) {
    FakePlatform platform;
    platform.lateness = l.late;
    Reader reader(platform,
                  {{"Enter"},
                   {"Enter"},
                   {"Down", "Down", "PgDn"},
                   {"Esc"},
                   {"Down"},
                   {"Enter"},
                   {"Enter"},
                   {"Esc"},
                   {"Esc"},
                   {"Esc"},
                   {"Esc"}},
                  40 * kMs, 20 * kMs);
    realtime::Core core(platform);
    core.Begin();
    pc::Machine machine(core, settings_);
    const pc::ProgramResult live = machine.Run(shell::ProgramEntry);
    ASSERT_TRUE(live.ended) << l.name << " stopped " << live.exitCode << "\n" << core.KeyLog(false);
    ASSERT_TRUE(reader.Done()) << l.name;
    const std::string state = headless::SnapshotJson(machine, core.Now());
    const std::string log = core.KeyLog(true);

    headless::ScriptedHost host;
    host.Load(log);
    pc::Machine replayed(host, settings_);
    const pc::ProgramResult result = replayed.Run(shell::ProgramEntry);
    EXPECT_TRUE(result.ended) << l.name << ": the program ends before the log does\n" << log;
    EXPECT_EQ(result.exitCode, live.exitCode);
    EXPECT_EQ(headless::SnapshotJson(replayed, host.Now()), state) << l.name << "\n" << log;

    // Played into a new run: no time on the host's clock until the last key, and from there
    // the rest of the run in real time.
    FakePlatform again;
    realtime::Core played(again);
    played.Begin();
    std::string error;
    ASSERT_TRUE(played.FastForward(log, error)) << error;
    pc::Machine forwarded(played, settings_);
    const pc::ProgramResult end = forwarded.Run(shell::ProgramEntry);
    EXPECT_TRUE(end.ended) << l.name;
    EXPECT_EQ(headless::SnapshotJson(forwarded, played.Now()), state) << l.name;
    const pc::Ticks afterLastKey = played.Now() - core.Keys().back().at;
    ExpectWithin(again.nanos - FakePlatform::kStart, afterLastKey, "the played run's wall time");
    EXPECT_EQ(played.KeyLog(true), log) << "the played run logs the same keys";
  }
}

TEST(CoreKeyLog, OnlyKeyLinesArePlayed) {
  FakePlatform platform;
  realtime::Core core(platform);
  core.Begin();
  std::string error;
  EXPECT_FALSE(core.FastForward("frames 3\nwait-input\n", error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  EXPECT_FALSE(core.FastForward("press Nothing\n", error));
  EXPECT_TRUE(core.FastForward("# a comment\nms 5\ntap a\nbreak\n", error)) << error;
}

}  // namespace

namespace {

// A stopped run's log played to its end: the new run stands where the headless replay of the
// same log stands when the log runs out, with no time on the host's clock, and goes on live
// from there. Stopped on the NEWS page a second after the page was asked for, and in the
// middle of the scroll out to it.
TEST_F(CoreRun, AStoppedRunsLogPlayedToItsEndStandsWhereTheRunStood) {
  for (const char* log : {"frames 70\ntap Enter\nframes 130\ntap Enter\nframes 140\n",
                          "frames 70\ntap Enter\nframes 130\ntap Enter\nframes 9\n"}) {
    headless::ScriptedHost host;
    host.Load(log);
    pc::Machine replayed(host, settings_);
    replayed.Run(shell::ProgramEntry);
    const std::string state = headless::SnapshotJson(replayed, host.Now());

    FakePlatform platform;
    realtime::Core core(platform);
    core.Begin();
    std::string error;
    ASSERT_TRUE(core.FastForward(log, error, true)) << error;
    int64_t wallAtEnd = -1;
    std::string forwardedState;
    platform.onPoll = [&](realtime::Core& c, pc::Machine& m) {
      if (c.FastForwarding() || wallAtEnd >= 0) return;
      wallAtEnd = platform.nanos - FakePlatform::kStart;
      forwardedState = headless::SnapshotJson(m, c.Now());
      throw pc::HostStop{0};
    };
    pc::Machine forwarded(core, settings_);
    forwarded.Run(shell::ProgramEntry);
    if (wallAtEnd < 0) {  // waiting for a key for ever: the fake host stopped it there
      wallAtEnd = platform.nanos - FakePlatform::kStart;
      forwardedState = headless::SnapshotJson(forwarded, core.Now());
    }
    EXPECT_FALSE(core.FastForwarding()) << log;
    EXPECT_EQ(forwardedState, state) << log;
    EXPECT_LE(wallAtEnd, kFrameNanos) << log;
  }
}

// A long log is played in slices: the host, whose time goes on while the machine works (a
// millisecond of it at every turn of a wait here), is let in at least every slice, and the run
// reaches the state the whole log reaches as if it had been played at once.
TEST_F(CoreRun, ALongLogIsPlayedInSlicesToTheSameState) {
  const std::string log = "frames 70\ntap Enter\nframes 130\ntap Enter\nframes 400\n";
  headless::ScriptedHost host;
  host.Load(log);
  pc::Machine replayed(host, settings_);
  replayed.Run(shell::ProgramEntry);
  const std::string state = headless::SnapshotJson(replayed, host.Now());

  FakePlatform platform;
  std::vector<int64_t> letIn = {platform.nanos};  // the host's time at each slice's end
  platform.lateness = [&](int) {
    letIn.push_back(platform.nanos);
    return int64_t{0};
  };
  realtime::Core core(platform);
  core.Begin();
  std::string error;
  ASSERT_TRUE(core.FastForward(log, error, true)) << error;
  std::string forwardedState;
  platform.onPoll = [&](realtime::Core& c, pc::Machine& m) {
    if (c.FastForwarding()) {
      platform.nanos += kMs;
      return;
    }
    forwardedState = headless::SnapshotJson(m, c.Now());
    throw pc::HostStop{0};
  };
  pc::Machine forwarded(core, settings_);
  forwarded.Run(shell::ProgramEntry);
  // Waiting for a key for ever: the fake host stopped it there.
  if (forwardedState.empty()) forwardedState = headless::SnapshotJson(forwarded, core.Now());
  EXPECT_FALSE(core.FastForwarding());
  EXPECT_TRUE(forwardedState == state) << "the state differs";
  ASSERT_GT(letIn.size(), 10u) << "the log was played in one go";
  for (size_t i = 1; i < letIn.size(); ++i) {
    EXPECT_LE(letIn[i] - letIn[i - 1], realtime::Core::kSliceNanos + kMs) << "slice " << i;
  }
}

}  // namespace
