// What the page says of its screen: the rows of new text, or the cells a colour change made
// stand out.
#include "hosts/web/speech.h"

#include <algorithm>
#include <array>
#include <vector>

#include "console/pc/cp437.h"

namespace web {

namespace {

constexpr int kRows = pc::kTextRows;
constexpr int kColumns = pc::kTextColumns;

uint8_t Char(Screen s, int row, int col) {
  return s[static_cast<size_t>(row * pc::kTextRowBytes + col * 2)];
}
uint8_t Attr(Screen s, int row, int col) {
  return s[static_cast<size_t>(row * pc::kTextRowBytes + col * 2 + 1)];
}

// Whether row `a` of `x` shows the same characters as row `b` of `y`.
bool SameText(Screen x, int a, Screen y, int b) {
  for (int c = 0; c < kColumns; ++c) {
    if (Char(x, a, c) != Char(y, b, c)) return false;
  }
  return true;
}

// A letter or a digit, in English or one of code page 437's accented letters.
bool IsWordChar(uint8_t ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
         (ch >= 0x80 && ch <= 0xA5);
}

bool HasWord(Screen s, int row, int from = 0, int to = kColumns - 1) {
  for (int c = from; c <= to; ++c) {
    if (IsWordChar(Char(s, row, c))) return true;
  }
  return false;
}

// Shading, lines and blocks: what the screen draws with rather than writes.
bool IsGraphic(uint8_t ch) {
  return ch >= 0xB0 && ch <= 0xDF;
}

// Cells `from` to `to` of a row as UTF-8 words: graphics and runs of blanks as one blank, none
// around them, and only the runs of other characters that hold a letter or a digit (a
// background's dots and stars, a frame's corners are no words).
std::string CellsText(Screen s, int row, int from, int to) {
  std::string text;
  int c = from;
  while (c <= to) {
    auto blank = [&](int at) {
      const uint8_t ch = Char(s, row, at);
      return ch == ' ' || ch == 0 || ch == 0xFF || IsGraphic(ch);
    };
    if (blank(c)) {
      ++c;
      continue;
    }
    const int start = c;
    while (c <= to && !blank(c)) ++c;
    if (!HasWord(s, row, start, c - 1)) continue;
    if (!text.empty()) text += ' ';
    for (int k = start; k < c; ++k) pc::AppendCp437AsUtf8(text, Char(s, row, k));
  }
  return text;
}

void AddLine(std::string& out, const std::string& line) {
  if (line.empty()) return;
  if (!out.empty()) out += '\n';
  out += line;
}

// Rows `from` to `to` of `s`, those that hold words.
std::string RowsText(Screen s, int from, int to) {
  std::string out;
  for (int r = from; r <= to; ++r) {
    if (HasWord(s, r)) AddLine(out, CellsText(s, r, 0, kColumns - 1));
  }
  return out;
}

// New text: when rows `lo` to `hi` (the first and last that changed) are the old ones moved by
// k rows, only the k that came in are new; otherwise the whole screen is.
std::string NewText(Screen said, Screen now, int lo, int hi) {
  for (int k = 1; k <= hi - lo; ++k) {
    // The rows that stayed in view must include some words, or blank rows would match
    // blank rows of a screen that has nothing to do with the old one.
    bool up = true, down = true, upWords = false, downWords = false;
    for (int r = lo; r <= hi - k; ++r) {
      // Moved up (a page scrolled on): row r shows what row r + k showed.
      if (down && !SameText(now, r, said, r + k)) down = false;
      downWords = downWords || HasWord(now, r);
      // Moved down (scrolled back): row r + k shows what row r showed.
      if (up && !SameText(now, r + k, said, r)) up = false;
      upWords = upWords || HasWord(now, r + k);
    }
    if (down && downWords) return RowsText(now, hi - k + 1, hi);
    if (up && upWords) return RowsText(now, lo, lo + k - 1);
  }
  return RowsText(now, 0, kRows - 1);
}

// How many cells of `s` have each attribute.
std::array<int, 256> Uses(Screen s) {
  std::array<int, 256> uses{};
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) ++uses[Attr(s, r, c)];
  }
  return uses;
}

// A run of cells on one row, and how rare its rarest attribute is on the screen.
struct Run {
  int row, from, to, rarity;
};

// Only colours changed: the changed cells that now stand out, those of the runs of changed
// cells (a row may hold several items, a countdown's positions) whose new attributes are the
// rarest on the screen: the item lit, not the one it left.
std::string StandingOut(Screen said, Screen now) {
  const std::array<int, 256> uses = Uses(now);
  std::vector<Run> runs;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      if (Attr(now, r, c) == Attr(said, r, c)) continue;
      Run run{r, c, c, uses[Attr(now, r, c)]};
      while (c + 1 < kColumns && Attr(now, r, c + 1) != Attr(said, r, c + 1)) {
        ++c;
        run.rarity = std::min(run.rarity, uses[Attr(now, r, c)]);
      }
      run.to = c;
      runs.push_back(run);
    }
  }
  int rarest = kRows * kColumns + 1;
  for (const Run& run : runs) {
    if (HasWord(now, run.row, run.from, run.to)) rarest = std::min(rarest, run.rarity);
  }
  std::string out;
  for (const Run& run : runs) {
    if (run.rarity != rarest || !HasWord(now, run.row, run.from, run.to)) continue;
    AddLine(out, CellsText(now, run.row, run.from, run.to));
  }
  return out;
}

}  // namespace

std::string WhatToSay(Screen said, Screen now) {
  int lo = -1, hi = -1;
  bool coloured = false;
  for (int r = 0; r < kRows; ++r) {
    if (!SameText(said, r, now, r)) {
      if (lo < 0) lo = r;
      hi = r;
    }
    for (int c = 0; c < kColumns && !coloured; ++c) coloured = Attr(said, r, c) != Attr(now, r, c);
  }
  if (lo >= 0) return NewText(said, now, lo, hi);
  if (coloured) return StandingOut(said, now);
  return "";
}

}  // namespace web
