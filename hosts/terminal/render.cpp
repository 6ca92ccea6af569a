// The damage-diff renderer. Colours are resolved once per frame for the 16 attribute colours,
// cells are compared with what the terminal shows, and only the differences are written: a
// cursor move only where the next changed cell is not where the cursor already stands, an SGR
// only where the colours differ from the current pen. Blank glyphs need no foreground and the
// full block no background, so those cells never force a colour change. The terminal is one
// grid of cells, the picture in its middle and black blanks around it, so a resize, a scroll
// or a sideways move that disturbs the margin is repaired by the same diff as the picture.
#include "hosts/terminal/render.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/pc/cp437.h"
#include "console/pc/hardware.h"

namespace terminal {

namespace {

using sgr::AppendNumber;
using sgr::kAny;
using sgr::kCubeBlack;

constexpr uint32_t kTextCells = pc::kTextBufferCells;
constexpr int kMaxShift = 16;  // the widest sideways move of a row looked for

// The black of the margin around the picture, as the colour mode writes it (in palette mode
// the cube's black, which no fade touches).
uint32_t MarginInk(ColorMode mode) {
  switch (mode) {
    case ColorMode::kTrueColor:
    case ColorMode::kAnsi16:
      return 0;
    case ColorMode::kIndexed:
      return 16;
    case ColorMode::kPalette:
      return kCubeBlack;
  }
  return 0;
}

// The desired cell against the shown one: a colour the glyph does not show may differ.
bool Same(const Cell& want, const Cell& shown) {
  return want.ch == shown.ch && (want.fg == kAny || want.fg == shown.fg) &&
         (want.bg == kAny || want.bg == shown.bg);
}

int NumberLength(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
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
  } else if (s.cursorRow >= 0 && row == s.cursorRow + 1 && col == s.cursorCol) {
    // A line feed moves straight down; the scroll region is always the whole screen here,
    // so it scrolls nothing above the last row.
    out += '\n';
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
  const char32_t cp = sgr::IsBlankGlyph(ch) ? U' ' : pc::Cp437ToUnicode(ch);
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
}

void PutCell(TerminalState& s, int index, const Cell& want, ColorMode mode, std::string& out) {
  sgr::SetPen(s.pen, want.fg, want.bg, mode, out);
  pc::AppendCp437AsUtf8(out, want.ch);
  s.cells[index] = want;
  if (++s.cursorCol >= s.cols) {
    // With autowrap off the cursor sticks at the last column; not every terminal agrees on
    // where it stands, so the next move is absolute.
    s.cursorRow = -1;
    s.cursorCol = -1;
  }
}

// A blank the terminal makes by itself (scrolled or shifted in): with back colour erase it
// takes the pen's background, otherwise nothing is known of it.
Cell TerminalBlank(const TerminalState& s, const Capabilities& caps) {
  if (!caps.backColorErase || s.pen.bg == kUnknown) return Cell{};
  return Cell{0x20, kUnknown, s.pen.bg};
}

// Before the terminal blanks cells, the pen's background is set to what the first of them
// should show, so that with back colour erase they come out right.
void PenForBlanks(TerminalState& s, const Cell& want, const Capabilities& caps, std::string& out) {
  if (caps.backColorErase && want.bg != kAny) sgr::SetPen(s.pen, kAny, want.bg, caps.color, out);
}

// Writes every cell that differs from the terminal. A short stretch of unchanged cells that
// the current pen can write is rewritten rather than stepped over when that is shorter.
void EmitCells(TerminalState& s, const std::vector<Cell>& want, ColorMode mode, std::string& out) {
  for (int row = 0; row < s.rows; ++row) {
    const int base = row * s.cols;
    for (int col = 0; col < s.cols; ++col) {
      const Cell& w = want[base + col];
      if (Same(w, s.cells[base + col])) continue;
      if (s.cursorRow == row && s.cursorCol >= 0 && s.cursorCol < col && col - s.cursorCol <= 4) {
        size_t fill = 0;
        bool penFits = true;
        for (int c = s.cursorCol; c < col && penFits; ++c) {
          const Cell& g = want[base + c];
          penFits = (g.fg == kAny || g.fg == s.pen.fg) && (g.bg == kAny || g.bg == s.pen.bg);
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

uint64_t RowHash(const Cell* cells, int cols) {
  uint64_t h = 1469598103934665603ull;
  for (int c = 0; c < cols; ++c) {
    const uint64_t v = static_cast<uint64_t>(cells[c].ch) << 56 ^
                       static_cast<uint64_t>(cells[c].fg) << 24 ^ cells[c].bg;
    h = (h ^ v) * 1099511628211ull;
  }
  return h;
}

bool RowsSame(const Cell* want, const Cell* shown, int cols) {
  for (int c = 0; c < cols; ++c) {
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

Move FindMove(const TerminalState& s, const std::vector<Cell>& want) {
  const int rows = s.rows, cols = s.cols;
  std::vector<uint64_t> wantHash(rows), shownHash(rows);
  std::vector<bool> settled(rows);
  for (int r = 0; r < rows; ++r) {
    wantHash[r] = RowHash(&want[r * cols], cols);
    shownHash[r] = RowHash(&s.cells[r * cols], cols);
    settled[r] = wantHash[r] == shownHash[r];
  }
  Move best;
  int bestScore = 1;
  for (int shift = -(rows - 1); shift < rows; ++shift) {
    if (shift == 0) continue;
    int runStart = -1, score = 0;
    for (int r = 0; r <= rows; ++r) {
      const int from = r + shift;
      const bool match = r < rows && from >= 0 && from < rows && wantHash[r] == shownHash[from];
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
    if (!RowsSame(&want[r * cols], &s.cells[(r + best.shift) * cols], cols)) return Move{};
  }
  return best;
}

// Scrolls the band inside a scroll region and records what moved.
void ApplyMove(TerminalState& s, const Move& m, const std::vector<Cell>& want,
               const Capabilities& caps, std::string& out) {
  const int top = m.shift > 0 ? m.first : m.first + m.shift;
  const int bottom = m.shift > 0 ? m.last + m.shift : m.last;
  const int n = std::abs(m.shift);
  const int cols = s.cols;
  const int firstNew = m.shift > 0 ? bottom + 1 - n : top;
  PenForBlanks(s, want[firstNew * cols], caps, out);
  out += "\x1b[";
  AppendNumber(out, static_cast<uint32_t>(top + 1));
  out += ';';
  AppendNumber(out, static_cast<uint32_t>(bottom + 1));
  out += "r\x1b[";
  if (n > 1) AppendNumber(out, static_cast<uint32_t>(n));
  out += m.shift > 0 ? 'S' : 'T';
  out += "\x1b[r";
  Cell* cells = s.cells.data();
  const size_t bandCells = static_cast<size_t>(bottom - top + 1 - n) * cols;
  const Cell blank = TerminalBlank(s, caps);
  if (m.shift > 0) {
    std::copy_n(&cells[(top + n) * cols], bandCells, &cells[top * cols]);
  } else {
    std::copy_backward(&cells[top * cols], &cells[top * cols + bandCells],
                       &cells[top * cols + bandCells + static_cast<size_t>(n) * cols]);
  }
  std::fill_n(&cells[firstNew * cols], static_cast<size_t>(n) * cols, blank);
  // Setting the margins homes the cursor.
  s.cursorRow = 0;
  s.cursorCol = 0;
}

// What a sideways move of a row does in the terminal: `shift` > 0 inserts that many blanks
// at `col` (ICH), pushing the rest of the line right and off its end; `shift` < 0 deletes
// that many cells at `col` (DCH), pulling the rest left and blanking the line's end.
void ShiftRow(Cell* row, int cols, int col, int shift, const Cell& blank) {
  const int n = std::min(std::abs(shift), cols - col);
  if (shift > 0) {
    std::copy_backward(row + col, row + cols - n, row + cols);
    std::fill_n(row + col, n, blank);
  } else {
    std::copy(row + col + n, row + cols, row + col);
    std::fill_n(row + cols - n, n, blank);
  }
}

int Mismatches(const Cell* want, const Cell* shown, int cols) {
  int n = 0;
  for (int c = 0; c < cols; ++c) n += !Same(want[c], shown[c]);
  return n;
}

// The cells of a row left to rewrite after ShiftRow(shown, ..., col, shift, blank), counted
// without making the row; the count stops once it reaches `stop`.
int MismatchesAfterShift(const Cell* want, const Cell* shown, int cols, int col, int shift,
                         const Cell& blank, int stop) {
  const int n = std::min(std::abs(shift), cols - col);
  int count = 0;
  for (int c = col; c < cols && count < stop; ++c) {
    const Cell* was;
    if (shift > 0) {
      was = c < col + n ? &blank : &shown[c - n];
    } else {
      was = c >= cols - n ? &blank : &shown[c + n];
    }
    count += !Same(want[c], *was);
  }
  return count;
}

// The sideways move that leaves the fewest cells of a picture row to rewrite, or 0. The
// slides move each row one cell a frame; a link that skips frames sees moves of a few.
int FindShift(const TerminalState& s, const std::vector<Cell>& want, int row, int col0,
              const Cell& blank) {
  const int cols = s.cols;
  const Cell* w = &want[row * cols];
  const Cell* shown = &s.cells[row * cols];
  const int before = Mismatches(w + col0, shown + col0, cols - col0);
  if (before < 4) return 0;
  bool sameGlyphs = true;
  for (int c = col0; c < col0 + kColumns && sameGlyphs; ++c) sameGlyphs = w[c].ch == shown[c].ch;
  if (sameGlyphs) return 0;              // a change of colours only: nothing moved
  int best = 0, bestCount = before - 3;  // a move must save more than it costs
  for (int shift = -kMaxShift; shift <= kMaxShift; ++shift) {
    if (shift == 0) continue;
    const int count = MismatchesAfterShift(w, shown, cols, col0, shift, blank, bestCount);
    if (count < bestCount) {
      bestCount = count;
      best = shift;
    }
  }
  return best;
}

void ApplyShift(TerminalState& s, const std::vector<Cell>& want, int row, int col0, int shift,
                const Capabilities& caps, std::string& out) {
  const int cols = s.cols;
  const int blankAt = shift > 0 ? col0 : cols - 1;
  MoveCursor(s, row, col0, out);
  PenForBlanks(s, want[row * cols + blankAt], caps, out);
  out += "\x1b[";
  if (std::abs(shift) > 1) AppendNumber(out, static_cast<uint32_t>(std::abs(shift)));
  out += shift > 0 ? '@' : 'P';
  ShiftRow(&s.cells[row * cols], cols, col0, shift, TerminalBlank(s, caps));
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
      if (sgr::SourceRow(t, view.charHeight) == srcRow) row = t;
    }
  }
  if (row < 0) {
    if (s.cursorShown != 0) out += "\x1b[?25l";
    s.cursorShown = 0;
    return;
  }
  MoveCursor(s, OriginRow(s) + row, OriginCol(s) + col, out);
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
    const uint32_t rgb = sgr::Rgb8(view.dac, view.paletteMap[i]);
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

// The whole terminal as it should be: black blanks, and the picture in the middle.
void BuildGrid(const TerminalState& s, const pc::FrameView& view, ColorMode mode,
               std::vector<Cell>& grid, bool& blinking) {
  std::array<Cell, kCells> picture;
  sgr::BuildCells(view, mode, picture, blinking);
  grid.assign(static_cast<size_t>(s.cols) * s.rows, Cell{0x20, kAny, MarginInk(mode)});
  const int r0 = OriginRow(s), c0 = OriginCol(s);
  for (int r = 0; r < kRows; ++r) {
    std::copy_n(&picture[r * kColumns], kColumns, &grid[(r0 + r) * s.cols + c0]);
  }
}

// The bytes that bring the cells from `s` to `want`: straight, or after moving a band of
// rows up or down and picture rows sideways, whichever is shorter.
void EmitChanges(TerminalState& s, const std::vector<Cell>& want, const Capabilities& caps,
                 std::string& out) {
  TerminalState moved = s;
  std::string viaMoves;
  bool anyMove = false;
  if (caps.scrollRegion) {
    const Move move = FindMove(moved, want);
    if (move.last >= move.first) {
      ApplyMove(moved, move, want, caps, viaMoves);
      anyMove = true;
    }
  }
  if (caps.insertDelete) {
    const int r0 = OriginRow(s), c0 = OriginCol(s);
    for (int r = r0; r < r0 + kRows; ++r) {
      const int shift = FindShift(moved, want, r, c0, TerminalBlank(moved, caps));
      if (shift == 0) continue;
      ApplyShift(moved, want, r, c0, shift, caps, viaMoves);
      anyMove = true;
    }
  }
  if (!anyMove) {
    EmitCells(s, want, caps.color, out);
    return;
  }
  EmitCells(moved, want, caps.color, viaMoves);
  std::string direct;
  TerminalState straight = s;
  EmitCells(straight, want, caps.color, direct);
  if (viaMoves.size() < direct.size()) {
    s = std::move(moved);
    out += viaMoves;
  } else {
    s = std::move(straight);
    out += direct;
  }
}

}  // namespace

void Invalidate(TerminalState& state) {
  Invalidate(state, state.cols, state.rows);
}

void Invalidate(TerminalState& state, int cols, int rows) {
  state = TerminalState{};
  state.cols = std::max(cols, kColumns);
  state.rows = std::max(rows, kRows);
  state.cells.assign(static_cast<size_t>(state.cols) * state.rows, Cell{});
}

int OriginRow(const TerminalState& state) {
  return std::max(state.rows - kRows, 0) / 2;
}

int OriginCol(const TerminalState& state) {
  return std::max(state.cols - kColumns, 0) / 2;
}

void RenderFrame(TerminalState& state, const pc::FrameView& view, const Capabilities& caps,
                 std::string& out) {
  if (state.cells.size() != static_cast<size_t>(state.cols) * state.rows) {
    Invalidate(state, state.cols, state.rows);
  }
  std::vector<Cell> want;
  BuildGrid(state, view, caps.color, want, state.blinking);
  std::string body;
  if (caps.color == ColorMode::kPalette) EmitPalette(state, view, body);
  const size_t paletteBytes = body.size();
  bool cellsChange = false;
  for (size_t i = 0; i < want.size() && !cellsChange; ++i)
    cellsChange = !Same(want[i], state.cells[i]);
  if (cellsChange) {
    if (!caps.syncOutput && state.cursorShown == 1) {
      body += "\x1b[?25l";
      state.cursorShown = 0;
    }
    EmitChanges(state, want, caps, body);
  }
  EmitCursor(state, view, body);
  if (body.empty()) return;
  if (body.size() == paletteBytes && !caps.syncOutput) {
    // Nothing but palette entries: a cursor move to where the cursor stands follows them.
    const int row = state.cursorRow, col = state.cursorCol;
    state.cursorRow = state.cursorCol = -1;
    MoveCursor(state, std::max(row, 0), std::max(col, 0), body);
  }
  if (caps.syncOutput) out += "\x1b[?2026h";
  out += body;
  if (caps.syncOutput) out += "\x1b[?2026l";
}

size_t NaiveRepaintBytes(const pc::FrameView& view) {
  std::array<Cell, kCells> cells;
  bool blinking = false;
  sgr::BuildCells(view, ColorMode::kTrueColor, cells, blinking);
  size_t total = 3;  // home
  const uint32_t black = 0;
  for (const Cell& c : cells) {
    std::string seq = "\x1b[";
    sgr::AppendColour(seq, c.fg == kAny ? black : c.fg, false, ColorMode::kTrueColor);
    seq += ';';
    sgr::AppendColour(seq, c.bg == kAny ? black : c.bg, true, ColorMode::kTrueColor);
    seq += 'm';
    total += seq.size() + GlyphLength(c.ch);
  }
  return total;
}

std::string TooSmallMessage(int cols, int rows) {
  std::string out = "\x1b[0m\x1b[2J";
  if (cols < 1 || rows < 1) return out;
  const std::string paragraphs[] = {
      "The window must be at least 80x25.",
      "It is " + std::to_string(cols) + "x" + std::to_string(rows) +
          " now: make it larger and the issue goes on from where it stood.",
      "To leave: Ctrl-C twice, or Ctrl-\\ once.",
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

}  // namespace terminal
