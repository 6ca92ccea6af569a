// The text window and direct screen writes.
#include "console/screen.h"

#include <gtest/gtest.h>

#include "console/pc/io.h"
#include "console/pc/keys.h"
#include "tests/support/testing.h"

namespace {

using testing_support::Rig;

// Calls the console functions and reads the effects back from a Rig: video cells, BIOS data bytes,
// the hardware cursor and the clock. Those functions take no machine argument, so the tests that
// touch the machine set up a Rig first. A cell is one 16-bit value with the attribute in the high
// byte and the character in the low one, so 0x0E3E is '>' in attribute 14.
TEST(ColourCodes, NumberRulesOfTheTwoCharacters) {
  struct Case {
    const char* chars;
    int count;
    uint8_t attribute;
  };
  // Leading blanks, a sign and "$" for hex are accepted, but a trailing blank or stray character
  // makes the whole value 0. "-1" wraps to 255 in the byte, and "99" is kept although it exceeds
  // 15.
  const Case cases[] = {
      {"07", 2, 7},  {"15", 2, 15}, {"99", 2, 99}, {" 7", 2, 7}, {"-1", 2, 255}, {"$F", 2, 15},
      {"$a", 2, 10}, {"7 ", 2, 0},  {"x1", 2, 0},  {"+5", 2, 5}, {"  ", 2, 0},   {"$", 1, 0},
      {"-", 1, 0},   {"5", 1, 5},   {"", 0, 0},    {"$g", 2, 0}, {"1x", 2, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::ColourCodeValue(reinterpret_cast<const uint8_t*>(c.chars), c.count),
              c.attribute)
        << "'" << c.chars << "'";
  }
}

TEST(WriteCoded, CodesTakeNoCellAndSetTheFollowingAttribute) {
  Rig rig;
  // The two codes use no columns: ">> " fills 1 to 3 and "movra" fills 4 to 8.
  console::WriteCoded(1, 1, "|14>> |04movra");
  EXPECT_EQ(rig.Cell(1, 1), 0x0E3E);
  EXPECT_EQ(rig.Cell(3, 1), 0x0E20);
  EXPECT_EQ(rig.Cell(4, 1), 0x046D);
  EXPECT_EQ(rig.Cell(8, 1), 0x0461);
  EXPECT_EQ(rig.Cell(9, 1), 0x0720) << "nothing past the text";
  console::WriteCoded(1, 2, "|xyabc");
  EXPECT_EQ(rig.Cell(1, 2), 0x0061) << "a code that is not a number makes black on black";
  // A code needs two characters after the bar; only one is left here, so neither the bar nor the
  // "1" is drawn.
  console::WriteCoded(1, 3, "ab|1");
  EXPECT_EQ(rig.Cell(3, 3), 0x0720) << "a bar near the end ends the output";
  console::WriteCoded(1, 4, "no code");
  EXPECT_EQ(rig.Attr(1, 4), 7) << "text ahead of any code is in the window's attribute";
}

TEST(WriteAt, WritesConsecutiveCellsAcrossTheRowEndAndNeverOutsideTheBuffer) {
  Rig rig;
  // Columns 75 to 80 take "012345", and "6789" goes on in columns 1 to 4 of the next row.
  console::WriteAt(75, 8, "0123456789", 0x1F);
  EXPECT_EQ(rig.Cell(75, 8), 0x1F30);
  EXPECT_EQ(rig.Cell(80, 8), 0x1F35);
  EXPECT_EQ(rig.Cell(1, 9), 0x1F36);
  EXPECT_EQ(rig.Cell(4, 9), 0x1F39);
  EXPECT_EQ(rig.Cell(5, 9), 0x0720);
  const uint16_t before = rig.Cell(1, 1);
  console::WriteAt(1, 1, "", 0x4F);
  EXPECT_EQ(rig.Cell(1, 1), before);
  // Positions the callers never pass stay inside the 32 KB buffer.
  console::WriteAt(255, 255, console::ShortStr(std::string(255, 'x')), 0x4F);
  console::WriteAt(0, 0, "ab", 0x4F);
  console::WriteCoded(0, 0, "|07ab");
  EXPECT_EQ(rig.Cell(80, 25), 0x0720);
}

TEST(ClearWindow, FillsTheScreenWithCharacterZeroInAttributeSeven) {
  Rig rig;
  console::InitScreen();
  console::ClearWindow();
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(rig.Cell(col, row), 0x0700) << col << "," << row;
  }
  // 80 by 25 cells of two bytes make 4000, the first offset past the screen.
  EXPECT_EQ(pc::VideoPeekW(4000), 0x0720) << "the buffer past the screen is left alone";
  EXPECT_EQ(console::WhereCol(), 1);
  EXPECT_EQ(console::WhereRow(), 1);
  // The BIOS bytes count from 0, while WhereCol and WhereRow count from 1.
  EXPECT_EQ(rig.m().Bda()[pc::kBdaCursorCol], 0);
}

TEST(SetCursor, WritesTheBiosBytesButDoesNotMoveTheHardwareCursor) {
  Rig rig;
  const uint16_t hardware = rig.m().View().cursorLocation;
  console::SetCursor(1, 2);
  EXPECT_EQ(rig.m().Bda()[pc::kBdaCursorCol], 0);
  EXPECT_EQ(rig.m().Bda()[pc::kBdaCursorRow], 1);
  EXPECT_EQ(rig.m().View().cursorLocation, hardware);
}

TEST(GetKey, ExtendedKeysComeAsZeroThenTheScanCode) {
  Rig rig;
  rig.host.SetFreeRunning(false);
  rig.host.Load("tap Up\ntap Enter\ntap Esc\ntap Left\n");
  // An extended key takes two calls. If the second were left out, Up's 0x48 would later be read as
  // the letter 'H'.
  EXPECT_EQ(console::GetKey(), 0);
  EXPECT_EQ(console::GetKey(), 0x48);
  EXPECT_EQ(console::GetKey(), 13);
  EXPECT_EQ(console::GetKey(), 27);
  EXPECT_EQ(console::GetKey(), 0);
  EXPECT_EQ(console::GetKey(), 0x4B);
}

TEST(WaitMs, WaitsOnTheBiosClock) {
  Rig rig;
  console::WaitMs(500);
  EXPECT_EQ(rig.host.Now(), pc::Ms(500));
  console::WaitMs(65535);
  // The clock runs on from the first wait, and 65535 is the largest 16-bit count.
  EXPECT_EQ(rig.host.Now(), pc::Ms(500 + 65535)) << "the whole range is exact";
}

}  // namespace
