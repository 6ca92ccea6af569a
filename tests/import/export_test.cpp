// The ANSI exporter: what it writes imports back to the same rows and the same SAUCE flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/import/fixtures.h"
#include "tools/import/ansi.h"
#include "tools/import/sauce.h"

namespace {

using importer::Art;
using importer::ExportAnsi;
using importer::ImportAnsi;
using importer::kRowBytes;

// Sends rows of cells out through ExportAnsi and back through ImportAnsi, and expects the same
// bytes. BlankRows and SetCell build the screens, and ExpectRoundTrip does the comparison for both
// made-up and real art. The importer is the measure here, so a rule it applies, such as the wrap
// after column 80, is one the exporter has to allow for. The last two tests look at the SAUCE
// record and at rows that must be refused.
std::vector<uint8_t> BlankRows(int count) {
  std::vector<uint8_t> rows;
  for (int i = 0; i < count; ++i) importer::AppendBlankRow(rows);
  return rows;
}

// Column and row count from 1 and are not checked against the vector. Column 7, row 2 is bytes 172
// and 173.
void SetCell(std::vector<uint8_t>& rows, int column, int row, uint8_t ch, uint8_t attribute) {
  rows[static_cast<size_t>(row - 1) * kRowBytes + (column - 1) * 2] = ch;
  rows[static_cast<size_t>(row - 1) * kRowBytes + (column - 1) * 2 + 1] = attribute;
}

void ExpectRoundTrip(const std::vector<uint8_t>& rows) {
  const importer::Exported out = ExportAnsi(rows);
  ASSERT_TRUE(out.Ok()) << out.error;
  const Art back = ImportAnsi(out.bytes);
  ASSERT_TRUE(back.Ok()) << back.Error();
  ASSERT_EQ(back.RowCount(), static_cast<int>(rows.size() / kRowBytes));
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(back.rows[i], rows[i]) << "row " << i / kRowBytes + 1 << ", column "
                                     << i % kRowBytes / 2 + 1 << (i % 2 ? " attribute" : " char");
  }
}

TEST(ExportAnsi, RoundTripsRows) {
  struct Case {
    const char* name;
    std::vector<uint8_t> rows;
  };
  std::vector<Case> cases;
  cases.push_back({"one blank row", BlankRows(1)});
  // The importer does not count rows reached by moving alone, so the blank rows at the end need
  // more than line ends to survive.
  cases.push_back({"trailing blank rows are kept", BlankRows(4)});
  {
    std::vector<uint8_t> rows = BlankRows(3);
    SetCell(rows, 1, 1, 'A', 0x0C);
    SetCell(rows, 40, 1, 0xDB, 0x9E);  // bright background (bit 7) and bright foreground
    SetCell(rows, 41, 1, ' ', 0x70);   // a coloured blank is a written cell
    SetCell(rows, 5, 3, 0x00, 0x07);   // character 0 is not a blank
    cases.push_back({"colours, bit 7 and a blank middle row", rows});
  }
  {
    std::vector<uint8_t> rows = BlankRows(3);
    // The attributes run from 1 to 80. After column 80 the importer is already on row 3, and a CR
    // LF there would push what follows down by one row.
    for (int c = 1; c <= 80; ++c) SetCell(rows, c, 2, static_cast<uint8_t>(0xB0 + c % 3), c % 128);
    cases.push_back({"a full row wraps by itself", rows});
  }
  {
    std::vector<uint8_t> rows = BlankRows(2);
    // Here the wrap leads past the last row, which must not add a third one.
    for (int c = 1; c <= 80; ++c) SetCell(rows, c, 2, 'x', 0x4F);
    cases.push_back({"a full last row", rows});
  }
  {
    std::vector<uint8_t> rows = BlankRows(16);
    // The 256 attributes fill rows 1 to 4: 255 lands in column 16, row 4. The characters start at
    // row 8 and end in row 11, so the two sets do not overlap.
    for (int a = 0; a < 256; ++a) SetCell(rows, a % 80 + 1, a / 80 + 1, 'A' + a % 26, a);
    for (int ch = 0; ch < 256; ++ch) {
      // Tab, line feed, carriage return, end-of-file mark and ESC are acted on by the importer and
      // not drawn, so their cells stay blank.
      if (ch == 9 || ch == 10 || ch == 13 || ch == 26 || ch == 27) continue;
      SetCell(rows, ch % 80 + 1, ch / 80 + 8, ch, 0x1F);
    }
    cases.push_back({"every attribute and every showable character", rows});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRoundTrip(c.rows);
  }
}

TEST(ExportAnsi, RoundTripsRealArt) {
  const auto files = import_test::ArtFiles(".ans");
  if (files.empty()) GTEST_SKIP() << "no shared art in " << import_test::ArtDir();
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const Art art = ImportAnsi(import_test::ReadFile(path));
    ASSERT_TRUE(art.Ok()) << art.Error();
    ExpectRoundTrip(art.rows);
  }
}

TEST(ExportAnsi, WritesASauceRecordWithTheFlagsAndFields) {
  importer::ExportOptions options;
  options.title = "Harbour";
  options.author = "us";
  options.ice = true;
  options.letterSpacing = importer::LetterSpacing::kNineDots;
  options.comments = {"drawn for the sample issue"};
  const importer::Exported out = ExportAnsi(BlankRows(2), options);
  ASSERT_TRUE(out.Ok()) << out.error;
  const importer::SauceSplit split = importer::SplitSauce(out.bytes);
  ASSERT_TRUE(split.hasRecord);
  EXPECT_EQ(split.record.tInfo[0], 80);
  EXPECT_EQ(split.record.tInfo[1], 2);
  EXPECT_EQ(split.record.fileSize + 1, split.dataSize) << "the size stops before the 0x1A mark";
  EXPECT_EQ(out.bytes[split.dataSize - 1], 0x1A);
  const Art back = ImportAnsi(out.bytes);
  ASSERT_TRUE(back.Ok()) << back.Error();
  EXPECT_TRUE(back.ice);
  EXPECT_EQ(back.letterSpacing, importer::LetterSpacing::kNineDots);
  EXPECT_EQ(back.title, "Harbour");
  EXPECT_EQ(back.author, "us");
  EXPECT_EQ(back.comments, options.comments);
}

TEST(ExportAnsi, RefusesWhatAnsiCannotCarry) {
  // The same five codes that the round trip leaves out. The exporter must refuse them and name the
  // cell, since written out they would move the cursor or end the art.
  for (const uint8_t ch : {0x09, 0x0A, 0x0D, 0x1A, 0x1B}) {
    std::vector<uint8_t> rows = BlankRows(2);
    SetCell(rows, 7, 2, ch, 0x07);
    const importer::Exported out = ExportAnsi(rows);
    EXPECT_FALSE(out.Ok()) << int{ch};
    EXPECT_NE(out.error.find("row 2, column 7"), std::string::npos) << out.error;
  }
  // 170 bytes are one row and 10 bytes more, and the error must give the size.
  const importer::Exported out = ExportAnsi(std::vector<uint8_t>(170, ' '));
  EXPECT_FALSE(out.Ok());
  EXPECT_NE(out.error.find("170"), std::string::npos) << out.error;
}

}  // namespace
