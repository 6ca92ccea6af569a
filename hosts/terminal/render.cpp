// The damage-diff renderer. Colours are resolved once per frame for the 16 attribute colours,
// cells are compared with what the terminal shows, and only the differences are written: a
// cursor move only where the next changed cell is not where the cursor already stands, an SGR
// only where the colours differ from the current pen. Blank glyphs need no foreground and the
// full block no background, so those cells never force a colour change.
#include "hosts/terminal/render.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/pc/cp437.h"

namespace terminal {

namespace {

constexpr uint32_t kAny = 0xFFFFFFFE;    // a colour the glyph does not show
constexpr uint32_t kTextCells = 0x4000;  // the 32 KB buffer holds 16,384 cells; addresses wrap
constexpr int kBlinkFrames = 16;         // the VGA toggles blinking characters every 16 frames
constexpr int kDisplayLines = 400;       // scan lines of the 80x25 text display
constexpr uint8_t kFullBlock = 0xDB;

uint32_t Rgb8(const uint8_t* dac, int index) {
  auto scale = [](uint8_t v) -> uint32_t { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
  return scale(dac[index * 3]) << 16 | scale(dac[index * 3 + 1]) << 8 | scale(dac[index * 3 + 2]);
}

// The nearest entry of the 256-colour palette's 6x6x6 cube or its 24-step grey ramp.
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

bool IsBlankGlyph(uint8_t ch) {
  return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

// The desired cell against the shown one: a colour the glyph does not show may differ.
bool Same(const Cell& want, const Cell& shown) {
  return want.ch == shown.ch && (want.fg == kAny || want.fg == shown.fg) &&
         (want.bg == kAny || want.bg == shown.bg);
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

int NumberLength(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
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
      if (ink < 8) {
        AppendNumber(out, (background ? 40 : 30) + ink);
      } else {
        AppendNumber(out, (background ? 100 : 90) + ink - 8);
      }
      break;
  }
}

void SetPen(TerminalState& s, uint32_t fg, uint32_t bg, ColorMode mode, std::string& out) {
  const bool fgChange = fg != kAny && fg != s.penFg;
  const bool bgChange = bg != kAny && bg != s.penBg;
  if (!fgChange && !bgChange) return;
  out += "\x1b[";
  if (fgChange) AppendColour(out, fg, false, mode);
  if (fgChange && bgChange) out += ';';
  if (bgChange) AppendColour(out, bg, true, mode);
  out += 'm';
  if (fgChange) s.penFg = fg;
  if (bgChange) s.penBg = bg;
}

void MoveCursor(TerminalState& s, int row, int col, std::string& out) {
  if (s.cursorRow == row && s.cursorCol == col) return;
  const int cupCost = row == 0 && col == 0 ? 3 : 4 + NumberLength(row + 1) + NumberLength(col + 1);
  if (s.cursorRow == row && s.cursorCol >= 0) {
    if (col == 0) {
      out += '\r';
    } else if (col > s.cursorCol && 3 + NumberLength(col - s.cursorCol) < cupCost) {
      out += "\x1b[";
      if (col - s.cursorCol > 1) AppendNumber(out, static_cast<uint32_t>(col - s.cursorCol));
      out += 'C';
    } else {
      out += "\x1b[";
      AppendNumber(out, static_cast<uint32_t>(col + 1));
      out += 'G';
    }
  } else if (row == 0 && col == 0) {
    out += "\x1b[H";
  } else {
    out += "\x1b[";
    AppendNumber(out, static_cast<uint32_t>(row + 1));
    out += ';';
    AppendNumber(out, static_cast<uint32_t>(col + 1));
    out += 'H';
  }
  s.cursorRow = row;
  s.cursorCol = col;
}

size_t GlyphLength(uint8_t ch) {
  const char32_t cp = IsBlankGlyph(ch) ? U' ' : pc::Cp437ToUnicode(ch);
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
}

void PutCell(TerminalState& s, int index, const Cell& want, ColorMode mode, std::string& out) {
  SetPen(s, want.fg, want.bg, mode, out);
  pc::AppendCp437AsUtf8(out, want.ch);
  s.cells[index] = want;
  if (++s.cursorCol >= kColumns) {
    // With autowrap off the cursor sticks at the last column; not every terminal agrees on
    // where it stands, so the next move is absolute.
    s.cursorRow = -1;
    s.cursorCol = -1;
  }
}

// Writes every cell that differs from the terminal. A short stretch of unchanged cells that
// the current pen can write is rewritten rather than stepped over when that is shorter.
void EmitCells(TerminalState& s, const std::array<Cell, kCells>& want, ColorMode mode,
               std::string& out) {
  for (int row = 0; row < kRows; ++row) {
    const int base = row * kColumns;
    for (int col = 0; col < kColumns; ++col) {
      const Cell& w = want[base + col];
      if (Same(w, s.cells[base + col])) continue;
      if (s.cursorRow == row && s.cursorCol >= 0 && s.cursorCol < col && col - s.cursorCol <= 4) {
        size_t fill = 0;
        bool penFits = true;
        for (int c = s.cursorCol; c < col && penFits; ++c) {
          const Cell& g = want[base + c];
          penFits = (g.fg == kAny || g.fg == s.penFg) && (g.bg == kAny || g.bg == s.penBg);
          fill += GlyphLength(g.ch);
        }
        const size_t stepCost = 3 + NumberLength(col - s.cursorCol) - (col - s.cursorCol == 1);
        if (penFits && fill < stepCost) {
          for (int c = s.cursorCol; c < col; ++c) PutCell(s, base + c, want[base + c], mode, out);
        }
      }
      MoveCursor(s, row, col, out);
      PutCell(s, base + col, w, mode, out);
    }
  }
}

uint64_t RowHash(const Cell* cells) {
  uint64_t h = 1469598103934665603ull;
  for (int c = 0; c < kColumns; ++c) {
    const uint64_t v = static_cast<uint64_t>(cells[c].ch) << 56 ^
                       static_cast<uint64_t>(cells[c].fg) << 24 ^ cells[c].bg;
    h = (h ^ v) * 1099511628211ull;
  }
  return h;
}

bool RowsSame(const Cell* want, const Cell* shown) {
  for (int c = 0; c < kColumns; ++c) {
    if (!Same(want[c], shown[c])) return false;
  }
  return true;
}

// A band of rows that moved as a whole: new rows [first, last] show what old rows
// [first + shift, last + shift] showed (shift > 0: up).
struct Move {
  int first = 0;
  int last = -1;
  int shift = 0;
};

Move FindMove(const TerminalState& s, const std::array<Cell, kCells>& want) {
  uint64_t wantHash[kRows], shownHash[kRows];
  bool settled[kRows];
  for (int r = 0; r < kRows; ++r) {
    wantHash[r] = RowHash(&want[r * kColumns]);
    shownHash[r] = RowHash(&s.cells[r * kColumns]);
    settled[r] = wantHash[r] == shownHash[r];
  }
  Move best;
  int bestScore = 1;
  for (int shift = -(kRows - 1); shift < kRows; ++shift) {
    if (shift == 0) continue;
    int runStart = -1, score = 0;
    for (int r = 0; r <= kRows; ++r) {
      const int from = r + shift;
      const bool match = r < kRows && from >= 0 && from < kRows && wantHash[r] == shownHash[from];
      if (match) {
        if (runStart < 0) {
          runStart = r;
          score = 0;
        }
        if (!settled[r]) ++score;
      } else if (runStart >= 0) {
        if (score > bestScore) {
          bestScore = score;
          best = {runStart, r - 1, shift};
        }
        runStart = -1;
      }
    }
  }
  // Hashes only point the way; the band is checked cell by cell.
  for (int r = best.first; r <= best.last; ++r) {
    if (!RowsSame(&want[r * kColumns], &s.cells[(r + best.shift) * kColumns])) return Move{};
  }
  return best;
}

// Scrolls the band inside a scroll region and records what moved; the rows scrolled in are
// unknown, since terminals differ in the colour they blank them with.
void ApplyMove(TerminalState& s, const Move& m, std::string& out) {
  const int top = m.shift > 0 ? m.first : m.first + m.shift;
  const int bottom = m.shift > 0 ? m.last + m.shift : m.last;
  const int n = std::abs(m.shift);
  out += "\x1b[";
  AppendNumber(out, static_cast<uint32_t>(top + 1));
  out += ';';
  AppendNumber(out, static_cast<uint32_t>(bottom + 1));
  out += "r\x1b[";
  if (n > 1) AppendNumber(out, static_cast<uint32_t>(n));
  out += m.shift > 0 ? 'S' : 'T';
  out += "\x1b[r";
  Cell* cells = s.cells.data();
  const size_t bandBytes = static_cast<size_t>(bottom - top + 1 - n) * kColumns * sizeof(Cell);
  if (m.shift > 0) {
    std::memmove(&cells[top * kColumns], &cells[(top + n) * kColumns], bandBytes);
    std::fill(&cells[(bottom + 1 - n) * kColumns], &cells[(bottom + 1) * kColumns], Cell{});
  } else {
    std::memmove(&cells[(top + n) * kColumns], &cells[top * kColumns], bandBytes);
    std::fill(&cells[top * kColumns], &cells[(top + n) * kColumns], Cell{});
  }
  // Setting the margins homes the cursor.
  s.cursorRow = 0;
  s.cursorCol = 0;
}

// DECSCUSR styles: 1 a blinking block, 3 a blinking underline, as the VGA's cursor blinks.
int CursorStyle(const pc::FrameView& view) {
  const int height = std::max<int>(view.charHeight, 1);
  const int start = view.cursorStart & 0x1F;
  const int end = std::min(view.cursorEnd & 0x1F, height - 1);
  return (end - start + 1) * 2 >= height ? 1 : 3;
}

void EmitCursor(TerminalState& s, const pc::FrameView& view, std::string& out) {
  int row = -1, col = 0;
  if (view.cursorVisible) {
    const uint32_t loc = (view.cursorLocation - view.startAddress) & (kTextCells - 1);
    const int srcRow = static_cast<int>(loc / kColumns);
    col = static_cast<int>(loc % kColumns);
    for (int t = 0; t < kRows && row < 0; ++t) {
      if (SourceRow(t, view.charHeight) == srcRow) row = t;
    }
  }
  if (row < 0) {
    if (s.cursorShown != 0) out += "\x1b[?25l";
    s.cursorShown = 0;
    return;
  }
  MoveCursor(s, row, col, out);
  const int style = CursorStyle(view);
  if (s.cursorShape != style) {
    out += "\x1b[";
    AppendNumber(out, static_cast<uint32_t>(style));
    out += " q";
    s.cursorShape = style;
  }
  if (s.cursorShown != 1) out += "\x1b[?25h";
  s.cursorShown = 1;
}

void EmitPalette(TerminalState& s, const pc::FrameView& view, std::string& out) {
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = Rgb8(view.dac, view.paletteMap[i]);
    if (s.paletteKnown && s.palette[i] == rgb) continue;
    static const char* kHex = "0123456789abcdef";
    out += "\x1b]4;";
    AppendNumber(out, static_cast<uint32_t>(i));
    out += ";rgb:";
    for (int shift = 16; shift >= 0; shift -= 8) {
      out += kHex[rgb >> (shift + 4) & 0xF];
      out += kHex[rgb >> shift & 0xF];
      if (shift) out += '/';
    }
    out += "\x1b\\";
    s.palette[i] = rgb;
  }
  s.paletteKnown = true;
}

}  // namespace

void Invalidate(TerminalState& state) {
  state = TerminalState{};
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
      ink[i] = mode == ColorMode::kIndexed ? NearestIndexed(rgb) : rgb;
    }
  }
  const bool blinkOff = (view.frame / kBlinkFrames) % 2 == 1;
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
        if (attr & 0x80) {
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

void RenderFrame(TerminalState& state, const pc::FrameView& view, const Capabilities& caps,
                 std::string& out) {
  std::array<Cell, kCells> want;
  BuildCells(view, caps.color, want, state.blinking);
  std::string body;
  if (caps.color == ColorMode::kPalette) EmitPalette(state, view, body);
  bool cellsChange = false;
  for (int i = 0; i < kCells && !cellsChange; ++i) cellsChange = !Same(want[i], state.cells[i]);
  if (cellsChange) {
    if (!caps.syncOutput && state.cursorShown == 1) {
      body += "\x1b[?25l";
      state.cursorShown = 0;
    }
    const Move move = caps.scrollRegion ? FindMove(state, want) : Move{};
    if (move.last >= move.first) {
      TerminalState scrolled = state;
      std::string viaScroll;
      ApplyMove(scrolled, move, viaScroll);
      EmitCells(scrolled, want, caps.color, viaScroll);
      std::string direct;
      EmitCells(state, want, caps.color, direct);
      if (viaScroll.size() < direct.size()) {
        state = scrolled;
        body += viaScroll;
      } else {
        body += direct;
      }
    } else {
      EmitCells(state, want, caps.color, body);
    }
  }
  EmitCursor(state, view, body);
  if (body.empty()) return;
  if (caps.syncOutput) out += "\x1b[?2026h";
  out += body;
  if (caps.syncOutput) out += "\x1b[?2026l";
}

size_t NaiveRepaintBytes(const pc::FrameView& view) {
  std::array<Cell, kCells> cells;
  bool blinking = false;
  BuildCells(view, ColorMode::kTrueColor, cells, blinking);
  size_t total = 3;  // home
  const uint32_t black = 0;
  for (const Cell& c : cells) {
    std::string sgr = "\x1b[";
    AppendColour(sgr, c.fg == kAny ? black : c.fg, false, ColorMode::kTrueColor);
    sgr += ';';
    AppendColour(sgr, c.bg == kAny ? black : c.bg, true, ColorMode::kTrueColor);
    sgr += 'm';
    total += sgr.size() + GlyphLength(c.ch);
  }
  return total;
}

std::string TooSmallMessage(int cols, int rows) {
  std::string out = "\x1b[0m\x1b[2J";
  if (cols < 1 || rows < 1) return out;
  const std::string paragraphs[] = {
      "The window must be at least 80x25.",
      "It is " + std::to_string(cols) + "x" + std::to_string(rows) +
          " now: make it larger and the issue comes back.",
  };
  std::vector<std::string> lines;
  for (const std::string& text : paragraphs) {
    std::string line;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find(' ', pos);
      if (end == std::string::npos) end = text.size();
      std::string word = text.substr(pos, end - pos);
      pos = end + 1;
      while (static_cast<int>(word.size()) > cols) {
        if (!line.empty()) lines.push_back(std::move(line));
        line.clear();
        lines.push_back(word.substr(0, static_cast<size_t>(cols)));
        word.erase(0, static_cast<size_t>(cols));
      }
      if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > cols) {
        lines.push_back(std::move(line));
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += word;
    }
    if (!line.empty()) lines.push_back(std::move(line));
  }
  for (int i = 0; i < static_cast<int>(lines.size()) && i < rows; ++i) {
    out += "\x1b[";
    AppendNumber(out, static_cast<uint32_t>(i + 1));
    out += ";1H";
    out += lines[i];
  }
  return out;
}

std::string ClosingRows(const pc::FrameView& view, int rows, ColorMode mode) {
  std::array<Cell, kCells> cells;
  bool blinking = false;
  pc::FrameView steady = view;
  steady.frame = 0;  // the lines left behind show their characters, whatever the blink phase
  BuildCells(steady, mode, cells, blinking);
  const uint32_t black = mode == ColorMode::kIndexed ? NearestIndexed(0) : 0;
  std::string out;
  TerminalState pen;
  for (int row = 0; row < std::min(rows, kRows); ++row) {
    const Cell* line = &cells[row * kColumns];
    int used = kColumns;
    while (used > 0 && line[used - 1].ch == 0x20 && line[used - 1].bg == black) --used;
    for (int col = 0; col < used; ++col) {
      SetPen(pen, line[col].fg, line[col].bg, mode, out);
      pc::AppendCp437AsUtf8(out, line[col].ch);
    }
    if (pen.penFg != kUnknown || pen.penBg != kUnknown) out += "\x1b[0m";
    pen = TerminalState{};
    out += "\r\n";
  }
  return out;
}

}  // namespace terminal
