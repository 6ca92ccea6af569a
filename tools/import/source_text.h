// What the text-based importers (ANSI, PCBoard, plain text) share: a file that is valid UTF-8
// with characters beyond ASCII is turned into code page 437 first, and a place in the file is
// named by its line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/import/art.h"

namespace importer {

// A file's bytes as the importer plays them, and where each came from.
struct SourceText {
  std::span<const uint8_t> source;  // the file's data, before any SAUCE record
  std::vector<uint8_t> converted;   // the code page 437 bytes, when the file was UTF-8
  std::vector<uint32_t> origin;     // the offset in `source` of each converted byte
  bool utf8 = false;

  std::span<const uint8_t> Bytes() const {
    return utf8 ? std::span<const uint8_t>(converted) : source;
  }
  // The line and column (from 1; a column counts characters) of byte `at` of Bytes().
  void PlaceOf(size_t at, int& line, int& column) const;
};

// Reads `data` as code page 437, or, with `detectUtf8` when it is valid UTF-8 with a character
// beyond ASCII (of three or four bytes, or one code page 437 has), as UTF-8 turned into code
// page 437 with a warning at the first such character; each character code page 437 has no
// form for is an error naming it at its place. Bytes below 0x80 stay as they are, so escape
// sequences and control characters are kept.
SourceText ReadSourceText(std::span<const uint8_t> data, bool detectUtf8, Art& art);

}  // namespace importer
