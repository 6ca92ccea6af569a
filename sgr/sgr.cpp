// The cells of a frame and their SGR colours.
#include "sgr/sgr.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "console/pc/cp437.h"

namespace sgr {

namespace {

constexpr uint32_t kTextCells = pc::kTextBufferCells;
constexpr int kDisplayLines = pc::kTextScanLines;
constexpr uint8_t kFullBlock = 0xDB;

}  // namespace

uint32_t Rgb8(const uint8_t* dac, int index) {
  auto scale = [](uint8_t v) -> uint32_t { return pc::DacTo8Bit(v); };
  return scale(dac[index * 3]) << 16 | scale(dac[index * 3 + 1]) << 8 | scale(dac[index * 3 + 2]);
}

uint32_t NearestIndexed(uint32_t rgb) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
    }
    return best;
  };
  const int lr = level(r), lg = level(g), lb = level(b);
  auto dist = [&](int cr, int cg, int cb) {
    return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
  };
  const int cubeDist = dist(kLevels[lr], kLevels[lg], kLevels[lb]);
  const int grey = std::clamp(((r + g + b) / 3 - 8 + 5) / 10, 0, 23);
  const int greyValue = 8 + grey * 10;
  if (dist(greyValue, greyValue, greyValue) < cubeDist) return static_cast<uint32_t>(232 + grey);
  return static_cast<uint32_t>(16 + lr * 36 + lg * 6 + lb);
}

// ANSI order: black, red, green, yellow, blue, magenta, cyan, white, then the bright ones;
// the magazine's own colours map onto the matching ANSI colour and a fade steps down through
// darker ones.
uint32_t NearestAnsi16(uint32_t rgb) {
  static constexpr uint32_t kAnsi[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                         0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                         0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
  const int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  uint32_t best = 0;
  int bestDist = INT32_MAX;
  for (uint32_t i = 0; i < 16; ++i) {
    const int dr = static_cast<int>(kAnsi[i] >> 16 & 0xFF) - r;
    const int dg = static_cast<int>(kAnsi[i] >> 8 & 0xFF) - g;
    const int db = static_cast<int>(kAnsi[i] & 0xFF) - b;
    const int dist = dr * dr + dg * dg + db * db;
    if (dist < bestDist) {
      bestDist = dist;
      best = i;
    }
  }
  return best;
}

bool IsBlankGlyph(uint8_t ch) {
  return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

int SourceRow(int row, int charHeight) {
  const int height = std::clamp(charHeight, 1, 32);
  const int line = 16 * row + 8;
  return line < kDisplayLines ? line / height : 0;
}

void BuildCells(const pc::FrameView& view, ColorMode mode, std::array<Cell, kCells>& cells,
                bool& blinking) {
  uint32_t ink[16];
  for (int i = 0; i < 16; ++i) {
    if (mode == ColorMode::kPalette) {
      ink[i] = static_cast<uint32_t>(i);
    } else {
      const uint32_t rgb = Rgb8(view.dac, view.paletteMap[i]);
      ink[i] = mode == ColorMode::kIndexed  ? NearestIndexed(rgb)
               : mode == ColorMode::kAnsi16 ? NearestAnsi16(rgb)
                                            : rgb;
    }
  }
  const bool blinkOff = pc::BlinkHidden(view.frame);
  blinking = false;
  for (int row = 0; row < kRows; ++row) {
    const uint32_t src = static_cast<uint32_t>(SourceRow(row, view.charHeight));
    for (int col = 0; col < kColumns; ++col) {
      const uint32_t at = (view.startAddress + src * kColumns + col) & (kTextCells - 1);
      uint8_t ch = view.text[at * 2];
      const uint8_t attr = view.text[at * 2 + 1];
      int bgColour = attr >> 4;
      uint32_t fg = ink[attr & 0x0F];
      if (view.blinkEnabled) {
        bgColour &= 7;
        if (attr & pc::kAttributeBlink) {
          blinking = true;
          if (blinkOff) ch = 0x20;
        }
      }
      Cell& cell = cells[row * kColumns + col];
      cell.bg = ink[bgColour];
      if (IsBlankGlyph(ch)) {
        cell.ch = 0x20;
        cell.fg = kAny;
      } else if (ch == kFullBlock) {
        cell.ch = ch;
        cell.fg = fg;
        cell.bg = kAny;
      } else {
        cell.ch = ch;
        cell.fg = fg;
      }
    }
  }
}

void AppendNumber(std::string& out, uint32_t n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (len > 0) out += buf[--len];
}

void AppendColour(std::string& out, uint32_t ink, bool background, ColorMode mode) {
  switch (mode) {
    case ColorMode::kTrueColor:
      out += background ? "48;2;" : "38;2;";
      AppendNumber(out, ink >> 16 & 0xFF);
      out += ';';
      AppendNumber(out, ink >> 8 & 0xFF);
      out += ';';
      AppendNumber(out, ink & 0xFF);
      break;
    case ColorMode::kIndexed:
      out += background ? "48;5;" : "38;5;";
      AppendNumber(out, ink);
      break;
    case ColorMode::kPalette:
    case ColorMode::kAnsi16:
      if (ink == kCubeBlack) {
        out += background ? "48;5;16" : "38;5;16";
      } else if (ink < 8) {
        AppendNumber(out, (background ? 40 : 30) + ink);
      } else {
        AppendNumber(out, (background ? 100 : 90) + ink - 8);
      }
      break;
  }
}

void SetPen(Pen& pen, uint32_t fg, uint32_t bg, ColorMode mode, std::string& out) {
  const bool fgChange = fg != kAny && fg != pen.fg;
  const bool bgChange = bg != kAny && bg != pen.bg;
  if (!fgChange && !bgChange) return;
  out += "\x1b[";
  if (fgChange) AppendColour(out, fg, false, mode);
  if (fgChange && bgChange) out += ';';
  if (bgChange) AppendColour(out, bg, true, mode);
  out += 'm';
  if (fgChange) pen.fg = fg;
  if (bgChange) pen.bg = bg;
}

std::string Lines(const pc::FrameView& view, int rows, ColorMode mode) {
  std::array<Cell, kCells> cells;
  bool blinking = false;
  pc::FrameView steady = view;
  steady.frame = 0;  // the lines left behind show their characters, whatever the blink phase
  BuildCells(steady, mode, cells, blinking);
  const uint32_t black = mode == ColorMode::kIndexed ? NearestIndexed(0) : 0;
  std::string out;
  for (int row = 0; row < std::min(rows, kRows); ++row) {
    const Cell* line = &cells[row * kColumns];
    int used = kColumns;
    while (used > 0 && line[used - 1].ch == 0x20 && line[used - 1].bg == black) --used;
    Pen pen;
    for (int col = 0; col < used; ++col) {
      SetPen(pen, line[col].fg, line[col].bg, mode, out);
      pc::AppendCp437AsUtf8(out, line[col].ch);
    }
    if (pen.fg != kUnknown || pen.bg != kUnknown) out += "\x1b[0m";
    out += "\r\n";
  }
  return out;
}

}  // namespace sgr
