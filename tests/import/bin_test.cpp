// The raw-screen importer: whole rows through, SAUCE off, wrong sizes and widths refused.
#include "tools/import/bin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/import/fixtures.h"

namespace {

using import_test::AppendComments;
using import_test::AppendRecord;
using importer::Art;
using importer::ImportBin;

// Checks that raw character and attribute bytes pass through ImportBin unchanged once the SAUCE
// parts are cut from the end. Screen makes the input: the steps of 7 run through all 256 byte
// values before they repeat, so lost or shifted bytes show in a comparison. The tests append the
// mark, comments and record in file order, or use sizes and widths that must be refused.
std::vector<uint8_t> Screen(int rows) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < rows * importer::kRowBytes; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
  return bytes;
}

TEST(ImportBin, KeepsWholeRowsAndStripsTheSauceParts) {
  const std::vector<uint8_t> screen = Screen(3);
  struct Case {
    const char* name;
    bool mark;
    std::vector<std::string> comments;
  };
  for (const Case& c :
       {Case{"no record", false, {}}, Case{"record", false, {}}, Case{"mark and record", true, {}},
        Case{"mark, comments and record", true, {"by hand", "two"}}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = screen;
    const bool record = std::string(c.name) != "no record";
    if (c.mark) file.push_back(0x1A);
    if (!c.comments.empty()) AppendComments(file, c.comments);
    if (record) {
      AppendRecord(file, {.dataType = 5,
                          .fileType = 40,
                          .comments = static_cast<uint8_t>(c.comments.size()),
                          .flags = 1});
    }
    const Art art = ImportBin(file);
    ASSERT_TRUE(art.Ok()) << art.Error();
    EXPECT_EQ(art.rows, screen);
    EXPECT_EQ(art.hasSauce, record);
    EXPECT_EQ(art.ice, record);
    EXPECT_EQ(art.comments, c.comments);
  }
}

TEST(ImportBin, ASizeThatIsNotWholeRowsIsAnErrorNamingIt) {
  for (const size_t size : {size_t{161}, size_t{100}, size_t{319}}) {
    std::vector<uint8_t> file(size, 0x20);
    const Art art = ImportBin(file);
    EXPECT_FALSE(art.Ok());
    EXPECT_NE(art.Error().find(std::to_string(size)), std::string::npos) << art.Error();
    EXPECT_TRUE(art.rows.empty());
  }
  EXPECT_FALSE(ImportBin({}).Ok());
  // A trailing 0x1A is only the end-of-file mark when a record follows it.
  std::vector<uint8_t> file = Screen(1);
  file.push_back(0x1A);
  EXPECT_FALSE(ImportBin(file).Ok());
}

TEST(ImportBin, AWidthFromTheRecordThatTheDataDoesNotFillIsAnError) {
  std::vector<uint8_t> file = Screen(2);
  AppendRecord(file, {.dataType = 5, .fileType = 150});
  const Art art = ImportBin(file);
  EXPECT_FALSE(art.Ok());
  EXPECT_NE(art.Error().find("300"), std::string::npos) << art.Error();
}

TEST(ImportBin, RealScreenFile) {
  const auto path = import_test::ArtDir() / "bs-alove.bin";
  const std::vector<uint8_t> bytes = import_test::ReadFile(path);
  if (bytes.empty()) GTEST_SKIP() << "no shared art at " << path;
  const Art art = ImportBin(bytes);
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_EQ(art.RowCount(), 59);
  EXPECT_EQ(art.rows, bytes);
}

}  // namespace
