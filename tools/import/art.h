// The record every importer of the kit gives back: a body of 160-byte screen rows (character,
// attribute) and what the source said about how it wants to be shown, or an error that names
// what was wrong and where. No importer throws; callers test `Ok()`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/pc/hardware.h"

namespace importer {

constexpr int kColumns = pc::kTextColumns;    // cells in a screen row
constexpr int kRowBytes = pc::kTextRowBytes;  // a cell is a character byte and an attribute byte
constexpr uint8_t kBlankCharacter = ' ';      // what an untouched cell holds
constexpr uint8_t kBlankAttribute = 0x07;     // light grey on black
// The tallest picture any importer makes, and so the tallest the kit packs or draws: 25,000
// rows, 400,000 scan lines (540,000 stretched to the DOS aspect, still inside the million lines
// a PNG reader takes by default). The longest ANSI files run to a few thousand rows and a
// megabyte of plain 80-column text to about 13,000; a source that reaches further is a cursor
// move gone wrong, and is refused before any row is made for it.
constexpr int kMaxRows = 25'000;
constexpr uint8_t kBlinkBit = pc::kAttributeBlink;  // blink, or bright background

// The width of a character cell the art was drawn for, from the SAUCE letter-spacing bits.
enum class LetterSpacing : uint8_t {
  kNoPreference,  // no SAUCE record, or it has no preference
  kEightDots,
  kNineDots,
};

// Something that was wrong in a source but did not stop the import, at its place in the source
// when it has one.
struct ImportWarning {
  std::string text;
  int line = 0;    // from 1; 0 when the warning is about the whole file
  int column = 0;  // a character of the line, from 1; 0 when it has none
};

struct Art {
  std::vector<uint8_t> rows;  // RowCount() rows of kRowBytes bytes
  bool ice = false;           // attribute bit 7 means a bright background, not blink
  LetterSpacing letterSpacing = LetterSpacing::kNoPreference;
  bool hasSauce = false;
  std::string title;  // from the SAUCE record, blanks and NULs trimmed
  std::string author;
  std::string group;
  std::vector<std::string> comments;  // the COMNT lines, trimmed
  std::vector<ImportWarning> warnings;
  std::string error;    // empty when the import succeeded
  int errorLine = 0;    // the source line of the error, from 1, when it has one
  int errorColumn = 0;  // its column (a character of the line), from 1, when it has one

  bool Ok() const { return error.empty(); }
  int RowCount() const { return static_cast<int>(rows.size() / kRowBytes); }
};

// A blank row: kColumns spaces on attribute 7.
inline void AppendBlankRow(std::vector<uint8_t>& rows) {
  for (int c = 0; c < kColumns; ++c) {
    rows.push_back(kBlankCharacter);
    rows.push_back(kBlankAttribute);
  }
}

}  // namespace importer
