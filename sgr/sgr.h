// A frame of the virtual display as a terminal's cells: the 80x25 characters with their
// colours resolved for a colour mode (24-bit, the nearest of 256, the nearest of the 16 ANSI
// colours, or the 16 palette entries), and those colours written as SGR sequences. The
// terminal's renderer diffs these cells; the closing rows write them as lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/pc/hardware.h"
#include "console/pc/host.h"

namespace sgr {

constexpr int kColumns = pc::kTextColumns;
constexpr int kRows = pc::kTextRows;
constexpr int kCells = kColumns * kRows;
constexpr uint32_t kUnknown = 0xFFFFFFFF;  // a colour or cell the terminal state cannot vouch for
constexpr uint32_t kAny = 0xFFFFFFFE;      // a colour the glyph does not show
// In palette mode the 16 palette entries are the program's, so a black that no fade may
// touch is the first entry of the 256-colour cube.
constexpr uint32_t kCubeBlack = 0x01000010;

// How colours reach the terminal.
enum class ColorMode : uint8_t {
  kTrueColor,  // 24-bit SGR colours straight from the DAC
  kIndexed,    // the nearest of the 256-colour cube and grey ramp
  kPalette,    // the 16 attribute colours as terminal palette entries 0-15, recoloured by OSC 4
  kAnsi16,     // the nearest of the 16 ANSI colours, for terminals that have no more
};

// One terminal cell: the code page 437 byte and the colours as the colour mode writes them
// (RGB, a 256-colour index or a palette entry).
struct Cell {
  uint8_t ch = 0;
  uint32_t fg = kUnknown;
  uint32_t bg = kUnknown;
  bool operator==(const Cell&) const = default;
};

// The colours of the current SGR state.
struct Pen {
  uint32_t fg = kUnknown;
  uint32_t bg = kUnknown;
};

// The 24-bit colour of a DAC entry.
uint32_t Rgb8(const uint8_t* dac, int index);
// The nearest entry of the 256-colour palette's 6x6x6 cube or its 24-step grey ramp.
uint32_t NearestIndexed(uint32_t rgb);
// The nearest of the 16 ANSI colours (in ANSI order), taken at their VGA values.
uint32_t NearestAnsi16(uint32_t rgb);
// Characters that show no foreground: 0, the space and 0xFF.
bool IsBlankGlyph(uint8_t ch);

// The 80x25 cells a frame shows: the squeeze of the character height, the start address, the
// attribute controller and the DAC, and the blink phase applied. Blink is the VGA's: with
// blinking enabled (as the machine always has it) attribute bit 7 hides the character for 16
// frames of every 32 and the background takes only colours 0-7; with it disabled, bit 7 gives
// the bright backgrounds 8-15. Blanks take kAny as their foreground, the full block as its
// background. `blinking` tells whether any shown cell has the blink attribute.
void BuildCells(const pc::FrameView& view, ColorMode mode, std::array<Cell, kCells>& cells,
                bool& blinking);
// The text-buffer row shown on terminal row `row` for a character height: the row under scan
// line 16 * row + 8 of the 400-line display.
int SourceRow(int row, int charHeight);

// Appends the decimal digits of `n`.
void AppendNumber(std::string& out, uint32_t n);
// Appends one colour's SGR parameters (no CSI, no final `m`), as foreground or background.
void AppendColour(std::string& out, uint32_t ink, bool background, ColorMode mode);
// Appends the SGR sequence that brings `pen` to these colours, nothing where it has them; a
// colour of kAny is left as it is.
void SetPen(Pen& pen, uint32_t fg, uint32_t bg, ColorMode mode, std::string& out);

// The rows 0..rows-1 of a frame as lines for a terminal's normal screen: each in its colours,
// in the steady phase of the blink, trailing blanks on black dropped, the colours reset at
// the end of a line that set any, and a line break after each.
std::string Lines(const pc::FrameView& view, int rows, ColorMode mode);

}  // namespace sgr
