// What the importers read in a way a file may not mean, each said at its place: one small file
// for each departure, and a UTF-8 copy of real art that must draw exactly as the original.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/pc/cp437.h"
#include "tests/import/fixtures.h"
#include "tools/import/import.h"
#include "tools/import/sauce.h"

namespace {

using import_test::Bytes;
using importer::Art;
using importer::ImportMessage;
using importer::SourceType;

struct Expected {
  std::string text;  // a part of the message
  int line;
  int column;
};

TEST(Departures, EachIsSaidAtItsPlace) {
  std::vector<uint8_t> badRecord = Bytes(std::string(100, 'x') + "\x1a");
  import_test::AppendRecord(badRecord, {.width = 8272});
  const struct {
    const char* name;
    SourceType type;
    std::vector<uint8_t> file;
    std::vector<Expected> warnings;
    std::vector<Expected> errors;
  } kCases[] = {
      {"a UTF-8 file is read as UTF-8",
       SourceType::kAnsi,
       Bytes("\x1b[31mAB\r\nC\xe2\x96\x91\xe2\x96\x88"),
       {{"the file is UTF-8", 2, 2}},
       {}},
      {"every character without a code page 437 form is an error",
       SourceType::kAnsi,
       Bytes("A\xf0\x9f\x98\x80\xe2\x96\x91\r\n\xe2\x96\x88\xe2\x82\xac"),
       {{"the file is UTF-8", 1, 2}},
       {{"U+1F600 has no code page 437 form", 1, 2}, {"U+20AC has no code page 437 form", 2, 2}}},
      {"24-bit colours become the nearest of the 16",
       SourceType::kAnsi,
       Bytes("AB\r\nC\x1b[1;255;0;0tX\x1b[38;2;0;0;170mY"),
       {{"a 24-bit colour becomes the nearest of the 16 (2 times)", 2, 2}},
       {}},
      {"lines that end in CR alone",
       SourceType::kAnsi,
       Bytes("AB\rCD\rEF"),
       {{"the lines end in CR alone", 1, 3}},
       {}},
      {"a sequence cut off at the end",
       SourceType::kAnsi,
       Bytes("AB\r\nCD\x1b[1;3"),
       {{"ends inside an escape sequence", 2, 3}},
       {}},
      {"a tab at the line's end goes on to the next line",
       SourceType::kAnsi,
       Bytes(std::string(74, 'a') + "\tB"),
       {{"a tab past column 72 goes on to the next line", 1, 75}},
       {}},
      {"a malformed SAUCE record is ignored",
       SourceType::kAnsi,
       badRecord,
       {{"the SAUCE record is malformed (it gives a width of 8272 columns)", 0, 0}},
       {}},
      {"PCBoard text in UTF-8",
       SourceType::kPcBoard,
       Bytes("@X1F\xe2\x96\x88\r\n\tx\rA"),
       {{"the file is UTF-8", 1, 5}},
       {}},
      {"plain text with lines that end in CR alone",
       SourceType::kPlainText,
       Bytes("one\rtwo|three"),
       {{"the lines end in CR alone", 1, 4}},
       {}},
  };
  const auto expect = [](const std::vector<ImportMessage>& got, const std::vector<Expected>& want,
                         const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_NE(got[i].text.find(want[i].text), std::string::npos) << got[i].text;
      EXPECT_EQ(got[i].line, want[i].line) << got[i].text;
      EXPECT_EQ(got[i].column, want[i].column) << got[i].text;
    }
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Art art = importer::ImportAs(c.type, c.file);
    expect(art.warnings, c.warnings, "warnings");
    expect(art.errors, c.errors, "errors");
  }
}

TEST(Departures, WhatIsReadAsDosReadsIt) {
  // A tab past the last stop: the next character starts the next row.
  Art art = importer::ImportAs(SourceType::kAnsi, Bytes(std::string(74, 'a') + "\tB"));
  EXPECT_EQ(import_test::Char(art, 1, 2), 'B');
  // CR alone returns to column 1 of the same row.
  art = importer::ImportAs(SourceType::kAnsi, Bytes("AB\rC"));
  EXPECT_EQ(art.RowCount(), 1);
  EXPECT_EQ(import_test::Char(art, 1, 1), 'C');
  // Plain text takes ESC, | and @ as characters.
  art = importer::ImportAs(SourceType::kPlainText, Bytes("\x1b[1m|07@X1F"));
  EXPECT_EQ(import_test::Char(art, 1, 1), 0x1B);
  EXPECT_EQ(import_test::Char(art, 5, 1), '|');
  EXPECT_EQ(import_test::Char(art, 8, 1), '@');
  EXPECT_EQ(import_test::Attr(art, 8, 1), 0x07);
  // A line and a corner in code page 437 are valid UTF-8 for U+013F, which no editor of art
  // writes: they stay code page 437, without a word.
  art = importer::ImportAs(SourceType::kAnsi, Bytes("\xc4\xbf"));
  EXPECT_EQ(import_test::Char(art, 1, 1), 0xC4);
  EXPECT_EQ(import_test::Char(art, 2, 1), 0xBF);
  EXPECT_TRUE(art.warnings.empty());
  // The UTF-8 characters in their cells.
  art = importer::ImportAs(SourceType::kAnsi, Bytes("\xe2\x96\x91\xe2\x96\x88"));
  EXPECT_EQ(import_test::Char(art, 1, 1), 0xB0);
  EXPECT_EQ(import_test::Char(art, 2, 1), 0xDB);
}

// Real art written out again in UTF-8, as an editor of today saves it (the SAUCE record as it
// was): the same cells, the same width and flags, and one warning.
TEST(Departures, AUtf8CopyOfRealArtDrawsAsTheOriginal) {
  const auto files = import_test::ArtFiles(".ans");
  if (files.empty()) GTEST_SKIP() << "no shared art in " << import_test::ArtDir();
  int copied = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> original = import_test::ReadFile(path);
    const importer::SauceSplit split = importer::SplitSauce(original);
    std::string utf8;
    bool beyondAscii = false;
    for (size_t i = 0; i < split.dataSize; ++i) {
      const uint8_t b = original[i];
      if (b == 0x1A) {
        utf8.append(original.begin() + static_cast<std::ptrdiff_t>(i),
                    original.begin() + static_cast<std::ptrdiff_t>(split.dataSize));
        break;
      }
      if (b < 0x80) {
        utf8 += static_cast<char>(b);
      } else {
        pc::AppendUtf8(utf8, pc::Cp437ToUnicode(b));
        beyondAscii = true;
      }
    }
    if (!beyondAscii) continue;
    std::vector<uint8_t> copy(utf8.begin(), utf8.end());
    copy.insert(copy.end(), original.begin() + static_cast<std::ptrdiff_t>(split.dataSize),
                original.end());
    const Art want = importer::ImportAs(SourceType::kAnsi, original);
    const Art got = importer::ImportAs(SourceType::kAnsi, copy);
    ASSERT_TRUE(want.Ok()) << want.Error();
    ASSERT_TRUE(got.Ok()) << got.Error();
    EXPECT_EQ(got.columns, want.columns);
    EXPECT_EQ(got.ice, want.ice);
    EXPECT_TRUE(got.rows == want.rows);
    ASSERT_EQ(got.warnings.size(), want.warnings.size() + 1);
    EXPECT_NE(got.warnings[0].text.find("UTF-8"), std::string::npos);
    ++copied;
  }
  EXPECT_GT(copied, 0);
}

}  // namespace
