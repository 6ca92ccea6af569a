// The ANSI importer's rules, one table of small sources, and its SAUCE handling and bad input.
#include "tools/import/ansi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/import/fixtures.h"
#include "tools/import/sauce.h"

namespace {

using import_test::AppendComments;
using import_test::AppendRecord;
using import_test::Attr;
using import_test::Bytes;
using import_test::Char;
using importer::Art;
using importer::ImportAnsi;

// Plays short ANSI sources through ImportAnsi and compares the resulting screen cell by cell. The
// table pairs a source with the rows it should reach and a few cells, and PlaysEachRule runs them
// all. The later tests build whole files instead: art bytes first, then an optional comment block,
// then the SAUCE record, in that order because the record is found at the end of the file. They
// check what is taken from the record, what is refused, and that none of it is drawn as art.
struct CellWant {
  // Counts from 1, like row. It may lie past the text, to check that the cell there stayed blank.
  int column;
  int row;
  uint8_t ch;
  // Foreground in bits 0 to 3, background in bits 4 to 6, blink in bit 7. ANSI and the screen
  // number colours differently: red is 1 in ESC[31m but 4 here. ESC[1;5;31;42m gives bold 8 + red
  // 4 = C below and blink 8 + green 2 = A above, so 0xAC.
  uint8_t attribute;
};

// A case names just the cells that show its rule; the others go unchecked. An empty list tests the
// row count alone.
struct PlayCase {
  const char* name;
  std::string source;
  int rows;  // rows the art reaches
  std::vector<CellWant> cells;
};

// Has to stay above the table, which copies it while it is being initialised.
const std::string k80(80, 'x');

const std::vector<PlayCase> kPlayCases = {
    {"plain text", "AB", 1, {{1, 1, 'A', 7}, {2, 1, 'B', 7}, {3, 1, ' ', 7}}},
    {"empty file", "", 1, {{1, 1, ' ', 7}}},
    {"cr lf", "A\r\nB", 2, {{1, 2, 'B', 7}}},
    {"lf alone starts a new line", "AB\nC", 2, {{1, 2, 'C', 7}}},
    {"cr alone returns", "AB\rC", 1, {{1, 1, 'C', 7}, {2, 1, 'B', 7}}},
    {"moving down without writing reaches nothing", "A\r\n\r\n", 1, {}},
    {"writing in column 80 wraps", k80 + "Y", 2, {{80, 1, 'x', 7}, {1, 2, 'Y', 7}}},
    {"a wrap then cr lf leaves a blank row", k80 + "\r\nZ", 3, {{1, 2, ' ', 7}, {1, 3, 'Z', 7}}},
    {"tab to the next stop", "A\tB\tC", 1, {{9, 1, 'B', 7}, {17, 1, 'C', 7}}},
    {"a tab past the last stop goes on to the next line, as on DOS",
     std::string(75, 'a') + "\tB",
     2,
     {{76, 1, ' ', 7}, {1, 2, 'B', 7}}},
    {"right, default 1", "\x1b[CX", 1, {{2, 1, 'X', 7}}},
    {"right by 5", "\x1b[5CX", 1, {{6, 1, 'X', 7}}},
    {"right stops at column 80", "\x1b[200CX", 1, {{80, 1, 'X', 7}}},
    {"left", "ABC\x1b[2DX", 1, {{2, 1, 'X', 7}, {3, 1, 'C', 7}}},
    {"left stops at column 1", "AB\x1b[9DX", 1, {{1, 1, 'X', 7}}},
    {"up, default 1", "\r\n\r\n\x1b[AX", 2, {{1, 2, 'X', 7}}},
    {"up past row 1 stops at row 1", "\r\n\x1b[50AX", 1, {{1, 1, 'X', 7}}},
    {"up 0 counts as 1", "\r\n\r\n\x1b[0AX", 2, {{1, 2, 'X', 7}}},
    {"down", "\x1b[3BX", 4, {{1, 4, 'X', 7}}},
    {"position H", "\x1b[3;5HX", 3, {{5, 3, 'X', 7}}},
    {"position f", "\x1b[2;7fX", 2, {{7, 2, 'X', 7}}},
    {"position defaults home", "AB\x1b[HX", 1, {{1, 1, 'X', 7}}},
    {"position row only", "\x1b[2HX", 2, {{1, 2, 'X', 7}}},
    {"position column only", "\x1b[;4HX", 1, {{4, 1, 'X', 7}}},
    {"position clamps the column", "\x1b[1;99HX", 1, {{80, 1, 'X', 7}}},
    {"position zero is one", "\x1b[0;0HX", 1, {{1, 1, 'X', 7}}},
    {"save and restore", "AB\x1b[s\r\nCD\x1b[uX", 2, {{3, 1, 'X', 7}, {2, 2, 'D', 7}}},
    {"restore without a save goes home", "AB\x1b[uX", 1, {{1, 1, 'X', 7}}},
    {"2J clears and homes", "ABC\r\nDEF\x1b[2JX", 1, {{1, 1, 'X', 7}, {2, 1, ' ', 7}}},
    {"J erases to the end",
     "AB\r\nCD\x1b[1;2H\x1b[J",
     2,
     {{1, 1, 'A', 7}, {2, 1, ' ', 7}, {1, 2, ' ', 7}, {2, 2, ' ', 7}}},
    {"1J erases from the start",
     "AB\r\nCD\x1b[2;1H\x1b[1J",
     2,
     {{1, 1, ' ', 7}, {2, 1, ' ', 7}, {1, 2, ' ', 7}, {2, 2, 'D', 7}}},
    {"K erases to the end of the line",
     "ABCDE\x1b[3D\x1b[K",
     1,
     {{2, 1, 'B', 7}, {3, 1, ' ', 7}, {5, 1, ' ', 7}}},
    {"1K erases to the start of the line",
     "ABCDE\x1b[3D\x1b[1K",
     1,
     {{1, 1, ' ', 7}, {3, 1, ' ', 7}, {4, 1, 'D', 7}}},
    {"2K erases the line", "ABC\x1b[2K", 1, {{1, 1, ' ', 7}, {3, 1, ' ', 7}}},
    {"erase takes the blank attribute",
     "\x1b[44mAB\x1b[D\x1b[K",
     1,
     {{1, 1, 'A', 0x17}, {2, 1, ' ', 7}}},
    {"bold is a bright foreground", "\x1b[1;31mA", 1, {{1, 1, 'A', 0x0C}}},
    {"bold before or after the colour", "\x1b[31;1mA", 1, {{1, 1, 'A', 0x0C}}},
    {"blink is bit 7", "\x1b[5;44mA", 1, {{1, 1, 'A', 0x97}}},
    {"reset", "\x1b[1;5;31;42mA\x1b[0mB", 1, {{1, 1, 'A', 0xAC}, {2, 1, 'B', 0x07}}},
    {"empty SGR resets", "\x1b[1;33mA\x1b[mB", 1, {{2, 1, 'B', 0x07}}},
    {"bright colours", "\x1b[93;104mA", 1, {{1, 1, 'A', 0x9E}}},
    {"default colours", "\x1b[1;31;41m\x1b[39;49mA", 1, {{1, 1, 'A', 0x0F}}},
    {"ANSI colour order",
     "\x1b[31mA\x1b[34mB\x1b[33mC\x1b[36mD\x1b[45mE",
     1,
     {{1, 1, 'A', 0x04},
      {2, 1, 'B', 0x01},
      {3, 1, 'C', 0x06},
      {4, 1, 'D', 0x03},
      {5, 1, 'E', 0x53}}},
    {"colours stay set over lines", "\x1b[32mA\r\nB", 2, {{1, 2, 'B', 0x02}}},
    {"reverse", "\x1b[7mA\x1b[27mB", 1, {{1, 1, 'A', 0x70}, {2, 1, 'B', 0x07}}},
    {"normal intensity and blink off", "\x1b[1;5m\x1b[22;25mA", 1, {{1, 1, 'A', 0x07}}},
    {"extended colours keep their arguments out",
     "\x1b[38;5;1mA\x1b[38;2;1;5;7mB\x1b[38;5;196mC",
     1,
     {{1, 1, 'A', 0x04}, {2, 1, 'B', 0x00}, {3, 1, 'C', 0x04}}},
    {"24-bit colours as the nearest of the 16",
     "\x1b[1;255;85;85tA\x1b[0;0;0;170tB\x1b[48;2;170;85;0mC",
     1,
     {{1, 1, 'A', 0x0C}, {2, 1, 'B', 0x1C}, {3, 1, 'C', 0x6C}}},
    {"iCE switch", "\x1b[?33h\x1b[0;255;255;255tA", 1, {{1, 1, 'A', 0xF7}}},
    {"unknown private sequence", "\x1b[?7hA", 1, {{1, 1, 'A', 7}}},
    {"unknown final byte", "\x1b[1;2;3zA", 1, {{1, 1, 'A', 7}}},
    {"two-byte escape",
     "\x1b"
     "DA",
     1,
     {{1, 1, 'A', 7}}},
    {"huge parameters clamp", "\x1b[99999999999999999999CX", 1, {{80, 1, 'X', 7}}},
    {"end-of-file mark",
     "AB\x1a"
     "CD",
     1,
     {{2, 1, 'B', 7}, {3, 1, ' ', 7}}},
    {"control glyphs are characters",
     "\x01\x07\x08\x7f",
     1,
     {{1, 1, 0x01, 7}, {2, 1, 0x07, 7}, {3, 1, 0x08, 7}, {4, 1, 0x7F, 7}}},
    {"code page 437 bytes", "\xdb\xb0\xdf", 1, {{1, 1, 0xDB, 7}, {3, 1, 0xDF, 7}}},
    {"truncated inside parameters", "AB\x1b[3", 1, {{2, 1, 'B', 7}, {3, 1, ' ', 7}}},
    {"truncated after ESC", "AB\x1b", 1, {{2, 1, 'B', 7}, {3, 1, ' ', 7}}},
    {"truncated after the bracket", "AB\x1b[", 1, {{3, 1, ' ', 7}}},
};

TEST(ImportAnsi, PlaysEachRule) {
  for (const PlayCase& c : kPlayCases) {
    SCOPED_TRACE(c.name);
    const Art art = ImportAnsi(Bytes(c.source));
    ASSERT_TRUE(art.Ok()) << art.Error();
    ASSERT_EQ(art.rows.size() % importer::kRowBytes, 0u);
    EXPECT_EQ(art.RowCount(), c.rows);
    for (const CellWant& w : c.cells) {
      EXPECT_EQ(Char(art, w.column, w.row), w.ch) << "column " << w.column << " row " << w.row;
      EXPECT_EQ(Attr(art, w.column, w.row), w.attribute)
          << "column " << w.column << " row " << w.row;
    }
  }
}

TEST(ImportAnsi, WritingBelowTheRowLimitIsAnErrorNamingTheRow) {
  importer::AnsiOptions options;
  options.maxRows = 10;
  const Art art = ImportAnsi(Bytes("\x1b[20BX"), options);
  EXPECT_FALSE(art.Ok());
  EXPECT_NE(art.Error().find("row 11"), std::string::npos) << art.Error();
  EXPECT_TRUE(ImportAnsi(Bytes("\x1b[9BX"), options).Ok());
  // The default limit holds against a move far down, without trying to make the rows.
  EXPECT_FALSE(ImportAnsi(Bytes("\x1b[999999999BX")).Ok());
}

TEST(ImportAnsi, TakesTheSauceRecordAndItsComments) {
  std::vector<uint8_t> file = Bytes("\x1b[31mHi\x1a");
  AppendComments(file, {"first comment", "second"});
  AppendRecord(file, {.width = 80, .lines = 1, .comments = 2, .flags = 0x05, .title = "Tide"});
  const Art art = ImportAnsi(file);
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_TRUE(art.hasSauce);
  EXPECT_TRUE(art.ice);
  EXPECT_EQ(art.letterSpacing, importer::LetterSpacing::kNineDots);
  EXPECT_EQ(art.title, "Tide");
  EXPECT_EQ(art.comments, (std::vector<std::string>{"first comment", "second"}));
  EXPECT_TRUE(art.warnings.empty());
  EXPECT_EQ(art.RowCount(), 1);
  EXPECT_EQ(Char(art, 2, 1), 'i');
  EXPECT_EQ(Char(art, 3, 1), ' ') << "nothing of the record is drawn";
}

TEST(ImportAnsi, RecordWithoutTheEndOfFileMarkIsStillCutOff) {
  std::vector<uint8_t> file = Bytes("AB");
  AppendRecord(file, {.flags = 0x02});
  const Art art = ImportAnsi(file);
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_EQ(art.letterSpacing, importer::LetterSpacing::kEightDots);
  EXPECT_FALSE(art.ice);
  EXPECT_EQ(art.RowCount(), 1);
  EXPECT_EQ(Char(art, 3, 1), ' ');
}

TEST(ImportAnsi, WidthFromTheRecord) {
  struct Case {
    uint16_t width;
    int columns;   // the art's width
    bool warning;  // a record whose width no art has is ignored with a warning
  };
  for (const Case c : {Case{80, 80, false}, Case{0, 80, false}, Case{132, 132, false},
                       Case{40, 40, false}, Case{8272, 80, true}}) {
    SCOPED_TRACE(c.width);
    std::vector<uint8_t> file = Bytes(std::string(100, 'x') + "\x1a");
    AppendRecord(file, {.width = c.width, .flags = 0x01});
    const Art art = ImportAnsi(file);
    ASSERT_TRUE(art.Ok()) << art.Error();
    EXPECT_EQ(art.columns, c.columns);
    EXPECT_EQ(art.RowCount(), (100 + c.columns - 1) / c.columns);
    EXPECT_EQ(art.ice, !c.warning) << "a malformed record's flags are not taken either";
    ASSERT_EQ(art.warnings.size(), c.warning ? 1u : 0u);
    if (c.warning) {
      EXPECT_NE(art.warnings[0].text.find("8272 columns"), std::string::npos);
    }
  }
  std::vector<uint8_t> file = Bytes("AB\x1a");
  AppendRecord(file, {.width = 132, .flags = 0x01});
  importer::AnsiOptions ignore;
  ignore.ignoreSauce = true;
  const Art art = ImportAnsi(file, ignore);
  EXPECT_EQ(art.columns, 80);
  EXPECT_FALSE(art.ice);
  EXPECT_EQ(art.RowCount(), 1) << "the ignored record is still cut off";
}

TEST(ImportAnsi, CommentCountLargerThanTheFileIsIgnoredWithAWarning) {
  std::vector<uint8_t> file = Bytes("AB\x1a");
  AppendRecord(file, {.comments = 200});
  const Art art = ImportAnsi(file);
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_TRUE(art.comments.empty());
  ASSERT_EQ(art.warnings.size(), 1u);
  EXPECT_NE(art.warnings[0].text.find("200"), std::string::npos) << art.warnings[0].text;
  EXPECT_EQ(Char(art, 2, 1), 'B');
}

TEST(ImportAnsi, CommentCountWithoutItsBlockLeavesTheArtWhole) {
  // The count fits in the file, but no COMNT ID stands where the block would start, so the
  // bytes there are art.
  std::vector<uint8_t> file = Bytes(std::string(100, 'a'));
  AppendRecord(file, {.comments = 1});
  const Art art = ImportAnsi(file);
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_EQ(art.warnings.size(), 1u);
  EXPECT_EQ(art.RowCount(), 2);
  EXPECT_EQ(Char(art, 20, 2), 'a') << "the 100th byte is still drawn";
}

TEST(ImportAnsi, RealArtCutInsideASequenceImportsUpToTheCut) {
  const std::vector<uint8_t> file = import_test::ReadFile(import_test::ArtDir() / "LD-AF1.ANS");
  if (file.empty()) GTEST_SKIP() << "no shared art in " << import_test::ArtDir();
  // Cut inside the 200th escape sequence, two bytes after its ESC.
  size_t esc = 0;
  for (int seen = 0; esc < file.size(); ++esc) {
    if (file[esc] == 0x1B && ++seen == 200) break;
  }
  ASSERT_LT(esc + 2, file.size());
  const std::vector<uint8_t> cut(file.begin(), file.begin() + esc + 2);
  const std::vector<uint8_t> before(file.begin(), file.begin() + esc);
  const Art art = ImportAnsi(cut);
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_GT(art.RowCount(), 1);
  EXPECT_EQ(art.rows, ImportAnsi(before).rows);
}

TEST(SplitSauce, NoRecordInShortOrUnmarkedFiles) {
  // The first is too short for a 128-byte record though it starts with the ID; the second is long
  // enough but has no ID. Both must count as art in full.
  for (const std::string& s : {std::string("SAUCE00"), std::string(200, 'x')}) {
    const importer::SauceSplit split = importer::SplitSauce(Bytes(s));
    EXPECT_FALSE(split.hasRecord);
    EXPECT_EQ(split.dataSize, s.size());
  }
}

}  // namespace
