// The nine screen transitions, the column-clearing step two of the wipes share, and the
// overlap-safe word copy under the slides and scrolls. The module keeps no state.
#include "effects/transitions.h"

#include <algorithm>

#include "console/pc/hardware.h"
#include "console/pc/io.h"
#include "console/pc/runtime.h"
#include "console/screen.h"
#include "console/services.h"
#include "effects/palette.h"

namespace effects {

namespace {

constexpr uint8_t kColumns = pc::kTextColumns;
constexpr uint8_t kRows = pc::kTextRows;
constexpr uint16_t kRowBytes = pc::kTextRowBytes;
constexpr uint16_t kScreenCells = kColumns * kRows;
constexpr uint16_t kScreenBytes = kScreenCells * 2;
// The hundred rows below the screen that the squeeze lets the display show.
constexpr uint16_t kBelowScreenCells = 8000;

// Black on black, character 0: what the slides and scrolls leave behind.
constexpr uint16_t kBlackBlank = 0x0000;
// A space in light grey on black: what the squeeze leaves behind.
constexpr uint16_t kGreyBlank = 0x0720;

// A whole row but its last cell: what a row shift moves.
constexpr uint16_t kShiftBytes = kRowBytes - 2;
// Rows 2-25, or 1-24: what a scroll step moves.
constexpr uint16_t kScrollBytes = kRowBytes * (kRows - 1);

constexpr int kSlideFrames = 80;
constexpr int kScrollFrames = 25;
// The character height of mode 3 is 16 scan lines: register 9 holds 15.
constexpr uint8_t kFullMaxScanLine = 15;

constexpr uint16_t kRowWipeDelayMs = 50;
constexpr uint16_t kColumnWipeDelayMs = 5;

constexpr uint16_t CellOffset(uint8_t row, uint8_t column) {
  return static_cast<uint16_t>((row - 1) * kRowBytes + (column - 1) * 2);
}

void ShiftRowLeft(uint8_t row) {
  pc::VideoPokeW(CellOffset(row, kColumns), kBlackBlank);
  MoveWords(CellOffset(row, 2), CellOffset(row, 1), kShiftBytes);
}

void ShiftRowRight(uint8_t row) {
  pc::VideoPokeW(CellOffset(row, 1), kBlackBlank);
  MoveWords(CellOffset(row, 1), CellOffset(row, 2), kShiftBytes);
}

// The maximum scan line register takes the whole byte: bits 5-7 go to 0 with it.
void SetMaxScanLine(uint8_t value) {
  pc::OutW(pc::kPortCrtcIndex, static_cast<uint16_t>(value << 8 | pc::kCrtcMaxScanLine));
}

template <size_t N>
void WipeColumns(const std::array<uint8_t, N>& order) {
  for (uint8_t column : order) {
    ClearColumn(column);
    pc::Delay(kColumnWipeDelayMs);
  }
}

}  // namespace

void MoveWords(uint16_t source, uint16_t destination, uint16_t count) {
  // Both ranges are cut at the end of the text buffer; what remains is copied as a whole.
  const uint32_t highest = std::max(source, destination);
  if (highest >= pc::kTextBufferSize) return;
  const uint32_t length = std::min<uint32_t>(count, pc::kTextBufferSize - highest);
  // A block at a time rather than a word at a time (a slide moves every row of the screen
  // each frame), taking the blocks in the order the words go: from the end when the source
  // lies below the destination, so that every byte is read before it is overwritten, and
  // the result is the word copy's.
  uint8_t block[512];
  const bool fromEnd = source < destination;
  for (uint32_t done = 0; done < length;) {
    const uint32_t n = std::min<uint32_t>(sizeof block, length - done);
    const uint32_t at = fromEnd ? length - done - n : done;
    pc::VideoRead(source + at, block, n);
    pc::VideoWrite(destination + at, block, n);
    done += n;
  }
}

void SqueezeOut() {
  console::FillWords(kScreenBytes, kBelowScreenCells, kGreyBlank);
  for (uint8_t v = kFullMaxScanLine; v >= 1; --v) {
    SetMaxScanLine(v);
    console::WaitRetrace();
  }
  console::FillWords(0, kScreenCells, kGreyBlank);
  SetMaxScanLine(kFullMaxScanLine);
  SetTextMode();
}

void SplitSlideOut() {
  constexpr uint8_t kLastLeftRow = 13;
  for (int frame = 0; frame < kSlideFrames; ++frame) {
    console::WaitRetrace();
    for (uint8_t row = 1; row <= kLastLeftRow; ++row) ShiftRowLeft(row);
    for (uint8_t row = kLastLeftRow + 1; row <= kRows; ++row) ShiftRowRight(row);
  }
}

void WeaveSlideOut() {
  for (int frame = 0; frame < kSlideFrames; ++frame) {
    console::WaitRetrace();
    // Both blanks of a pair go in before either row moves; row 25 has no partner.
    for (uint8_t odd = 1; odd <= kRows; odd += 2) {
      const uint8_t even = static_cast<uint8_t>(odd + 1);
      const bool paired = even <= kRows;
      pc::VideoPokeW(CellOffset(odd, kColumns), kBlackBlank);
      if (paired) pc::VideoPokeW(CellOffset(even, 1), kBlackBlank);
      MoveWords(CellOffset(odd, 2), CellOffset(odd, 1), kShiftBytes);
      if (paired) MoveWords(CellOffset(even, 1), CellOffset(even, 2), kShiftBytes);
    }
  }
}

void SlideOutRight() {
  for (int frame = 0; frame < kSlideFrames; ++frame) {
    console::WaitRetrace();
    for (uint8_t row = 1; row <= kRows; ++row) ShiftRowRight(row);
  }
}

void ScrollOutUp() {
  console::FillWords(CellOffset(kRows, 1), kColumns, kBlackBlank);
  for (int frame = 0; frame < kScrollFrames; ++frame) {
    console::WaitRetrace();
    MoveWords(CellOffset(2, 1), CellOffset(1, 1), kScrollBytes);
  }
}

void ScrollOutDown() {
  console::FillWords(CellOffset(1, 1), kColumns, kBlackBlank);
  for (int frame = 0; frame < kScrollFrames; ++frame) {
    console::WaitRetrace();
    MoveWords(CellOffset(1, 1), CellOffset(2, 1), kScrollBytes);
  }
}

void RowWipe() {
  for (uint8_t row : RowWipeOrder) {
    pc::GotoXY(1, row);
    pc::ClrEol();
    pc::Delay(kRowWipeDelayMs);
  }
}

void ClearColumn(uint8_t column) {
  // The console ignores a cursor move off the screen, so a column outside 1-80 would write
  // wherever the cursor happened to stand; such a column is left alone instead.
  if (column < 1 || column > kColumns) return;
  for (uint8_t row = 1; row <= kRows; ++row) {
    pc::GotoXY(column, row);
    if (column < kColumns) pc::WriteChar(0);
  }
}

void ColumnWipeWeave() {
  WipeColumns(WeaveColumnOrder);
}

void ColumnWipeInward() {
  WipeColumns(InwardColumnOrder);
}

}  // namespace effects
