// The ANSI player and writer.
#include "tools/import/ansi.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "escapes/tokens.h"
#include "tools/import/colour.h"
#include "tools/import/sauce.h"
#include "tools/import/source_text.h"

namespace importer {

namespace {

constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kCodeMark = '@';  // a PCBoard code
constexpr int kTabStop = 8;
constexpr int kMaxParams = 16;
constexpr int kMaxParamValue = 999999;  // larger numbers are clamped, so nothing overflows
constexpr int kDefaultForeground = 7;
constexpr int kDefaultBackground = 0;
// A file's reading of the sequences, as DOS's console driver had it: no control strings, and
// an ESC that does not open a CSI goes with at most one byte after it.
constexpr escapes::Reading kFileReading{0, true};

// SGR parameters.
constexpr int kSgrReset = 0;
constexpr int kSgrBold = 1;
constexpr int kSgrBlink = 5;
constexpr int kSgrRapidBlink = 6;
constexpr int kSgrReverse = 7;
constexpr int kSgrNormalIntensity = 22;
constexpr int kSgrBlinkOff = 25;
constexpr int kSgrReverseOff = 27;
constexpr int kSgrForeground = 30;  // 30-37
constexpr int kSgrExtendedForeground = 38;
constexpr int kSgrDefaultForeground = 39;
constexpr int kSgrBackground = 40;  // 40-47
constexpr int kSgrExtendedBackground = 48;
constexpr int kSgrDefaultBackground = 49;
constexpr int kSgrBrightForeground = 90;   // 90-97
constexpr int kSgrBrightBackground = 100;  // 100-107
constexpr int kExtendedIndexed = 5;        // 38;5;n
constexpr int kExtendedRgb = 2;            // 38;2;r;g;b
constexpr int kIceMode = 33;               // ESC[?33h: bit 7 is a bright background

// SGR numbers colours red-green-blue as bits 0-2; the attribute byte has blue as bit 0 and
// red as bit 2. The table swaps the two and is its own inverse.
constexpr std::array<uint8_t, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

int PcColour(int ansi) {
  return (ansi & 8) | kAnsiToPc[ansi & 7];
}

uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(std::clamp(r, 0, 255)) << 16 |
         static_cast<uint32_t>(std::clamp(g, 0, 255)) << 8 |
         static_cast<uint32_t>(std::clamp(b, 0, 255));
}

// Colour n of the 256 of the indexed extended form, past the first 16: a 6x6x6 cube, then 24
// greys.
uint32_t Indexed256(int n) {
  if (n >= 232) {
    const int v = 8 + (n - 232) * 10;
    return Rgb(v, v, v);
  }
  const int i = n - 16;
  const auto level = [](int v) { return v == 0 ? 0 : 55 + v * 40; };
  return Rgb(level(i / 36), level(i / 6 % 6), level(i % 6));
}

// The graphic rendition as SGR sets it; the attribute byte is derived from it.
struct Rendition {
  int foreground = kDefaultForeground;  // 0-15, in the attribute's numbering
  int background = kDefaultBackground;  // 0-15
  bool bold = false;
  bool blink = false;
  bool reverse = false;

  uint8_t Attribute() const {
    int fg = foreground | (bold ? 8 : 0);
    int bg = background | (blink ? 8 : 0);
    if (reverse) std::swap(fg, bg);
    return static_cast<uint8_t>(bg << 4 | fg);
  }
};

// The canvas the art is played onto: `columns` wide, as many rows as the art writes to.
class Canvas {
 public:
  Canvas(int columns, int maxRows) : columns_(columns), rowBytes_(columns * 2), maxRows_(maxRows) {}

  // Returns false when the row is past the limit.
  bool Put(int column, int row, uint8_t ch, uint8_t attribute) {
    if (row >= maxRows_) return false;
    Reach(row);
    uint8_t* cell = cells_.data() + static_cast<size_t>(row) * rowBytes_ + column * 2;
    cell[0] = ch;
    cell[1] = attribute;
    return true;
  }

  // Blanks the cells from (c0, r0) to (c1, r1) inclusive, in reading order, that the art has
  // reached; cells below the reach are blank already.
  void Erase(int c0, int r0, int c1, int r1) {
    const size_t from = static_cast<size_t>(r0) * rowBytes_ + c0 * 2;
    const size_t to = std::min(static_cast<size_t>(r1) * rowBytes_ + c1 * 2 + 2, cells_.size());
    for (size_t i = from; i < to; i += 2) {
      cells_[i] = kBlankCharacter;
      cells_[i + 1] = kBlankAttribute;
    }
  }

  void Clear() { cells_.clear(); }

  std::vector<uint8_t> TakeRows() {
    if (cells_.empty()) AppendBlankRow(cells_, columns_);
    return std::move(cells_);
  }

 private:
  void Reach(int row) {
    while (cells_.size() <= static_cast<size_t>(row) * rowBytes_) AppendBlankRow(cells_, columns_);
  }

  std::vector<uint8_t> cells_;
  int columns_;
  size_t rowBytes_;
  int maxRows_;
};

// A departure from what the file may have meant, counted, with the place of its first.
struct Departure {
  size_t first = 0;
  int count = 0;

  void Note(size_t at) {
    if (count++ == 0) first = at;
  }
};

// The player: the cursor, the saved cursor, the rendition and the canvas.
class Player {
 public:
  Player(int columns, int maxRows, TextDialect dialect, bool ice)
      : canvas_(columns, maxRows),
        columns_(columns),
        maxRows_(maxRows),
        dialect_(dialect),
        ice_(ice) {}

  // Plays `data` up to its end or the end-of-file mark; returns an error message or "".
  std::string Play(std::span<const uint8_t> data) {
    const size_t n = data.size();
    size_t i = 0;
    while (i < n) {
      const uint8_t b = data[i];
      if (b == kEndOfFileMark) break;
      if (b == kCodeMark && dialect_ == TextDialect::kPcBoard) {
        const size_t next = PcBoardCode(data, i);
        if (next > i) {
          at_ = i;
          i = next;
          continue;
        }
      }
      if (b == kEscape && dialect_ == TextDialect::kAnsi) {
        const escapes::Token t = escapes::Next(
            std::string_view(reinterpret_cast<const char*>(data.data()) + i, n - i), kFileReading);
        if (t.kind == escapes::Kind::kPartial) {
          cut_ = i;  // the file ends inside the sequence
          break;
        }
        if (t.kind == escapes::Kind::kCsi) {
          at_ = i;
          Sequence(t, i);
        } else if (t.kind == escapes::Kind::kAborted && data[i + 1] == '[') {
          // A byte that cannot be inside a sequence ends it unfinished; the byte is played.
          at_ = i;
        } else if (t.kind != escapes::Kind::kEscape || t.final < 0x40 || t.final > 0x5F) {
          // A lone ESC, or a two-byte escape (ESC and 0x40-0x5F): neither is shown.
          ++i;
          continue;
        }
        i += t.length;
        continue;
      }
      at_ = i;
      ++i;
      if (b == kCarriageReturn) {
        column_ = 0;
      } else if (b == kLineFeed) {
        // A line feed returns to column 1 as well: scene files are written with CR LF, and
        // files that lost their CRs on the way still line up.
        column_ = 0;
        Down(1);
      } else if (b == kTab) {
        // As on the DOS console: to the next multiple of 8, and past the last column onto
        // the next line.
        const int next = (column_ / kTabStop + 1) * kTabStop;
        if (next >= columns_) {
          tabWraps.Note(at_);
          column_ = 0;
          Down(1);
        } else {
          column_ = next;
        }
      } else {
        if (!canvas_.Put(column_, row_, b, Attribute())) {
          return "the art reaches row " + std::to_string(row_ + 1) + ", past the limit of " +
                 std::to_string(maxRows_) + " rows";
        }
        if (++column_ == columns_) {
          column_ = 0;
          Down(1);
        }
      }
    }
    return "";
  }

  std::vector<uint8_t> TakeRows() { return canvas_.TakeRows(); }
  bool Ice() const { return ice_; }
  // Where the file ends inside an escape sequence (the sequence's ESC), or npos.
  size_t Cut() const { return cut_; }

  Departure tabWraps;    // tabs that went past the last column onto the next line
  Departure trueColour;  // colours given in 24 bits (or past the 16 of the indexed form)

 private:
  // Acts on the CSI sequence whose ESC is at `at`.
  void Sequence(const escapes::Token& t, size_t at) {
    std::array<int, kMaxParams> params{};
    int count = 0;
    bool plain = true;      // no private markers or intermediates: a sequence we may know
    bool question = false;  // the private marker '?' first, as in ESC[?33h
    const std::string_view inside = t.Inside();
    for (size_t k = 0; k < inside.size(); ++k) {
      const auto b = static_cast<uint8_t>(inside[k]);
      if (b >= '0' && b <= '9') {
        if (count == 0) count = 1;
        int& p = params[count - 1];
        p = std::min(kMaxParamValue, p * 10 + (b - '0'));
      } else if (b == ';') {
        if (count == 0) count = 1;  // ";5" has an empty first parameter
        if (count < kMaxParams) params[count++] = 0;
      } else if (b >= 0x3A && b <= 0x3F) {
        if (b == '?' && k == 0) question = true;
        plain = false;  // ':' sub-parameters and the private markers < = > ?
      } else {
        plain = false;  // intermediate bytes
        question = false;
      }
    }
    const auto f = static_cast<uint8_t>(t.final);
    if (plain) Act(f, params.data(), count, at);
    if (question && count == 1 && params[0] == kIceMode && (f == 'h' || f == 'l')) {
      ice_ = f == 'h';
    }
  }

  // The PCBoard code at `i` (an '@'), acted on: @Xbf sets the attribute (background b and
  // foreground f in hexadecimal), @CLS@ clears the screen, @POS:n@ moves to column n, and the
  // macros that show nothing (@PAUSE@, @MORE@, ...) are left out. Returns the index after the
  // code, or `i` when the '@' starts none and is a character.
  size_t PcBoardCode(std::span<const uint8_t> data, size_t i) {
    const size_t left = data.size() - i;
    if (left >= 4 && (data[i + 1] == 'X' || data[i + 1] == 'x')) {
      const int bg = HexDigit(data[i + 2]);
      const int fg = HexDigit(data[i + 3]);
      if (bg < 0 || fg < 0) return i;
      pcAttribute_ = static_cast<uint8_t>(bg << 4 | fg);
      pcColour_ = true;
      return i + 4;
    }
    // @NAME@ or @NAME:ARG@, at most 16 bytes.
    size_t end = i + 1;
    while (end < data.size() && end - i <= 16 && data[end] != '@' && data[end] >= 0x20) ++end;
    if (end >= data.size() || data[end] != '@') return i;
    const std::string_view name(reinterpret_cast<const char*>(data.data() + i + 1), end - i - 1);
    if (name == "CLS") {
      canvas_.Clear();
      column_ = 0;
      row_ = 0;
      return end + 1;
    }
    if (name.starts_with("POS:")) {
      int column = 0;
      for (const char c : name.substr(4)) {
        if (c < '0' || c > '9') return i;
        column = std::min(column * 10 + (c - '0'), columns_);
      }
      column_ = std::clamp(column, 1, columns_) - 1;
      return end + 1;
    }
    static constexpr std::string_view kSilent[] = {"PAUSE",  "MORE", "BEEP", "QON", "QOFF", "WAIT",
                                                   "HANGUP", "POFF", "PON",  "XON", "XOFF"};
    for (const std::string_view silent : kSilent) {
      if (name == silent) return end + 1;
    }
    if (name.starts_with("DELAY:")) return end + 1;
    return i;
  }

  static int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  uint8_t Attribute() const { return pcColour_ ? pcAttribute_ : rendition_.Attribute(); }

  static int Count(const int* params, int count) {
    return count > 0 && params[0] > 0 ? params[0] : 1;
  }

  void Down(int n) { row_ = std::min(row_ + n, maxRows_); }

  // A colour given in 24 bits, as the nearest of the 16 (of 8 for a background that would
  // blink).
  void TrueColour(bool foreground, uint32_t rgb, size_t at) {
    trueColour.Note(at);
    if (foreground) {
      const int c = NearestColour(rgb);
      rendition_.foreground = c;
      rendition_.bold = false;
    } else {
      const int c = NearestColour(rgb, ice_ ? 16 : 8);
      rendition_.background = c & 7;
      rendition_.blink = (c & 8) != 0;
    }
  }

  void ApplySgr(const int* params, int count, size_t at) {
    Rendition& r = rendition_;
    if (count == 0) {
      r = Rendition{};
      return;
    }
    for (int i = 0; i < count; ++i) {
      const int p = params[i];
      if (p == kSgrReset) {
        r = Rendition{};
      } else if (p == kSgrBold) {
        r.bold = true;
      } else if (p == kSgrNormalIntensity) {
        r.bold = false;
      } else if (p == kSgrBlink || p == kSgrRapidBlink) {
        r.blink = true;
      } else if (p == kSgrBlinkOff) {
        r.blink = false;
      } else if (p == kSgrReverse) {
        r.reverse = true;
      } else if (p == kSgrReverseOff) {
        r.reverse = false;
      } else if (p >= kSgrForeground && p < kSgrForeground + 8) {
        r.foreground = PcColour(p - kSgrForeground);
      } else if (p == kSgrDefaultForeground) {
        r.foreground = kDefaultForeground;
      } else if (p >= kSgrBackground && p < kSgrBackground + 8) {
        r.background = PcColour(p - kSgrBackground);
      } else if (p == kSgrDefaultBackground) {
        r.background = kDefaultBackground;
      } else if (p >= kSgrBrightForeground && p < kSgrBrightForeground + 8) {
        r.foreground = PcColour(8 + p - kSgrBrightForeground);
      } else if (p >= kSgrBrightBackground && p < kSgrBrightBackground + 8) {
        r.background = PcColour(8 + p - kSgrBrightBackground);
      } else if (p == kSgrExtendedForeground || p == kSgrExtendedBackground) {
        // Extended colours: the 16 text-mode colours of the indexed form are kept, the rest
        // of the 256 and the 24-bit form become the nearest of the 16.
        const bool fg = p == kSgrExtendedForeground;
        if (i + 2 < count && params[i + 1] == kExtendedIndexed) {
          const int n = params[i + 2];
          if (n < 16) {
            (fg ? r.foreground : r.background) = PcColour(n);
          } else if (n < 256) {
            TrueColour(fg, Indexed256(n), at);
          }
          i += 2;
        } else if (i + 4 < count && params[i + 1] == kExtendedRgb) {
          TrueColour(fg, Rgb(params[i + 2], params[i + 3], params[i + 4]), at);
          i += 4;
        } else {
          i = count;
        }
      }
    }
  }

  void Act(uint8_t final, const int* params, int count, size_t at) {
    switch (final) {
      case 'A':  // up, stopping at the first row
        row_ = std::max(0, row_ - Count(params, count));
        break;
      case 'B':
        Down(Count(params, count));
        break;
      case 'C':
        column_ = std::min(columns_ - 1, column_ + Count(params, count));
        break;
      case 'D':
        column_ = std::max(0, column_ - Count(params, count));
        break;
      case 'H':
      case 'f': {
        const int row = count > 0 ? std::max(1, params[0]) : 1;
        const int column = count > 1 ? std::clamp(params[1], 1, columns_) : 1;
        row_ = std::min(row - 1, maxRows_);
        column_ = column - 1;
        break;
      }
      case 's':
        savedColumn_ = column_;
        savedRow_ = row_;
        break;
      case 'u':
        column_ = savedColumn_;
        row_ = savedRow_;
        break;
      case 'J': {
        const int mode = count > 0 ? params[0] : 0;
        if (mode == 0) canvas_.Erase(column_, row_, columns_ - 1, maxRows_);
        if (mode == 1) canvas_.Erase(0, 0, column_, row_);
        if (mode == 2) {
          // The whole screen is cleared and the cursor goes home, as on the DOS console.
          canvas_.Clear();
          column_ = 0;
          row_ = 0;
        }
        break;
      }
      case 'K': {
        const int mode = count > 0 ? params[0] : 0;
        if (mode == 0) canvas_.Erase(column_, row_, columns_ - 1, row_);
        if (mode == 1) canvas_.Erase(0, row_, column_, row_);
        if (mode == 2) canvas_.Erase(0, row_, columns_ - 1, row_);
        break;
      }
      case 'm':
        ApplySgr(params, count, at);
        break;
      case 't':
        // A 24-bit colour as some editors write it: ESC[0;R;G;Bt the background,
        // ESC[1;R;G;Bt the foreground.
        if (count == 4 && (params[0] == 0 || params[0] == 1)) {
          TrueColour(params[0] == 1, Rgb(params[1], params[2], params[3]), at);
        }
        break;
      default:
        break;  // other sequences change nothing on the canvas
    }
  }

  Canvas canvas_;
  int columns_;
  int maxRows_;
  TextDialect dialect_;
  bool ice_;
  size_t at_ = 0;  // the byte being played
  size_t cut_ = std::string::npos;
  int column_ = 0;  // from 0
  int row_ = 0;     // from 0
  int savedColumn_ = 0;
  int savedRow_ = 0;
  Rendition rendition_;
  uint8_t pcAttribute_ = kBlankAttribute;  // the attribute a PCBoard code set
  bool pcColour_ = false;
};

// Whether the lines of `data` end in CR alone: it has no line feed, and some CR with text
// after it.
bool EndsLinesInCrAlone(std::span<const uint8_t> data) {
  bool textAfterCr = false;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == kEndOfFileMark) break;
    if (data[i] == kLineFeed) return false;
    if (data[i] == kCarriageReturn && i + 1 < data.size() && data[i + 1] != kCarriageReturn &&
        data[i + 1] != kEndOfFileMark) {
      textAfterCr = true;
    }
  }
  return textAfterCr;
}

// The SGR sequence that sets `attribute` from a reset state.
void AppendSgr(std::vector<uint8_t>& out, uint8_t attribute) {
  std::string s = "\x1b[0";
  if (attribute & 0x08) s += ";1";
  if (attribute & kBlinkBit) s += ";5";
  s += ";3" + std::to_string(kAnsiToPc[attribute & 7]);
  s += ";4" + std::to_string(kAnsiToPc[attribute >> 4 & 7]);
  s += 'm';
  out.insert(out.end(), s.begin(), s.end());
}

bool IsControl(uint8_t ch) {
  return ch == kTab || ch == kLineFeed || ch == kCarriageReturn || ch == kEndOfFileMark ||
         ch == kEscape;
}

bool IsBlank(const uint8_t* cell) {
  return cell[0] == kBlankCharacter && cell[1] == kBlankAttribute;
}

}  // namespace

Art PlayText(std::span<const uint8_t> bytes, TextDialect dialect, const AnsiOptions& options) {
  Art art;
  const SauceSplit split = ReadSauce(bytes, options.ignoreSauce, art);
  const int width = ChooseWidth(split, options.columns, art);
  if (width == 0) return art;
  art.columns = width;
  const SourceText text = ReadSourceText(bytes.first(split.dataSize), options.detectUtf8, art);
  const std::span<const uint8_t> data = text.Bytes();
  const bool crAlone = EndsLinesInCrAlone(data);
  const auto place = [&](size_t at, int& line, int& column) { text.PlaceOf(at, line, column); };
  if (crAlone) {
    const size_t cr =
        static_cast<size_t>(std::find(data.begin(), data.end(), kCarriageReturn) - data.begin());
    int line = 0;
    int column = 0;
    place(cr, line, column);
    art.AddWarning(
        "the lines end in CR alone, with no LF: as on DOS, each CR returns to column 1 "
        "of the same row, and the next line is drawn over it",
        line, column);
  }
  Player player(width, std::max(1, options.maxRows), dialect, art.ice);
  const std::string error = player.Play(data);
  if (!error.empty()) {
    art.AddError(error);
    return art;
  }
  art.ice = player.Ice();
  const auto note = [&](const Departure& d, const std::string& what) {
    if (d.count == 0) return;
    int line = 0;
    int column = 0;
    place(d.first, line, column);
    art.AddWarning(what + (d.count > 1 ? " (" + std::to_string(d.count) + " times)" : ""), line,
                   column);
  };
  note(player.tabWraps, "a tab past column " + std::to_string(width - kTabStop) +
                            " goes on to the next line, as DOS moves it");
  if (player.trueColour.count > 0) {
    art.trueColour = true;
    note(player.trueColour, "a 24-bit colour becomes the nearest of the 16");
  }
  if (player.Cut() != std::string::npos) {
    int line = 0;
    int column = 0;
    place(player.Cut(), line, column);
    art.AddWarning("the file ends inside an escape sequence; the sequence is left out", line,
                   column);
  }
  if (art.Ok()) art.rows = player.TakeRows();
  return art;
}

Art ImportAnsi(std::span<const uint8_t> bytes, const AnsiOptions& options) {
  return PlayText(bytes, TextDialect::kAnsi, options);
}

Exported ExportAnsi(std::span<const uint8_t> rows, const ExportOptions& options) {
  Exported result;
  if (rows.size() % kRowBytes != 0) {
    result.error = "the body has " + std::to_string(rows.size()) +
                   " bytes, not a whole number of 160-byte rows";
    return result;
  }
  const int count = static_cast<int>(rows.size() / kRowBytes);
  if (count > kMaxSauceLines) {
    result.error = "the body has " + std::to_string(count) + " rows, more than the " +
                   std::to_string(kMaxSauceLines) + " a SAUCE record can describe";
    return result;
  }
  std::vector<uint8_t>& out = result.bytes;
  const std::string reset = "\x1b[0m";
  out.insert(out.end(), reset.begin(), reset.end());
  uint8_t attribute = kBlankAttribute;
  for (int r = 0; r < count; ++r) {
    const uint8_t* row = rows.data() + static_cast<size_t>(r) * kRowBytes;
    int last = kColumns - 1;
    while (last >= 0 && IsBlank(row + last * 2)) --last;
    // The last row must be written to, or the importer would not reach it.
    if (last < 0 && r == count - 1) last = 0;
    int skip = 0;
    for (int c = 0; c <= last; ++c) {
      const uint8_t* cell = row + c * 2;
      if (IsControl(cell[0])) {
        result.bytes.clear();
        result.error = "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) +
                       " holds character " + std::to_string(cell[0]) +
                       ", which an ANSI player takes as a control; export it as bin";
        return result;
      }
      // Blank cells are left to the canvas, except where the row must be reached.
      if (IsBlank(cell) && c < last) {
        ++skip;
        continue;
      }
      if (skip > 0) {
        const std::string move = "\x1b[" + std::to_string(skip) + "C";
        out.insert(out.end(), move.begin(), move.end());
        skip = 0;
      }
      if (cell[1] != attribute) {
        AppendSgr(out, cell[1]);
        attribute = cell[1];
      }
      out.push_back(cell[0]);
    }
    // Writing column 80 has already moved the cursor to the next row.
    if (last < kColumns - 1 && r < count - 1) {
      out.push_back(kCarriageReturn);
      out.push_back(kLineFeed);
    }
  }
  out.insert(out.end(), reset.begin(), reset.end());
  SauceRecord record;
  record.title = options.title;
  record.author = options.author;
  record.group = options.group;
  record.date = options.date;
  record.fileSize = static_cast<uint32_t>(out.size());
  record.dataType = kSauceCharacter;
  record.fileType = kSauceAnsi;
  record.tInfo = {static_cast<uint16_t>(kColumns), static_cast<uint16_t>(count), 0, 0};
  record.flags = SauceFlags(options.ice, options.letterSpacing);
  record.tInfoS = "IBM VGA";
  out.push_back(kEndOfFileMark);
  AppendSauce(out, record, options.comments);
  return result;
}

}  // namespace importer
