// A machine put back at power-on runs the magazine exactly as a new one does, whatever the
// run before it left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/pc/machine.h"
#include "hosts/headless/headless.h"
#include "shell/program.h"
#include "tests/support/issue_builder.h"

namespace {

using testing_support::FixtureEntry;
using testing_support::NumberedBody;

std::vector<headless::Action> Script(const std::string& text) {
  std::string error;
  auto actions = headless::ParseScript(text, error);
  EXPECT_TRUE(actions.has_value()) << error;
  return actions.value_or(std::vector<headless::Action>{});
}

// Into the news and a page down, out and into the article list's first article, out through
// the end scroller to the closing line.
constexpr const char* kTour =
    "wait-input\ntap Enter\n"
    "wait-input\ntap Enter\nwait-input\ntap PgDn\nwait-input\ntap Esc\n"
    "wait-input\ntap Down\ntap Enter\nwait-input\ntap Enter\nwait-input\ntap Down\n"
    "wait-input\ntap Esc\nwait-input\ntap Esc\n"
    "wait-input\ntap Esc\nwait-input\ntap Esc\nwait-input\n";

// Every frame the display showed, as one number each, with how the run ended.
struct Trace {
  std::vector<uint64_t> frames;
  bool ended = false;
  int exitCode = -1;
  uint32_t heapUsed = 0;
};

uint64_t Hash(const pc::FrameView& v) {
  uint64_t h = 1469598103934665603u;
  auto mix = [&](const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211u;
  };
  mix(v.text, pc::kTextBufferSize);
  mix(v.dac, 768);
  mix(v.paletteMap, 16);
  mix(reinterpret_cast<const uint8_t*>(&v.frame), sizeof v.frame);
  const uint16_t words[] = {v.startAddress, v.cursorLocation, v.cursorStart,  v.cursorEnd,
                            v.charHeight,   v.videoMode,      v.cursorVisible};
  mix(reinterpret_cast<const uint8_t*>(words), sizeof words);
  return h;
}

Trace RunTour(headless::ScriptedHost& host, pc::Machine& machine) {
  Trace t;
  host.onFrame = [&](const pc::FrameView& v) { t.frames.push_back(Hash(v)); };
  host.Restart(Script(kTour));
  const pc::ProgramResult& r = machine.Run(shell::ProgramEntry);
  host.onFrame = nullptr;
  t.ended = r.ended;
  t.exitCode = r.exitCode;
  t.heapUsed = machine.ProgramHeap().Used();
  return t;
}

void ExpectSame(const Trace& fresh, const Trace& reset, const std::string& after) {
  SCOPED_TRACE(after);
  EXPECT_EQ(reset.ended, fresh.ended);
  EXPECT_EQ(reset.exitCode, fresh.exitCode);
  EXPECT_EQ(reset.heapUsed, fresh.heapUsed);
  ASSERT_EQ(reset.frames.size(), fresh.frames.size()) << "frames shown";
  for (size_t i = 0; i < fresh.frames.size(); ++i) {
    ASSERT_EQ(reset.frames[i], fresh.frames[i]) << "frame " << i << " differs";
  }
}

// What a host, a tool or the program can see of a machine that has not run yet.
std::string PowerOnState(const pc::Machine& m) {
  const pc::Keyboard& k = m.KeyboardModel();
  return headless::SnapshotJson(m, 0) + " held " + std::to_string(k.HeldKey().scan) + " latch " +
         std::to_string(k.Latch()) + " next repeat " + std::to_string(k.NextRepeat()) + " break " +
         std::to_string(m.BreakPending()) + " blocks " + std::to_string(m.BlockCount()) + " heap " +
         std::to_string(m.ProgramHeap().Peak()) + " refused " +
         std::to_string(m.Result().refusedOpens.size());
}

TEST(MachineReset, RunsATourExactlyAsANewMachine) {
  testing_support::TempDir dir;
  testing_support::WriteIssue(dir.path(), {{"NEWS", "", 0, NumberedBody(40)},
                                           {"An article", "someone", 1, NumberedBody(30)},
                                           {"A review", "critic", 3, NumberedBody(25)}});
  pc::MachineSettings settings;
  settings.dir = dir.path();

  headless::ScriptedHost freshHost;
  pc::Machine fresh(freshHost, settings);
  const std::string powerOn = PowerOnState(fresh);
  const Trace expected = RunTour(freshHost, fresh);
  ASSERT_TRUE(expected.ended);
  ASSERT_EQ(expected.exitCode, 0);
  ASSERT_GT(expected.frames.size(), 100u);

  // What runs before the reset: stopped in a page with a key held down, the palette faded,
  // the fast key rate set, the directory on the heap and a break still to act on; stopped
  // at the intro; and the whole tour itself.
  const struct {
    const char* name;
    const char* script;
    bool breakAfter;
  } before[] = {
      {"a run stopped in a page with a key held",
       "wait-input\ntap Enter\nwait-input\ntap Enter\nwait-input\npress Down\nframes 40\n", true},
      {"a run stopped at the intro", "", false},
      {"a run ended by a break", "wait-input\ntap Enter\nwait-input\nbreak\nwait-input\n", false},
      {"the tour", kTour, false},
  };
  headless::ScriptedHost host;
  pc::Machine machine(host, settings);
  for (const auto& b : before) {
    host.Restart(Script(b.script));
    machine.Run(shell::ProgramEntry);
    if (b.breakAfter) machine.CtrlBreak();
    machine.Reset();
    EXPECT_EQ(PowerOnState(machine), powerOn) << b.name;
    ExpectSame(expected, RunTour(host, machine), b.name);
  }
}

}  // namespace
