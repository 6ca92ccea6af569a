// Text with colour codes, the way the magazine's own coded texts are written: a bar and two
// decimal digits, |00 to |99, set the attribute of what follows (the attribute byte in
// decimal) and take no cell; |#HH sets any attribute, in hexadecimal (|#1E, |#CF); || is one
// bar. Any other bar is an error at its line and column, so no text is lost without a word.
// The text comes in UTF-8 (mapped to code page 437) or as code page 437 bytes, and is either
// word-wrapped to 80 columns or taken line by line as written. The attribute carries across
// lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/import/art.h"

namespace importer {

enum class TextEncoding : uint8_t { kUtf8, kCp437 };

enum class TextLayout : uint8_t {
  kLines,  // one row per line; a line wider than 80 cells is an error
  kWrap,   // each line is a paragraph, broken at blanks to fit 80 columns
};

struct PipeTextOptions {
  TextEncoding encoding = TextEncoding::kUtf8;
  TextLayout layout = TextLayout::kLines;
  uint8_t attribute = kBlankAttribute;  // the attribute before the first colour code
  int maxRows = kMaxRows;
};

// One row per line (or per wrapped line), cells after the text blank on attribute 7; at least
// one row. Tabs go to the next multiple of 8 columns. Every error is reported, each at its line
// (and column, counted in characters of the source from 1): a bar that starts no colour code, bytes
// that are not UTF-8, a character with no code page 437 form (saying what to write instead
// where there is an obvious form), a line too wide to be a row. The typographic punctuation
// that word processors write (PlainPunctuation) is written plainly, with one warning a line,
// at the first such character.
Art ImportPipeText(std::string_view text, const PipeTextOptions& options = {});

// What a typographic character becomes in a UTF-8 text: the curly quotes ' and ", the en dash
// -, the em dash --, the ellipsis ..., the no-break space a blank; nullptr for any other
// character.
const char* PlainPunctuation(char32_t cp);

// What to write instead of a character that code page 437 has no form for, as a clause of a
// message ("write L instead: the letter without its mark"), where there is an obvious form: a
// Latin letter without the mark code page 437 lacks (U+0141 L, U+0107 c), a ligature as its
// letters, typographic punctuation and signs as the plain characters they stand for, a
// combining mark left out; "" when there is none.
std::string WhatToWrite(char32_t cp);

}  // namespace importer
