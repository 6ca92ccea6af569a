// Keyboard rate, cursor, screen slots, the string helpers, the buffer flush and the frame clock.
#include "console/services.h"

#include <gtest/gtest.h>

#include "console/pc/bios.h"
#include "console/pc/io.h"
#include "console/pc/keys.h"
#include "console/pc/runtime.h"
#include "console/screen.h"
#include "tests/support/testing.h"

namespace {

using testing_support::Rig;

TEST(Strings, PadStrCutsOrFills) {
  struct Case {
    std::string text;
    int width;
    std::string result;
  };
  const Case cases[] = {
      {"main menu!", 20, "main menu!          "},
      {"abcdefghijklmnopqrstuvwxy", 20, "abcdefghijklmnopqrst"},
      {"anything", 0, ""},
      {"exact", 5, "exact"},
      {"", 3, "   "},
      {std::string(255, 'z'), 255, std::string(255, 'z')},
  };
  for (const Case& c : cases) {
    // The widest case uses 255, the largest width the uint8_t cast can carry. A longer text keeps
    // its first characters: 25 letters cut to 20 end at t.
    EXPECT_EQ(console::PadStr(c.text, static_cast<uint8_t>(c.width)).Str(), c.result)
        << "'" << c.text << "' to " << c.width;
  }
}

TEST(Strings, IntStrAndUpperStr) {
  EXPECT_EQ(console::IntStr(2).Str(), "2");
  EXPECT_EQ(console::IntStr(10).Str(), "10");
  EXPECT_EQ(console::IntStr(-5).Str(), "-5");
  EXPECT_EQ(console::IntStr(0).Str(), "0");
  // INT32_MIN has no positive counterpart in 32 bits, so a conversion that simply negated the
  // number would overflow here.
  EXPECT_EQ(console::IntStr(INT32_MIN).Str(), "-2147483648");
  EXPECT_EQ(console::UpperStr("news #1 logo").Str(), "NEWS #1 LOGO");
  // The backquote and { sit just outside a-z, @ and [ just outside A-Z, so an off-by-one in the
  // range test shows. The two bytes above 0x7F must pass through unchanged.
  EXPECT_EQ(console::UpperStr("\x81\xA4z{`@[").Str(), "\x81\xA4Z{`@[") << "only a-z change";
  EXPECT_TRUE(console::UpperStr("").Empty());
}

TEST(ScreenSlots, SaveThenRestoreGivesBackEveryByteAndTheCursor) {
  Rig rig;
  uint8_t before[4000];
  // 4000 bytes are 80 x 25 cells of two bytes, character and attribute.
  pc::VideoRead(0, before, 4000);
  const uint8_t col = rig.m().Bda()[pc::kBdaCursorCol];
  const uint8_t row = rig.m().Bda()[pc::kBdaCursorRow];
  console::SaveScreen(0);
  EXPECT_EQ(pc::HeapUsed(), 4000u);
  // Cells and cursor are both changed after the save, so the restore has something to undo in
  // each.
  console::ClearWindow();
  console::WriteAt(10, 10, "drawn", 0x4F);
  console::SetCursor(30, 20);
  console::RestoreScreen(0);
  uint8_t after[4000];
  pc::VideoRead(0, after, 4000);
  EXPECT_EQ(0, memcmp(before, after, 4000));
  EXPECT_EQ(rig.m().Bda()[pc::kBdaCursorCol], col);
  EXPECT_EQ(rig.m().Bda()[pc::kBdaCursorRow], row);
  EXPECT_EQ(pc::HeapUsed(), 0u) << "the slot's block is freed";
  console::RestoreScreen(0);  // an empty slot does nothing
  console::RestoreScreen(7);  // nor does a slot that does not exist
  // A save to a slot that does not exist must not allocate, or the heap count below would be 4000.
  console::SaveScreen(9);
  EXPECT_EQ(pc::HeapUsed(), 0u);
}

TEST(ScreenSlots, NoRoomOnTheHeapEndsWith203) {
  pc::MachineSettings s;
  // 3000 bytes cannot hold the 4000-byte block a slot needs, so the save ends the program with the
  // error code that Run hands back.
  s.heapSize = 3000;
  Rig rig(s);
  EXPECT_EQ(rig.Run([] { console::SaveScreen(0); }).errorCode, 203);
}

TEST(KeyRate, FastRateAndBack) {
  Rig rig;
  console::ResetServices();
  EXPECT_FALSE(console::KeyRateSaved());
  console::SaveKeyRate();
  console::SetFastKeyRate();
  // The high byte is the delay and the low byte the rate. Delay code 5 keeps only its low two
  // bits: 5 & 3 = 1.
  EXPECT_EQ(pc::BiosGetTypematic(), 0x0102) << "delay code 5 acts as 1; rate 2";
  console::RestoreKeyRate();
  EXPECT_EQ(pc::BiosGetTypematic(), 0x010B);
  // Restoring does not clear the saved state, so the flag stays true afterwards.
  EXPECT_TRUE(console::KeyRateSaved());
}

TEST(Cursor, OffAndOn) {
  Rig rig;
  console::CursorOff();
  EXPECT_FALSE(rig.m().View().cursorVisible);
  EXPECT_EQ(rig.m().Bda()[pc::kBdaCursorStart], 0xFF);
  console::CursorOn();
  EXPECT_TRUE(rig.m().View().cursorVisible);
  EXPECT_EQ(rig.m().View().cursorStart, 6);
  EXPECT_EQ(rig.m().View().cursorEnd, 7);
}

TEST(FlushKeys, DropsEveryQueuedKeyAndLaterKeysQueueAsUsual) {
  Rig rig;
  // Flushing an empty queue must return at once instead of waiting for a key.
  console::FlushKeys();
  EXPECT_EQ(rig.m().KeysQueued(), 0);
  for (char c : std::string("abc")) rig.m().KeyDown(pc::KeyForChar(c));
  console::FlushKeys();
  EXPECT_EQ(rig.m().KeysQueued(), 0);
  rig.m().KeyDown(pc::KeyForChar('d'));
  // Reading d, not a, shows that the dropped keys are gone and that the queue still works after a
  // flush.
  EXPECT_EQ(pc::DosReadKey(), 'd');
}

TEST(WaitRetrace, ReturnsAtTheStartOfTheNextRetraceNeverPartWay) {
  Rig rig;
  // At power-on the first retrace is under way: the call waits for the next one.
  console::WaitRetrace();
  EXPECT_EQ(rig.host.Now(), pc::FrameStart(1));
  console::WaitRetrace();
  // Called exactly at the start of frame 1, the wait must run on to frame 2 and not return at
  // once.
  EXPECT_EQ(rig.host.Now(), pc::FrameStart(2));
  pc::Delay(3);  // mid-frame
  console::WaitRetrace();
  EXPECT_EQ(rig.host.Now(), pc::FrameStart(3));
  // Three waits present three frames; the short delay crosses no frame start and adds none.
  EXPECT_EQ(rig.host.FramesPresented(), 3);
}

}  // namespace
