// The device models behind the ports, the memory map and the BIOS services.
#include <gtest/gtest.h>

#include "console/pc/bios.h"
#include "console/pc/io.h"
#include "console/pc/keys.h"
#include "tests/support/testing.h"

namespace {

using testing_support::Rig;

TEST(Dac, WriteTakesEffectOnTheThirdByteAndAdvances) {
  Rig rig;
  pc::OutB(pc::kPortDacWriteIndex, 5);
  pc::OutB(pc::kPortDacData, 10);
  pc::OutB(pc::kPortDacData, 20);
  const uint8_t* dac = rig.m().DacModel().Data();
  // Data() is a flat array of three bytes an entry, red first, so entry 5 occupies bytes 15 to 17.
  EXPECT_EQ(dac[15], 42) << "entry 5 is unchanged until its third component arrives";
  pc::OutB(pc::kPortDacData, 0xFF);  // only 6 bits are kept
  EXPECT_EQ(dac[15], 10);
  EXPECT_EQ(dac[16], 20);
  EXPECT_EQ(dac[17], 63);
  // Three more bytes go to entry 6.
  for (uint8_t v : {1, 2, 3}) pc::OutB(pc::kPortDacData, v);
  EXPECT_EQ(dac[18], 1);
  EXPECT_EQ(dac[20], 3);
  // Six components completed two entries, moving the index from 5 to 7.
  EXPECT_EQ(pc::InB(pc::kPortDacWriteIndex), 7);
}

TEST(Dac, ReadIndexStepsThroughComponentsAndWrapsAt255) {
  Rig rig;
  // This port has two meanings: writing it sets the index to read from, while reading it tells
  // which mode the DAC is in. The read therefore leaves the component sequence alone, and the next
  // data byte is still entry 20's red.
  pc::OutB(pc::kPortDacState, 20);  // brown in the default palette
  EXPECT_EQ(pc::InB(pc::kPortDacState), 3) << "the DAC reports read mode";
  EXPECT_EQ(pc::InB(pc::kPortDacData), 42);
  EXPECT_EQ(pc::InB(pc::kPortDacData), 21);
  EXPECT_EQ(pc::InB(pc::kPortDacData), 0);
  EXPECT_EQ(pc::InB(pc::kPortDacData), 42) << "entry 21 (magenta-ish) follows";
  // A new index starts again at red, whatever component was next.
  pc::OutB(pc::kPortDacState, 255);
  // The value 33 marks entry 0, so the read after the three components of entry 255 shows where
  // the index went.
  rig.m().DacModel().Data()[0] = 33;
  for (int i = 0; i < 3; ++i) pc::InB(pc::kPortDacData);
  EXPECT_EQ(pc::InB(pc::kPortDacData), 33) << "after entry 255 comes entry 0";
  pc::OutB(pc::kPortDacWriteIndex, 0);
  EXPECT_EQ(pc::InB(pc::kPortDacState), 0) << "write mode";
}

// Reading the status port can move the clock, so the order of the polls matters. The first answers
// at once; each later one finds the bit unchanged and runs time forward to the next edge, first
// the end of the retrace, then the start of the next frame.
TEST(InputStatus, EachPollSeesTheNextEdgeAtItsExactTime) {
  Rig rig;
  // Power-on is the start of frame 0, inside its retrace.
  EXPECT_TRUE(pc::InB(pc::kPortInputStatus) & pc::kStatusRetrace);
  EXPECT_EQ(rig.host.Now(), 0);
  EXPECT_FALSE(pc::InB(pc::kPortInputStatus) & pc::kStatusRetrace);
  EXPECT_EQ(rig.host.Now(), pc::kRetraceTicks) << "the retrace lasts two lines";
  EXPECT_TRUE(pc::InB(pc::kPortInputStatus) & pc::kStatusRetrace);
  EXPECT_EQ(rig.host.Now(), pc::kTicksPerFrame);
  EXPECT_NEAR(double(pc::kTicksPerSecond) / pc::kTicksPerFrame, 70.086, 0.001);
}

// A poll that would read the same bit waits for the next edge only when no edge has passed
// since the previous poll: a program that waited a frame in between reads the bit as it is.
TEST(InputStatus, AfterAWaitAcrossEdgesThePollReadsTheBitAsItStands) {
  Rig rig;
  struct Case {
    const char* what;
    pc::Ticks wait;  // from a poll just after the retrace ended
    bool retrace;
    pc::Ticks answeredAfter;  // from the end of the wait
  };
  // Every wait starts just as the retrace ends. After 1 ms no edge has passed, so the poll runs
  // through the rest of the display period. After a whole frame the beam is back at the same place
  // with two edges behind it, so the poll answers false at once. The last wait ends 10 ticks
  // inside the retrace and reads true without delay.
  const Case cases[] = {
      {"no wait: the next edge", 0, true, pc::kTicksPerFrame - pc::kRetraceTicks},
      {"inside the same display period", pc::Ms(1), true,
       pc::kTicksPerFrame - pc::kRetraceTicks - pc::Ms(1)},
      {"a whole frame, both edges passed", pc::kTicksPerFrame, false, 0},
      {"into the next retrace", pc::kTicksPerFrame - pc::kRetraceTicks + 10, true, 0},
  };
  for (const Case& c : cases) {
    // Poll until the bit falls: that poll returns at the end of the retrace.
    while (pc::InB(pc::kPortInputStatus) & pc::kStatusRetrace) {
    }
    const pc::Ticks start = rig.host.Now();
    ASSERT_EQ(start % pc::kTicksPerFrame, pc::kRetraceTicks) << c.what;
    // Block takes an absolute time to wait until, not a length, hence start + c.wait.
    if (c.wait > 0) rig.m().Block(start + c.wait, pc::WaitKind::kNone);
    const bool retrace = pc::InB(pc::kPortInputStatus) & pc::kStatusRetrace;
    EXPECT_EQ(retrace, c.retrace) << c.what;
    EXPECT_EQ(rig.host.Now() - start - c.wait, c.answeredAfter) << c.what;
  }
}

// Text memory is 0x8000 bytes long. Beyond it writes are dropped and reads give 0xFF, without
// wrapping round to the start; block transfers apply this byte by byte instead of failing as a
// whole.
TEST(Memory, NothingOutsideTheTwoAreasIsReadOrWritten) {
  Rig rig;
  pc::VideoPoke(0x7FFF, 0xAB);
  EXPECT_EQ(pc::VideoPeek(0x7FFF), 0xAB);
  pc::VideoPoke(0x8000, 0x12);
  pc::VideoPoke(0xFFFFFFFFu, 0x12);
  EXPECT_EQ(pc::VideoPeek(0x8000), 0xFF);
  EXPECT_EQ(pc::PeekB(0xA000, 0), 0xFF);
  pc::PokeW(pc::kTextSegment, 0x7FFF, 0x3412);  // the high byte falls off the end
  EXPECT_EQ(pc::VideoPeek(0x7FFF), 0x12);
  uint8_t block[8];
  // Bytes 0x7FFC to 0x7FFF fill block[0] to block[3]; the other four lie past the end and read as
  // 0xFF.
  pc::VideoRead(0x7FFC, block, 8);
  EXPECT_EQ(block[3], 0x12);
  EXPECT_EQ(block[4], 0xFF);
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  pc::VideoWrite(0x7FFE, bytes, 6);
  EXPECT_EQ(pc::VideoPeek(0x7FFE), 1);
  EXPECT_EQ(pc::VideoPeek(0x7FFF), 2);
  // The BIOS data area is the second area, and a poke through its segment shows up in the same
  // bytes that Bda() returns.
  pc::PokeB(pc::kBiosDataSegment, pc::kBdaCursorRow, 7);
  EXPECT_EQ(rig.m().Bda()[pc::kBdaCursorRow], 7);
}

TEST(Bios, ModeThreeResetsBufferPaletteFontAndCursor) {
  Rig rig;
  // Offset 9000 is well past the 4000 bytes of one 80 by 25 screen, so the mode set has to clear
  // the whole buffer and not just the visible page.
  pc::VideoPoke(9000, 'x');
  rig.m().DacModel().Data()[3] = 0;
  // The low byte selects CRTC register 9 and the high byte stores 3, making characters 4 lines
  // high until the mode set restores 16.
  pc::OutW(pc::kPortCrtcIndex, 0x0309);
  pc::BiosSetCursorShape(0xFFFF);
  pc::BiosSetVideoMode(3);
  // 0x0720 is a space (0x20) in the low byte with attribute 7 in the high byte.
  for (uint32_t i = 0; i < pc::kTextBufferSize; i += 2) {
    ASSERT_EQ(pc::VideoPeekW(i), 0x0720) << "offset " << i;
  }
  const uint8_t* dac = rig.m().DacModel().Data();
  EXPECT_EQ(dac[1 * 3 + 2], 42) << "blue";
  EXPECT_EQ(dac[63 * 3], 63) << "white";
  EXPECT_EQ(dac[56 * 3 + 1], 21) << "dark grey";
  const pc::FrameView v = rig.m().View();
  EXPECT_EQ(v.charHeight, 16);
  EXPECT_TRUE(v.cursorVisible);
  EXPECT_EQ(v.cursorStart, 6);
  EXPECT_EQ(v.cursorEnd, 7);
  EXPECT_EQ(v.cursorLocation, 0);
  // Text colours reach the DAC through this map: colour 6 uses entry 20, colour 8 entry 56 and
  // colour 15 entry 63, which is why dark grey and white are checked at entries 56 and 63 above.
  EXPECT_EQ(v.paletteMap[6], 20);
  EXPECT_EQ(v.paletteMap[8], 56);
  EXPECT_EQ(v.paletteMap[15], 63);
  EXPECT_EQ(rig.m().Bda()[pc::kBdaCursorCol], 0);
}

TEST(Crtc, SixteenBitWriteSetsIndexAndDataAndHeightFollowsRegisterNine) {
  Rig rig;
  // The shift binds tighter than the or, so 7 is the data and the register number the index. The
  // register holds the last line, so 7 means a height of 8.
  pc::OutW(pc::kPortCrtcIndex, 7 << 8 | pc::kCrtcMaxScanLine);
  EXPECT_EQ(rig.m().View().charHeight, 8);
  pc::OutB(pc::kPortCrtcIndex, pc::kCrtcMaxScanLine);
  EXPECT_EQ(pc::InB(pc::kPortCrtcData), 7);
  pc::BiosSetCursorShape(0x2000 | 0x0607);
  EXPECT_FALSE(rig.m().View().cursorVisible) << "bit 5 of the start line hides the cursor";
}

TEST(Machine, StartsOnTheDosScreenWithTheCursorUnderThePrompt) {
  Rig rig;
  const std::string prompt = rig.RowText(4);
  EXPECT_EQ(prompt.substr(0, 14), "C:\\MOVRA>MOVRA");
  // RowText counts rows from 1 but the BIOS counts from 0, so row 4 here is the line below the
  // prompt. The cursor location counts cells, not bytes: 4 * 80 = 320.
  EXPECT_EQ(rig.m().Bda()[pc::kBdaCursorRow], 4);
  EXPECT_EQ(rig.m().Bda()[pc::kBdaCursorCol], 0);
  EXPECT_EQ(rig.m().View().cursorLocation, 4 * 80);
}

// --- Keyboard ---------------------------------------------------------------------------------

TEST(Keyboard, LatchHoldsMakeThenBreakAndTheBufferQueuesFifteenKeys) {
  Rig rig;
  const pc::KeyStroke down = *pc::KeyByName("Down");
  rig.m().KeyDown(down);
  EXPECT_EQ(pc::InB(pc::kPortKeyboardData), pc::kScanDown);
  rig.m().KeyUp(pc::kScanDown);
  EXPECT_EQ(pc::InB(pc::kPortKeyboardData), pc::kScanDown + 0x80);
  EXPECT_EQ(rig.m().KeysQueued(), 1) << "reading the port takes nothing from the buffer";
  // Down already occupies one place, so 14 of these 20 presses fit and the other six are dropped.
  for (int i = 0; i < 20; ++i) rig.m().KeyDown(pc::KeyForChar('a'));
  EXPECT_EQ(rig.m().KeysQueued(), 15);
  // Down comes back from DOS as 0 and then its scan code; then the letters.
  EXPECT_EQ(pc::DosReadKey(), 0);
  EXPECT_EQ(pc::DosReadKey(), pc::kScanDown);
  EXPECT_EQ(pc::DosReadKey(), 'a');
  // The two reads for Down used up one queued key and the letter another: 15 - 2 = 13.
  EXPECT_EQ(rig.m().KeysQueued(), 13);
}

TEST(Keyboard, KeyNamesMapToScanCodesAndCharacters) {
  struct Case {
    const char* name;
    uint8_t scan, ch;
  };
  // Keys without a character give 0. The scan code names the physical key, so "1" and "!" share
  // 0x02 and differ only in the character.
  const Case cases[] = {{"Enter", 0x1C, 13},  {"Esc", 0x01, 27}, {"Up", 0x48, 0},
                        {"PgDn", 0x51, 0},    {"F12", 0x58, 0},  {"a", 0x1E, 'a'},
                        {"Z", 0x2C, 'Z'},     {"1", 0x02, '1'},  {"!", 0x02, '!'},
                        {"Space", 0x39, ' '}, {"?", 0x35, '?'}};
  for (const Case& c : cases) {
    const auto key = pc::KeyByName(c.name);
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(key->scan, c.scan) << c.name;
    EXPECT_EQ(key->ch, c.ch) << c.name;
  }
  // An unknown or empty name gives an empty optional, so a caller may dereference the result only
  // for names it knows to exist.
  EXPECT_FALSE(pc::KeyByName("Up2"));
  EXPECT_FALSE(pc::KeyByName(""));
  EXPECT_EQ(pc::KeyForChar(26).scan, 0x2C) << "Ctrl-Z is typed on the Z key";
}

TEST(Keyboard, TypematicRateTable) {
  struct Case {
    uint8_t code;
    double ms;
  };
  // The low three bits plus 8 are doubled as often as the next two bits say, in units of 4.17 ms:
  // 0x0B gives (8 + 3) * 2 * 4.17 = 91.74 and 0x1F gives 15 * 8 * 4.17 = 500.4.
  for (const Case& c : {Case{0, 33.36}, Case{2, 41.7}, Case{0x0B, 91.74}, Case{0x1F, 500.4}}) {
    EXPECT_NEAR(pc::Keyboard::RepeatTicks(c.code) / double(pc::kTicksPerMs), c.ms, 0.01)
        << "rate code " << int(c.code);
  }
  EXPECT_EQ(pc::Keyboard::DelayTicks(0), pc::Ms(250));
  EXPECT_EQ(pc::Keyboard::DelayTicks(5), pc::Ms(500)) << "code 5 reaches the keyboard as 1";
}

// A held key repeats after the delay at the rate the program set, and stops on release.
TEST(Keyboard, HeldKeyRepeatsAtTheProgrammedDelayAndRate) {
  Rig rig;
  pc::BiosSetTypematic(5, 2);
  // The delay comes back in the high byte and the rate in the low one; delay 5 has been cut to its
  // low two bits, 1.
  EXPECT_EQ(pc::BiosGetTypematic(), 0x0102);
  const pc::KeyStroke down = *pc::KeyByName("Down");
  rig.m().KeyDown(down);
  pc::Machine& m = rig.m();
  m.Block(pc::Ms(499), pc::WaitKind::kNone);
  EXPECT_EQ(m.KeysQueued(), 1);
  m.Block(pc::Ms(500), pc::WaitKind::kNone);
  EXPECT_EQ(m.KeysQueued(), 2) << "first repeat after 500 ms";
  // One press, the repeat at 500 ms and three more at the set rate make 5, well below the buffer's
  // limit of 15, so a full buffer cannot hide a wrong count.
  m.Block(pc::Ms(500) + pc::Keyboard::RepeatTicks(2) * 3, pc::WaitKind::kNone);
  EXPECT_EQ(m.KeysQueued(), 5);
  m.KeyUp(pc::kScanDown);
  m.Block(pc::Ms(3000), pc::WaitKind::kNone);
  EXPECT_EQ(m.KeysQueued(), 5);
}

// A host that sees no releases sends a press for every repeat; the keyboard adds none.
class NoReleaseHost : public headless::ScriptedHost {
 public:
  // The keyboard consults this before repeating by itself: without releases it could not tell when
  // a held key should stop.
  bool ReportsReleases() const override { return false; }
};

TEST(Keyboard, NoSelfRepeatForHostsWithoutReleases) {
  NoReleaseHost host;
  host.SetFreeRunning(true);
  pc::Machine m(host);
  m.KeyDown(*pc::KeyByName("Up"));
  // Two seconds is far longer than the 250 and 500 ms delays tested above, so a self-repeat would
  // have queued more than one key by now.
  m.Block(pc::Ms(2000), pc::WaitKind::kNone);
  EXPECT_EQ(m.KeysQueued(), 1);
  EXPECT_EQ(m.In(pc::kPortKeyboardData), pc::kScanUp);
}

TEST(Dos, KeyReadWaitsForAKeyAndSaysSoToTheHost) {
  Rig rig;
  rig.host.SetFreeRunning(false);
  rig.host.Load("ms 100\ndump at-wait\npress x");
  std::string waiting;
  // This runs from the script while DosReadKey is still blocked, the only moment at which the kind
  // of wait can be seen.
  rig.host.onDump = [&](const std::string&, pc::Machine& m) {
    waiting = m.Blocked() && m.Waiting() == pc::WaitKind::kKey ? "key" : "other";
  };
  EXPECT_EQ(pc::DosReadKey(), 'x');
  EXPECT_EQ(waiting, "key");
  EXPECT_EQ(rig.host.Now(), pc::Ms(100));
}

}  // namespace
