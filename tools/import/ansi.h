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
  int maxRows = kMaxRows;  // writing below this row is an error, so no file can eat memory
};

// The rows the art reaches (at least one); blank cells are spaces on attribute 7. The SAUCE
// record gives the width (80 or 0, anything else is an error), the iCE and letter-spacing
// flags, the title, author and comments. A file that ends inside an escape sequence is
// imported up to that point; unknown sequences are skipped.
Art ImportAnsi(std::span<const uint8_t> bytes, const AnsiOptions& options = {});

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
// the 0x1A mark and a SAUCE record of 80 columns. A size that is not a whole number of rows is
// an error, and so is a cell holding TAB, LF, CR, 0x1A or ESC, which a player would take as a
// control rather than show.
Exported ExportAnsi(std::span<const uint8_t> rows, const ExportOptions& options = {});

}  // namespace importer
