// Fitting art into the magazine's screen, with a note for each change.
#include "tools/kit/fit.h"

#include <algorithm>
#include <array>
#include <limits>

#include "render/render.h"

namespace kit {

namespace {

constexpr int kScreenColumns = importer::kColumns;
constexpr uint8_t kFullBlock = 0xDB;
constexpr uint8_t kLowerHalf = 0xDC;
constexpr uint8_t kLeftHalf = 0xDD;
constexpr uint8_t kRightHalf = 0xDE;
constexpr uint8_t kUpperHalf = 0xDF;

const std::array<uint32_t, 16>& Colours() {
  static const std::array<uint32_t, 16> colours = render::DefaultColours();
  return colours;
}

int Distance(uint32_t a, uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

bool BlankCharacter(uint8_t c) {
  return c == 0x00 || c == ' ' || c == 0xFF;
}

// The half block that covers the other half of the cell.
uint8_t OtherHalf(uint8_t c) {
  switch (c) {
    case kLowerHalf:
      return kUpperHalf;
    case kUpperHalf:
      return kLowerHalf;
    case kLeftHalf:
      return kRightHalf;
    case kRightHalf:
      return kLeftHalf;
    default:
      return 0;
  }
}

// Whether a cell shows anything but black; with iCE colours bit 7 is part of the background.
bool Shows(uint8_t character, uint8_t attribute, bool ice) {
  const int background = (attribute >> 4) & (ice ? 0x0F : 0x07);
  if (background != 0) return true;
  if (BlankCharacter(character)) return false;
  return (attribute & 0x0F) != 0;
}

std::string Cell(int row, int column) {
  return "row " + std::to_string(row) + ", column " + std::to_string(column);
}

void Note(FittedArt& out, std::string text, int row = 0, int column = 0) {
  out.notes.push_back({std::move(text), row, column});
}

}  // namespace

MappedCell MapBrightBackground(uint8_t character, uint8_t attribute) {
  const int fg = attribute & 0x0F;
  const int bright = 8 + ((attribute >> 4) & 0x07);
  // Blanks and blocks draw the same dots with the bright colour as a foreground.
  if (BlankCharacter(character)) return {kFullBlock, static_cast<uint8_t>(bright), true};
  if (character == kFullBlock) return {kFullBlock, static_cast<uint8_t>(fg), true};
  if (const uint8_t other = OtherHalf(character); other != 0 && fg < 8) {
    return {other, static_cast<uint8_t>(fg << 4 | bright), true};
  }
  // Otherwise the nearest foreground and dark background, keeping the character visible where
  // it was.
  const std::array<uint32_t, 16>& rgb = Colours();
  const bool visible = rgb[fg] != rgb[bright];
  int best = std::numeric_limits<int>::max();
  uint8_t chosen = static_cast<uint8_t>(fg);
  for (int b = 0; b < 8; ++b) {
    for (int f = 0; f < 16; ++f) {
      if (visible && rgb[f] == rgb[b]) continue;
      const int cost = Distance(rgb[f], rgb[fg]) + Distance(rgb[b], rgb[bright]);
      if (cost < best) {
        best = cost;
        chosen = static_cast<uint8_t>(b << 4 | f);
      }
    }
  }
  return {character, chosen, false};
}

FittedArt FitArt(const importer::Art& art, const FitChoices& choices) {
  FittedArt out;
  const int first = choices.firstColumn - 1;
  if (first >= art.columns) {
    out.error = "first-column: " + std::to_string(choices.firstColumn) +
                " is past the art's last column (" + std::to_string(art.columns) + ")";
    return out;
  }
  const int count = art.RowCount();
  const int last = std::min(art.columns, first + kScreenColumns);  // one past the last shown

  // The columns the magazine leaves out.
  if (art.columns > kScreenColumns || first > 0) {
    int row = 0, column = 0;
    for (int r = 0; r < count && row == 0; ++r) {
      const uint8_t* cells = art.Row(r);
      for (int c = 0; c < art.columns; ++c) {
        if (c >= first && c < last) continue;
        if (Shows(cells[c * 2], cells[c * 2 + 1], art.ice)) {
          row = r + 1, column = c + 1;
          break;
        }
      }
    }
    std::string text = std::to_string(art.columns) +
                       " columns wide: the magazine shows 80, "
                       "columns " +
                       std::to_string(first + 1) + " to " + std::to_string(first + kScreenColumns) +
                       " (first-column picks another 80)";
    text += row > 0 ? "; the cells outside them are left out, the first at " + Cell(row, column)
                    : "; the cells outside them are blank";
    Note(out, text, row, column);
  }
  out.rows = art.ScreenRows(first);

  // Bright backgrounds, in the columns shown.
  if (art.ice) {
    int cells = 0, exact = 0, row = 0, column = 0;
    for (int r = 0; r < count; ++r) {
      uint8_t* screen = out.rows.data() + static_cast<size_t>(r) * importer::kRowBytes;
      for (int c = 0; c < kScreenColumns; ++c) {
        uint8_t& character = screen[c * 2];
        uint8_t& attribute = screen[c * 2 + 1];
        if ((attribute & importer::kBlinkBit) == 0) continue;
        if (cells++ == 0) row = r + 1, column = first + c + 1;
        if (choices.ice == IceChoice::kBlink) continue;
        const MappedCell m = MapBrightBackground(character, attribute);
        character = m.character;
        attribute = m.attribute;
        exact += m.exact;
      }
    }
    if (cells > 0 && choices.ice == IceChoice::kMap) {
      Note(out,
           "iCE colours: the magazine blinks attribute bit 7, so the " + std::to_string(cells) +
               " cells with a bright background now show without blinking (" +
               std::to_string(exact) + " exactly, by a block character, " +
               std::to_string(cells - exact) +
               " in the nearest colours with a dark background), the first at " +
               Cell(row, column) + "; ice = \"blink\" keeps the bit",
           row, column);
    } else if (cells > 0) {
      Note(out,
           "iCE colours: ice = \"blink\" keeps attribute bit 7, so the " + std::to_string(cells) +
               " cells drawn with a bright background blink on a dark one in the magazine, the "
               "first at " +
               Cell(row, column) + "; ice = \"map\" shows them steadily",
           row, column);
    }
  }

  // Colours the magazine has no place for.
  const std::array<uint32_t, 16>& rgb = Colours();
  // 24-bit colours the importer has said at their place in the source: the cells hold the
  // nearest of the 16 already.
  if (art.palette) {
    std::string differ;
    for (int k = 0; k < 16; ++k) {
      if ((*art.palette)[k] == rgb[k]) continue;
      differ += (differ.empty() ? "" : ", ") + std::to_string(k);
    }
    if (!differ.empty()) {
      Note(out,
           "the file's own palette is not shown: the magazine shows the VGA's 16 colours "
           "(colours " +
               differ + " differ)");
    }
  }
  // The characters of the file's own font drawn otherwise by the font the kit draws with.
  int differ = -1;
  if (art.font && choices.screenFont != nullptr && art.font->height == render::kGlyphLines &&
      art.font->glyphs.size() >= static_cast<size_t>(render::kGlyphCount * render::kGlyphLines)) {
    differ = 0;
    for (int c = 0; c < render::kGlyphCount; ++c) {
      const uint8_t* own = art.font->glyphs.data() + c * render::kGlyphLines;
      differ += !std::equal(own, own + render::kGlyphLines,
                            choices.screenFont->Glyph(static_cast<uint8_t>(c)));
    }
  }
  const bool sameFont = differ == 0 && art.font && art.font->count == 256;
  if (art.font && !sameFont) {
    std::string text = "the file's own font (8x" + std::to_string(art.font->height) + ", " +
                       std::to_string(art.font->count) +
                       " characters) is not shown: the magazine draws the VGA's";
    if (differ > 0) {
      text += " (" + std::to_string(differ) +
              (differ == 1 ? " character differs)" : " characters differ)");
    }
    if (art.font->count > 256) {
      text +=
          "; attribute bit 3, which picks its second 256 characters, makes the foreground "
          "bright instead";
    }
    Note(out, text);
  } else if (!art.fontName.empty() && art.fontName != "IBM VGA" && art.fontName != "IBM VGA 437") {
    Note(out, "the SAUCE font \"" + art.fontName +
                  "\" is not shown: the magazine draws the VGA's 8x16 font");
  }
  return out;
}

}  // namespace kit
