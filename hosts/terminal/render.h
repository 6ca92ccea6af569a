// The terminal renderer: turns a frame of the virtual display into the escape sequences that
// bring a real terminal from what it shows now to what the display shows. It is a pure
// function of (what the terminal shows, the new frame, what the terminal can do): it writes
// only the cells that changed, elides colour and cursor moves that would repeat, moves whole
// bands of rows with the terminal's scroll region and single rows sideways with its insert and
// delete character when that is cheaper, and keeps the terminal's record up to date so the
// next frame diffs against it. The 80x25 picture stands in the middle of the terminal, and
// every cell around it is kept black.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/pc/hardware.h"
#include "console/pc/host.h"
#include "sgr/sgr.h"

namespace terminal {

// The cells and colour modes are those of sgr/ (a frame as a terminal's cells).
using sgr::Cell;
using sgr::ColorMode;
using sgr::kCells;
using sgr::kColumns;
using sgr::kRows;
using sgr::kUnknown;

struct Capabilities {
  ColorMode color = ColorMode::kTrueColor;
  bool syncOutput = false;   // wrap each frame in synchronized output (mode 2026)
  bool scrollRegion = true;  // moves of whole row bands may use DECSTBM and SU/SD
  // Cells a scroll or a character insert or delete blanks take the pen's background (the
  // terminal description's "bce"); without it they are taken as unknown and rewritten.
  bool backColorErase = false;
  bool insertDelete = true;  // rows may move sideways by ICH and DCH
};

// What the terminal shows, as far as the renderer knows. A fresh state knows nothing, so the
// first frame repaints every cell.
struct TerminalState {
  int cols = kColumns;  // the terminal's size; the picture stands in its middle
  int rows = kRows;
  std::vector<Cell> cells = std::vector<Cell>(kCells);  // cols * rows, row by row
  std::array<uint32_t, 16> palette{};  // kPalette: the RGB of entries 0-15 as last set
  bool paletteKnown = false;
  int cursorRow = -1;  // where the terminal's cursor stands; -1 unknown
  int cursorCol = -1;
  sgr::Pen pen;           // the colours of the current SGR state
  int cursorShown = -1;   // 0 hidden, 1 shown, -1 unknown
  int cursorShape = -1;   // the DECSCUSR style last set
  bool blinking = false;  // the last frame held cells with the blink attribute
};

// Forgets everything, as after a suspend or a message drawn over the picture.
void Invalidate(TerminalState& state);
// Forgets everything and takes a new terminal size (at least 80x25), as after a resize.
void Invalidate(TerminalState& state, int cols, int rows);
// Where the picture's top left cell stands in the terminal: the picture centred, the odd
// cell of a margin on the right and at the bottom.
int OriginRow(const TerminalState& state);
int OriginCol(const TerminalState& state);

// Appends to `out` the bytes that bring the terminal from `state` to `view`, and updates
// `state`. An unchanged frame appends nothing. A frame that changes only the palette ends
// with a cursor move to where the cursor stands, since some terminals repaint for a palette
// change only once another byte arrives.
void RenderFrame(TerminalState& state, const pc::FrameView& view, const Capabilities& caps,
                 std::string& out);

// The bytes of a repaint that writes every cell with both of its colours, the yardstick the
// diff is measured against.
size_t NaiveRepaintBytes(const pc::FrameView& view);

// The message shown in place of the picture when the terminal is smaller than 80x25: cleared
// screen, the text wrapped into the space there is.
std::string TooSmallMessage(int cols, int rows);

}  // namespace terminal
