// The terminal's keyboard: bytes as terminals send them decoded into PC keys, the answers to
// the start-up questions, the Esc timeout, and the hold rule for terminals without releases.
#include "hosts/terminal/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console/pc/hardware.h"

namespace {

using terminal::Input;
using terminal::KeyDecoder;
using terminal::KeyHold;
using Kind = Input::Kind;

std::string Describe(const std::vector<Input>& in) {
  std::string s;
  for (const Input& i : in) {
    s += "{" + std::to_string(int(i.kind)) + " scan " + std::to_string(i.key.scan) + " ch " +
         std::to_string(i.key.ch) + (i.escaped ? " esc" : "") + " idx " + std::to_string(i.index) +
         " val " + std::to_string(i.value) + "} ";
  }
  return s;
}

Input Key(Kind kind, uint8_t scan, uint8_t ch, bool escaped) {
  Input in;
  in.kind = kind;
  in.key = {scan, ch};
  in.escaped = escaped;
  return in;
}
Input Press(uint8_t scan, uint8_t ch, bool escaped = true) {
  return Key(Kind::kPress, scan, ch, escaped);
}
Input Reply(Kind kind, int index, uint32_t value) {
  Input in;
  in.kind = kind;
  in.index = index;
  in.value = value;
  return in;
}

TEST(TerminalKeyDecoder, DecodesWhatTerminalsSend) {
  const Input brk{Kind::kBreak};
  const Input quit{Kind::kQuit};
  const Input suspend{Kind::kSuspend};
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Input> want;
  } kCases[] = {
      {"letter", "a", {Press(0x1E, 'a', false)}},
      {"shifted letter", "Q", {Press(0x10, 'Q', false)}},
      {"digit", "7", {Press(0x08, '7', false)}},
      {"enter", "\r", {Press(pc::kScanEnter, 13, false)}},
      {"backspace", "\x7f", {Press(0x0E, 8, false)}},
      {"ctrl-c is the break", "\x03", {brk}},
      {"ctrl-backslash quits", "\x1c", {quit}},
      {"ctrl-z suspends", "\x1a", {suspend}},
      {"up", "\x1b[A", {Press(pc::kScanUp, 0)}},
      {"down, application mode", "\x1bOB", {Press(pc::kScanDown, 0)}},
      {"ctrl-left", "\x1b[1;5D", {Press(pc::kScanLeft, 0)}},
      {"page up", "\x1b[5~", {Press(pc::kScanPgUp, 0)}},
      {"page down", "\x1b[6~", {Press(pc::kScanPgDn, 0)}},
      {"home", "\x1b[H", {Press(0x47, 0)}},
      {"home, rxvt", "\x1b[7~", {Press(0x47, 0)}},
      {"end", "\x1b[4~", {Press(0x4F, 0)}},
      {"f1", "\x1bOP", {Press(0x3B, 0)}},
      {"f5", "\x1b[15~", {Press(0x3F, 0)}},
      {"f10", "\x1b[21~", {Press(0x44, 0)}},
      {"f12", "\x1b[24~", {Press(0x58, 0)}},
      {"alt-x", "\x1bx", {Press(0x2D, 0, false)}},
      {"esc esc", "\x1b\x1b[A", {Press(pc::kScanEsc, 27, false), Press(pc::kScanUp, 0)}},
      {"utf-8 text", "\xc3\xa9", {Press(0, 0x82, false)}},
      {"two keys in one read", "\x1b[Bx", {Press(pc::kScanDown, 0), Press(0x2D, 'x', false)}},
      {"kitty esc", "\x1b[27u", {Press(pc::kScanEsc, 27)}},
      {"kitty esc release", "\x1b[27;1:3u", {Key(Kind::kRelease, pc::kScanEsc, 27, true)}},
      {"kitty down repeat", "\x1b[1;1:2B", {Key(Kind::kRepeat, pc::kScanDown, 0, true)}},
      {"kitty down release", "\x1b[1;1:3B", {Key(Kind::kRelease, pc::kScanDown, 0, true)}},
      {"kitty page down release", "\x1b[6;1:3~", {Key(Kind::kRelease, pc::kScanPgDn, 0, true)}},
      {"kitty enter", "\x1b[13u", {Press(pc::kScanEnter, 13)}},
      {"kitty ctrl-c", "\x1b[99;5u", {brk}},
      {"kitty ctrl-c release", "\x1b[99;5:3u", {}},
      {"kitty ctrl-c repeat", "\x1b[99;5:2u", {}},
      {"kitty ctrl-backslash", "\x1b[92;5u", {quit}},
      {"kitty ctrl-z", "\x1b[122;5u", {suspend}},
      {"kitty ctrl-x is a key", "\x1b[120;5u", {Press(0x2D, 24)}},
      {"kitty shift-a", "\x1b[97;2u", {Press(0x1E, 'A')}},
      {"kitty keypad down", "\x1b[57420u", {Press(pc::kScanDown, 0)}},
      {"kitty shift key alone", "\x1b[57441;2u", {}},
      {"modified key", "\x1b[27;5;120~", {Press(0x2D, 24)}},
      {"kitty flags answer", "\x1b[?3u", {Reply(Kind::kKittyFlags, 0, 3)}},
      {"device attributes", "\x1b[?62;22c", {Reply(Kind::kDeviceAttributes, 0, 0)}},
      {"mode report", "\x1b[?2026;2$y", {Reply(Kind::kModeReport, 2026, 2)}},
      {"status report", "\x1b[0n", {Reply(Kind::kStatusReport, 0, 0)}},
      {"a status other than ready is nothing", "\x1b[3n", {}},
      {"palette answer",
       "\x1b]4;3;rgb:ffff/8080/0000\x1b\\",
       {Reply(Kind::kPaletteColour, 3, 0xFF8000)}},
      {"palette answer, bel",
       "\x1b]4;15;rgb:c/c/c\x07",
       {Reply(Kind::kPaletteColour, 15, 0xCCCCCC)}},
      {"capability there", "\x1bP1+r524742\x1b\\", {Reply(Kind::kCapability, 0, 1)}},
      {"capability missing", "\x1bP0+r5463\x1b\\", {Reply(Kind::kCapability, 0, 0)}},
      {"unknown sequences are swallowed", "\x1b[12;40R\x1b]11;x\x07\x1b[>1;2m", {}},
      {"nul is nothing", std::string(1, '\0'), {}},
  };
  for (const auto& c : kCases) {
    KeyDecoder d;
    std::vector<Input> out;
    d.Feed(c.bytes, 0, out);
    d.Flush(pc::kForever / 2, out);
    EXPECT_EQ(out, c.want) << c.name << ": got " << Describe(out);
  }
}

// What cannot go on with a character or a string ends it where it stands, so a key after it
// is neither held back until the Esc timeout nor taken into it.
TEST(TerminalKeyDecoder, ABrokenCharacterOrStringHoldsNoKeyBack) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Input> want;
  } kCases[] = {
      {"a character's first byte, then Alt-~", "\xf0\x1b~", {Press(0x29, 0, false)}},
      {"an answer broken off by an Esc", "\x1b]11;rgb:0\x1b[A", {Press(pc::kScanUp, 0)}},
      {"a capability answer broken off by an Esc", "\x1bP1+r52\x1bOB", {Press(pc::kScanDown, 0)}},
  };
  for (const auto& c : kCases) {
    KeyDecoder d;
    std::vector<Input> out;
    d.Feed(c.bytes, 0, out);
    EXPECT_EQ(out, c.want) << c.name << ": got " << Describe(out);
    EXPECT_EQ(d.Deadline(), pc::kForever) << c.name;
  }
}

TEST(TerminalKeyDecoder, LoneEscWaitsForTheRestOfASequence) {
  KeyDecoder d;
  std::vector<Input> out;
  d.Feed("\x1b", 1000, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.Deadline(), 1000 + terminal::kEscTimeout);
  d.Flush(1000 + terminal::kEscTimeout - 1, out);
  EXPECT_TRUE(out.empty()) << "too early";
  // The rest of an arrow key arrives in a second read.
  d.Feed("[", 2000, out);
  d.Feed("A", 3000, out);
  EXPECT_EQ(out, (std::vector<Input>{Press(pc::kScanUp, 0)}));
  EXPECT_EQ(d.Deadline(), pc::kForever);
  out.clear();
  d.Feed("\x1b", 5000, out);
  d.Flush(5000 + terminal::kEscTimeout, out);
  EXPECT_EQ(out, (std::vector<Input>{Press(pc::kScanEsc, 27, false)}));
  EXPECT_EQ(d.Deadline(), pc::kForever);
}

TEST(TerminalKeyDecoder, UnfinishedSequenceGivesEscThenItsText) {
  KeyDecoder d;
  std::vector<Input> out;
  d.Feed("\x1b[1;", 0, out);
  d.Flush(terminal::kEscTimeout, out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], Press(pc::kScanEsc, 27, false));
}

// A page reading the keyboard port once a frame, `late(n)` after the start of retrace n (a
// host that woke late, a busy machine), from keys that arrive as a terminal without releases
// sends them: how many reads found Down down, and whether it was up again by `upBy`.
struct Reading {
  int framesDown = 0;
  bool upAtEnd = true;
};

Reading ReadOncePerFrame(const std::vector<pc::Ticks>& arrivals, pc::Ticks upBy,
                         const std::function<pc::Ticks(int64_t)>& late) {
  KeyHold h;
  std::vector<terminal::KeyChange> changes;
  bool down = false;
  auto apply = [&] {
    for (const terminal::KeyChange& c : changes) {
      EXPECT_EQ(c.key.scan, pc::kScanDown);
      down = c.down;
    }
    changes.clear();
  };
  // The program's waits: one from each read of the port to the next.
  terminal::ProgramTurn program{0, 1, false, false};
  Reading r;
  size_t next = 0;
  int64_t frame = 0;
  pc::Ticks read = late(0);
  // The host also looks at the hold rule at every wake-up of its own, four times a frame.
  const pc::Ticks step = pc::kTicksPerFrame / 4;
  for (pc::Ticks wake = 0; wake <= upBy;) {
    const pc::Ticks arrival = next < arrivals.size() ? arrivals[next] : pc::kForever;
    const pc::Ticks t = std::min({wake, arrival, read});
    h.Advance(t, program, changes);
    apply();
    if (t == arrival) {
      h.Press({pc::kScanDown, 0}, t, program.turn, changes);
      apply();
      ++next;
    } else if (t == read) {
      r.framesDown += down;
      program = {t, program.turn + 1, true, false};
      ++frame;
      read = pc::FrameStart(frame) + late(frame);
    } else {
      wake += step;
    }
  }
  r.upAtEnd = !down;
  return r;
}

// A program that does not read the keyboard port, last on the machine at `ran`.
terminal::ProgramTurn Ran(pc::Ticks ran) {
  return {ran, 0, false, false};
}

std::vector<pc::Ticks> Every(pc::Ticks from, pc::Ticks step, int count) {
  std::vector<pc::Ticks> t;
  for (int i = 0; i < count; ++i) t.push_back(from + step * i);
  return t;
}

TEST(TerminalKeyHold, EachTapIsOneFrameAndAHeldKeyEveryFrame) {
  const pc::Ticks ms = pc::Ms(1);
  std::vector<pc::Ticks> held = {pc::Ms(100)};  // a press, the first repeat 500 ms on, ...
  for (pc::Ticks t : Every(pc::Ms(600), pc::Ms(33), 31)) held.push_back(t);  // ... for a second
  std::vector<pc::Ticks> xHeld = {pc::Ms(100)};  // the X server's 660 ms and 25 a second
  for (pc::Ticks t : Every(pc::Ms(760), pc::Ms(40), 20)) xHeld.push_back(t);
  const struct {
    const char* what;
    std::vector<pc::Ticks> arrivals;
    int minFrames, maxFrames;
  } kCases[] = {
      {"one tap", {pc::Ms(100) + 3 * ms}, 1, 1},
      {"three taps 30 ms apart", Every(pc::Ms(100), pc::Ms(30), 3), 3, 3},
      {"three taps 150 ms apart", Every(pc::Ms(100), pc::Ms(150), 3), 3, 3},
      {"three taps faster than frames", Every(pc::Ms(100), pc::Ms(4), 3), 3, 3},
      {"ten taps 20 ms apart", Every(pc::Ms(100), pc::Ms(20), 10), 10, 10},
      // The press, the first repeat, then every frame from the second repeat until a little
      // after the last: about 1 + 1 + 70.
      {"a key held for a second after a 500 ms delay", held, 70, 76},
      {"a key held after the X server's delay", xHeld, 55, 62},
  };
  // The program reads at each retrace start, or up to two thirds of a frame after it (the
  // same lateness for every run: a fixed sequence).
  const std::function<pc::Ticks(int64_t)> kLateness[] = {
      [](int64_t) { return pc::Ticks{0}; },
      [](int64_t n) { return static_cast<pc::Ticks>((n * 7919 % 13) * pc::kTicksPerFrame / 20); },
  };
  for (const auto& late : kLateness) {
    for (const auto& c : kCases) {
      const Reading r = ReadOncePerFrame(c.arrivals, c.arrivals.back() + pc::Ms(300), late);
      EXPECT_GE(r.framesDown, c.minFrames) << c.what << (late(1) ? ", read late" : "");
      EXPECT_LE(r.framesDown, c.maxFrames) << c.what << (late(1) ? ", read late" : "");
      EXPECT_TRUE(r.upAtEnd) << c.what << ": let go once the repeats stop";
    }
  }
}

// A tap that arrives after a retrace has begun but before the program, late for that retrace,
// has read the port: that read shows it, and the next frame's does not.
TEST(TerminalKeyHold, ATapIsOneLookForAProgramLateForItsRetrace) {
  const pc::Ticks frame = pc::kTicksPerFrame;
  for (const pc::Ticks at : {frame / 400, frame / 6, frame / 3 - 1}) {
    const Reading r =
        ReadOncePerFrame({10 * frame + at}, 20 * frame, [&](int64_t) { return frame / 3; });
    EXPECT_EQ(r.framesDown, 1) << "a tap " << at << " ticks into its frame";
    EXPECT_TRUE(r.upAtEnd);
  }
  // A program that read the port, and then sits in one long wait: its tap stays down for it
  // past its time, and goes up a grace after that.
  KeyHold h;
  std::vector<terminal::KeyChange> out;
  const terminal::ProgramTurn sitting{frame, 2, true, false};
  h.Press({pc::kScanDown, 0}, frame + frame / 3, sitting.turn, out);
  out.clear();
  h.Advance(3 * frame, sitting, out);
  EXPECT_TRUE(out.empty()) << "kept for the reader of the port";
  h.Advance(3 * frame + KeyHold::kTapGrace, sitting, out);
  EXPECT_EQ(out, (std::vector<terminal::KeyChange>{{false, {pc::kScanDown, 0}}}));
}

TEST(TerminalKeyHold, AnotherKeyReleasesTheHeldOne) {
  KeyHold h;
  std::vector<terminal::KeyChange> out;
  const pc::KeyStroke up{pc::kScanUp, 0}, pgdn{pc::kScanPgDn, 0};
  for (pc::Ticks t : {pc::Ms(0), pc::Ms(500), pc::Ms(530)}) {  // a tap, the first repeat, held
    h.Advance(t, Ran(t), out);
    h.Press(up, t, 0, out);
  }
  out.clear();
  h.Press(pgdn, pc::Ms(540), 0, out);
  EXPECT_EQ(out, (std::vector<terminal::KeyChange>{{false, up}, {true, pgdn}}));
  EXPECT_EQ(h.Held(), pc::kScanPgDn);
  out.clear();
  h.ReleaseAll(out);
  EXPECT_EQ(out, (std::vector<terminal::KeyChange>{{false, pgdn}}));
  EXPECT_EQ(h.Deadline(), pc::kForever);
}

// A program late for the retrace its tap was held for (the host woke late, the machine was
// busy) still sees the tap, even when the whole process was stalled past the grace; one that
// never comes back to look has it go up all the same, a grace after the host found it due.
TEST(TerminalKeyHold, ATapWaitsForALateProgram) {
  const pc::Ticks frame = pc::kTicksPerFrame;
  const pc::KeyStroke down{pc::kScanDown, 0};
  KeyHold h;
  std::vector<terminal::KeyChange> out;
  h.Press(down, 10 * frame + frame / 3, 0, out);  // to be seen at the retrace of frame 11
  out.clear();
  h.Advance(12 * frame + frame / 2, Ran(10 * frame), out);  // the program last ran before it
  EXPECT_TRUE(out.empty()) << "still down for the late program";
  h.Advance(12 * frame + frame / 2 + 1, Ran(12 * frame + frame / 2), out);  // it has run since
  EXPECT_EQ(out, (std::vector<terminal::KeyChange>{{false, down}}));
  h.Press(down, 20 * frame + frame / 3, 0, out);
  out.clear();
  h.Advance(21 * frame + frame / 2, Ran(0), out);
  EXPECT_TRUE(out.empty()) << "due, and the grace begins";
  EXPECT_EQ(h.GraceDeadline(), 21 * frame + frame / 2 + KeyHold::kTapGrace);
  h.Advance(21 * frame + frame / 2 + KeyHold::kTapGrace, Ran(0), out);
  EXPECT_EQ(out, (std::vector<terminal::KeyChange>{{false, down}})) << "up after the grace";

  // The host stalled with the program: first seen due long after its time, the tap waits for
  // the program's turn.
  out.clear();
  h.Press(down, 30 * frame + frame / 3, 0, out);
  out.clear();
  h.Advance(40 * frame, Ran(30 * frame), out);
  EXPECT_TRUE(out.empty()) << "a stall is no grace";
  h.Advance(40 * frame + 1, Ran(40 * frame), out);
  EXPECT_EQ(out, (std::vector<terminal::KeyChange>{{false, down}})) << "seen, then up";
}

TEST(TerminalKeyHold, TapsWaitTheirTurnInOrder) {
  KeyHold h;
  std::vector<terminal::KeyChange> out;
  const pc::KeyStroke down{pc::kScanDown, 0}, enter{pc::kScanEnter, 13};
  h.Press(down, pc::Ms(1), 0, out);
  h.Press(down, pc::Ms(2), 0, out);
  h.Press(enter, pc::Ms(3), 0, out);
  EXPECT_EQ(out, (std::vector<terminal::KeyChange>{{true, down}})) << "one at a time";
  out.clear();
  for (pc::Ticks t = 0; t < pc::Ms(100); t += pc::kTicksPerFrame / 4) h.Advance(t, Ran(t), out);
  EXPECT_EQ(out, (std::vector<terminal::KeyChange>{
                     {false, down}, {true, down}, {false, down}, {true, enter}, {false, enter}}));
}

}  // namespace
