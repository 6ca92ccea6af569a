// The pixel renderer shared by every host that shows real pixels (the desktop window, the web
// page) and by the kit's PNG output: it turns what the display hardware sees (the text buffer,
// the DAC, the attribute controller's palette map and the CRTC's character height, start
// address and cursor) into RGBA pixels, as a VGA in 80-column text mode draws them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/pc/hardware.h"
#include "console/pc/host.h"
#include "render/font.h"

namespace render {

constexpr int kDisplayLines = pc::kTextScanLines;
constexpr uint32_t kTextCells = pc::kTextBufferCells;
constexpr int kCursorBlinkFrames = 8;      // cursor blink: 8 frames on, 8 off
constexpr int kMaxImageLines = 1'000'000;  // the tallest picture a PNG reader accepts by default
constexpr int kMaxPictureColumns = 1'000;  // the widest screen picture, in cells

using pc::kDefaultPaletteMap;

struct RenderOptions {
  bool nineDots = true;  // 9-dot cells (720 pixels wide) as the VGA shows text; else 8 (640)
  bool ice = false;      // attribute bit 7 brightens the background instead of blinking
  bool cursor = true;    // draw the hardware cursor
  // Stretch the picture to the 4:3 shape of a DOS monitor (720x540, or 640x480 with 8-dot
  // cells) by repeating scan lines: output line y shows source line y * lines / height.
  bool dosAspect = false;
};

// A picture to draw into: 4 bytes a pixel in memory order red, green, blue, alpha (always
// 255), rows `stride` bytes apart (0 means width * 4).
struct Rgba {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// A picture that owns its pixels, in the layout of Rgba with no gaps between rows.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  Rgba View() { return Rgba{pixels.data(), width, height, width * 4}; }
};

Image BlankImage(int width, int height);

int CellWidth(const RenderOptions& options);
int FrameWidth(const RenderOptions& options);
// The height of a picture of `lines` scan lines once the options' aspect is applied.
int PictureHeight(int lines, const RenderOptions& options);
int FrameHeight(const RenderOptions& options);

// Draws one frame of the display into the top left of `buffer`. Scan line y of the 400 shows
// text row y / charHeight at glyph line y % charHeight (glyph lines past 16 are blank), so a
// character height below 16 shows more than 25 rows; cells past the end of the text buffer
// are black. Returns false, drawing nothing, when the buffer is smaller than FrameWidth x
// FrameHeight, its stride is shorter than its rows, or the view lacks its text, DAC or
// palette map.
bool RenderFrame(const pc::FrameView& view, const RenderOptions& options, const Font& font,
                 Rgba buffer);

// A frame drawn as colour numbers instead of pixels, for writers with a colour table: numbers
// 0-15 are the attribute colours (their RGB in FrameColours) and kBeyondVideoMemory the black
// of cells past the end of the text buffer.
constexpr int kFrameColours = 17;
constexpr uint8_t kBeyondVideoMemory = 16;

// The RGB (0xRRGGBB) of each colour number of a frame, from its DAC and palette map.
std::array<uint32_t, kFrameColours> FrameColours(const pc::FrameView& view);

// Draws the frame as RenderFrame does, one byte a pixel, into `out` (rows `stride` bytes
// apart, FrameWidth x FrameHeight). False, drawing nothing, where RenderFrame would refuse.
bool RenderFrameNumbers(const pc::FrameView& view, const RenderOptions& options, const Font& font,
                        uint8_t* out, int stride);

// Draws `rows` rows of 160 bytes (a picture, an imported screen of any length) as one tall
// picture of rows x 16 scan lines in the default text-mode colours, without a cursor and with
// blinking characters in their visible half. Returns nothing and says why in `error` when
// there are no rows or the picture would be taller than kMaxImageLines.
std::optional<Image> RenderScreenImage(const uint8_t* cells, int rows, const RenderOptions& options,
                                       const Font& font, std::string& error);

// The same tall picture for writers that stream it out a scan line at a time instead of
// holding it whole: each pixel is the number (0-15) of its colour in the picture's palette
// (`colours`, or the default text-mode one), which gives a PNG or GIF writer its indexed
// colours without looking any pixel up. A picture may be any number of cells wide and bring
// its own glyphs: `glyphCount` (256 or 512) glyphs of 8 dots by `glyphHeight` lines, glyph c at
// c * glyphHeight; with 512, attribute bit 3 picks the second 256 and the foreground has the
// first 8 colours.
struct ScreenPicture {
  const uint8_t* cells = nullptr;  // rows x columns x 2 bytes
  int rows = 0;
  RenderOptions options;
  const Font* font = nullptr;  // the glyphs when the picture has none of its own
  int columns = pc::kTextColumns;
  const uint8_t* glyphs = nullptr;
  int glyphHeight = kGlyphLines;
  int glyphCount = kGlyphCount;
  const std::array<uint32_t, 16>* colours = nullptr;  // 0xRRGGBB by colour number

  int GlyphHeight() const { return glyphs != nullptr ? glyphHeight : kGlyphLines; }
  int Width() const { return columns * CellWidth(options); }
  int Height() const { return PictureHeight(rows * GlyphHeight(), options); }
};

// Checks a picture as RenderScreenImage does; false with the reason in `error`.
bool CheckScreenPicture(const ScreenPicture& picture, std::string& error);

// The colours of the default text-mode palette as 0xRRGGBB, by colour number.
std::array<uint32_t, 16> DefaultColours();

// The colour numbers that appear somewhere in the picture, colour k as bit k.
uint16_t UsedColours(const ScreenPicture& picture);

// Draws output line `y` (0 to Height() - 1) of a checked picture into `out`, Width() pixels,
// exactly as RenderScreenImage draws that line; a pixel of colour number k is `index[k]`.
void DrawScreenLine(const ScreenPicture& picture, int y, const std::array<uint8_t, 16>& index,
                    uint8_t* out);

// The same line of a picture with 8-dot cells, two pixels a byte, the left one in the high
// four bits (a PNG's row of 4-bit pixels): every `index` entry below 16, `out` 4 bytes a cell.
void DrawScreenLinePacked(const ScreenPicture& picture, int y, const std::array<uint8_t, 16>& index,
                          uint8_t* out);

}  // namespace render
