// ANSI art as the scene writes it, in and out. The importer plays the file onto an 80-column
// canvas that grows downwards as the art reaches new rows: code page 437 characters, CR, LF,
// tabs, the CSI cursor moves, save and restore, erases and colours, wrapping at column 80 and
// stopping at the 0x1A end-of-file mark. The exporter writes rows back out so that importing
// its output gives the same rows again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/import/art.h"

namespace importer {

struct AnsiOptions {
  int maxRows = kMaxRows;    // writing below this row is an error, so no file can eat memory
  int columns = 0;           // the width; 0 takes the SAUCE record's, else 80
  bool ignoreSauce = false;  // take nothing from the SAUCE record but its place
  bool detectUtf8 = true;    // a file that is UTF-8 is read as UTF-8; else code page 437 always
};

// The kinds of text the player reads: ANSI escape sequences, PCBoard's @ codes, or neither
// (plain text, where ESC and @ are characters like any other).
enum class TextDialect : uint8_t { kAnsi, kPcBoard, kPlain };

// The rows the art reaches (at least one); blank cells are spaces on attribute 7. The SAUCE
// record gives the width (1 to kMaxColumns; 0 for 80), the iCE, letter-spacing and aspect
// flags, the font name, the title, author and comments; a record with a fault is ignored with a
// warning. ESC[?33h switches to iCE colours. A file that is UTF-8 is read as UTF-8 (source
// text.h). What DOS would read in a way the file may not mean is a warning at its place, the
// first of each kind with how many there were: a tab past the last tab stop (it goes on to the
// next line), a 24-bit colour (the nearest of the 16), a file that ends inside an escape
// sequence (imported up to that point), lines that end in CR alone (each CR returns to
// column 1 of the same row, as on DOS).
// Unknown sequences are skipped.
Art ImportAnsi(std::span<const uint8_t> bytes, const AnsiOptions& options = {});

// The player behind ImportAnsi, ImportPcBoard and ImportPlainText, in one of its dialects.
Art PlayText(std::span<const uint8_t> bytes, TextDialect dialect, const AnsiOptions& options);

struct ExportOptions {
  std::string title;  // SAUCE fields; longer texts are cut to the field
  std::string author;
  std::string group;
  std::string date;  // CCYYMMDD
  bool ice = false;  // say in the record that bit 7 is a bright background
  LetterSpacing letterSpacing = LetterSpacing::kNoPreference;
  std::vector<std::string> comments;
};

struct Exported {
  std::vector<uint8_t> bytes;
  std::string error;
  bool Ok() const { return error.empty(); }
};

// `rows` as ANSI: one SGR reset, then each row's cells up to its last non-blank one, runs of
// blank cells as cursor moves, colours as SGR (bold for a bright foreground, blink for bit 7),
// the 0x1A mark and a SAUCE record of 80 columns. The bytes are code page 437: import them
// with detectUtf8 off to be sure a short body is never taken for UTF-8. A size that is not a whole
// number of rows is an error, and so is a cell holding TAB, LF, CR, 0x1A or ESC, which a player
// would take as a control rather than show.
Exported ExportAnsi(std::span<const uint8_t> rows, const ExportOptions& options = {});

}  // namespace importer
