// The scan-line renderer. Each output line is built in a local line of packed pixels and then
// copied out, so the inner loop writes whole 32-bit pixels without caring how the caller's
// buffer is aligned. A glyph byte becomes its eight pixels through a table of dot masks, which
// keeps the inner loop free of branches; the line repetition of the 4:3 stretch copies the
// line already drawn.
#include "render/render.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "console/pc/devices.h"

namespace render {

namespace {

constexpr int kNineDotWidth = 9;
constexpr int kMaxLineWidth = kMaxPictureColumns * kNineDotWidth;
constexpr uint8_t kLineGraphicsMask = 0xE0;  // characters 0xC0-0xDF extend into dot 9
constexpr uint8_t kLineGraphicsFirst = 0xC0;
constexpr uint8_t kCursorLineMask = 0x1F;  // CRTC cursor start/end: bits 0-4 are the line
constexpr uint8_t kMaxCharHeight = 32;

// For each glyph byte, the eight pixel masks it selects (all ones for a foreground dot).
struct DotMasks {
  uint32_t mask[256][kGlyphDots];
};

constexpr DotMasks MakeDotMasks() {
  DotMasks m{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int dot = 0; dot < kGlyphDots; ++dot) {
      m.mask[bits][dot] = (bits & (0x80 >> dot)) ? 0xFFFFFFFFu : 0u;
    }
  }
  return m;
}

constexpr DotMasks kDotMasks = MakeDotMasks();

// The same masks for pictures of one byte a pixel: a glyph byte's eight pixels as one 64-bit
// word, byte k all ones for a foreground dot k, so a cell line of colour numbers is written in
// one go.
struct ByteMasks {
  uint64_t mask[256];
};

constexpr ByteMasks MakeByteMasks() {
  ByteMasks m{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int dot = 0; dot < kGlyphDots; ++dot) {
      // Memory order: dot 0 is the first byte, the low byte of a little-endian word.
      const int shift = std::endian::native == std::endian::little ? dot * 8 : (7 - dot) * 8;
      if (bits & (0x80 >> dot)) m.mask[bits] |= uint64_t{0xFF} << shift;
    }
  }
  return m;
}

constexpr ByteMasks kByteMasks = MakeByteMasks();
constexpr uint64_t kEveryByte = 0x0101010101010101ull;

// And for pictures of two pixels a byte (the left one in the high half): a glyph byte's eight
// dots as the four bytes of a cell line, each half all ones for a foreground dot.
struct NibbleMasks {
  uint32_t mask[256];
};

constexpr NibbleMasks MakeNibbleMasks() {
  NibbleMasks m{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int dot = 0; dot < kGlyphDots; ++dot) {
      const int byte = std::endian::native == std::endian::little ? dot / 2 : 3 - dot / 2;
      const uint32_t half = dot % 2 == 0 ? 0xF0u : 0x0Fu;
      if (bits & (0x80 >> dot)) m.mask[bits] |= half << (byte * 8);
    }
  }
  return m;
}

constexpr NibbleMasks kNibbleMasks = MakeNibbleMasks();
constexpr uint32_t kEveryNibble = 0x11111111u;

uint32_t Pack(uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t bytes[4] = {r, g, b, 0xFF};
  uint32_t pixel;
  std::memcpy(&pixel, bytes, sizeof pixel);
  return pixel;
}

// Everything one picture's lines are drawn from.
struct Source {
  const uint8_t* text = nullptr;
  uint32_t cells = 0;  // cells in `text`; later ones are black
  uint32_t start = 0;  // the cell shown at the top left
  int columns = pc::kTextColumns;
  const uint8_t* glyphs = nullptr;  // glyph c at c * glyphHeight
  int glyphHeight = kGlyphLines;
  bool font512 = false;  // attribute bit 3 picks glyphs 256-511, the foreground has 8 colours
  int charHeight = 16;
  int lines = 0;
  uint32_t colour[16] = {};
  uint32_t black = 0;
  bool ice = false;
  bool blinkOff = false;  // blinking characters are in their hidden half
  bool cursor = false;
  uint32_t cursorCell = 0;  // counted from `start`
  int cursorFirst = 0;
  int cursorLast = -1;
};

// Goes through the 80 cells of scan line `y` of the picture, handing each to `put` as its
// foreground and background (entries of `colour`, or `black` past the end of video memory),
// the eight dots of its glyph line and whether its ninth dot shows the foreground.
template <typename Pixel, typename Put>
void ForEachCell(const Source& s, const Pixel* colour, Pixel black, int y, Put put) {
  const uint32_t row = static_cast<uint32_t>(y / s.charHeight);
  const int line = y % s.charHeight;
  const uint32_t columns = static_cast<uint32_t>(s.columns);
  const bool cursorLine =
      s.cursor && line >= s.cursorFirst && line <= s.cursorLast && s.cursorCell / columns == row;
  const int glyphLine = line < s.glyphHeight ? line : 0;
  const uint8_t glyphKeep = line < s.glyphHeight ? 0xFF : 0x00;
  const uint8_t* glyphs = s.glyphs + glyphLine;
  const size_t glyphStep = static_cast<size_t>(s.glyphHeight);
  const uint8_t foregroundMask = s.font512 ? 0x07 : 0x0F;
  for (uint32_t col = 0; col < columns; ++col) {
    const uint32_t at = s.start + row * columns + col;
    if (at >= s.cells) {
      put(black, black, uint8_t{0}, false);
      continue;
    }
    const uint8_t ch = s.text[at * 2];
    const uint8_t attr = s.text[at * 2 + 1];
    const Pixel fg = colour[attr & foregroundMask];
    Pixel bg;
    const size_t glyph = ch + (s.font512 && (attr & 0x08) ? 256u : 0u);
    uint8_t bits = glyphs[glyph * glyphStep] & glyphKeep;
    if (s.ice) {
      bg = colour[attr >> 4];
    } else {
      bg = colour[(attr >> 4) & 0x07];
      if ((attr & pc::kAttributeBlink) && s.blinkOff) bits = 0;
    }
    bool ninth = (ch & kLineGraphicsMask) == kLineGraphicsFirst && (bits & 0x01);
    if (cursorLine && s.cursorCell % columns == col) {
      bits = 0xFF;
      ninth = true;
    }
    put(fg, bg, bits, ninth);
  }
}

// Draws scan line `y` of the picture as pixels of type Pixel: packed RGBA pixels, or colour
// numbers when `colour` holds 0-15 and `black` a number of its own.
template <typename Pixel>
void DrawLine(const Source& s, const Pixel* colour, Pixel black, bool nineDots, int y, Pixel* out) {
  const int cellWidth = nineDots ? kNineDotWidth : kGlyphDots;
  ForEachCell(s, colour, black, y, [&](Pixel fg, Pixel bg, uint8_t bits, bool ninth) {
    if constexpr (sizeof(Pixel) == 1) {
      const uint64_t m = kByteMasks.mask[bits];
      const uint64_t dots = (fg * kEveryByte & m) | (bg * kEveryByte & ~m);
      std::memcpy(out, &dots, sizeof dots);
    } else {
      const uint32_t* mask = kDotMasks.mask[bits];
      for (int dot = 0; dot < kGlyphDots; ++dot) {
        const Pixel m = static_cast<Pixel>(mask[dot]);
        out[dot] = static_cast<Pixel>((fg & m) | (bg & ~m));
      }
    }
    if (nineDots) out[kGlyphDots] = ninth ? fg : bg;
    out += cellWidth;
  });
}

// Draws the whole picture, `height` output lines of `width` pixels, `stride` bytes apart.
template <typename Pixel>
void Draw(const Source& s, const Pixel* colour, Pixel black, const RenderOptions& options,
          uint8_t* pixels, size_t stride) {
  const int width = s.columns * CellWidth(options);
  const int height = PictureHeight(s.lines, options);
  const size_t rowBytes = static_cast<size_t>(width) * sizeof(Pixel);
  Pixel line[kMaxLineWidth];
  int drawn = -1;
  for (int y = 0; y < height; ++y) {
    const int source = static_cast<int>(static_cast<int64_t>(y) * s.lines / height);
    uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    if (source == drawn) {
      std::memcpy(row, row - stride, rowBytes);
      continue;
    }
    DrawLine(s, colour, black, options.nineDots, source, line);
    std::memcpy(row, line, rowBytes);
    drawn = source;
  }
}

void Draw(const Source& s, const RenderOptions& options, Rgba buffer) {
  const size_t stride = buffer.stride > 0 ? static_cast<size_t>(buffer.stride)
                                          : static_cast<size_t>(buffer.width) * 4;
  Draw<uint32_t>(s, s.colour, s.black, options, buffer.pixels, stride);
}

// Attribute colour `i` as 0xRRGGBB.
uint32_t ColourRgb(const uint8_t* dac, const uint8_t* paletteMap, int i) {
  const uint8_t* rgb = dac + paletteMap[i] * 3;
  return static_cast<uint32_t>(pc::DacTo8Bit(rgb[0])) << 16 |
         static_cast<uint32_t>(pc::DacTo8Bit(rgb[1])) << 8 | pc::DacTo8Bit(rgb[2]);
}

void LoadColours(Source& s, const uint8_t* dac, const uint8_t* paletteMap) {
  for (int i = 0; i < 16; ++i) {
    const uint8_t* rgb = dac + paletteMap[i] * 3;
    s.colour[i] = Pack(pc::DacTo8Bit(rgb[0]), pc::DacTo8Bit(rgb[1]), pc::DacTo8Bit(rgb[2]));
  }
  s.black = Pack(0, 0, 0);
}

// The source of a tall picture of screen rows: every cell present, the picture's own glyphs
// (or the font's 16-line ones), no cursor, blinking characters in their visible half.
Source ScreenSource(const ScreenPicture& picture) {
  Source s;
  s.text = picture.cells;
  s.columns = picture.columns;
  s.cells = static_cast<uint32_t>(picture.rows) * static_cast<uint32_t>(picture.columns);
  if (picture.glyphs != nullptr) {
    s.glyphs = picture.glyphs;
    s.glyphHeight = picture.glyphHeight;
    s.font512 = picture.glyphCount == 2 * kGlyphCount;
  } else {
    s.glyphs = picture.font->glyphs.data();
  }
  s.charHeight = s.glyphHeight;
  s.lines = picture.rows * s.glyphHeight;
  s.ice = picture.options.ice;
  return s;
}

// For each glyph, whether some dot of it shows the foreground (bit 0) and whether some pixel
// of its cell shows the background (bit 1), over all its lines.
std::array<uint8_t, 2 * kGlyphCount> GlyphInk(const Source& s, bool nineDots) {
  std::array<uint8_t, 2 * kGlyphCount> ink{};
  const int count = s.font512 ? 2 * kGlyphCount : kGlyphCount;
  for (int g = 0; g < count; ++g) {
    const uint8_t* glyph = s.glyphs + static_cast<size_t>(g) * s.glyphHeight;
    const bool lineGraphics = (g & kLineGraphicsMask) == kLineGraphicsFirst;
    for (int line = 0; line < s.glyphHeight; ++line) {
      const uint8_t bits = glyph[line];
      if (bits != 0) ink[g] |= 1;
      if (bits != 0xFF || (nineDots && !lineGraphics)) ink[g] |= 2;
    }
  }
  return ink;
}

}  // namespace

Image BlankImage(int width, int height) {
  Image image;
  image.width = std::max(width, 0);
  image.height = std::max(height, 0);
  image.pixels.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
  return image;
}

int CellWidth(const RenderOptions& options) {
  return options.nineDots ? kNineDotWidth : kGlyphDots;
}

int FrameWidth(const RenderOptions& options) {
  return pc::kTextColumns * CellWidth(options);
}

int PictureHeight(int lines, const RenderOptions& options) {
  if (!options.dosAspect) return lines;
  // The whole 400-line screen becomes three quarters of its width high.
  const int64_t screenHeight = FrameWidth(options) * 3 / 4;
  return static_cast<int>(static_cast<int64_t>(lines) * screenHeight / kDisplayLines);
}

int FrameHeight(const RenderOptions& options) {
  return PictureHeight(kDisplayLines, options);
}

namespace {

// The source of a frame of the display, its colours left to the caller.
Source FrameSource(const pc::FrameView& view, const RenderOptions& options) {
  Source s;
  s.text = view.text;
  s.cells = kTextCells;
  s.start = view.startAddress;
  s.charHeight = std::clamp<int>(view.charHeight, 1, kMaxCharHeight);
  s.lines = kDisplayLines;
  // The attribute controller either blinks bit 7 or gives it to the background; the frame's own
  // mode can switch blinking off as well as the option.
  s.ice = options.ice || !view.blinkEnabled;
  s.blinkOff = pc::BlinkHidden(view.frame);
  const bool cursorOn = (view.frame / kCursorBlinkFrames) % 2 == 0;
  if (options.cursor && view.cursorVisible && !(view.cursorStart & pc::kCursorOffBit) && cursorOn) {
    s.cursor = true;
    s.cursorCell = static_cast<uint16_t>(view.cursorLocation - view.startAddress);
    s.cursorFirst = view.cursorStart & kCursorLineMask;
    s.cursorLast = view.cursorEnd & kCursorLineMask;
  }
  return s;
}

bool CanDraw(const pc::FrameView& view) {
  return view.text && view.dac && view.paletteMap;
}

}  // namespace

bool RenderFrame(const pc::FrameView& view, const RenderOptions& options, const Font& font,
                 Rgba buffer) {
  if (!CanDraw(view) || !buffer.pixels) return false;
  if (buffer.width < FrameWidth(options) || buffer.height < FrameHeight(options)) return false;
  if (buffer.stride != 0 && buffer.stride < buffer.width * 4) return false;
  Source s = FrameSource(view, options);
  s.glyphs = font.glyphs.data();
  LoadColours(s, view.dac, view.paletteMap);
  Draw(s, options, buffer);
  return true;
}

std::array<uint32_t, kFrameColours> FrameColours(const pc::FrameView& view) {
  std::array<uint32_t, kFrameColours> out{};
  if (!view.dac || !view.paletteMap) return out;
  for (int i = 0; i < 16; ++i) out[i] = ColourRgb(view.dac, view.paletteMap, i);
  out[kBeyondVideoMemory] = 0;
  return out;
}

bool RenderFrameNumbers(const pc::FrameView& view, const RenderOptions& options, const Font& font,
                        uint8_t* out, int stride) {
  static constexpr uint8_t kNumbers[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  if (!CanDraw(view) || !out || stride < FrameWidth(options)) return false;
  Source s = FrameSource(view, options);
  s.glyphs = font.glyphs.data();
  Draw<uint8_t>(s, kNumbers, kBeyondVideoMemory, options, out, static_cast<size_t>(stride));
  return true;
}

bool CheckScreenPicture(const ScreenPicture& picture, std::string& error) {
  if (!picture.cells || picture.rows <= 0 || (!picture.font && !picture.glyphs)) {
    error = "no rows to draw";
    return false;
  }
  if (picture.columns < 1 || picture.columns > kMaxPictureColumns) {
    error = std::to_string(picture.columns) + " columns are more than the " +
            std::to_string(kMaxPictureColumns) + " a picture may have";
    return false;
  }
  if (picture.glyphs != nullptr &&
      (picture.glyphHeight < 1 || picture.glyphHeight > kMaxCharHeight ||
       (picture.glyphCount != kGlyphCount && picture.glyphCount != 2 * kGlyphCount))) {
    error = "a font has 256 or 512 glyphs of 1 to 32 lines";
    return false;
  }
  if (picture.rows > kMaxImageLines / picture.GlyphHeight() || picture.Height() > kMaxImageLines) {
    error = std::to_string(picture.rows) + " rows make a picture taller than " +
            std::to_string(kMaxImageLines) + " lines";
    return false;
  }
  return true;
}

std::array<uint32_t, 16> DefaultColours() {
  pc::Dac dac;
  dac.LoadDefault();
  std::array<uint32_t, 16> out{};
  for (int i = 0; i < 16; ++i) out[i] = ColourRgb(dac.Data(), kDefaultPaletteMap.data(), i);
  return out;
}

uint16_t UsedColours(const ScreenPicture& picture) {
  const Source s = ScreenSource(picture);
  const std::array<uint8_t, 2 * kGlyphCount> ink = GlyphInk(s, picture.options.nineDots);
  uint16_t used = 0;
  const size_t cells = s.cells;
  const uint8_t foregroundMask = s.font512 ? 0x07 : 0x0F;
  for (size_t i = 0; i < cells; ++i) {
    const uint8_t attr = picture.cells[i * 2 + 1];
    const size_t ch = picture.cells[i * 2] + (s.font512 && (attr & 0x08) ? 256u : 0u);
    if (ink[ch] & 1) used |= static_cast<uint16_t>(1u << (attr & foregroundMask));
    if (ink[ch] & 2)
      used |= static_cast<uint16_t>(1u << (picture.options.ice ? attr >> 4 : (attr >> 4) & 0x07));
  }
  return used;
}

void DrawScreenLine(const ScreenPicture& picture, int y, const std::array<uint8_t, 16>& index,
                    uint8_t* out) {
  const Source s = ScreenSource(picture);
  const int source = static_cast<int>(static_cast<int64_t>(y) * s.lines / picture.Height());
  DrawLine<uint8_t>(s, index.data(), uint8_t{0}, picture.options.nineDots, source, out);
}

void DrawScreenLinePacked(const ScreenPicture& picture, int y, const std::array<uint8_t, 16>& index,
                          uint8_t* out) {
  const Source s = ScreenSource(picture);
  const int source = static_cast<int>(static_cast<int64_t>(y) * s.lines / picture.Height());
  ForEachCell(s, index.data(), uint8_t{0}, source, [&](uint8_t fg, uint8_t bg, uint8_t bits, bool) {
    const uint32_t m = kNibbleMasks.mask[bits];
    const uint32_t dots = (fg * kEveryNibble & m) | (bg * kEveryNibble & ~m);
    std::memcpy(out, &dots, sizeof dots);
    out += sizeof dots;
  });
}

std::optional<Image> RenderScreenImage(const uint8_t* cells, int rows, const RenderOptions& options,
                                       const Font& font, std::string& error) {
  ScreenPicture picture;
  picture.cells = cells;
  picture.rows = rows;
  picture.options = options;
  picture.font = &font;
  if (!CheckScreenPicture(picture, error)) return std::nullopt;
  pc::Dac dac;
  dac.LoadDefault();
  Source s = ScreenSource(picture);
  LoadColours(s, dac.Data(), kDefaultPaletteMap.data());
  Image image = BlankImage(FrameWidth(options), PictureHeight(s.lines, options));
  Draw(s, options, image.View());
  return image;
}

}  // namespace render
