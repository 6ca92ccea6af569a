// Bodies back out: text without colours, ANSI that imports back to the same rows, PNG
// through the shared renderer, and the reader's own title search.
#include "tools/kit/extract.h"

#include <gtest/gtest.h>

#include "articles/articles.h"
#include "render/font.h"
#include "tests/kit/helpers.h"
#include "tools/import/ansi.h"
#include "tools/import/bin.h"
#include "tools/import/sauce.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lays text out as the reader's rows are held: 80 cells of two bytes, character first and
// attribute second, 160 bytes in all. Shorter text is padded with blanks in the same attribute and
// longer text is cut at 80.
Bytes Row(std::string_view text, uint8_t attr = 0x1E) {
  Bytes row;
  for (int c = 0; c < 80; ++c) {
    row.push_back(c < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[c]) : ' ');
    row.push_back(attr);
  }
  return row;
}

// An empty text still gives a whole blank row, so the result is a multiple of 160 bytes until a
// test adds a part row itself.
Bytes Rows(std::initializer_list<std::string_view> texts) {
  Bytes out;
  for (std::string_view t : texts) {
    const Bytes r = Row(t);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// Obtains an entry by building a one-entry issue with an empty body and scanning it, so its title
// and author have gone through a real record. Its index is 0.
kit::ScannedEntry Scanned(const std::string& title, const std::string& author = "") {
  const auto bytes = testing_support::BuildIssue({{title, author, 1, {}}});
  return kit::ScanDirectory(bytes).entries.at(0);
}

TEST(KitExtract, TextDropsColoursTrailingBlanksAndThePartRow) {
  // The third text needs an explicit length of 5, as a plain literal would end at its NUL. It is
  // split after \xFF because the compiler would take the following c as another hex digit.
  Bytes body = Rows({"  indented \xB0\xDB", "",
                     std::string_view("a\0b\xFF"
                                      "c",
                                      5)});
  body.resize(body.size() + 100, 'x');  // a part row the reader never shows
  // NUL and 0xFF both come out as blanks, the indent stays, and the blank row is kept as an empty
  // line.
  EXPECT_EQ(kit::BodyAsText(body), "  indented \xE2\x96\x91\xE2\x96\x88\n\na b c\n");
}

TEST(KitExtract, AnsiImportsBackToTheSameRows) {
  Bytes body = Rows({"\xC9\xCD\xBB bright", "", "last"});
  body[3] = 0x9F;  // blink on blue, bright white
  body.resize(body.size() + 20, 0);
  const kit::ScannedEntry e = Scanned("#1 LOGO", "qx");
  Bytes ans;
  std::string error;
  ASSERT_TRUE(kit::ConvertBody(body, e, kit::BodyFormat::kAns, ans, error)) << error;
  const importer::Art art = importer::ImportAnsi(ans);
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_EQ(art.rows, Bytes(body.begin(), body.begin() + 3 * 160));
  EXPECT_EQ(art.title, "#1 LOGO");
  EXPECT_EQ(art.author, "qx");

  Bytes control = Rows({"tab\there"});
  EXPECT_FALSE(kit::ConvertBody(control, e, kit::BodyFormat::kAns, ans, error));
  EXPECT_NE(error.find("cannot be written as ANSI: row 1, column 4"), std::string::npos) << error;
  EXPECT_TRUE(kit::ConvertBody(control, e, kit::BodyFormat::kBin, ans, error));
  EXPECT_EQ(ans, control);
}

// Rows whose last 128 bytes begin with "SAUCE00" read as carrying a record of their own: the
// .bin gets a real one, so that importing it (as pack does) gives every row back. Other
// bodies stay byte for byte what the file holds.
TEST(KitExtract, BinImportsBackToTheSameBytesEvenWhenTheyLookLikeSauce) {
  const Bytes plain = Rows({"one", "two"});
  Bytes lookalike = Rows({"one", "two", "three"});
  const std::string id = "SAUCE00";
  std::copy(id.begin(), id.end(), lookalike.end() - importer::kSauceSize);
  Bytes withComments = Rows({"one", "two", "three", "four"});
  const std::string block = "COMNT";
  std::copy(block.begin(), block.end(),
            withComments.end() - importer::kSauceSize - importer::kCommentLineSize - 5);
  std::copy(id.begin(), id.end(), withComments.end() - importer::kSauceSize);
  withComments[withComments.size() - importer::kSauceSize + 104] = 1;  // one comment line
  const struct {
    const char* name;
    Bytes body;
    bool asIs;
  } kCases[] = {
      {"plain rows", plain, true},
      {"rows ending in what reads as a record", lookalike, false},
      {"rows ending in what reads as comments and a record", withComments, false},
  };
  const kit::ScannedEntry e = Scanned("#1");
  for (const auto& c : kCases) {
    Bytes bin;
    std::string error;
    ASSERT_TRUE(kit::ConvertBody(c.body, e, kit::BodyFormat::kBin, bin, error)) << c.name;
    EXPECT_EQ(bin == c.body, c.asIs) << c.name;
    EXPECT_EQ(kit::BodyAsBin(c.body), bin) << c.name;
    const importer::Art back = importer::ImportBin(bin);
    ASSERT_TRUE(back.Ok()) << c.name << ": " << back.Error();
    EXPECT_EQ(back.rows, c.body) << c.name;
  }
}

TEST(KitExtract, PngIsDrawnByTheSharedRenderer) {
  std::string why;
  if (!render::LoadFont(render::kDefaultFontPath, why)) GTEST_SKIP() << "no VGA font: " << why;
  const Bytes body = Rows({"one", "two"});
  Bytes png;
  std::string error;
  ASSERT_TRUE(kit::ConvertBody(body, Scanned("x"), kit::BodyFormat::kPng, png, error)) << error;
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 8),
            (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  // PNG stores its numbers with the high byte first. Width is at 16 and height at 20, after the
  // 8-byte signature and the length and type of the first chunk; the size check above covers these
  // reads.
  const auto be32 = [&](size_t at) {
    return uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | png[at + 2] << 8 | png[at + 3];
  };
  EXPECT_EQ(be32(16), 720u);  // 9-dot cells
  EXPECT_EQ(be32(20), 32u);   // two rows of 16 lines
  // 100 bytes are less than one 160-byte row, so there is nothing to draw.
  EXPECT_FALSE(kit::ConvertBody(Bytes(100, 0), Scanned("x"), kit::BodyFormat::kPng, png, error));
  EXPECT_NE(error.find("no whole row"), std::string::npos) << error;
}

TEST(KitExtract, TitlesAreFoundAsTheReaderFindsThem) {
  const auto file = testing_support::BuildIssue(
      {{"News", "", 0, {}}, {"NEWS", "", 0, {}}, {"Caf\x82", "", 1, {}}, {"#1 logo", "", 4, {}}});
  const kit::DirectoryScan scan = kit::ScanDirectory(file);
  // An index of -1 means not found. Of two titles that differ only in case the first wins; case is
  // ignored for ASCII letters but not for the accented one, and a trailing blank counts.
  struct Case {
    std::string title;
    int index;
  } cases[] = {{"news", 0},        {"NEWS", 0},         {"#1 LOGO", 3}, {"caf\xC3\xA9", 2},
               {"CAF\xC3\xA9", 2}, {"caf\xC3\x89", -1}, {"news ", -1},  {"", -1}};
  for (const Case& c : cases) {
    const kit::ScannedEntry* e = kit::FindEntryByTitle(scan, c.title);
    EXPECT_EQ(e ? e->index : -1, c.index) << c.title;
  }
  EXPECT_EQ(kit::FindEntryByIndex(scan, 3)->index, 3);
  EXPECT_EQ(kit::FindEntryByIndex(scan, 4), nullptr);
  EXPECT_EQ(kit::FindEntryByIndex(scan, -1), nullptr);
}

TEST(KitExtract, BodyFileNamesAreSafe) {
  // Letters become lower case, and a run of other characters becomes one hyphen, with none left at
  // the end. The number is the entry's index, 000 here, and stands alone when the title leaves
  // nothing usable.
  struct Case {
    std::string title;
    std::string name;
  } cases[] = {{"NEWS", "000-news.bin"},
               {"#10 LOGO", "000-10-logo.bin"},
               {"../../etc/passwd", "000-etc-passwd.bin"},
               {"\xB0\xB1", "000.bin"},
               {"", "000.bin"}};
  for (const Case& c : cases) EXPECT_EQ(kit::BodyFileName(Scanned(c.title)), c.name) << c.title;
}

}  // namespace
