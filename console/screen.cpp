// The text window and direct screen writes.
#include "console/screen.h"

#include "console/pc/bios.h"
#include "console/pc/hardware.h"
#include "console/pc/io.h"

namespace console {

namespace {

// Draws text by writing character and attribute bytes straight into the text buffer, and keeps the
// cursor as two bytes in the BIOS data area. The shared window sets the area ClearWindow fills,
// the origin of cursor positions and the attribute WriteCoded starts with. WriteAt and WriteCoded
// count from the screen's corner instead, and leave the cursor where it was.
TextWindow g_window;

// The byte offset of a screen cell, or an offset past the text buffer for a position before
// its start, so that nothing outside the buffer is touched.
uint32_t CellOffset(uint8_t column, uint8_t row) {
  // Row 25, column 80 gives 24 * 160 + 79 * 2 = 3998; row 1, column 0 gives -2 and so the buffer's
  // size.
  const int offset = (row - 1) * pc::kTextRowBytes + (column - 1) * 2;
  return offset < 0 ? pc::kTextBufferSize : static_cast<uint32_t>(offset);
}

}  // namespace

void InitScreen() {
  g_window = TextWindow{};
}

const TextWindow& Window() {
  return g_window;
}

void FillWords(uint32_t offset, uint16_t count, uint16_t value) {
  for (uint32_t i = 0; i < count; ++i) pc::VideoPokeW(offset + i * 2, value);
}

void ClearWindow() {
  const uint32_t first = g_window.Top * 80u + g_window.Left;
  const uint32_t last = g_window.Bottom * 80u + g_window.Right;
  // Both corners belong to the window, hence the + 1: the default one runs from cell 0 to 24 * 80
  // + 79 = 1999, which is 2000 cells.
  FillWords(first * 2, static_cast<uint16_t>(last + 1 - first),
            static_cast<uint16_t>(g_window.Attribute << 8));
  SetCursor(1, 1);
}

void SetCursor(uint8_t column, uint8_t row) {
  pc::PokeB(pc::kBiosDataSegment, pc::kBdaCursorCol,
            static_cast<uint8_t>(g_window.Left + column - 1));
  pc::PokeB(pc::kBiosDataSegment, pc::kBdaCursorRow, static_cast<uint8_t>(g_window.Top + row - 1));
}

uint8_t WhereCol() {
  return static_cast<uint8_t>(pc::PeekB(pc::kBiosDataSegment, pc::kBdaCursorCol) - g_window.Left +
                              1);
}

uint8_t WhereRow() {
  return static_cast<uint8_t>(pc::PeekB(pc::kBiosDataSegment, pc::kBdaCursorRow) - g_window.Top +
                              1);
}

void WriteAt(uint8_t column, uint8_t row, const ShortStr& text, uint8_t attribute) {
  uint32_t offset = CellOffset(column, row);
  for (int i = 0; i < text.Length(); ++i, offset += 2) {
    pc::VideoPoke(offset + 1, attribute);
    pc::VideoPoke(offset, text[i]);
  }
}

uint8_t ColourCodeValue(const uint8_t* chars, int count) {
  int i = 0;
  while (i < count && chars[i] == ' ') ++i;
  bool negative = false;
  if (i < count && (chars[i] == '+' || chars[i] == '-')) negative = chars[i++] == '-';
  int base = 10;
  if (i < count && chars[i] == '$') {
    base = 16;
    ++i;
  }
  int value = 0;
  int digits = 0;
  for (; i < count; ++i, ++digits) {
    const uint8_t c = chars[i];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    // One stray character voids the whole code, so "7 " gives 0, not 7.
    if (d < 0) return 0;
    value = value * base + d;
  }
  if (digits == 0) return 0;
  // Only the low eight bits stay: "-1" gives 255.
  return static_cast<uint8_t>(negative ? -value : value);
}

void WriteCoded(uint8_t column, uint8_t row, const ShortStr& text) {
  uint32_t offset = CellOffset(column, row);
  uint8_t attribute = g_window.Attribute;
  for (int i = 0; i < text.Length();) {
    if (text[i] == '|') {
      const int available = text.Length() - (i + 1);
      attribute = ColourCodeValue(text.Data() + i + 1, available < 2 ? available : 2);
      // The bar and its two characters take no cell. A code cut short by the end of the text also
      // skips three, which ends the loop.
      i += 3;
    } else {
      pc::VideoPoke(offset + 1, attribute);
      pc::VideoPoke(offset, text[i]);
      offset += 2;
      ++i;
    }
  }
}

uint8_t GetKey() {
  return pc::DosReadKey();
}

void WaitMs(uint16_t ms) {
  pc::BiosWait(static_cast<uint32_t>(ms) * 1000u);
}

}  // namespace console
