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

// One source line as code page 437 bytes; returns an error message (and the column of the
// character at fault in `column`) or "".
std::string DecodeLine(const uint8_t* p, const uint8_t* end, int line, TextEncoding encoding,
                       std::vector<uint8_t>& out, int& faultColumn) {
  out.clear();
  if (encoding == TextEncoding::kCp437) {
    out.assign(p, end);
    return "";
  }
  for (int column = 1; p < end; ++column) {
    char32_t cp = 0;
    const int length = static_cast<int>(pc::DecodeUtf8(
        std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p)), 0, cp));
    if (length == 0) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", p[0]);
      faultColumn = column;
      return std::string("byte ") + byte + " is not valid UTF-8";
    }
    p += length;
    if (cp == kTab) {
      out.push_back(kTab);
      continue;
    }
    if (line == 1 && column == 1 && cp == kByteOrderMark) {
      --column;
      continue;
    }
    const int ch = pc::UnicodeToCp437(cp);
    if (ch < 0) {
      faultColumn = column;
      return CodePoint(cp) + " has no code page 437 form";
    }
    out.push_back(static_cast<uint8_t>(ch));
  }
  return "";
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

// The cells of one line: colour codes applied and removed, tabs expanded. Returns the column
// (from 1) of a bar that starts no colour code, with the reason in `error`, or 0.
int LineCells(const std::vector<uint8_t>& chars, uint8_t& attribute, std::vector<Cell>& cells,
              std::string& error) {
  cells.clear();
  for (size_t i = 0; i < chars.size();) {
    const uint8_t ch = chars[i];
    if (ch == kCodeMark) {
      const CodeRead code = ReadColourCode(chars, i);
      if (!code.error.empty()) {
        error = code.error;
        return static_cast<int>(i) + 1;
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
  return 0;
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
  std::vector<Cell> cells;
  for (int line = 1; p < end; ++line) {
    const uint8_t* eol = std::find(p, end, '\n');
    const uint8_t* stop = eol;
    if (stop > p && stop[-1] == '\r') --stop;
    art.error = DecodeLine(p, stop, line, options.encoding, chars, art.errorColumn);
    if (!art.Ok()) {
      art.errorLine = line;
      art.rows.clear();
      return art;
    }
    if (const int column = LineCells(chars, attribute, cells, art.error); column > 0) {
      art.errorLine = line;
      art.errorColumn = column;
      art.rows.clear();
      return art;
    }
    if (options.layout == TextLayout::kLines) {
      if (cells.size() > static_cast<size_t>(kColumns)) {
        art.error = "the line is " + std::to_string(cells.size()) + " cells wide; a row holds 80";
        art.errorLine = line;
        art.rows.clear();
        return art;
      }
      AppendRow(art.rows, cells.data(), cells.size());
    } else {
      WrapCells(cells, art.rows);
    }
    if (art.RowCount() > options.maxRows) {
      art.errorLine = line;
      art.error =
          "this line makes the text longer than " + std::to_string(options.maxRows) + " rows";
      art.rows.clear();
      return art;
    }
    p = eol == end ? end : eol + 1;
  }
  if (art.rows.empty()) AppendBlankRow(art.rows);
  return art;
}

}  // namespace importer
