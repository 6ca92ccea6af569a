// The image compiler. A source is read line by line: an "image" line, a legend of colour
// keys, a block of character rows and a block of colour rows (the format is described in
// README.md). The checks of the fixed areas are a table, so that adding or moving an area is
// one line here and one in the catalogue's description.
#include "shell/images/imagegen.h"

#include <cstdio>
#include <map>
#include <optional>

#include "console/pc/cp437.h"

namespace imagegen {

namespace {

// Turns the text sources of the built-in images into character and attribute bytes, checks them
// against the places the menus draw over, and writes them as C++ source. ParseImage goes from
// lines to blocks to cells, and each stage runs only when the one before reported nothing, because
// the later ones index rows without testing them. BuildBlock does this for each catalogue entry,
// adds the fixed-area and pair checks and joins the images; WriteBlockSource relies on that same
// catalogue order to find them again. Problems are collected as messages, and bytes come out only
// when there are none.
constexpr char32_t Fence = U'|';
constexpr uint8_t AttrBlink = 0x80;    // bit 7: blink or bright background, never in our art
constexpr uint8_t AttrGrey = 0x07;     // light grey on black, the ground of menus and page texts
constexpr uint8_t AttrOnRed = 0x40;    // black on red, the ground of the countdown positions
constexpr uint8_t AttrOnBlue = 0x10;   // black on blue, the block under the gallery items
constexpr uint8_t AttrCaption = 0x4F;  // white on red, the countdown lists' caption
// A colour number, not a whole attribute byte like the constants above: it is compared with bits
// 4-6 after a shift, so attribute 0x1A matches as 1.
constexpr uint8_t BackgroundBlue = 1;

// What an area must hold.
enum class Rule {
  BlankIn,     // a space in exactly `value`
  Attribute,   // any character in exactly attribute `value`
  Background,  // any character and foreground on background colour `value`
};

// A rectangle of cells that the program relies on. Columns and rows count from 1 and both ends are
// included; `image` must be spelled as in the catalogue, since CheckFixedAreas skips areas of any
// other name.
struct Area {
  std::string_view image;
  int firstColumn, lastColumn, firstRow, lastRow;
  Rule rule;
  uint8_t value;
  // Shown in brackets at the end of the error message, so it should read as a noun phrase.
  std::string_view purpose;
};

// The numbers repeat the menu positions in shell/gallery.cpp by hand, so the two must change
// together. The gallery items start at column 37 and are 16 characters long, which gives 37-52;
// "ten" starts at column 29 and "two" ends at 72 on row 3; "jump back !@" is 12 characters from
// column 59, which gives 59-70.
constexpr Area Areas[] = {
    {"MainMenuImage", 8, 20, 9, 13, Rule::BlankIn, AttrGrey, "the main menu's items"},
    {"NewsHeaderImage", 12, 43, 7, 7, Rule::BlankIn, AttrGrey, "the page title"},
    {"NewsHeaderImage", 51, 69, 7, 7, Rule::BlankIn, AttrGrey, "the author"},
    {"ArticleHeaderImage", 12, 43, 7, 7, Rule::BlankIn, AttrGrey, "the page title"},
    {"ArticleHeaderImage", 51, 69, 7, 7, Rule::BlankIn, AttrGrey, "the author"},
    {"ArticleListImage", 56, 75, 5, 23, Rule::BlankIn, AttrGrey, "the article items"},
    {"ReviewListImage", 61, 77, 5, 18, Rule::BlankIn, AttrGrey, "the inside of the review box"},
    {"GalleryImage", 37, 52, 17, 19, Rule::Background, BackgroundBlue, "the caption panel"},
    {"GalleryImage", 37, 52, 20, 22, Rule::BlankIn, AttrOnBlue, "the block under the items"},
    {"PictureListImage", 51, 55, 1, 1, Rule::Attribute, AttrCaption, "the caption's word"},
    {"PictureListImage", 29, 72, 3, 3, Rule::BlankIn, AttrOnRed, "the positions two to ten"},
    {"PictureListImage", 45, 48, 5, 5, Rule::BlankIn, AttrOnRed, "position one"},
    {"PictureListImage", 59, 70, 12, 12, Rule::BlankIn, AttrOnRed, "the back item"},
    {"LogoListImage", 51, 55, 1, 1, Rule::Attribute, AttrCaption, "the caption's word"},
    {"LogoListImage", 29, 72, 3, 3, Rule::BlankIn, AttrOnRed, "the positions two to ten"},
    {"LogoListImage", 45, 48, 5, 5, Rule::BlankIn, AttrOnRed, "position one"},
    {"LogoListImage", 59, 70, 12, 12, Rule::BlankIn, AttrOnRed, "the back item"},
    {"EndImage", 1, 80, 2, 2, Rule::BlankIn, AttrGrey, "the gap under the title line"},
    {"EndImage", 1, 80, 71, 71, Rule::BlankIn, AttrGrey, "the gap under the picture"},
    {"EndImage", 1, 80, 74, 74, Rule::BlankIn, AttrGrey, "the gap above the contact line"},
};

// The caption word by which the two countdown backgrounds may differ.
constexpr int WordRow = 1, WordFirstColumn = 51, WordLastColumn = 55;

// Two upper-case digits of the low byte alone. The mask lets a caller print a wider number in
// pieces: 0x20AC shifted right by 8 gives 20, and unshifted gives AC.
std::string Hex2(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", v & 0xFF);
  return text;
}

std::optional<int> RowsOf(std::string_view name) {
  for (const CatalogueEntry& entry : Catalogue) {
    if (entry.name == name) return entry.rows;
  }
  return std::nullopt;
}

// Decodes UTF-8; a malformed sequence becomes U+FFFD, which no code page 437 byte shows.
std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    int extra = lead < 0x80             ? 0
                : (lead & 0xE0) == 0xC0 ? 1
                : (lead & 0xF0) == 0xE0 ? 2
                : (lead & 0xF8) == 0xF0 ? 3
                                        : -1;
    // A byte that cannot lead a sequence, or a sequence cut off by the end of the text, costs one
    // byte and gives one U+FFFD. The test also keeps the loop below from reading past the end.
    if (extra < 0 || i + extra >= text.size()) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3
    // further bytes. For E2 96 88 the lead gives 2, then 0x96, then 0x2588.
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    bool good = true;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) good = false;
      cp = cp << 6 | (next & 0x3F);
    }
    out += good ? cp : U'\uFFFD';
    // After a bad sequence only the lead byte is skipped, so a valid character that follows it at
    // once is still decoded.
    i += good ? extra + 1 : 1;
  }
  return out;
}

std::string_view TrimRight(std::string_view line) {
  // Dropping the carriage return lets sources with CRLF line ends read the same, as SplitLines
  // cuts at the line feed alone.
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

std::string_view Trim(std::string_view line) {
  line = TrimRight(line);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// The lines are views into `text`, which must outlive them. A final line feed adds no empty line:
// "a\nb\n" gives two lines, and an empty text gives none.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The words that end a block or the legend. The image line is not among them, so inside a legend
// it is reported as a bad entry.
bool IsKeyword(std::string_view line) {
  const std::string_view word = Trim(line);
  return word == "legend" || word == "chars" || word == "colours";
}

// `line` is the index from 0 in the split source; the message counts from 1.
std::string AtLine(std::string_view name, size_t line, std::string_view what) {
  return std::string(name) + ", line " + std::to_string(line + 1) + ": " + std::string(what);
}

// One block of rows: the lines after its keyword up to an empty line, the next keyword or
// the end. Each row is 80 characters and the closing fence.
struct Block {
  std::vector<std::u32string> rows;
  bool found = false;
};

// Starts at the first line after the keyword and leaves `at` on the line that ended the block,
// where ParseImage goes on. A row starting with # is taken as data here, not as a comment.
Block ReadBlock(const std::vector<std::string_view>& lines, size_t& at) {
  Block block;
  block.found = true;
  while (at < lines.size() && !TrimRight(lines[at]).empty() && !IsKeyword(lines[at])) {
    // Only the right end is trimmed, as blanks at the left are cells of the picture. Blank cells
    // at the right survive because the fence stands after them.
    block.rows.push_back(DecodeUtf8(TrimRight(lines[at])));
    ++at;
  }
  return block;
}

// The checks every block shares: the number of rows and the width of each.
void CheckShape(std::string_view name, std::string_view block, const Block& rows, int want,
                std::vector<std::string>& errors) {
  const int have = static_cast<int>(rows.rows.size());
  if (have < want) {
    errors.push_back(Where(name, have + 1, 1,
                           "the " + std::string(block) + " block ends after " +
                               std::to_string(have) + " rows; the image has " +
                               std::to_string(want)));
  } else if (have > want) {
    errors.push_back(Where(name, want + 1, 1,
                           "the " + std::string(block) + " block has " + std::to_string(have) +
                               " rows; the image has " + std::to_string(want)));
  }
  // Rows beyond the wanted number are covered by the one message above and are not measured.
  for (int r = 0; r < have && r < want; ++r) {
    const std::u32string& row = rows.rows[r];
    // The search starts at index 80, past the last cell, so a | drawn inside the picture is not
    // taken for the fence.
    const size_t fence = row.find(Fence, Columns);
    if (row.size() != Columns + 1 || fence != Columns) {
      const int width =
          static_cast<int>(row.size() && row.back() == Fence ? row.size() - 1 : row.size());
      // The column points at the first missing cell, or at the place of the fence when the row is
      // long enough: width 78 gives column 79, width 85 gives 81.
      errors.push_back(Where(name, r + 1, std::min(width, Columns) + 1,
                             "the " + std::string(block) + " row is " + std::to_string(width) +
                                 " characters wide, not 80 followed by |"));
    }
  }
}

}  // namespace

// Row and column count from 1, so callers with loop indices from 0 add one first.
std::string Where(std::string_view name, int row, int column, std::string_view what) {
  return std::string(name) + ", row " + std::to_string(row) + ", column " + std::to_string(column) +
         ": " + std::string(what);
}

// Reads the source in one pass, then checks the shape of both blocks, then joins them cell by
// cell. A name outside the catalogue stops at once, since the number of rows comes from there.
Compiled ParseImage(std::string_view name, std::string_view source) {
  Compiled out;
  const std::optional<int> rows = RowsOf(name);
  if (!rows) {
    out.errors.push_back(std::string(name) + ": not an image of the catalogue");
    return out;
  }
  const std::vector<std::string_view> lines = SplitLines(source);
  std::map<char32_t, uint8_t> legend;
  Block chars, colours;
  bool named = false;
  size_t at = 0;
  while (at < lines.size()) {
    const std::string_view line = Trim(lines[at]);
    if (line.empty() || line.front() == '#') {
      ++at;
    } else if (line.starts_with("image ")) {
      const std::string_view given = Trim(line.substr(6));
      if (given != name) {
        out.errors.push_back(AtLine(name, at, "the source is named " + std::string(given)));
      }
      // Set even when the name is wrong, so that a misnamed source does not also get the message
      // about a missing image line.
      named = true;
      ++at;
    } else if (line == "legend") {
      ++at;
      // An empty line does not end the legend as it does a block; only a keyword or the end of the
      // source does.
      while (at < lines.size() && !IsKeyword(lines[at])) {
        const std::string_view entry = Trim(lines[at]);
        if (!entry.empty() && entry.front() != '#') {
          unsigned value = 0;
          char tail = 0;
          // Anything after the two digits must be set off by a blank and is ignored, so it can
          // describe the colour. The %c catches a second character that is not a hex digit: "4G"
          // converts two items instead of one and is refused. Keys are printable ASCII, so the
          // byte equals the code point found in the colour rows; # cannot be a key, as it starts a
          // comment.
          const bool good =
              entry.size() >= 4 && entry[0] > ' ' && entry[0] < 0x7F && entry[1] == ' ' &&
              std::sscanf(std::string(entry.substr(2, 2)).c_str(), "%2x%c", &value, &tail) == 1 &&
              (entry.size() == 4 || entry[4] == ' ');
          if (!good) {
            out.errors.push_back(AtLine(name, at,
                                        "a legend line is a key, a blank and two hex "
                                        "digits of the attribute"));
          } else if (!legend.emplace(char32_t(entry[0]), uint8_t(value)).second) {
            out.errors.push_back(AtLine(name, at, "the key is already in the legend"));
          }
        }
        ++at;
      }
    } else if (line == "chars") {
      ++at;
      chars = ReadBlock(lines, at);
    } else if (line == "colours") {
      ++at;
      colours = ReadBlock(lines, at);
    } else {
      out.errors.push_back(AtLine(name, at, "expected image, legend, chars or colours"));
      ++at;
    }
  }
  if (!named) out.errors.push_back(std::string(name) + ": the source has no image line");
  if (!chars.found) out.errors.push_back(std::string(name) + ": the source has no chars block");
  if (!colours.found) {
    out.errors.push_back(std::string(name) + ": the source has no colours block");
  }
  // Stops here so that a missing block is not reported again as one with no rows.
  if (!out.ok()) return out;
  CheckShape(name, "chars", chars, *rows, out.errors);
  CheckShape(name, "colours", colours, *rows, out.errors);
  // From here on each block has exactly the wanted rows of 81 characters, which the unchecked
  // indexing below depends on.
  if (!out.ok()) return out;

  out.bytes.resize(static_cast<size_t>(*rows) * RowBytes);
  for (int r = 0; r < *rows; ++r) {
    for (int c = 0; c < Columns; ++c) {
      const char32_t glyph = chars.rows[r][c];
      const char32_t key = colours.rows[r][c];
      const int ch = glyph == U'\uFFFD' ? -1 : pc::UnicodeToCp437(glyph);
      if (ch < 0) {
        out.errors.push_back(Where(
            name, r + 1, c + 1,
            "the character is not in code page 437 (U+" + Hex2(glyph >> 8) + Hex2(glyph) + ")"));
        // Going on with the next cell reports all bad cells of the image in one run.
        continue;
      }
      const auto colour = legend.find(key);
      if (colour == legend.end()) {
        out.errors.push_back(Where(name, r + 1, c + 1, "the colour key is not in the legend"));
        continue;
      }
      // The character byte comes first and its attribute second. With 2-byte cells and 160-byte
      // rows, row 3, column 30 is r = 2, c = 29 and lands at 320 + 58 = 378.
      const size_t offset = static_cast<size_t>(r) * RowBytes + c * CellBytes;
      out.bytes[offset] = static_cast<uint8_t>(ch);
      out.bytes[offset + 1] = colour->second;
    }
  }
  // A cell that was refused has left zeros behind, so a partly filled image is not handed on.
  if (!out.ok()) out.bytes.clear();
  return out;
}

// Expects the whole rows of a parsed image. Each of the two general rules reports its first
// offending cell, and so does each area, so one misplaced block does not flood the output.
std::vector<std::string> CheckFixedAreas(std::string_view name, const std::vector<uint8_t>& bytes) {
  std::vector<std::string> errors;
  const int rows = static_cast<int>(bytes.size() / RowBytes);
  // Takes positions from 1, as the area table does, and points at the character byte with the
  // attribute after it.
  const auto cell = [&](int column, int row) {
    return &bytes[static_cast<size_t>(row - 1) * RowBytes + (column - 1) * CellBytes];
  };
  // The rules every cell of every image keeps; the first offending cell is reported.
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= Columns; ++c) {
      if (cell(c, r)[0] == 0) {
        errors.push_back(Where(name, r, c, "character 0 is never used"));
        // Ends the outer loop as well; the break leaves only the inner one.
        r = rows + 1;
        break;
      }
    }
  }
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= Columns; ++c) {
      if (cell(c, r)[1] & AttrBlink) {
        errors.push_back(Where(name, r, c, "attribute " + Hex2(cell(c, r)[1]) + " has bit 7 set"));
        r = rows + 1;
        break;
      }
    }
  }
  for (const Area& area : Areas) {
    if (area.image != name) continue;
    bool reported = false;
    for (int r = area.firstRow; r <= area.lastRow && !reported && r <= rows; ++r) {
      for (int c = area.firstColumn; c <= area.lastColumn && !reported; ++c) {
        const uint8_t ch = cell(c, r)[0], attr = cell(c, r)[1];
        std::string want;
        if (area.rule == Rule::BlankIn && (ch != Blank || attr != area.value)) {
          want = "must be a blank in attribute " + Hex2(area.value);
        } else if (area.rule == Rule::Attribute && attr != area.value) {
          // The character is left free here so that the two countdown lists can have different
          // words in the same place.
          want = "must be in attribute " + Hex2(area.value);
        } else if (area.rule == Rule::Background && (attr >> 4 & 7) != area.value) {
          want = "must have background colour " + std::to_string(area.value);
        }
        if (!want.empty()) {
          errors.push_back(Where(name, r, c,
                                 "character " + Hex2(ch) + " in attribute " + Hex2(attr) + " " +
                                     want + " (" + std::string(area.purpose) + ")"));
          reported = true;
        }
      }
    }
  }
  return errors;
}

// `sources` must be in catalogue order, as the index alone pairs a source with its name. Messages
// of all images are gathered before giving up, so one build shows them all.
Compiled BuildBlock(const std::array<std::string, 10>& sources) {
  Compiled out;
  std::array<std::vector<uint8_t>, Catalogue.size()> images;
  for (size_t i = 0; i < Catalogue.size(); ++i) {
    Compiled one = ParseImage(Catalogue[i].name, sources[i]);
    // The area checks need the bytes, which are empty after a failed parse.
    if (one.ok()) {
      for (std::string& error : CheckFixedAreas(Catalogue[i].name, one.bytes)) {
        one.errors.push_back(std::move(error));
      }
    }
    for (std::string& error : one.errors) out.errors.push_back(std::move(error));
    images[i] = std::move(one.bytes);
  }
  // The comparison below indexes both images of a pair without checking sizes, so each must have
  // parsed.
  if (!out.ok()) return out;

  // The pairs: the second of each is compared with the first, cell by cell.
  const auto compare = [&](size_t first, size_t second, bool allowWord) {
    for (int r = 1; r <= Catalogue[second].rows; ++r) {
      for (int c = 1; c <= Columns; ++c) {
        if (allowWord && r == WordRow && c >= WordFirstColumn && c <= WordLastColumn) continue;
        const size_t at = static_cast<size_t>(r - 1) * RowBytes + (c - 1) * CellBytes;
        if (images[first][at] != images[second][at] ||
            images[first][at + 1] != images[second][at + 1]) {
          out.errors.push_back(Where(Catalogue[second].name, r, c,
                                     "differs from " + std::string(Catalogue[first].name) +
                                         (allowWord ? " outside the caption's word" : "")));
          return;
        }
      }
    }
  };
  // These are positions in the catalogue counted from 0, so reordering it means changing them too.
  // The first pair must match in full; the second is the countdown backgrounds, which may differ
  // in the caption's word.
  compare(2, 4, false);
  compare(7, 8, true);
  if (!out.ok()) return out;
  for (const std::vector<uint8_t>& image : images) {
    out.bytes.insert(out.bytes.end(), image.begin(), image.end());
  }
  return out;
}

// Cuts the block up again by the catalogue's row counts, so it must be the block BuildBlock made.
// An image of 25 rows of 160 bytes takes 4000 bytes, and the next one then starts 4000 further on.
std::string WriteBlockSource(const std::vector<uint8_t>& block) {
  std::string out =
      "// The built-in images as one constant block, written by the image compiler from the\n"
      "// sources in shell/images/. Edit the sources, not this file.\n"
      "#include \"shell/images/images.h\"\n\n"
      "namespace images {\n\n"
      "alignas(2) const uint8_t ImageBlock[ImageBlockBytes] = {\n";
  size_t offset = 0;
  // The image descriptions are built in the same loop to share `offset`, but kept apart because
  // they can be written only after the array is closed.
  std::string table;
  for (const CatalogueEntry& entry : Catalogue) {
    const size_t size = static_cast<size_t>(entry.rows) * RowBytes;
    out += "    // " + std::string(entry.name) + "\n";
    for (size_t i = 0; i < size && offset + i < block.size(); ++i) {
      out += i % 16 == 0 ? "    " : "";
      out += "0x" + Hex2(block[offset + i]) + ",";
      // A line breaks after 16 bytes and also after the image's last byte, so the next image's
      // name starts on a line of its own.
      out += i % 16 == 15 || i + 1 == size ? "\n" : " ";
    }
    table += "constexpr BuiltInImage " + std::string(entry.name) + " = {\"" +
             std::string(entry.name) + "\", ImageBlock + " + std::to_string(offset) + ", " +
             std::to_string(entry.rows) + ", " + std::to_string(size) + "};\n";
    offset += size;
  }
  out += "};\n\n" + table + "\nconst BuiltInImage AllImages[10] = {\n";
  for (const CatalogueEntry& entry : Catalogue) out += "    " + std::string(entry.name) + ",\n";
  out += "};\n\n}  // namespace images\n";
  return out;
}

}  // namespace imagegen
