// The loaders of the formats beyond ANSI and BIN: one piece in six formats, what each format's
// header carries, and malformed files that must give an error, never a read out of bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/import/fixtures.h"
#include "tools/import/colour.h"
#include "tools/import/import.h"
#include "tools/import/sauce.h"

namespace {

using import_test::Bytes;
using importer::Art;
using importer::SourceType;

Art ImportShared(const std::string& name, std::optional<SourceType>* type = nullptr) {
  const std::filesystem::path path = import_test::ArtDir() / name;
  const std::vector<uint8_t> bytes = import_test::ReadFile(path);
  const std::optional<SourceType> found = importer::DetectType(bytes, path);
  if (type != nullptr) *type = found;
  if (!found) return {};
  return importer::ImportAs(*found, bytes);
}

// The same piece saved by its maker's tools as ANSI, BIN, XBin, ArtWorx, PCBoard and
// TundraDraw: every format gives the same cells, where a cell that shows no foreground (a
// blank glyph, 0, 32 or 255, or a foreground of the background's colour) must agree in its
// background only: the formats write such cells in different ways (TundraDraw cannot write
// character 1 at all, it is its move code). TundraDraw gives every colour in 24 bits, which
// come back as the same 16.
TEST(Formats, OnePieceInSixFormatsDrawsTheSameCells) {
  if (import_test::ReadFile(import_test::ArtDir() / "bs-alove.bin").empty()) {
    GTEST_SKIP() << "no shared art in " << import_test::ArtDir();
  }
  const Art reference = ImportShared("bs-alove.bin");
  ASSERT_TRUE(reference.Ok()) << reference.Error();
  ASSERT_EQ(reference.columns, 80);
  const struct {
    const char* name;
    SourceType type;
  } kFormats[] = {{"bs-alove.ans", SourceType::kAnsi},
                  {"bs-alove.xb", SourceType::kXBin},
                  {"bs-alove.adf", SourceType::kAdf},
                  {"bs-alove.pcb", SourceType::kPcBoard},
                  {"bs-alove.tnd", SourceType::kTundra}};
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.name);
    std::optional<SourceType> type;
    const Art art = ImportShared(f.name, &type);
    ASSERT_EQ(type, f.type);
    ASSERT_TRUE(art.Ok()) << art.Error();
    ASSERT_EQ(art.columns, 80);
    ASSERT_GE(art.RowCount(), reference.RowCount() - 1);
    int differing = 0;
    std::string first;
    for (int r = 0; r < reference.RowCount(); ++r) {
      for (int c = 0; c < 80; ++c) {
        const uint8_t* want = reference.Row(r) + c * 2;
        const bool beyond = r >= art.RowCount();
        const uint8_t ch = beyond ? ' ' : art.Row(r)[c * 2];
        const uint8_t attr = beyond ? 0x07 : art.Row(r)[c * 2 + 1];
        // A cell that shows no foreground (a blank glyph, or the foreground the background's
        // colour) shows only its background.
        const auto bare = [](uint8_t character, uint8_t attribute) {
          return character == 0 || character == ' ' || character == 0xFF ||
                 (attribute & 0x0F) == (attribute >> 4);
        };
        if (bare(want[0], want[1]) && bare(ch, attr) && (want[1] >> 4) == (attr >> 4)) continue;
        if (ch == want[0] && attr == want[1]) continue;
        if (differing++ == 0) {
          first = "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) + ": " +
                  std::to_string(ch) + "/" + std::to_string(attr) + " for " +
                  std::to_string(want[0]) + "/" + std::to_string(want[1]);
        }
      }
    }
    EXPECT_EQ(differing, 0) << "first at " << first;
  }
}

TEST(Formats, XBinHeaderGivesItsPaletteFontAndIce) {
  if (import_test::ReadFile(import_test::ArtDir() / "bs-alove.xb").empty()) {
    GTEST_SKIP() << "no shared art in " << import_test::ArtDir();
  }
  const Art art = ImportShared("bs-alove.xb");
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_TRUE(art.ice);
  ASSERT_TRUE(art.palette.has_value());
  ASSERT_TRUE(art.font.has_value());
  EXPECT_EQ(art.font->height, 16);
  EXPECT_EQ(art.font->count, 256);
  EXPECT_EQ(art.font->glyphs.size(), 4096u);
  EXPECT_EQ(art.RowCount(), 59);
}

// A small XBin file made by hand: header, then the cells as given.
std::vector<uint8_t> XBin(int width, int height, uint8_t fontHeight, uint8_t flags,
                          const std::vector<uint8_t>& rest) {
  std::vector<uint8_t> out = Bytes("XBIN\x1a");
  out.push_back(static_cast<uint8_t>(width));
  out.push_back(static_cast<uint8_t>(width >> 8));
  out.push_back(static_cast<uint8_t>(height));
  out.push_back(static_cast<uint8_t>(height >> 8));
  out.push_back(fontHeight);
  out.push_back(flags);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

TEST(Formats, XBinRunsOfEachKindAnd512Characters) {
  // 4 x 2 cells: a raw run of 2, a character run of 2, an attribute run of 2, a run of 2 of
  // one cell.
  const std::vector<uint8_t> runs = {0x01, 'A',  0x1F, 'B',  0x2E,  // raw
                                     0x41, 'C',  0x01, 0x02,        // one character
                                     0x81, 0x4F, 'D',  'E',         // one attribute
                                     0xC1, 'F',  0x70};             // one cell
  std::vector<uint8_t> font(512 * 8, 0xAA);
  std::vector<uint8_t> rest = font;
  rest.insert(rest.end(), runs.begin(), runs.end());
  const Art art = importer::ImportAs(SourceType::kXBin, XBin(4, 2, 8, 0x02 | 0x04 | 0x10, rest));
  ASSERT_TRUE(art.Ok()) << art.Error();
  ASSERT_TRUE(art.font.has_value());
  EXPECT_EQ(art.font->count, 512);
  EXPECT_EQ(art.font->height, 8);
  EXPECT_FALSE(art.ice);
  const std::vector<uint8_t> want = {'A', 0x1F, 'B', 0x2E, 'C', 0x01, 'C', 0x02,
                                     'D', 0x4F, 'E', 0x4F, 'F', 0x70, 'F', 0x70};
  EXPECT_EQ(art.rows, want);
}

// Malformed files of each new format: each is an error that says what is wrong, and no byte
// outside the file is read (the asan build runs this too).
TEST(Formats, MalformedFilesAreErrorsThatSayWhy) {
  std::vector<uint8_t> idfShort = {0x04, '1', '.', '4', 0, 0, 0, 0, 79, 0, 0, 0};
  std::vector<uint8_t> idfRun = idfShort;
  idfRun.insert(idfRun.end(), {0x01, 0x00, 0x05});  // a run cut off before its cell
  idfRun.insert(idfRun.end(), 4096 + 48, 0);
  idfRun.erase(idfRun.begin() + 12 + 3, idfRun.begin() + 12 + 3);
  const struct {
    const char* name;
    SourceType type;
    std::vector<uint8_t> bytes;
    const char* error;
  } kCases[] = {
      {"XBin header cut short", SourceType::kXBin, Bytes("XBIN\x1a\x50\x00"),
       "header is cut short"},
      {"XBin of no width", SourceType::kXBin, XBin(0, 1, 16, 0, {}), "width of 0"},
      {"XBin wider than the kit takes", SourceType::kXBin, XBin(5000, 1, 16, 0, {}),
       "width of 5000"},
      {"XBin palette cut short", SourceType::kXBin, XBin(1, 1, 16, 0x01, {1, 2, 3}),
       "palette is cut short"},
      {"XBin font cut short", SourceType::kXBin, XBin(1, 1, 16, 0x02, std::vector<uint8_t>(100)),
       "font is cut short"},
      {"XBin cells cut short", SourceType::kXBin, XBin(2, 2, 16, 0, {'A', 7}),
       "cells are cut short"},
      {"XBin run past the end of the data", SourceType::kXBin, XBin(4, 1, 16, 0x04, {0x03, 'A', 7}),
       "end inside a run"},
      {"XBin run past the last cell", SourceType::kXBin, XBin(2, 1, 16, 0x04, {0xC3, 'A', 7}),
       "past the last cell"},
      {"XBin runs that stop short", SourceType::kXBin, XBin(4, 1, 16, 0x04, {0xC1, 'A', 7}),
       "end after 2 of 4 cells"},
      {"ArtWorx header cut short", SourceType::kAdf, std::vector<uint8_t>(300, 1), "cut short"},
      {"ArtWorx cells not whole rows", SourceType::kAdf,
       [] {
         std::vector<uint8_t> b(1 + 192 + 4096 + 7, 0);
         b[0] = 1;
         return b;
       }(),
       "not a whole number"},
      {"iCE Draw file cut short", SourceType::kIdf, idfShort, "cut short"},
      {"iCE Draw run cut off", SourceType::kIdf, idfRun, "end inside a run"},
      {"TundraDraw without its header", SourceType::kTundra, Bytes("\x18TUND"), "header"},
      {"BIN not whole rows", SourceType::kBin, Bytes("abc"), "not a whole number"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Art art = importer::ImportAs(c.type, c.bytes);
    ASSERT_FALSE(art.Ok());
    EXPECT_NE(art.Error().find(c.error), std::string::npos) << art.Error();
    EXPECT_TRUE(art.rows.empty());
  }
}

TEST(Formats, IceDrawRunsFontAndPalette) {
  // Three columns: 'A' on blue, a run of four 'B' in bright white on red, then the font and
  // the palette (colour 1 a pure DAC green).
  std::vector<uint8_t> file = {0x04, '1', '.', '4', 0, 0, 0, 0, 2, 0, 1, 0};
  file.insert(file.end(), {'A', 0x1F, 0x01, 0x00, 4, 0, 'B', 0x4F});
  std::vector<uint8_t> font(4096, 0);
  font['B' * 16 + 3] = 0x7E;
  file.insert(file.end(), font.begin(), font.end());
  std::vector<uint8_t> palette(48, 0);
  palette[1 * 3 + 1] = 63;
  file.insert(file.end(), palette.begin(), palette.end());
  ASSERT_EQ(importer::DetectType(file, "x.bin"), SourceType::kIdf);
  const Art art = importer::ImportAs(SourceType::kIdf, file);
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_EQ(art.columns, 3);
  EXPECT_TRUE(art.ice);
  const std::vector<uint8_t> want = {'A', 0x1F, 'B', 0x4F, 'B', 0x4F,
                                     'B', 0x4F, 'B', 0x4F, ' ', 0x07};
  EXPECT_EQ(art.rows, want);
  ASSERT_TRUE(art.font.has_value());
  EXPECT_EQ(art.font->glyphs, font);
  ASSERT_TRUE(art.palette.has_value());
  EXPECT_EQ((*art.palette)[1], 0x00FF00u);
}

TEST(Formats, TundraCodeCutOffAtTheEndIsAWarningAndColoursComeNearest) {
  std::vector<uint8_t> file = Bytes("\x18TUNDRA24");
  // 'A' in bright red on blue given in 24 bits, 'B' in a red of no palette, then a move cut
  // short.
  file.insert(file.end(), {6, 'A', 0, 0xFF, 0x55, 0x55, 0, 0, 0, 0xAA});
  file.insert(file.end(), {2, 'B', 0, 0xC0, 0x10, 0x10});
  file.insert(file.end(), {1, 0, 0});
  const Art art = importer::ImportAs(SourceType::kTundra, file);
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_EQ(import_test::Attr(art, 1, 1), 0x1C);
  EXPECT_EQ(import_test::Attr(art, 2, 1), 0x14);
  EXPECT_TRUE(art.trueColour);
  ASSERT_EQ(art.warnings.size(), 2u);
  EXPECT_NE(art.warnings[0].text.find("ends inside a code"), std::string::npos);
  EXPECT_NE(art.warnings[1].text.find("nearest of the 16 (at byte 19)"), std::string::npos)
      << art.warnings[1].text;
}

TEST(Formats, PcBoardCodesAndMacros) {
  const Art art = importer::ImportAs(SourceType::kPcBoard,
                                     Bytes("junk@CLS@@X1FA@X8eB@PAUSE@C@POS:10@D@USER@ mail@home"));
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_EQ(import_test::Char(art, 1, 1), 'A');
  EXPECT_EQ(import_test::Attr(art, 1, 1), 0x1F);
  EXPECT_EQ(import_test::Attr(art, 2, 1), 0x8E);
  EXPECT_EQ(import_test::Char(art, 3, 1), 'C');
  EXPECT_EQ(import_test::Char(art, 10, 1), 'D');
  EXPECT_EQ(import_test::Char(art, 11, 1), '@') << "an unknown macro is text";
  EXPECT_EQ(import_test::Char(art, 22, 1), '@');
}

TEST(Formats, TypeByContentThenByName) {
  std::vector<uint8_t> ansiSauce = Bytes("AB\x1a");
  import_test::AppendRecord(ansiSauce, {.dataType = 1, .fileType = 4});  // PCBoard
  std::vector<uint8_t> asciiSauce = Bytes("plain\x1a");
  import_test::AppendRecord(asciiSauce, {.dataType = 1, .fileType = 0});
  std::vector<uint8_t> asciiSauceWithEscapes = Bytes("\x1b[31mred\x1a");
  import_test::AppendRecord(asciiSauceWithEscapes, {.dataType = 1, .fileType = 0});
  std::vector<uint8_t> binSauce(160, 'x');
  import_test::AppendRecord(binSauce, {.dataType = 5, .fileType = 40});
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<SourceType> type;
  } kCases[] = {
      {"a.ans", XBin(1, 1, 16, 0, {'A', 7}), SourceType::kXBin},
      {"a.txt", Bytes("\x18TUNDRA24"), SourceType::kTundra},
      {"a.bin", ansiSauce, SourceType::kPcBoard},
      {"a.ans", binSauce, SourceType::kBin},
      {"a.ans", asciiSauce, SourceType::kPlainText},
      {"a.asc", asciiSauceWithEscapes, SourceType::kAnsi},
      {"A.NFO", Bytes("x|y"), SourceType::kPlainText},
      {"a.diz", Bytes("x"), SourceType::kPlainText},
      {"a.asc", Bytes("x"), SourceType::kPlainText},
      {"a.txt", Bytes("x"), SourceType::kColourText},
      {"a.IDF", Bytes("x"), SourceType::kIdf},
      {"a.doc", Bytes("x"), std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(importer::DetectType(c.bytes, c.name), c.type);
  }
  EXPECT_EQ(importer::TypeFromName("XB"), SourceType::kXBin);
  EXPECT_FALSE(importer::TypeFromName("gif").has_value());
}

TEST(Formats, BinWidthFromTheRecordOrTheOption) {
  std::vector<uint8_t> cells;
  for (int i = 0; i < 132 * 2; ++i) {
    cells.push_back(static_cast<uint8_t>('a' + i % 26));
    cells.push_back(0x07);
  }
  std::vector<uint8_t> withRecord = cells;
  withRecord.push_back(0x1A);
  import_test::AppendRecord(withRecord, {.dataType = 5, .fileType = 66});
  Art art = importer::ImportAs(SourceType::kBin, withRecord);
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_EQ(art.columns, 132);
  EXPECT_EQ(art.RowCount(), 2);
  importer::ImportOptions options;
  options.columns = 66;
  art = importer::ImportAs(SourceType::kBin, cells, options);
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_EQ(art.columns, 66);
  EXPECT_EQ(art.RowCount(), 4);
  EXPECT_EQ(import_test::Char(art, 1, 2), 'a' + 66 % 26);
}

}  // namespace
