// The record every importer of the kit gives back. No importer throws; callers test `Ok()`.
//
// What an Art holds:
// - `columns` and `rows`: the picture, RowCount() rows of `columns` cells, each cell a
//   character byte and an attribute byte (RowBytes() = 2 * columns bytes a row). Art is as
//   wide as its maker drew it (SAUCE width, XBin header, BIN's given width): 80 by default,
//   anything from 1 to kMaxColumns. `Row(r)` points at row r; `ScreenRows(first)` gives the
//   rows as the magazine holds them, 80 cells from column `first` (blank past the art's edge).
// - `errors`: every fault that stopped the import, in the order met, at most kMaxErrors
//   (`moreErrors` counts those left out). `Ok()` is "no error"; `Error()` is the first
//   error's text for callers that say one thing. When there is an error, `rows` may be empty
//   or partial and must not be used. `warnings`: what was read in a way the file may not have
//   meant, or what the display may not show as drawn (each with its place).
// - A message's place: `line` and `column` from 1 in the source text (0 when it has none);
//   with `cell` set they are the row and column of the picture's cell instead (binary
//   formats, which have no lines).
// - How the file wants to be shown: `ice` (attribute bit 7 is a bright background, not blink:
//   the SAUCE flag, ESC[?33h, XBin's non-blink flag, always for ADF/IDF/TND), `letterSpacing`
//   and `aspect` (SAUCE flags), `fontName` (SAUCE TInfoS, as written), `palette` (its own 16
//   colours, when it carries them), `font` (its own 8xN font of 256 or 512 glyphs, when it
//   carries one; with 512, attribute bit 3 picks the second half and the foreground has 8
//   colours), `trueColour` (24-bit colours were met; each cell holds the nearest of the 16, and
//   a warning names the first place).
// - The SAUCE texts: `hasSauce`, `title`, `author`, `group`, `comments`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/pc/hardware.h"

namespace importer {

constexpr int kColumns = pc::kTextColumns;    // cells in a screen row of the magazine
constexpr int kRowBytes = pc::kTextRowBytes;  // bytes of an 80-column row
constexpr uint8_t kBlankCharacter = ' ';      // what an untouched cell holds
constexpr uint8_t kBlankAttribute = 0x07;     // light grey on black
// The tallest picture any importer makes, and so the tallest the kit packs or draws: 25,000
// rows, 400,000 scan lines (540,000 stretched to the DOS aspect, still inside the million lines
// a PNG reader takes by default). The longest ANSI files run to a few thousand rows and a
// megabyte of plain 80-column text to about 13,000; a source that reaches further is a cursor
// move gone wrong, and is refused before any row is made for it.
constexpr int kMaxRows = 25'000;
// The widest: the widest art of the scene runs to a few hundred columns; 1,000 keeps the
// tallest and widest picture at 50 MB of cells.
constexpr int kMaxColumns = 1'000;
constexpr int kMaxErrors = 100;  // errors kept of one source; the rest are counted
constexpr uint8_t kBlinkBit = pc::kAttributeBlink;  // blink, or bright background

// The width of a character cell the art was drawn for, from the SAUCE letter-spacing bits.
enum class LetterSpacing : uint8_t {
  kNoPreference,  // no SAUCE record, or it has no preference
  kEightDots,
  kNineDots,
};

// The shape of a pixel the art was drawn for, from the SAUCE aspect-ratio bits.
enum class AspectRatio : uint8_t {
  kNoPreference,
  kLegacy,  // drawn on a 4:3 monitor: pixels taller than wide
  kSquare,  // drawn for square pixels
};

// Something about a source, at its place in the source when it has one.
struct ImportMessage {
  std::string text;
  int line = 0;       // from 1; 0 when the message is about the whole file
  int column = 0;     // a character of the line, from 1; 0 when it has none
  bool cell = false;  // line and column are a row and column of the picture
};
using ImportWarning = ImportMessage;

// A font the file carries: `count` glyphs of 8 dots by `height` lines, glyph c at
// c * height, bit 7 the leftmost dot.
struct ArtFont {
  int height = 16;  // 1 to 32
  int count = 256;  // 256 or 512
  std::vector<uint8_t> glyphs;
};

using ArtPalette = std::array<uint32_t, 16>;  // 0xRRGGBB by colour number

struct Art {
  int columns = kColumns;
  std::vector<uint8_t> rows;  // RowCount() rows of RowBytes() bytes
  bool ice = false;           // attribute bit 7 means a bright background, not blink
  LetterSpacing letterSpacing = LetterSpacing::kNoPreference;
  AspectRatio aspect = AspectRatio::kNoPreference;
  std::string fontName;  // the SAUCE font name, "" when none is given
  std::optional<ArtPalette> palette;
  std::optional<ArtFont> font;
  bool trueColour = false;
  bool hasSauce = false;
  std::string title;  // from the SAUCE record, blanks and NULs trimmed
  std::string author;
  std::string group;
  std::vector<std::string> comments;  // the COMNT lines, trimmed
  std::vector<ImportMessage> warnings;
  std::vector<ImportMessage> errors;
  int moreErrors = 0;  // errors met past kMaxErrors

  bool Ok() const { return errors.empty(); }
  std::string Error() const { return errors.empty() ? std::string() : errors.front().text; }
  void AddError(std::string text, int line = 0, int column = 0, bool cell = false) {
    if (errors.size() < static_cast<size_t>(kMaxErrors)) {
      errors.push_back({std::move(text), line, column, cell});
    } else {
      ++moreErrors;
    }
  }
  void AddWarning(std::string text, int line = 0, int column = 0, bool cell = false) {
    warnings.push_back({std::move(text), line, column, cell});
  }
  int RowBytes() const { return columns * 2; }
  int RowCount() const { return columns > 0 ? static_cast<int>(rows.size() / RowBytes()) : 0; }
  const uint8_t* Row(int r) const { return rows.data() + static_cast<size_t>(r) * RowBytes(); }
  uint8_t* Row(int r) { return rows.data() + static_cast<size_t>(r) * RowBytes(); }
  // The rows as 80-column screen rows, from column `first` (from 0): cells past the art's
  // right edge are blank.
  std::vector<uint8_t> ScreenRows(int first = 0) const;
};

// A blank row of `columns` cells: spaces on attribute 7.
inline void AppendBlankRow(std::vector<uint8_t>& rows, int columns = kColumns) {
  for (int c = 0; c < columns; ++c) {
    rows.push_back(kBlankCharacter);
    rows.push_back(kBlankAttribute);
  }
}

inline std::vector<uint8_t> Art::ScreenRows(int first) const {
  if (columns == kColumns && first == 0) return rows;
  std::vector<uint8_t> out;
  const int count = RowCount();
  out.reserve(static_cast<size_t>(count) * kRowBytes);
  for (int r = 0; r < count; ++r) {
    const uint8_t* row = Row(r);
    for (int c = first; c < first + kColumns; ++c) {
      if (c >= 0 && c < columns) {
        out.push_back(row[c * 2]);
        out.push_back(row[c * 2 + 1]);
      } else {
        out.push_back(kBlankCharacter);
        out.push_back(kBlankAttribute);
      }
    }
  }
  return out;
}

}  // namespace importer
