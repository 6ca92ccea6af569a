// The text window and direct screen writes: clearing the window, writing text straight into
// the text buffer in one attribute or with |NN colour codes, the BIOS cursor relative to the
// window, single keys from DOS and millisecond waits.
#pragma once

#include <cstdint>

#include "console/shortstr.h"

namespace console {

struct TextWindow {
  uint8_t Left = 0;     // leftmost column, from 0
  uint8_t Top = 0;      // top row, from 0
  uint8_t Right = 79;   // rightmost column, from 0
  uint8_t Bottom = 24;  // bottom row, from 0
  uint8_t Attribute = 7;
};

// Module initialisation: the whole screen in attribute 7.
void InitScreen();
const TextWindow& Window();

// Every cell of the window := character 0 in the window's attribute; cursor to (1, 1).
void ClearWindow();
// Column and row from 1, relative to the window; writes the BIOS cursor bytes only.
void SetCursor(uint8_t column, uint8_t row);
uint8_t WhereCol();
uint8_t WhereRow();
// `count` copies of `value` at ascending word addresses from byte `offset` of the text buffer.
void FillWords(uint32_t offset, uint16_t count, uint16_t value);
// The text's characters in consecutive cells from (column, row), all in `attribute`.
void WriteAt(uint8_t column, uint8_t row, const ShortStr& text, uint8_t attribute);
// The text's characters from (column, row), "|" and two characters setting the attribute.
void WriteCoded(uint8_t column, uint8_t row, const ShortStr& text);
// The attribute a colour code's characters give: leading blanks, an optional sign, then
// decimal digits or "$" and hexadecimal digits, using them up exactly; anything else is 0.
uint8_t ColourCodeValue(const uint8_t* chars, int count);
// One byte of DOS key input without echo: a character, or 0 and then the scan code.
uint8_t GetKey();
void WaitMs(uint16_t ms);

}  // namespace console
