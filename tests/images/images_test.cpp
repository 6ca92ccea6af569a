// The built-in images: the block's layout and names, every fixed area of every image cell by
// cell, and the image compiler's refusals of broken sources.
#include "shell/images/images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/images/imagegen.h"

namespace {

using images::BuiltInImage;

// Checks the built images as raw bytes, then the compiler that makes them from text sources.
// Ordered lists the images in block order, and most cell checks read through Char and Attr, so the
// offsets in those two carry the layout and area tests. The compiler tests start from something
// that passes, either the sources on disk, a small header built in memory or a copy of a built
// image. They change one thing and expect the first error to name the image, row and column of the
// change.
const BuiltInImage* const Ordered[] = {
    &images::IntroImage,       &images::MainMenuImage,      &images::NewsHeaderImage,
    &images::ArticleListImage, &images::ArticleHeaderImage, &images::ReviewListImage,
    &images::GalleryImage,     &images::PictureListImage,   &images::LogoListImage,
    &images::EndImage,
};

// Columns and rows count from 1, and a row is 80 cells of two bytes, so 160 bytes. Column 20, row
// 13 is at 12 * 160 + 19 * 2 = 1958. Nothing checks the range, so callers must keep to 80 columns
// and image.rows.
uint8_t Char(const BuiltInImage& image, int col, int row) {
  return image.bytes[(row - 1) * 160 + (col - 1) * 2];
}
// The attribute follows its character, so for column 20, row 13 it is at 1959.
uint8_t Attr(const BuiltInImage& image, int col, int row) {
  return image.bytes[(row - 1) * 160 + (col - 1) * 2 + 1];
}

TEST(ImageBlock, HoldsTheTenImagesInCatalogueOrder) {
  struct Expect {
    const char* name;
    int rows;
  };
  const Expect catalogue[] = {{"IntroImage", 25},        {"MainMenuImage", 25},
                              {"NewsHeaderImage", 7},    {"ArticleListImage", 25},
                              {"ArticleHeaderImage", 7}, {"ReviewListImage", 25},
                              {"GalleryImage", 25},      {"PictureListImage", 25},
                              {"LogoListImage", 25},     {"EndImage", 75}};
  // Seven images of 25 rows, two of 7 and one of 75 make 264 rows, and 264 * 160 = 42240.
  EXPECT_EQ(sizeof images::ImageBlock, 42240u);
  size_t offset = 0;
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(catalogue[i].name);
    const BuiltInImage& image = *Ordered[i];
    EXPECT_EQ(image.name, catalogue[i].name);
    EXPECT_EQ(image.rows, catalogue[i].rows);
    EXPECT_EQ(image.size, catalogue[i].rows * 160);
    // Compares addresses, not contents: an image has to be a view into the block that starts where
    // the one before it ended. The third image starts at 2 * 4000 = 8000.
    EXPECT_EQ(image.bytes, images::ImageBlock + offset);
    EXPECT_EQ(images::AllImages[i].bytes, image.bytes);
    EXPECT_EQ(images::AllImages[i].name, image.name);
    offset += image.size;
  }
  // The starts are checked in the loop; this adds that no bytes are left over after the last
  // image.
  EXPECT_EQ(offset, sizeof images::ImageBlock);
}

// A hit is compared by address with the AllImages entry, so the lookup must return that entry and
// not the constant of the same name. The whole name has to match: "Gallery" is just the start of
// one and finds nothing.
TEST(ImageBlock, FindsAnImageByNameInAnyCase) {
  EXPECT_EQ(images::FindImage("EndImage"), &images::AllImages[9]);
  EXPECT_EQ(images::FindImage("galleryimage"), &images::AllImages[6]);
  EXPECT_EQ(images::FindImage("Gallery"), nullptr);
  EXPECT_EQ(images::FindImage(""), nullptr);
}

// ASSERT ends the test at the first bad cell, so a shifted image gives one message and not
// thousands.
TEST(ImageBlock, NoCellHoldsCharacterZeroOrAttributeBit7) {
  for (const BuiltInImage* image : Ordered) {
    for (int row = 1; row <= image->rows; ++row) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_NE(Char(*image, col, row), 0) << image->name << " col " << col << " row " << row;
        ASSERT_EQ(Attr(*image, col, row) & 0x80, 0)
            << image->name << " col " << col << " row " << row;
      }
    }
  }
}

// The areas the shell writes over or relies on, as the catalogue describes them.
enum class Want { BlankIn, Attribute, Background };
// Both ends of the column and row ranges belong to the area. The meaning of value depends on want:
// the whole attribute byte for BlankIn and Attribute, but just its upper four bits for Background.
struct FixedArea {
  const BuiltInImage* image;
  int col1, col2, row1, row2;
  Want want;
  uint8_t value;
};

TEST(ImageBlock, EveryFixedAreaHoldsCellByCell) {
  // The two headers repeat the same ranges, and so do the picture and logo lists, because the next
  // test requires those pairs to agree there. A change to one of a pair needs the same change to
  // the other. The gallery box is split in two: rows 17 to 19 may hold text on background 1, while
  // rows 20 to 22 must be blank in 0x10.
  const FixedArea areas[] = {
      {&images::MainMenuImage, 8, 20, 9, 13, Want::BlankIn, 0x07},
      {&images::NewsHeaderImage, 12, 43, 7, 7, Want::BlankIn, 0x07},
      {&images::NewsHeaderImage, 51, 69, 7, 7, Want::BlankIn, 0x07},
      {&images::ArticleHeaderImage, 12, 43, 7, 7, Want::BlankIn, 0x07},
      {&images::ArticleHeaderImage, 51, 69, 7, 7, Want::BlankIn, 0x07},
      {&images::ArticleListImage, 56, 75, 5, 23, Want::BlankIn, 0x07},
      {&images::ReviewListImage, 61, 77, 5, 18, Want::BlankIn, 0x07},
      {&images::GalleryImage, 37, 52, 17, 19, Want::Background, 1},
      {&images::GalleryImage, 37, 52, 20, 22, Want::BlankIn, 0x10},
      {&images::PictureListImage, 51, 55, 1, 1, Want::Attribute, 0x4F},
      {&images::LogoListImage, 51, 55, 1, 1, Want::Attribute, 0x4F},
      {&images::PictureListImage, 29, 72, 3, 3, Want::BlankIn, 0x40},
      {&images::LogoListImage, 29, 72, 3, 3, Want::BlankIn, 0x40},
      {&images::PictureListImage, 45, 48, 5, 5, Want::BlankIn, 0x40},
      {&images::LogoListImage, 45, 48, 5, 5, Want::BlankIn, 0x40},
      {&images::PictureListImage, 59, 70, 12, 12, Want::BlankIn, 0x40},
      {&images::LogoListImage, 59, 70, 12, 12, Want::BlankIn, 0x40},
      {&images::EndImage, 1, 80, 2, 2, Want::BlankIn, 0x07},
      {&images::EndImage, 1, 80, 71, 71, Want::BlankIn, 0x07},
      {&images::EndImage, 1, 80, 74, 74, Want::BlankIn, 0x07},
  };
  for (const FixedArea& area : areas) {
    for (int row = area.row1; row <= area.row2; ++row) {
      for (int col = area.col1; col <= area.col2; ++col) {
        const uint8_t ch = Char(*area.image, col, row), attr = Attr(*area.image, col, row);
        const std::string where = std::string(area.image->name) + " col " + std::to_string(col) +
                                  " row " + std::to_string(row);
        switch (area.want) {
          case Want::BlankIn:
            EXPECT_EQ(ch, 0x20) << where;
            EXPECT_EQ(attr, area.value) << where;
            break;
          case Want::Attribute:
            EXPECT_EQ(attr, area.value) << where;
            EXPECT_NE(ch, 0x20) << where << ": the caption's word is written there";
            break;
          case Want::Background:
            // The shift drops the foreground, so 0x17 and 0x1F both pass for background 1. Bit 7
            // stays in the result: 0x9F would give 9 and fail.
            EXPECT_EQ(attr >> 4, area.value) << where;
            break;
        }
      }
    }
  }
}

TEST(ImageBlock, TheHeadersAreEqualAndTheCountdownsDifferOnlyInTheirWord) {
  // 1120 bytes are 7 rows of 160, the whole of a header.
  EXPECT_EQ(std::memcmp(images::NewsHeaderImage.bytes, images::ArticleHeaderImage.bytes, 1120), 0);
  bool wordDiffers = false;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const bool same =
          Char(images::PictureListImage, col, row) == Char(images::LogoListImage, col, row) &&
          Attr(images::PictureListImage, col, row) == Attr(images::LogoListImage, col, row);
      // Columns 51 to 55 of row 1 are the one place where the two lists may differ. One differing
      // cell of the five is enough, since two words can share letters.
      if (row == 1 && col >= 51 && col <= 55) {
        wordDiffers = wordDiffers || !same;
      } else {
        EXPECT_TRUE(same) << "col " << col << " row " << row;
      }
    }
  }
  EXPECT_TRUE(wordDiffers) << "the caption's word names the kind of list";
}

// The rows that carry a caption or text in the catalogue hold letters there.
TEST(ImageBlock, CaptionsAndCreditsStandWhereTheShellShowsThem) {
  struct Caption {
    const BuiltInImage* image;
    int row, col1, col2;
  };
  const Caption captions[] = {
      {&images::MainMenuImage, 7, 1, 40},    {&images::ArticleListImage, 2, 57, 80},
      {&images::ReviewListImage, 2, 50, 80}, {&images::ReviewListImage, 25, 1, 80},
      {&images::GalleryImage, 17, 37, 52},   {&images::GalleryImage, 25, 1, 12},
      {&images::PictureListImage, 1, 1, 80}, {&images::EndImage, 1, 1, 80},
      {&images::EndImage, 72, 1, 80},        {&images::EndImage, 73, 1, 80},
      {&images::EndImage, 75, 1, 80},        {&images::NewsHeaderImage, 6, 60, 80},
  };
  for (const Caption& caption : captions) {
    // Counts letters and does not compare words, so a caption can be reworded without a change
    // here. Two letters are enough to tell text from a row of blanks or line drawing.
    int letters = 0;
    for (int col = caption.col1; col <= caption.col2; ++col) {
      // Char returns an unsigned byte, which keeps values above 0x7F within the range isalpha
      // accepts.
      letters += std::isalpha(Char(*caption.image, col, caption.row)) ? 1 : 0;
    }
    EXPECT_GE(letters, 2) << caption.image->name << " row " << caption.row;
  }
}

// Binary mode keeps the line ends as they are stored. A source that cannot be opened comes back as
// an empty string, so the failure shows up later, in the test that uses it.
std::string ReadSource(std::string_view name) {
  std::ifstream file(std::string(MOVRA_IMAGE_SOURCES) + "/" + std::string(name) + ".img",
                     std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Keeps the order of Catalogue, so the image numbers in the drift cases are indexes into this
// array: 4 is ArticleHeaderImage and 8 is LogoListImage.
std::array<std::string, 10> ReadSources() {
  std::array<std::string, 10> sources;
  for (size_t i = 0; i < 10; ++i) sources[i] = ReadSource(imagegen::Catalogue[i].name);
  return sources;
}

// The colour rows are ASCII: swaps the key of one cell for another key of the legend.
std::string WithColourKey(std::string source, int row, int col) {
  const size_t block = source.find("\ncolours\n");
  // The marker is 9 bytes long with both its line ends, so this is the first byte of colour row 1.
  // The source must hold both section markers, as the search results are used unchecked.
  size_t at = block + 9;
  // Skips one line end per row above the wanted one: for row 3 it runs twice.
  for (int r = 1; r < row; ++r) at = source.find('\n', at) + 1;
  char& key = source[at + col - 1];
  const size_t legend = source.find("\nlegend\n") + 8;
  // A legend line begins with its key, so the legend needs at least two lines. The cell gets the
  // first key, or the second if it already held the first, so its key changes whatever it was.
  const char first = source[legend], second = source[source.find('\n', legend) + 1];
  key = key == first ? second : first;
  return source;
}

TEST(ImageCompiler, CompilesTheSourcesIntoTheBuiltBlock) {
  const imagegen::Compiled block = imagegen::BuildBlock(ReadSources());
  ASSERT_TRUE(block.ok()) << block.errors.front();
  // The sizes come first because std::equal takes its length from the compiled bytes and would
  // read past ImageBlock if they were longer.
  ASSERT_EQ(block.bytes.size(), sizeof images::ImageBlock);
  EXPECT_TRUE(std::equal(block.bytes.begin(), block.bytes.end(), images::ImageBlock));
}

TEST(ImageCompiler, RefusesPairsThatDrift) {
  struct Case {
    size_t image;
    int row, col;
    const char* message;  // empty when the change is allowed
  };
  // Columns 50 and 53 of row 1 lie on either side of the word's left edge at 51. At 50 the logo
  // list must match the picture list, so a new key is drift. At 53 the lists may differ, but the
  // attribute is fixed at 0x4F, so the changed colour is still refused and the test looks just for
  // the place.
  const Case cases[] = {
      {4, 3, 10, "ArticleHeaderImage, row 3, column 10: differs from NewsHeaderImage"},
      {8, 20, 5, "LogoListImage, row 20, column 5: differs from PictureListImage"},
      {8, 1, 50, "LogoListImage, row 1, column 50: differs from PictureListImage"},
      {8, 1, 53, ""},
  };
  for (const Case& c : cases) {
    // Read afresh for each case, so the changes do not pile up.
    std::array<std::string, 10> sources = ReadSources();
    sources[c.image] = WithColourKey(sources[c.image], c.row, c.col);
    const imagegen::Compiled block = imagegen::BuildBlock(sources);
    if (*c.message == 0) {
      // The word may change, but it must stay white on red.
      ASSERT_FALSE(block.ok());
      EXPECT_NE(block.errors.front().find("LogoListImage, row 1, column 53"), std::string::npos)
          << block.errors.front();
    } else {
      ASSERT_FALSE(block.ok()) << c.message;
      EXPECT_NE(block.errors.front().find(c.message), std::string::npos) << block.errors.front();
      // A refused block carries no bytes, so a caller cannot take a partly built one for the
      // result.
      EXPECT_TRUE(block.bytes.empty());
    }
  }
}

// A small header source, all blank in attribute 7, with one row or cell changed per case.
std::string HeaderSource(const std::string& legendExtra, int row, const std::string& chars,
                         const std::string& colours, int rows = 7) {
  // Row 0 matches no row and gives the plain header. The rows argument sets how many lines both
  // sections get, which is how the missing and surplus row cases are made. An extra legend line
  // has to bring its own line end, as in "x 8F\n".
  std::string text =
      "# a test header\nimage NewsHeaderImage\nlegend\n. 07\n" + legendExtra + "chars\n";
  for (int r = 1; r <= rows; ++r) text += (r == row ? chars : std::string(80, ' ')) + "|\n";
  text += "\ncolours\n";
  for (int r = 1; r <= rows; ++r) text += (r == row ? colours : std::string(80, '.')) + "|\n";
  return text;
}

// Puts what at column col, which must be at least 1, and fills the rest of the 80 columns. An
// empty what gives a row of nothing but fill.
std::string Cells(int col, const std::string& what, char fill = ' ') {
  std::string row(col - 1, fill);
  row += what;
  // Pads by code points: every byte that does not continue a UTF-8 sequence is one column.
  int width = 0;
  // The euro sign is three bytes, E2 82 AC, and just E2 counts here. With six blanks before it the
  // width is 7, so 73 more are added: 82 bytes, but 80 columns.
  for (unsigned char b : row) width += (b & 0xC0) != 0x80;
  row.append(std::max(0, 80 - width), fill);
  return row;
}

TEST(ImageCompiler, RefusesBrokenSourcesNamingImageRowAndColumn) {
  struct Case {
    const char* what;
    std::string source;
    const char* where;
  };
  const std::string blankColours(80, '.');
  // The places follow from the change: 78 blanks leave column 79 as the first one missing, and 81
  // keys make column 81 the first too many. Character 0 is built with a count, because a string
  // made from the literal "\0" would be empty. The last two cases are well-formed rows that break
  // the blank fields of row 7, at columns 12 to 43 and 51 to 69.
  const Case cases[] = {
      {"a row missing", HeaderSource("", 0, "", "", 6), "NewsHeaderImage, row 7, column 1"},
      {"a row too many", HeaderSource("", 0, "", "", 8), "NewsHeaderImage, row 8, column 1"},
      {"a short row", HeaderSource("", 3, std::string(78, ' '), blankColours),
       "NewsHeaderImage, row 3, column 79"},
      {"a long colour row", HeaderSource("", 2, std::string(80, ' '), std::string(81, '.')),
       "NewsHeaderImage, row 2, column 81"},
      {"character 0", HeaderSource("", 2, Cells(5, std::string(1, '\0')), blankColours),
       "NewsHeaderImage, row 2, column 5: character 0"},
      {"attribute bit 7", HeaderSource("x 8F\n", 4, Cells(1, ""), Cells(9, "x", '.')),
       "NewsHeaderImage, row 4, column 9: attribute 8F"},
      {"a key not in the legend", HeaderSource("", 5, Cells(1, ""), Cells(30, "q", '.')),
       "NewsHeaderImage, row 5, column 30"},
      {"a character outside code page 437", HeaderSource("", 1, Cells(7, "\u20ac"), blankColours),
       "NewsHeaderImage, row 1, column 7"},
      {"the title field written over", HeaderSource("", 7, Cells(20, "A"), blankColours),
       "NewsHeaderImage, row 7, column 20"},
      {"the author field in another colour",
       HeaderSource("w 0F\n", 7, Cells(1, ""), Cells(69, "w", '.')),
       "NewsHeaderImage, row 7, column 69"},
  };
  const auto compile = [](const std::string& source) {
    imagegen::Compiled one = imagegen::ParseImage("NewsHeaderImage", source);
    // The area check needs a full set of cells, so it runs after a successful parse. Its findings
    // go into the same list, and the cases need not know which stage refused them.
    if (one.ok()) one.errors = imagegen::CheckFixedAreas("NewsHeaderImage", one.bytes);
    return one;
  };
  // Shows that the plain header passes both stages, so a refusal below comes from the one change
  // in its case.
  ASSERT_TRUE(compile(HeaderSource("", 0, "", "")).ok()) << "the unbroken source compiles";
  for (const Case& c : cases) {
    const imagegen::Compiled one = compile(c.source);
    ASSERT_FALSE(one.ok()) << c.what;
    EXPECT_NE(one.errors.front().find(c.where), std::string::npos)
        << c.what << ": " << one.errors.front();
  }
}

TEST(ImageCompiler, ChecksTheFixedAreasOfEachImage) {
  struct Case {
    const BuiltInImage* image;
    int col, row;
    uint8_t ch, attr;  // the cell put into the built image
  };
  // Many of the cells are at an edge of their area, such as column 20, row 13 of the menu, to
  // catch a range that ends one cell early. Each case breaks one rule: a space in 0x0F has the
  // right character and the wrong colour, 0xB0 in 0x07 the reverse. The intro has no area in the
  // table above, and its case shows that character 0 is refused there too.
  const Case cases[] = {
      {&images::MainMenuImage, 20, 13, 0x20, 0x0F},
      {&images::ArticleListImage, 56, 23, 0xB0, 0x07},
      {&images::ReviewListImage, 77, 5, 0x20, 0x70},
      {&images::GalleryImage, 52, 19, 0x20, 0x07},
      {&images::GalleryImage, 40, 21, 0xDB, 0x10},
      {&images::PictureListImage, 45, 5, 0x20, 0x04},
      {&images::LogoListImage, 72, 3, 0x20, 0x4F},
      {&images::LogoListImage, 55, 1, 0x4C, 0x4E},
      {&images::EndImage, 80, 74, 0xDB, 0x07},
      {&images::IntroImage, 1, 25, 0x00, 0x07},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.image->bytes, c.image->bytes + c.image->size);
    // The untouched copy has to pass first, or the single error expected below could be an old
    // one.
    EXPECT_TRUE(imagegen::CheckFixedAreas(c.image->name, bytes).empty()) << c.image->name;
    bytes[(c.row - 1) * 160 + (c.col - 1) * 2] = c.ch;
    bytes[(c.row - 1) * 160 + (c.col - 1) * 2 + 1] = c.attr;
    const std::vector<std::string> errors = imagegen::CheckFixedAreas(c.image->name, bytes);
    // With an empty message, Where gives just the leading image, row and column, which the error
    // must start with.
    const std::string where = imagegen::Where(c.image->name, c.row, c.col, "");
    ASSERT_EQ(errors.size(), 1u) << where;
    EXPECT_TRUE(errors.front().starts_with(where)) << errors.front();
  }
}

}  // namespace
