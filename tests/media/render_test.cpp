// `movrakit render` end to end: built-in images, raw and ANSI screens with their SAUCE flags,
// entries of an ARTICLES.DAT built here, and every error it must refuse with.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "shell/images/images.h"
#include "tests/media/cli.h"
#include "tests/support/issue_builder.h"
#include "tools/import/ansi.h"
#include "tools/import/bin.h"
#include "tools/import/sauce.h"

namespace {

using media_test::ExpectCells;
using media_test::Kit;
using media_test::ReadPng;
namespace fs = std::filesystem;

// A row is 80 cells of two bytes, a character and its attribute, hence 160.
std::vector<uint8_t> Rows(const images::BuiltInImage& image) {
  return {image.bytes, image.bytes + image.rows * 160};
}

// Rows of blanks and full blocks in every colour pair, bit 7 included: row k, cell c has
// attribute (k * 80 + c) mod 256.
std::vector<uint8_t> ColourRows(int count) {
  // Two rows reach attributes 0 to 159 and three reach 239. Four rows, 320 cells, cover all 256
  // and wrap to 0 at row 3, cell 16. Bit 7 is first set at row 1, cell 48, so even two rows show
  // blinking or bright backgrounds.
  std::vector<uint8_t> rows;
  for (int k = 0; k < count; ++k) {
    for (int c = 0; c < 80; ++c) {
      // Blanks show only the background colour and full blocks the foreground, so both halves of
      // the attribute are visible in the picture.
      rows.push_back(c % 2 ? media_test::kFullBlock : ' ');
      rows.push_back(static_cast<uint8_t>(k * 80 + c));
    }
  }
  return rows;
}

std::vector<uint8_t> WithSauce(std::vector<uint8_t> rows, bool ice, importer::LetterSpacing dots) {
  importer::SauceRecord record;
  record.dataType = importer::kSauceBinaryText;
  record.fileType = 40;  // 80 columns
  // Taken before the end mark and the record are appended, so it counts the cells alone. Set any
  // later, it would include bytes that are not part of the screen.
  record.fileSize = static_cast<uint32_t>(rows.size());
  record.flags = importer::SauceFlags(ice, dots);
  // The order matters: cells, end-of-file mark, then the SAUCE record, which readers look for at
  // the end of the file.
  rows.push_back(importer::kEndOfFileMark);
  importer::AppendSauce(rows, record, {});
  return rows;
}

TEST(Render, EveryBuiltInImageAtItsSizeAndColours) {
  MEDIA_NEED_FONT();
  testing_support::TempDir dir;
  struct Case {
    std::string name;  // as typed: letter case does not matter
    std::vector<std::string> options;
    // A cellWidth of 0 marks the --aspect cases, where the picture is scaled to 4:3 (720 by 540,
    // 640 by 480). Only the size is checked there, as the cells no longer fall on whole 16-line
    // rows.
    int width, height, cellWidth;
  };
  const std::vector<Case> cases = {
      {"IntroImage", {}, 720, 400, 9},
      {"mainmenuimage", {"--dots", "8"}, 640, 400, 8},
      {"MAINMENUIMAGE", {"--dots", "9"}, 720, 400, 9},
      {"EndImage", {}, 720, 1200, 9},
      {"NewsHeaderImage", {"--dots", "8"}, 640, 112, 8},
      {"GalleryImage", {"--aspect"}, 720, 540, 0},
      {"GalleryImage", {"--aspect", "--dots", "8"}, 640, 480, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"render", "--image", c.name, "-o", "out.png"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const media_test::Outcome o = Kit(dir.path(), args);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const media_test::Png png = ReadPng(dir.path() / "out.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    if (c.cellWidth == 0) continue;
    // Looked up by the name as typed, so the library's own search has to ignore letter case as the
    // command does.
    const images::BuiltInImage* image = images::FindImage(c.name);
    ASSERT_NE(image, nullptr);
    // The floor guards against a comparison that passes because it found next to nothing to
    // compare.
    EXPECT_GT(ExpectCells(png, Rows(*image), c.cellWidth, false), 50);
  }
  // All ten render.
  for (const images::BuiltInImage& image : images::AllImages) {
    EXPECT_EQ(
        Kit(dir.path(), {"render", "--image", std::string(image.name), "-o", "x.png"}).exitCode, 0)
        << image.name;
  }
}

TEST(Render, RawScreensFollowTheirSauceFlagsUnlessTold) {
  MEDIA_NEED_FONT();
  testing_support::TempDir dir;
  const std::vector<uint8_t> rows = ColourRows(4);
  using importer::LetterSpacing;
  media_test::WriteBytes(dir.path() / "plain.bin", rows);
  media_test::WriteBytes(dir.path() / "ice8.BIN", WithSauce(rows, true, LetterSpacing::kEightDots));
  media_test::WriteBytes(dir.path() / "nine.bin", WithSauce(rows, false, LetterSpacing::kNineDots));
  struct Case {
    std::string file;
    std::vector<std::string> options;
    int cellWidth;
    bool ice;
  };
  // An option beats the file's flag, and the flag beats the default of nine dots and blinking. The
  // two settings are overridden separately: --blink on ice8.BIN turns off its bright backgrounds
  // but leaves its eight dots.
  const std::vector<Case> cases = {
      {"plain.bin", {}, 9, false},
      {"plain.bin", {"--ice"}, 9, true},
      {"plain.bin", {"--dots", "8"}, 8, false},
      {"ice8.BIN", {}, 8, true},
      {"ice8.BIN", {"--blink"}, 8, false},
      {"ice8.BIN", {"--dots", "9"}, 9, true},
      {"nine.bin", {"--ice", "--dots", "8"}, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + (c.options.empty() ? "" : c.options[0]));
    std::vector<std::string> args = {"render", c.file, "-o", "out.png"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const media_test::Outcome o = Kit(dir.path(), args);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const media_test::Png png = ReadPng(dir.path() / "out.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 80 * c.cellWidth);
    EXPECT_EQ(png.height, 4 * 16);
    // 4 rows of 80 cells: none may be left out of the comparison.
    EXPECT_EQ(ExpectCells(png, rows, c.cellWidth, c.ice), 320);
  }
}

TEST(Render, SharedArtAsImported) {
  MEDIA_NEED_FONT();
  const fs::path art = fs::path(MOVRA_SHARED_DIR) / "art";
  const std::vector<std::string> files = {"bs-alove.bin", "bs-alove.ans", "LD-AF1.ANS"};
  testing_support::TempDir dir;
  int drawn = 0;
  for (const std::string& name : files) {
    const fs::path file = art / name;
    if (!fs::exists(file)) continue;
    SCOPED_TRACE(name);
    const std::string bytes = media_test::Slurp(file);
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size());
    const importer::Art imported =
        name.ends_with(".bin") ? importer::ImportBin(span) : importer::ImportAnsi(span);
    ASSERT_TRUE(imported.Ok()) << imported.Error();
    const media_test::Outcome o = Kit(dir.path(), {"render", file.string(), "-o", "art.png"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const media_test::Png png = ReadPng(dir.path() / "art.png");
    ASSERT_TRUE(png.ok);
    const int cellWidth = imported.letterSpacing == importer::LetterSpacing::kEightDots ? 8 : 9;
    EXPECT_EQ(png.width, 80 * cellWidth);
    EXPECT_EQ(png.height, imported.RowCount() * 16);
    EXPECT_GT(ExpectCells(png, imported.rows, cellWidth, imported.ice), 100);
    ++drawn;
  }
  if (drawn == 0) GTEST_SKIP() << "no shared art in " << art;
}

// An XBin 100 columns wide with a font of its own (512 glyphs of 8 lines, glyph g a solid
// block when g is 256 + 'A', else empty) and a palette of its own: the picture is 100 cells
// of 8 x 8 dots wide, the glyph taken from the second half where attribute bit 3 says so, the
// foreground of the first 8 colours, all in the file's colours.
TEST(Render, ArtAtItsOwnWidthFontAndPalette) {
  testing_support::TempDir dir;
  std::vector<uint8_t> file = {'X', 'B', 'I', 'N', 0x1A, 100, 0, 2, 0, 8, 0x01 | 0x02 | 0x10};
  std::vector<uint8_t> palette(48);
  for (int c = 0; c < 16; ++c) {
    palette[c * 3] = static_cast<uint8_t>(c * 4);  // red 0, 4, ... in the DAC's 6 bits
    palette[c * 3 + 1] = 63;
    palette[c * 3 + 2] = static_cast<uint8_t>(63 - c * 4);
  }
  file.insert(file.end(), palette.begin(), palette.end());
  std::vector<uint8_t> font(512 * 8, 0);
  for (int line = 0; line < 8; ++line) font[(256 + 'A') * 8 + line] = 0xFF;
  file.insert(file.end(), font.begin(), font.end());
  for (int cell = 0; cell < 200; ++cell) {
    file.push_back('A');
    file.push_back(cell % 2 ? 0x2B : 0x23);  // odd cells bit 3 on: 'A' of the second half
  }
  media_test::WriteBytes(dir.path() / "own.xb", file);
  const media_test::Outcome o = Kit(dir.path(), {"render", "own.xb", "-o", "own.png"});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const media_test::Png png = ReadPng(dir.path() / "own.png");
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 100 * 8);
  EXPECT_EQ(png.height, 2 * 8);
  const auto colour = [](int c) {
    const auto widen = [](int v) { return static_cast<uint32_t>(v << 2 | v >> 4); };
    return widen(c * 4) << 16 | widen(63) << 8 | widen(63 - c * 4);
  };
  EXPECT_EQ(png.At(3, 3), colour(2)) << "the first half's empty glyph on background 2";
  EXPECT_EQ(png.At(8 + 3, 3), colour(3)) << "the second half's solid glyph, foreground 3";
  EXPECT_EQ(png.At(99 * 8 + 4, 12), colour(3));
  // A SAUCE font the kit cannot draw is named, and the VGA's is drawn.
  std::vector<uint8_t> amiga = {'h', 'i'};
  importer::SauceRecord record;
  record.dataType = importer::kSauceCharacter;
  record.fileType = importer::kSauceAnsi;
  record.tInfoS = "Amiga Topaz 1";
  amiga.push_back(importer::kEndOfFileMark);
  importer::AppendSauce(amiga, record, {});
  media_test::WriteBytes(dir.path() / "amiga.ans", amiga);
  const media_test::Outcome named = Kit(dir.path(), {"render", "amiga.ans", "-o", "amiga.png"});
  ASSERT_EQ(named.exitCode, 0) << named.err;
  EXPECT_NE(named.err.find("warning: amiga.ans: the SAUCE record asks for the font \"Amiga Topaz "
                           "1\", which the kit cannot draw"),
            std::string::npos)
      << named.err;
  // A wider SAUCE-less .bin takes its width from --columns.
  std::vector<uint8_t> bin;
  for (int i = 0; i < 120; ++i) bin.insert(bin.end(), {media_test::kFullBlock, 0x0E});
  media_test::WriteBytes(dir.path() / "wide.bin", bin);
  ASSERT_EQ(Kit(dir.path(), {"render", "wide.bin", "--columns", "40", "--dots", "8", "-o", "w.png"})
                .exitCode,
            0);
  const media_test::Png wide = ReadPng(dir.path() / "w.png");
  EXPECT_EQ(wide.width, 40 * 8);
  EXPECT_EQ(wide.height, 3 * 16);
  EXPECT_EQ(wide.At(39 * 8 + 3, 40), media_test::kVgaColours[14]);
}

TEST(Render, AnEntryByIndexOrTitleShowsItsWholeRows) {
  MEDIA_NEED_FONT();
  testing_support::TempDir dir;
  std::vector<uint8_t> second = ColourRows(3);
  // Three rows take 480 bytes, so the entry has 580, and 580 / 160 gives 3 whole rows. The picture
  // must be 48 lines high, with the 100 spare bytes leaving no trace.
  second.resize(second.size() + 100, 0x41);  // a part row the reader never shows
  testing_support::WriteIssue(
      dir.path(), {{"NEWS", "us", 2, ColourRows(2)}, {"Second Entry", "someone", 1, second}});
  const media_test::Outcome byIndex =
      Kit(dir.path(), {"render", "ARTICLES.DAT", "--entry", "1", "-o", "index.png"});
  ASSERT_EQ(byIndex.exitCode, 0) << byIndex.err;
  const media_test::Png png = ReadPng(dir.path() / "index.png");
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 720);
  EXPECT_EQ(png.height, 3 * 16);
  EXPECT_EQ(ExpectCells(png, ColourRows(3), 9, false), 240)
      << "blinking cells in their visible half";

  const media_test::Outcome byTitle =
      Kit(dir.path(), {"render", "ARTICLES.DAT", "--title", "second ENTRY", "-o", "title.png"});
  ASSERT_EQ(byTitle.exitCode, 0) << byTitle.err;
  // Both commands draw the same entry with the same settings, so the files must match byte for
  // byte. The title is typed in another letter case on purpose.
  EXPECT_EQ(media_test::Slurp(dir.path() / "title.png"),
            media_test::Slurp(dir.path() / "index.png"));

  // With --ice, bit 7 means a bright background and not blinking. Two rows are enough to show it,
  // as the last 32 of their 160 cells have that bit set.
  ASSERT_EQ(Kit(dir.path(), {"render", "ARTICLES.DAT", "--entry", "0", "-o", "news.png", "--ice"})
                .exitCode,
            0);
  const media_test::Png news = ReadPng(dir.path() / "news.png");
  EXPECT_EQ(news.height, 2 * 16);
  EXPECT_EQ(ExpectCells(news, ColourRows(2), 9, true), 160);
}

TEST(Render, RefusesBadArgumentsAndBadSourcesWritingNothing) {
  MEDIA_NEED_FONT();
  testing_support::TempDir dir;
  testing_support::WriteIssue(dir.path(), {{"NEWS", "us", 2, ColourRows(2)},
                                           {"Tiny", "us", 1, std::vector<uint8_t>(100, 7)}});
  // An entry whose body lies beyond the end of the file.
  std::vector<uint8_t> pastEnd = testing_support::BuildIssue({{"Far", "us", 1, ColourRows(2)}});
  pastEnd.resize(pastEnd.size() - 10);
  media_test::WriteBytes(dir.path() / "PASTEND.DAT", pastEnd);
  media_test::WriteBytes(dir.path() / "odd.bin", std::vector<uint8_t>(170, 0x20));
  media_test::WriteBytes(dir.path() / "notes.txt", {'h', 'i'});
  media_test::WriteBytes(dir.path() / "notes.doc", {'h', 'i'});
  media_test::WriteBytes(dir.path() / "broken.psf", {1, 2, 3});
  struct Case {
    std::vector<std::string> args;
    int exit;  // 2 for a wrong command line, 1 for a job that could not be done
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, 2, "name what to draw"},
      {{"--image", "NoSuchImage"}, 1, "no built-in image called 'NoSuchImage'"},
      {{"missing.ans"}, 1, "cannot read missing.ans"},
      {{"odd.bin"}, 1, "170 bytes"},
      {{"notes.doc"}, 1, "--entry N or --title T"},
      {{"notes.doc", "--type", "gif"}, 1, "no type 'gif'"},
      {{"odd.bin", "--columns", "0"}, 2, "--columns needs a width"},
      {{"notes.txt", "--entry", "0"}, 1, "not an ARTICLES.DAT"},
      {{"ARTICLES.DAT"}, 1, "of no type the kit reads"},
      {{"ARTICLES.DAT", "--entry", "2"}, 1, "no entry 2: the file has 2 entries, from 0 to 1"},
      {{"ARTICLES.DAT", "--entry", "-1"}, 2, "--entry needs an entry number"},
      {{"ARTICLES.DAT", "--entry", "x1"}, 2, "--entry needs an entry number"},
      {{"ARTICLES.DAT", "--title", "nothing"}, 1, "no entry is titled \"nothing\""},
      {{"ARTICLES.DAT", "--entry", "1"}, 1, "no whole row"},
      {{"ARTICLES.DAT", "--entry", "0", "--title", "NEWS"}, 2, "not both"},
      {{"PASTEND.DAT", "--entry", "0"}, 1, "runs past the end of the file"},
      {{"--image", "IntroImage", "--entry", "0"}, 2, "not of an image"},
      {{"--image", "IntroImage", "odd.bin"}, 2, "either --image"},
      {{"--image", "IntroImage", "--dots", "7"}, 2, "--dots needs 8 or 9"},
      {{"--image", "IntroImage", "--ice", "--blink"}, 2, "choose one"},
      {{"--image", "IntroImage", "--font", "missing.psf"}, 1, "cannot load the font missing.psf"},
      {{"--image", "IntroImage", "--font", "broken.psf"}, 1, "cannot load the font broken.psf"},
      {{"--image", "IntroImage", "--sparkle"}, 2, "unrecognized option '--sparkle'"},
      {{"--image"}, 2, "option '--image' requires an argument"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.args.empty() || c.args.back() != "--image") args.insert(args.end(), {"-o", "bad.png"});
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const media_test::Outcome o = Kit(dir.path(), args);
    EXPECT_EQ(o.exitCode, c.exit);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir.path() / "bad.png"));
  }
  const media_test::Outcome noOutput = Kit(dir.path(), {"render", "--image", "IntroImage"});
  EXPECT_EQ(noOutput.exitCode, 2);
  EXPECT_NE(noOutput.err.find("-o FILE.png"), std::string::npos) << noOutput.err;
  const media_test::Outcome badFolder =
      Kit(dir.path(), {"render", "--image", "IntroImage", "-o", "no/such/folder.png"});
  EXPECT_EQ(badFolder.exitCode, 1);
  EXPECT_NE(badFolder.err.find("cannot write 'no/such/folder.png': No such file or directory"),
            std::string::npos)
      << badFolder.err;
  EXPECT_EQ(Kit(dir.path(), {"render", "--help"}).exitCode, 0);
}

}  // namespace
