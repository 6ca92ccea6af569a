// The page viewer: shows a text of ready-made 160-byte screen lines in a window of whole
// screen rows and scrolls it while the reader holds Up, Down, PgUp or PgDn. It reads the
// keyboard as a state: once per displayed frame it looks at the scan code last latched at
// the keyboard port and acts on it, until Esc or Enter. It changes nothing outside its
// window except the palette (through the fade-in), and it never reads beyond its data.
#pragma once

#include <cstdint>

#include "console/pc/hardware.h"

namespace viewer {

constexpr uint32_t kLineBytes =
    pc::kTextRowBytes;                       // one screen line: 80 cells of character, attribute
constexpr uint32_t kImageMaxBytes = 12'000;  // the longest built-in image, 75 lines
constexpr uint8_t kScreenRows = pc::kTextRows;

// The lines of one view and the window they are shown in, after every argument has been
// made safe: LineCount never exceeds what Lines holds, FirstRow is 1-25 and the window ends
// at row 25 at the latest. WindowHeight 0 is an empty window.
struct ViewPage {
  const uint8_t* Lines = nullptr;
  uint16_t LineCount = 0;
  uint8_t FirstRow = 1;
  uint8_t WindowHeight = 0;
};

// Makes the arguments of a view safe: the line count at most size div 160, both rows held
// to 1-25, and a first row below the last one gives an empty window.
ViewPage FitPage(const uint8_t* data, uint32_t size, uint8_t firstRow, uint8_t lastRow,
                 uint16_t lineCount);

// The top line after one frame with `scanCode` latched at the keyboard port: Up and Down
// move one line, PgUp and PgDn one window; every other code, releases included, leaves it.
uint16_t NextTopLine(uint16_t topLine, uint8_t scanCode, uint16_t lineCount, uint8_t windowHeight);
// Esc and Enter end a view.
bool EndsView(uint8_t scanCode);

// Copies lines topLine onwards straight into the window's rows of the text buffer, one
// block, and fills the rows below the end of the text with zero bytes.
void DrawPage(const ViewPage& page, uint16_t topLine);

// A built-in image of `size` bytes (its first 12,000 at most, copied to a buffer of the
// viewer's own before the view starts).
void ViewImage(const uint8_t* data, uint32_t size, uint8_t firstRow, uint8_t lastRow,
               uint16_t lineCount, bool fadeIn);
// The loaded article body, read where it lies.
void ViewBody(const uint8_t* body, uint32_t size, uint8_t firstRow, uint8_t lastRow,
              uint16_t lineCount, bool fadeIn);

}  // namespace viewer
