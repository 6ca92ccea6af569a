// The terminal's keyboard: bytes as terminals send them decoded into PC keys, the answers to
// the start-up questions, the Esc timeout, and the hold rule for terminals without releases.
#include "hosts/terminal/keyboard.h"

#include <gtest/gtest.h>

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
      {"ctrl-z is a key", "\x1a", {Press(0x2C, 26, false)}},
      {"ctrl-c is the break", "\x03", {brk}},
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
      {"kitty shift-a", "\x1b[97;2u", {Press(0x1E, 'A')}},
      {"kitty keypad down", "\x1b[57420u", {Press(pc::kScanDown, 0)}},
      {"kitty shift key alone", "\x1b[57441;2u", {}},
      {"modified key", "\x1b[27;5;120~", {Press(0x2D, 24)}},
      {"kitty flags answer", "\x1b[?3u", {Reply(Kind::kKittyFlags, 0, 3)}},
      {"device attributes", "\x1b[?62;22c", {Reply(Kind::kDeviceAttributes, 0, 0)}},
      {"mode report", "\x1b[?2026;2$y", {Reply(Kind::kModeReport, 2026, 2)}},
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

// Presses at given milliseconds; the release time that follows each, in ms, or -1 when the
// key is still held when the next press comes.
TEST(TerminalKeyHold, TapsAndTerminalRepeats) {
  const pc::Ticks frame = pc::kTicksPerFrame;
  KeyHold h;
  // A tap in the middle of frame 10 is held until half-way through frame 11.
  EXPECT_EQ(h.Press(pc::kScanDown, 10 * frame + frame / 3), 0);
  EXPECT_EQ(h.Deadline(), 11 * frame + frame / 2);
  EXPECT_EQ(h.ReleaseDue(11 * frame), 0);
  EXPECT_EQ(h.ReleaseDue(11 * frame + frame / 2), pc::kScanDown);
  EXPECT_EQ(h.Held(), 0);
  // The terminal's first repeat comes long after: another tap. The next ones, close
  // together, hold the key until a little after the last.
  const pc::Ticks t0 = pc::Ms(1000);
  h.Press(pc::kScanDown, t0);
  EXPECT_LT(h.Deadline(), t0 + pc::Ms(30));
  h.Press(pc::kScanDown, t0 + pc::Ms(500));
  for (int i = 1; i <= 10; ++i) {
    const pc::Ticks t = t0 + pc::Ms(500 + 33 * i);
    // The tap before the first repeat has ended by then; from there on the key stays held.
    EXPECT_EQ(h.ReleaseDue(t - 1), i == 1 ? pc::kScanDown : 0) << "repeat " << i;
    EXPECT_EQ(h.Press(pc::kScanDown, t), 0);
    EXPECT_EQ(h.Deadline(), t + pc::Ms(66)) << "repeat " << i;
  }
  const pc::Ticks last = t0 + pc::Ms(500 + 330);
  EXPECT_EQ(h.ReleaseDue(last + pc::Ms(65)), 0);
  EXPECT_EQ(h.ReleaseDue(last + pc::Ms(66)), pc::kScanDown);
}

TEST(TerminalKeyHold, AnotherKeyReleasesTheHeldOne) {
  KeyHold h;
  h.Press(pc::kScanUp, 0);
  h.Press(pc::kScanUp, pc::Ms(30));
  EXPECT_EQ(h.Press(pc::kScanPgDn, pc::Ms(40)), pc::kScanUp);
  EXPECT_EQ(h.Held(), pc::kScanPgDn);
  EXPECT_EQ(h.ReleaseAll(), pc::kScanPgDn);
  EXPECT_EQ(h.Deadline(), pc::kForever);
}

}  // namespace
