// The colour-coded text importer: decode, resolve the colour codes into cells, lay the cells
// out in rows.
#include "tools/import/pipetext.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/pc/cp437.h"
#include "console/screen.h"
#include "tools/import/sauce.h"

namespace importer {

namespace {

constexpr uint8_t kCodeMark = '|';
constexpr int kCodeLength = 2;  // characters after the mark
constexpr uint8_t kTab = 0x09;
constexpr int kTabStop = 8;
constexpr char32_t kByteOrderMark = 0xFEFF;

struct Cell {
  uint8_t ch = kBlankCharacter;
  uint8_t attribute = kBlankAttribute;
};

std::string Where(int line, int column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string CodePoint(char32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(cp));
  return buffer;
}

// One source line as code page 437 bytes; returns an error message or "".
std::string DecodeLine(const uint8_t* p, const uint8_t* end, int line, TextEncoding encoding,
                       std::vector<uint8_t>& out) {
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
      return Where(line, column) + ": byte " + byte + " is not valid UTF-8";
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
    if (ch < 0) return Where(line, column) + ": " + CodePoint(cp) + " has no code page 437 form";
    out.push_back(static_cast<uint8_t>(ch));
  }
  return "";
}

// The cells of one line: colour codes applied and removed, tabs expanded.
void LineCells(const std::vector<uint8_t>& chars, uint8_t& attribute, std::vector<Cell>& cells) {
  cells.clear();
  const int n = static_cast<int>(chars.size());
  for (int i = 0; i < n;) {
    const uint8_t ch = chars[i];
    if (ch == kCodeMark) {
      const int available = std::min(kCodeLength, n - (i + 1));
      attribute = console::ColourCodeValue(chars.data() + i + 1, available);
      i += 1 + kCodeLength;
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
  std::vector<Cell> cells;
  for (int line = 1; p < end; ++line) {
    const uint8_t* eol = std::find(p, end, '\n');
    const uint8_t* stop = eol;
    if (stop > p && stop[-1] == '\r') --stop;
    art.error = DecodeLine(p, stop, line, options.encoding, chars);
    if (!art.Ok()) {
      art.rows.clear();
      return art;
    }
    LineCells(chars, attribute, cells);
    if (options.layout == TextLayout::kLines) {
      if (cells.size() > static_cast<size_t>(kColumns)) {
        art.error = "line " + std::to_string(line) + " is " + std::to_string(cells.size()) +
                    " cells wide; a row holds 80";
        art.rows.clear();
        return art;
      }
      AppendRow(art.rows, cells.data(), cells.size());
    } else {
      WrapCells(cells, art.rows);
    }
    if (art.RowCount() > options.maxRows) {
      art.error = "line " + std::to_string(line) + " makes the text longer than " +
                  std::to_string(options.maxRows) + " rows";
      art.rows.clear();
      return art;
    }
    p = eol == end ? end : eol + 1;
  }
  if (art.rows.empty()) AppendBlankRow(art.rows);
  return art;
}

}  // namespace importer
