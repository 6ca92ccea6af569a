// The colour-coded text importer: decode, resolve the colour codes into cells, lay the cells
// out in rows.
#include "tools/import/pipetext.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/pc/cp437.h"
#include "tools/import/sauce.h"

namespace importer {

namespace {

constexpr uint8_t kCodeMark = '|';
constexpr uint8_t kHexMark = '#';  // |#HH: any attribute, in hexadecimal
constexpr uint8_t kTab = 0x09;
constexpr int kTabStop = 8;
constexpr char32_t kByteOrderMark = 0xFEFF;

struct Cell {
  uint8_t ch = kBlankCharacter;
  uint8_t attribute = kBlankAttribute;
};

std::string CodePoint(char32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(cp));
  return buffer;
}

// The typographic punctuation a word processor writes for plain quotes, dashes, three dots and
// a blank. A text keeps what it says with the plain characters, so they are written so, with
// a warning.
struct Typographic {
  char32_t cp;
  const char* plain;
  const char* name;
};
constexpr Typographic kTypographic[] = {
    {0x2018, "'", "left single quote"},
    {0x2019, "'", "right single quote"},
    {0x201C, "\"", "left double quote"},
    {0x201D, "\"", "right double quote"},
    {0x2013, "-", "en dash"},
    {0x2014, "--", "em dash"},
    {0x2026, "...", "ellipsis"},
    {0x00A0, " ", "no-break space"},
};

const Typographic* FindTypographic(char32_t cp) {
  for (const Typographic& t : kTypographic) {
    if (t.cp == cp) return &t;
  }
  return nullptr;
}

// The letters of U+00C0 to U+017F without their marks, one a character from U+00C0; a blank
// where the character is no letter with a mark (or code page 437 has it, as Æ and ß).
constexpr std::string_view kLatinBases =
    "AAAAAA CEEEEIIIIDNOOOOO OUUUUY  aaaaaa ceeeeiiiidnooooo ouuuuy y"   // U+00C0
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi  JjKk LlLlLlL"   // U+0100
    "lLlNnNnNnn  OoOoOo  RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";  // U+0140
constexpr char32_t kFirstLatinBase = 0x00C0;

// Runs of letters with marks further on, capital and small by turns from `first`: `pairs`
// pairs of the letter `capital` and its small form.
struct LetterRun {
  char32_t first;
  uint8_t pairs;
  char capital;
};
constexpr LetterRun kLetterRuns[] = {
    {0x01A0, 1, 'O'},  {0x01AF, 1, 'U'}, {0x01CD, 1, 'A'},  {0x01CF, 1, 'I'}, {0x01D1, 1, 'O'},
    {0x01D3, 5, 'U'},  {0x01E6, 1, 'G'}, {0x01E8, 1, 'K'},  {0x01EA, 1, 'O'}, {0x01F4, 1, 'G'},
    {0x01F8, 1, 'N'},  {0x0218, 1, 'S'}, {0x021A, 1, 'T'},  {0x1E00, 1, 'A'}, {0x1E02, 3, 'B'},
    {0x1E08, 1, 'C'},  {0x1E0A, 5, 'D'}, {0x1E14, 5, 'E'},  {0x1E1E, 1, 'F'}, {0x1E20, 1, 'G'},
    {0x1E22, 5, 'H'},  {0x1E2C, 2, 'I'}, {0x1E30, 3, 'K'},  {0x1E36, 4, 'L'}, {0x1E3E, 3, 'M'},
    {0x1E44, 4, 'N'},  {0x1E4C, 4, 'O'}, {0x1E54, 2, 'P'},  {0x1E58, 4, 'R'}, {0x1E60, 5, 'S'},
    {0x1E6A, 4, 'T'},  {0x1E72, 5, 'U'}, {0x1E7C, 2, 'V'},  {0x1E80, 5, 'W'}, {0x1E8A, 2, 'X'},
    {0x1E8E, 1, 'Y'},  {0x1E90, 3, 'Z'}, {0x1EA0, 12, 'A'}, {0x1EB8, 8, 'E'}, {0x1EC8, 2, 'I'},
    {0x1ECC, 12, 'O'}, {0x1EE4, 7, 'U'}, {0x1EF2, 4, 'Y'},
};

// The letter without its mark, or 0.
char LetterWithoutMark(char32_t cp) {
  if (cp >= kFirstLatinBase && cp < kFirstLatinBase + kLatinBases.size()) {
    const char base = kLatinBases[cp - kFirstLatinBase];
    return base == ' ' ? 0 : base;
  }
  for (const LetterRun& run : kLetterRuns) {
    if (cp >= run.first && cp < run.first + 2u * run.pairs) {
      const bool small = (cp - run.first) % 2 == 1;
      return small ? static_cast<char>(run.capital - 'A' + 'a') : run.capital;
    }
  }
  if (cp >= 0x1E96 && cp <= 0x1E9B) return "htwyas"[cp - 0x1E96];
  return 0;
}

// Ligatures, punctuation and signs whose plain form is obvious.
struct PlainSign {
  char32_t cp;
  const char* plain;
};
constexpr PlainSign kPlainSigns[] = {
    {0x0152, "OE"},  {0x0153, "oe"}, {0x0132, "IJ"},  {0x0133, "ij"},  {0x00DE, "Th"},
    {0x00FE, "th"},  {0x00D7, "x"},  {0x00A9, "(C)"}, {0x00AE, "(R)"}, {0x2122, "TM"},
    {0x20AC, "EUR"}, {0x00B4, "'"},  {0x02BC, "'"},   {0x201A, "'"},   {0x201B, "'"},
    {0x2032, "'"},   {0x201E, "\""}, {0x201F, "\""},  {0x2033, "\""},  {0x2039, "<"},
    {0x203A, ">"},   {0x2010, "-"},  {0x2011, "-"},   {0x2012, "-"},   {0x2212, "-"},
    {0x2015, "--"},
};

bool IsCombiningMark(char32_t cp) {
  return cp >= 0x0300 && cp <= 0x036F;
}

// The spaces of typesetting, all of which are a blank on the screen.
bool IsWideOrNarrowSpace(char32_t cp) {
  return (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Characters that show nothing: zero-width spaces and joiners, the soft hyphen, the selectors
// that ask for a character's picture form.
bool IsInvisible(char32_t cp) {
  return (cp >= 0x200B && cp <= 0x200D) || cp == 0x2060 || cp == 0x00AD ||
         (cp >= 0xFE00 && cp <= 0xFE0F);
}

// A plain form as a message says it: a blank by name, anything else as it is.
std::string PlainShown(const char* plain) {
  return std::string_view(plain) == " " ? "a blank" : plain;
}

// The warning for a line whose typographic punctuation was written plainly: each character
// once, in the order it first came.
std::string PunctuationWarning(const std::vector<const Typographic*>& seen) {
  std::string text;
  for (const Typographic* t : seen) {
    text += (text.empty() ? "" : ", ") + CodePoint(t->cp) + " (" + t->name + ") became " +
            PlainShown(t->plain);
  }
  return text;
}

// One source line as code page 437 bytes, with the source column of each byte. Typographic
// punctuation is written plainly, with one warning for the line. Every byte that is not UTF-8
// and every character without a code page 437 form is an error of `art` at its column; the
// line goes on after it.
void DecodeLine(const uint8_t* p, const uint8_t* end, int line, TextEncoding encoding,
                std::vector<uint8_t>& out, std::vector<int>& columns, Art& art) {
  out.clear();
  columns.clear();
  if (encoding == TextEncoding::kCp437) {
    out.assign(p, end);
    for (size_t i = 0; i < out.size(); ++i) columns.push_back(static_cast<int>(i) + 1);
    return;
  }
  std::vector<const Typographic*> seen;
  int firstSeen = 0;
  for (int column = 1; p < end; ++column) {
    char32_t cp = 0;
    const int length = static_cast<int>(pc::DecodeUtf8(
        std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p)), 0, cp));
    if (length == 0) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", p[0]);
      art.AddError(std::string("byte ") + byte + " is not valid UTF-8", line, column);
      ++p;
      continue;
    }
    p += length;
    if (line == 1 && column == 1 && cp == kByteOrderMark) {
      --column;
      continue;
    }
    if (const Typographic* t = FindTypographic(cp)) {
      if (firstSeen == 0) firstSeen = column;
      if (std::find(seen.begin(), seen.end(), t) == seen.end()) seen.push_back(t);
      for (const char* c = t->plain; *c != '\0'; ++c) {
        out.push_back(static_cast<uint8_t>(*c));
        columns.push_back(column);
      }
      continue;
    }
    const int ch = cp == kTab ? kTab : pc::UnicodeToCp437(cp);
    if (ch < 0) {
      const std::string instead = WhatToWrite(cp);
      art.AddError(
          CodePoint(cp) + " has no code page 437 form" + (instead.empty() ? "" : "; " + instead),
          line, column);
      continue;
    }
    out.push_back(static_cast<uint8_t>(ch));
    columns.push_back(column);
  }
  if (!seen.empty()) art.AddWarning(PunctuationWarning(seen), line, firstSeen);
}

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

int HexValue(uint8_t c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The characters of a code as written, for messages: the bar and up to `count` after it.
std::string Shown(const std::vector<uint8_t>& chars, size_t at, size_t count) {
  std::string s = "'";
  for (size_t i = at; i < chars.size() && i <= at + count; ++i) {
    if (chars[i] == kTab) {
      s += "\\t";
    } else {
      pc::AppendCp437AsUtf8(s, chars[i]);
    }
  }
  return s + "'";
}

// What a bar and the characters after it mean: a colour code, a bar to show, or an error.
struct CodeRead {
  int length = 0;  // characters taken, the bar included
  bool bar = false;
  uint8_t attribute = 0;
  std::string error;
};

CodeRead ReadColourCode(const std::vector<uint8_t>& chars, size_t at) {
  CodeRead read;
  const size_t left = chars.size() - at - 1;  // characters after the bar
  const uint8_t first = left >= 1 ? chars[at + 1] : 0;
  const uint8_t second = left >= 2 ? chars[at + 2] : 0;
  if (left >= 1 && first == kCodeMark) {
    read.length = 2;
    read.bar = true;
  } else if (left >= 2 && IsDigit(first) && IsDigit(second)) {
    read.length = 3;
    read.attribute = static_cast<uint8_t>((first - '0') * 10 + (second - '0'));
  } else if (left >= 3 && first == kHexMark && HexValue(second) >= 0 &&
             HexValue(chars[at + 3]) >= 0) {
    read.length = 4;
    read.attribute = static_cast<uint8_t>(HexValue(second) * 16 + HexValue(chars[at + 3]));
  } else if (left == 0) {
    read.error = "a bar at the end of a line starts no colour code; || writes a bar";
  } else if (IsDigit(first)) {
    read.error = Shown(chars, at, 2) + " is not a colour code: a code has two digits (|0" +
                 static_cast<char>(first) + " for attribute " + static_cast<char>(first) + ")";
  } else if (first == kHexMark) {
    read.error = Shown(chars, at, 3) +
                 " is not a colour code: |# takes two hexadecimal digits (|#1E for yellow on blue)";
  } else {
    read.error = Shown(chars, at, 1) +
                 " is not a colour code: a bar starts |NN (attribute NN, 00 to 99) or |#HH (any "
                 "attribute, in hexadecimal), and || writes a bar";
  }
  return read;
}

// The cells of one line: colour codes applied and removed, tabs expanded. A bar that starts no
// colour code is an error of `art` at its source column (`columns`, by place in `chars`), and
// the line goes on after it.
void LineCells(const std::vector<uint8_t>& chars, const std::vector<int>& columns, int line,
               uint8_t& attribute, std::vector<Cell>& cells, Art& art) {
  cells.clear();
  for (size_t i = 0; i < chars.size();) {
    const uint8_t ch = chars[i];
    if (ch == kCodeMark) {
      const CodeRead code = ReadColourCode(chars, i);
      if (!code.error.empty()) {
        art.AddError(code.error, line, columns[i]);
        ++i;
        continue;
      }
      if (code.bar) {
        cells.push_back(Cell{kCodeMark, attribute});
      } else {
        attribute = code.attribute;
      }
      i += code.length;
    } else if (ch == kTab) {
      do cells.push_back(Cell{kBlankCharacter, attribute});
      while (cells.size() % kTabStop != 0);
      ++i;
    } else {
      cells.push_back(Cell{ch, attribute});
      ++i;
    }
  }
}

void AppendRow(std::vector<uint8_t>& rows, const Cell* cells, size_t count) {
  for (size_t i = 0; i < static_cast<size_t>(kColumns); ++i) {
    const Cell cell = i < count ? cells[i] : Cell{};
    rows.push_back(cell.ch);
    rows.push_back(cell.attribute);
  }
}

// Breaks a paragraph's cells into rows at blanks; a word wider than a row is split. Blanks at
// a break are dropped; blanks that indent the paragraph are kept.
void WrapCells(const std::vector<Cell>& cells, std::vector<uint8_t>& rows) {
  const size_t n = cells.size();
  if (n == 0) {
    AppendRow(rows, nullptr, 0);
    return;
  }
  const size_t width = kColumns;
  size_t pos = 0;
  while (pos < n) {
    if (n - pos <= width) {
      AppendRow(rows, cells.data() + pos, n - pos);
      break;
    }
    // The last blank at which the row can end: the cell just past a full row counts too.
    size_t brk = pos + width;
    while (brk > pos && cells[brk].ch != kBlankCharacter) --brk;
    size_t end = brk;
    if (brk == pos) {
      end = brk = pos + width;
    } else {
      while (end > pos && cells[end - 1].ch == kBlankCharacter) --end;
    }
    AppendRow(rows, cells.data() + pos, end - pos);
    pos = brk;
    while (pos < n && cells[pos].ch == kBlankCharacter) ++pos;
  }
}

}  // namespace

Art ImportPipeText(std::string_view text, const PipeTextOptions& options) {
  Art art;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* end = p + text.size();
  if (options.encoding == TextEncoding::kCp437) {
    // DOS text ends at its end-of-file mark.
    end = std::find(p, end, kEndOfFileMark);
  }
  uint8_t attribute = options.attribute;
  std::vector<uint8_t> chars;
  std::vector<int> columns;  // the source column of each of `chars`
  std::vector<Cell> cells;
  for (int line = 1; p < end; ++line) {
    const uint8_t* eol = std::find(p, end, '\n');
    const uint8_t* stop = eol;
    if (stop > p && stop[-1] == '\r') --stop;
    DecodeLine(p, stop, line, options.encoding, chars, columns, art);
    LineCells(chars, columns, line, attribute, cells, art);
    if (options.layout == TextLayout::kLines) {
      if (cells.size() > static_cast<size_t>(kColumns)) {
        art.AddError("the line is " + std::to_string(cells.size()) + " cells wide; a row holds 80",
                     line);
      } else {
        AppendRow(art.rows, cells.data(), cells.size());
      }
    } else {
      WrapCells(cells, art.rows);
    }
    if (art.RowCount() > options.maxRows) {
      art.AddError(
          "this line makes the text longer than " + std::to_string(options.maxRows) + " rows",
          line);
      break;
    }
    p = eol == end ? end : eol + 1;
  }
  if (!art.Ok()) {
    art.rows.clear();
  } else if (art.rows.empty()) {
    AppendBlankRow(art.rows);
  }
  return art;
}

const char* PlainPunctuation(char32_t cp) {
  const Typographic* t = FindTypographic(cp);
  return t == nullptr ? nullptr : t->plain;
}

std::string WhatToWrite(char32_t cp) {
  if (const char* plain = PlainPunctuation(cp)) {
    return std::string("write ") + PlainShown(plain) + " instead";
  }
  if (const char letter = LetterWithoutMark(cp)) {
    return std::string("write ") + letter + " instead: the letter without its mark";
  }
  for (const PlainSign& sign : kPlainSigns) {
    if (sign.cp == cp) return std::string("write ") + sign.plain + " instead";
  }
  if (IsWideOrNarrowSpace(cp)) return "write a blank instead";
  if (IsInvisible(cp)) return "leave it out: it shows nothing";
  if (IsCombiningMark(cp)) {
    return "a combining mark: leave it out, or write its letter and mark as one character";
  }
  return "";
}

}  // namespace importer
