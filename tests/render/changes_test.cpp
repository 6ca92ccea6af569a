// A pixel host draws a frame only when it would look different: every cause of a different
// picture counts, and nothing else does.
#include "render/changes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks when a frame counts as different from the one before it, using a blank 80-column display
// that each test alters a step at a time. The tracker carries its memory from call to call, so
// each expectation depends on the steps above it, and reordering them changes what is compared.
// The view points into the struct's own buffers, so edits to cells or DAC entries reach it
// directly, while a copied Display would still view the original's buffers.
struct Display {
  std::vector<uint8_t> text = std::vector<uint8_t>(pc::kTextBufferSize, 0);
  std::vector<uint8_t> dac = std::vector<uint8_t>(768, 0);
  pc::FrameView view;
  Display() {
    // Each cell is a character byte, then an attribute byte; 0x07 leaves bit 7 clear, so nothing
    // blinks at first.
    for (size_t i = 0; i < text.size(); i += 2) {
      text[i] = ' ';
      text[i + 1] = 0x07;
    }
    view.text = text.data();
    view.dac = dac.data();
    view.paletteMap = render::kDefaultPaletteMap.data();
    view.cursorStart = 0x20;  // the cursor off, as the magazine keeps it
  }
  void Cell(int col, int row, uint8_t ch, uint8_t attr) {
    text[(row * 80 + col) * 2] = ch;
    text[(row * 80 + col) * 2 + 1] = attr;
  }
};

TEST(FrameChanges, WhatMakesADifferentPicture) {
  Display d;
  render::FrameChanges changes;
  const render::RenderOptions options;
  EXPECT_TRUE(changes.Changed(d.view, options)) << "the first frame";
  EXPECT_FALSE(changes.Changed(d.view, options)) << "the same frame again";

  d.view.frame += 100;
  EXPECT_FALSE(changes.Changed(d.view, options)) << "time alone, with nothing blinking";

  d.Cell(5, 30, 'x', 0x0F);
  EXPECT_FALSE(changes.Changed(d.view, options)) << "row 31 is below the 25 rows shown";
  d.view.charHeight = 4;
  EXPECT_TRUE(changes.Changed(d.view, options)) << "a squeezed screen shows 100 rows";
  d.view.charHeight = 16;
  EXPECT_TRUE(changes.Changed(d.view, options));
  // The address counts cells, not bytes: 800 / 80 puts buffer row 10 at the top, so rows 10 to 34
  // show and row 30 lands on screen row 20.
  d.view.startAddress = 80 * 10;
  EXPECT_TRUE(changes.Changed(d.view, options)) << "the start address scrolls row 31 in";

  // With the start address still 800, this is the top left cell of the screen.
  d.Cell(0, 10, 'A', 0x1F);
  EXPECT_TRUE(changes.Changed(d.view, options)) << "a cell on the screen";
  // Three bytes make an entry, so this is the second component of entry 7.
  d.dac[3 * 7 + 1] = 20;
  EXPECT_TRUE(changes.Changed(d.view, options)) << "a DAC entry";
  EXPECT_FALSE(changes.Changed(d.view, options));
  render::RenderOptions eight = options;
  eight.nineDots = false;
  EXPECT_TRUE(changes.Changed(d.view, eight)) << "the options draw differently";
  // The view and options stay as in the last call, so only the forgetting can make the next one
  // report a change.
  changes.Forget();
  EXPECT_TRUE(changes.Changed(d.view, eight)) << "a forgotten frame";
}

TEST(FrameChanges, BlinkAndCursorPhasesCountOnlyWhereSomethingBlinks) {
  Display d;
  render::FrameChanges changes;
  render::RenderOptions options;
  // 0x8E has bit 7 set, which means blinking while blinkEnabled holds.
  d.Cell(3, 3, 'B', 0x8E);
  d.view.frame = 0;
  EXPECT_TRUE(changes.Changed(d.view, options));
  EXPECT_TRUE(changes.Blinks()) << "a blinking character";
  d.view.frame = pc::kBlinkPhaseFrames - 1;
  EXPECT_FALSE(changes.Changed(d.view, options)) << "still the visible half";
  d.view.frame = pc::kBlinkPhaseFrames;
  EXPECT_TRUE(changes.Changed(d.view, options)) << "the blinking cell's hidden half";
  d.view.blinkEnabled = false;
  EXPECT_TRUE(changes.Changed(d.view, options));
  // One whole phase later, a cell that still blinked would have flipped.
  d.view.frame += pc::kBlinkPhaseFrames;
  EXPECT_FALSE(changes.Changed(d.view, options)) << "bit 7 is a bright background now";
  EXPECT_FALSE(changes.Blinks());

  d.view.cursorStart = 6;
  d.view.cursorEnd = 7;
  // Row 24 is the last of the 25 shown, counting from 0.
  d.view.cursorLocation = 80 * 24;
  EXPECT_TRUE(changes.Changed(d.view, options)) << "the cursor switched on";
  EXPECT_TRUE(changes.Blinks()) << "the cursor blinks";
  d.view.frame += render::kCursorBlinkFrames;
  EXPECT_TRUE(changes.Changed(d.view, options)) << "the cursor's blink phase";
  d.view.cursorLocation = 80 * 26;
  EXPECT_TRUE(changes.Changed(d.view, options));
  d.view.frame += render::kCursorBlinkFrames;
  EXPECT_FALSE(changes.Changed(d.view, options)) << "a cursor below the screen does not blink";
  EXPECT_FALSE(changes.Blinks());
}

}  // namespace
