// What the magazine cannot show as a source was drawn, and what pack does about it: each change
// said once, at the file and the place where it first shows, and the maker's choice where
// there is one. Tall art goes in as numbered entries that check --strict accepts and that the
// reader lists and opens one after another.
#include <gtest/gtest.h>

#include <cstring>

#include "articles/articles.h"
#include "tests/kit/helpers.h"
#include "tests/sections/tour.h"
#include "tests/support/run.h"
#include "tools/kit/check.h"
#include "tools/kit/directory.h"
#include "tools/kit/fit.h"
#include "tools/kit/pack.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ANSI art with a SAUCE record of `width` columns, whose flags say iCE colours or not.
std::string SauceAnsi(std::string_view art, int width, bool ice) {
  std::string r(128, ' ');
  std::memcpy(r.data(), "SAUCE00", 7);
  std::fill(r.begin() + 90, r.end(), '\0');
  r[94] = 1;  // character art
  r[95] = 1;  // ANSI
  r[96] = static_cast<char>(width);
  r[98] = 1;
  r[105] = ice ? 1 : 0;
  return std::string(art) + "\x1A" + r;
}

std::string IceAnsi(std::string_view art) {
  return SauceAnsi(art, 80, true);
}

std::string Rows(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "row " + std::to_string(i) + "\n";
  return text;
}

std::string All(const kit::PackResult& result) {
  std::string all;
  for (const kit::Message& m : result.messages) all += kit::FormatMessage(m) + "\n";
  return all;
}

// The cells of row `row` (from 0) of entry `index`'s body.
Bytes BodyRow(const kit::PackResult& result, int index, int row) {
  const kit::DirectoryScan scan = kit::ScanDirectory(result.bytes);
  std::string error;
  const auto body = kit::BodyBytes(result.bytes, scan.entries.at(index), error);
  const size_t at = static_cast<size_t>(row) * articles::kLineBytes;
  if (body.size() < at + articles::kLineBytes) return {};
  return Bytes(body.begin() + at, body.begin() + at + articles::kLineBytes);
}

TEST(KitDepartures, EachChangeIsSaidAtItsPlaceAndFollowsTheManifest) {
  testing_support::TempDir dir;
  // Cell 1 plain, cell 2 a blank on bright blue, cell 3 a lower half block on it, cell 4 a
  // letter on bright red.
  kit_test::WriteFile(dir.path() / "ice.ans", IceAnsi("x\x1b[5;44m \xDC\x1b[41mA\x1b[0m\r\n"));
  kit_test::WriteFile(dir.path() / "tall.txt", Rows(1000));
  kit_test::WriteFile(dir.path() / "bars.txt", "ok |4Bad\nfine\nand |x and |9\n");
  kit_test::WriteFile(dir.path() / "rgb.ans", "ab\x1b[1;255;0;0tX\x1b[0;200;10;10tY\r\n");
  // 100 columns: "hi" at the left, "far" from column 90.
  kit_test::WriteFile(dir.path() / "wide.ans", SauceAnsi("hi\x1b[87Cfar\r\n", 100, false));
  struct Case {
    const char* name;
    std::string entry;              // the [[entry]] table's keys after the title
    bool ok;                        // whether the pack succeeds
    std::vector<std::string> says;  // each in the messages, in this order
    int entries;                    // the entries packed
  };
  const std::string at = dir.path().string() + "/";
  const std::vector<Case> cases = {
      {"iCE mapped, by default",
       "kind = 2\nsource = \"ice.ans\"",
       true,
       {at + "ice.ans: warning: entry 0 \"t\": iCE colours: the magazine blinks attribute bit 7, "
             "so the 3 cells with a bright background now show without blinking (2 exactly, by "
             "a block character, 1 in the nearest colours with a dark background), the first at "
             "row 1, column 2; ice = \"blink\" keeps the bit"},
       1},
      {"iCE kept blinking",
       "kind = 2\nsource = \"ice.ans\"\nice = \"blink\"",
       true,
       {at + "ice.ans: warning: entry 0 \"t\": iCE colours: ice = \"blink\" keeps attribute bit "
             "7, so the 3 cells drawn with a bright background blink on a dark one in the "
             "magazine, the first at row 1, column 2"},
       1},
      {"tall, split",
       "kind = \"article\"\nsource = \"tall.txt\"\nwrap = false",
       true,
       {at + "tall.txt: warning: entry 0 \"t\": 1000 rows, more than the 409 one body holds: "
             "split into 3 entries, \"t (1/3)\" to \"t (3/3)\", the second from row 410; "
             "tall = \"cut\" keeps one"},
       3},
      {"tall, cut",
       "kind = \"article\"\nsource = \"tall.txt\"\nwrap = false\ntall = \"cut\"",
       true,
       {at + "tall.txt: warning: entry 0 \"t\": 1000 rows, more than the 409 one body holds: "
             "cut after row 409, rows 410 to 1000 are left out (tall = \"cut\" keeps the first "
             "409)"},
       1},
      {"tall picture, which the reader finds by its title",
       "kind = \"picture\"\nsource = \"tall.txt\"\nwrap = false",
       true,
       {"cut after row 409, rows 410 to 1000 are left out (only an article or a review can be "
        "split, as the lists show its parts; the reader finds a picture by its title alone)"},
       1},
      {"every error of a source at once",
       "kind = 1\nsource = \"bars.txt\"",
       false,
       {at + "bars.txt:1:4: error: entry 0 \"t\": '|4B' is not a colour code",
        at + "bars.txt:3:5: error: entry 0 \"t\": '|x' is not a colour code",
        at + "bars.txt:3:12: error: entry 0 \"t\": '|9' is not a colour code"},
       0},
      {"wide, its first 80",
       "kind = 2\nsource = \"wide.ans\"",
       true,
       {at + "wide.ans: warning: entry 0 \"t\": 100 columns wide: the magazine shows 80, "
             "columns 1 to 80 (first-column picks another 80); the cells outside them are left "
             "out, the first at row 1, column 90"},
       1},
      {"wide, the 80 the manifest picks",
       "kind = 2\nsource = \"wide.ans\"\nfirst-column = 21",
       true,
       {"100 columns wide: the magazine shows 80, columns 21 to 100 (first-column picks another "
        "80); the cells outside them are left out, the first at row 1, column 1"},
       1},
      {"24-bit colours, said by the importer at their place",
       "kind = 2\nsource = \"rgb.ans\"",
       true,
       {at + "rgb.ans:1:3: warning: entry 0 \"t\": a 24-bit colour becomes the nearest of the 16 "
             "(2 times)"},
       1},
      {"a window past the art",
       "kind = 2\nsource = \"ice.ans\"\nfirst-column = 81",
       false,
       {"issue.toml:5: error: entry 0 \"t\": first-column: 81 is past the art's last column (80)"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit_test::WriteFile(dir.path() / "issue.toml", "[[entry]]\ntitle = \"t\"\n" + c.entry + "\n");
    const kit::PackResult result = kit::PackManifest(dir.path() / "issue.toml");
    const std::string all = All(result);
    EXPECT_EQ(result.Ok(), c.ok) << all;
    size_t from = 0;
    for (const std::string& s : c.says) {
      const size_t found = all.find(s, from);
      EXPECT_NE(found, std::string::npos) << s << "\nin:\n" << all;
      if (found != std::string::npos) from = found + s.size();
    }
    EXPECT_EQ(static_cast<int>(result.messages.size()), static_cast<int>(c.says.size())) << all;
    if (c.ok) {
      EXPECT_EQ(result.entries, c.entries);
    }
  }
}

// What each choice leaves in the body: the mapped cells show the same dots steadily, the kept
// ones keep bit 7; the parts of a split hold the rows in order, and a cut only the first.
TEST(KitDepartures, TheBodyIsWhatTheMessageSays) {
  testing_support::TempDir dir;
  kit_test::WriteFile(dir.path() / "ice.ans", IceAnsi("x\x1b[5;44m \xDC\x1b[41mA\x1b[0m\r\n"));
  kit_test::WriteFile(dir.path() / "tall.txt", Rows(1000));
  const auto pack = [&](const std::string& keys) {
    kit_test::WriteFile(dir.path() / "issue.toml", "[[entry]]\ntitle = \"t\"\n" + keys + "\n");
    return kit::PackManifest(dir.path() / "issue.toml");
  };
  const kit::PackResult mapped = pack("kind = 2\nsource = \"ice.ans\"");
  ASSERT_TRUE(mapped.Ok()) << All(mapped);
  Bytes first = BodyRow(mapped, 0, 0);
  first.resize(8);
  EXPECT_EQ(first, (Bytes{'x', 0x07, 0xDB, 0x09, 0xDF, 0x79, 'A', 0x67}));
  const kit::PackResult kept = pack("kind = 2\nsource = \"ice.ans\"\nice = \"blink\"");
  ASSERT_TRUE(kept.Ok()) << All(kept);
  first = BodyRow(kept, 0, 0);
  first.resize(8);
  EXPECT_EQ(first, (Bytes{'x', 0x07, ' ', 0x97, 0xDC, 0x97, 'A', 0xC7}));

  const kit::PackResult split = pack("kind = 1\nsource = \"tall.txt\"\nwrap = false");
  ASSERT_TRUE(split.Ok()) << All(split);
  const kit::DirectoryScan scan = kit::ScanDirectory(split.bytes);
  ASSERT_EQ(scan.entries.size(), 3u);
  const int firstRows[] = {1, 410, 819};
  const uint32_t sizes[] = {409 * 160, 409 * 160, 182 * 160};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(std::string(scan.entries[k].entry.Title.View()),
              "t (" + std::to_string(k + 1) + "/3)");
    EXPECT_EQ(scan.entries[k].entry.Kind, 1);
    EXPECT_EQ(scan.entries[k].entry.BodySize, sizes[k]);
    const Bytes row = BodyRow(split, k, 0);
    std::string text;
    for (size_t c = 0; c < row.size(); c += 2) text += static_cast<char>(row[c]);
    EXPECT_EQ(text.substr(0, text.find_last_not_of(' ') + 1),
              "row " + std::to_string(firstRows[k]));
  }
  const kit::PackResult cut = pack("kind = 1\nsource = \"tall.txt\"\nwrap = false\ntall = \"cut\"");
  ASSERT_TRUE(cut.Ok()) << All(cut);
  const kit::DirectoryScan one = kit::ScanDirectory(cut.bytes);
  ASSERT_EQ(one.entries.size(), 1u);
  EXPECT_EQ(one.entries[0].entry.BodySize, 409u * 160);

  // A long title is cut so that every part's number fits the title's 30 bytes.
  const kit::PackResult named =
      pack("kind = 1\nsource = \"tall.txt\"\nwrap = false\n[[entry]]\ntitle = \"" +
           std::string(29, 'w') + "\"\nkind = 1\nsource = \"tall.txt\"\nwrap = false");
  ASSERT_TRUE(named.Ok()) << All(named);
  const kit::DirectoryScan both = kit::ScanDirectory(named.bytes);
  ASSERT_EQ(both.entries.size(), 6u);
  EXPECT_EQ(std::string(both.entries[5].entry.Title.View()), std::string(24, 'w') + " (3/3)");
  EXPECT_NE(All(named).find("(the title cut to fit 30 characters with its number)"),
            std::string::npos);
}

// A bright background becomes the same dots where a block character can draw them, else the
// nearest pair of colours with a dark background.
TEST(KitDepartures, BrightBackgroundsMapToWhatShowsSteadily) {
  const struct {
    uint8_t character, attribute;
    kit::MappedCell want;
  } cases[] = {
      {' ', 0x97, {0xDB, 0x09, true}},    // a blank on bright blue: a full block in it
      {0x00, 0xF0, {0xDB, 0x0F, true}},   // NUL on white
      {0xDB, 0xA4, {0xDB, 0x04, true}},   // a full block hides its background
      {0xDC, 0x97, {0xDF, 0x79, true}},   // lower half grey on bright blue: upper half blue on grey
      {0xDD, 0xE1, {0xDE, 0x1E, true}},   // left half, right half
      {0xDC, 0x9F, {0xDC, 0x1F, false}},  // white on bright blue: both bright, nearest
      {'A', 0xC7, {'A', 0x67, false}},    // grey on bright red: brown is nearest to it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.character) << " " << std::hex << int(c.attribute));
    const kit::MappedCell m = kit::MapBrightBackground(c.character, c.attribute);
    EXPECT_EQ(m.character, c.want.character);
    EXPECT_EQ(m.attribute, c.want.attribute);
    EXPECT_EQ(m.exact, c.want.exact);
    EXPECT_EQ(m.attribute & 0x80, 0);
  }
}

// Art the magazine cannot show whole: wider than 80 columns, or with its own palette or font.
// The importers say what the file carries; the notes say what is shown instead and where it
// first shows.
TEST(KitDepartures, WhatTheMagazineCannotShowIsNoted) {
  importer::Art wide;
  wide.columns = 132;
  for (int r = 0; r < 3; ++r) importer::AppendBlankRow(wide.rows, 132);
  wide.Row(1)[100 * 2] = 'z';  // row 2, column 101
  wide.Row(2)[10 * 2] = 'a';   // row 3, column 11
  importer::Art colours;
  importer::AppendBlankRow(colours.rows);
  colours.palette = importer::ArtPalette{};
  colours.font = importer::ArtFont{16, 512, {}};
  // A font the file carries that is the screen's own, and one that differs in one character.
  static const render::Font screen = [] {
    render::Font f;
    for (size_t i = 0; i < f.glyphs.size(); ++i) f.glyphs[i] = static_cast<uint8_t>(i * 7);
    return f;
  }();
  importer::Art sameFont;
  importer::AppendBlankRow(sameFont.rows);
  sameFont.font = importer::ArtFont{16, 256, {screen.glyphs.begin(), screen.glyphs.end()}};
  importer::Art otherFont = sameFont;
  otherFont.font->glyphs['A' * 16 + 3] ^= 0x10;
  const struct {
    const char* name;
    const importer::Art& art;
    kit::FitChoices choices;
    std::vector<std::string> notes;
    int firstCharacterAt;  // the column (from 1) of the art that shows first on row 2
  } cases[] = {
      {"wide, its first 80",
       wide,
       {},
       {"132 columns wide: the magazine shows 80, columns 1 to 80 (first-column picks another "
        "80); the cells outside them are left out, the first at row 2, column 101"},
       1},
      {"wide, another window",
       wide,
       {.firstColumn = 53},
       {"132 columns wide: the magazine shows 80, columns 53 to 132 (first-column picks "
        "another 80); the cells outside them are left out, the first at row 3, column 11"},
       53},
      {"its own palette and font",
       colours,
       {},
       {"the file's own palette is not shown: the magazine shows the VGA's 16 colours (colours "
        "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 differ)",
        "the file's own font (8x16, 512 characters) is not shown: the magazine draws the VGA's; "
        "attribute bit 3, which picks its second 256 characters, makes the foreground bright "
        "instead"},
       0},
      {"the screen's own font", sameFont, {.screenFont = &screen}, {}, 0},
      {"a font one character away",
       otherFont,
       {.screenFont = &screen},
       {"the file's own font (8x16, 256 characters) is not shown: the magazine draws the VGA's "
        "(1 character differs)"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kit::FittedArt fitted = kit::FitArt(c.art, c.choices);
    ASSERT_TRUE(fitted.error.empty()) << fitted.error;
    ASSERT_EQ(fitted.notes.size(), c.notes.size());
    for (size_t i = 0; i < c.notes.size(); ++i) EXPECT_EQ(fitted.notes[i].text, c.notes[i]);
    ASSERT_EQ(fitted.rows.size(), static_cast<size_t>(c.art.RowCount()) * 160);
    if (c.firstCharacterAt > 0) {
      // The window's cells are the art's: 'z' at art column 101 shows in the window from 53.
      const int shown = 101 - c.firstCharacterAt;
      EXPECT_EQ(fitted.rows[160 + shown * 2], shown < 80 ? 'z' : ' ');
    }
  }
}

// A 1,000-row article packs into three entries that check --strict accepts, and the reader's
// article list shows them one after another, each opening on its own rows.
TEST(KitDepartures, TallArtPacksIntoPartsTheReaderShowsInTurn) {
  testing_support::TempDir dir, scratch;
  const std::string movrakit = MOVRA_BINARY_DIR "/tools/movrakit";
  const auto run = [&](const std::vector<std::string>& args) {
    return testing_support::RunIn(dir.path(), scratch.path(), movrakit, args);
  };
  ASSERT_EQ(run({"new", "issue"}).exit, 0);
  const fs::path issue = dir.path() / "issue";
  kit_test::WriteFile(issue / "long.txt", Rows(1000));
  {
    std::ofstream manifest(issue / "issue.toml", std::ios::app);
    manifest << "\n[[entry]]\ntitle = \"long read\"\nauthor = \"vok\"\nkind = \"article\"\n"
                "source = \"long.txt\"\nwrap = false\n";
  }
  const testing_support::Ran pack = run({"pack", "issue/issue.toml", "-o", "issue/ARTICLES.DAT"});
  ASSERT_EQ(pack.exit, 0) << pack.err;
  EXPECT_NE(pack.err.find("split into 3 entries, \"long read (1/3)\" to \"long read (3/3)\""),
            std::string::npos)
      << pack.err;
  const testing_support::Ran check = run({"check", "--strict", "issue/ARTICLES.DAT"});
  EXPECT_EQ(check.exit, 0) << check.out;
  EXPECT_EQ(check.out, "no findings\n");
  // Checked from its manifest, the split is said at its source, and the packed file has no
  // findings; --strict counts the warning.
  const testing_support::Ran fromManifest = run({"check", "issue/issue.toml"});
  EXPECT_EQ(fromManifest.exit, 0) << fromManifest.out;
  EXPECT_NE(fromManifest.out.find("issue/long.txt: warning: entry 24 \"long read\": 1000 rows"),
            std::string::npos)
      << fromManifest.out;
  EXPECT_NE(fromManifest.out.find("\n0 errors, 1 warning\n"), std::string::npos)
      << fromManifest.out;
  EXPECT_EQ(run({"check", "--strict", "issue/issue.toml"}).exit, 1);

  const Bytes file = kit_test::ReadFile(issue / "ARTICLES.DAT");
  const kit::DirectoryScan scan = kit::ScanDirectory(file);
  int articles = 0;
  for (const kit::ScannedEntry& e : scan.entries) articles += e.entry.Kind == 1;
  ASSERT_EQ(articles, 5);  // the starter's two and the three parts

  tour::Tour t(issue);
  t.Then(tour::At::kViewer, "intro", tour::Taps("Enter"))
      .Then(tour::At::kKeyRead, "main", tour::Taps("Enter"))
      .Then(tour::At::kViewer, "news", tour::Taps("Enter"))
      .Then(tour::At::kKeyRead, "main-2", tour::Taps("Down Enter"))
      .Then(tour::At::kKeyRead, "articles", tour::Taps("Down Down Enter"));
  for (int k = 1; k <= 3; ++k) {
    const std::string page = "part-" + std::to_string(k);
    t.Then(tour::At::kViewer, page, tour::Taps("Enter"))
        .Then(tour::At::kKeyRead, "after-" + page, tour::Taps(k < 3 ? "Down Enter" : "Esc"));
  }
  t.Then(tour::At::kKeyRead, "main-last", tour::Taps("Esc"))
      .Then(tour::At::kViewer, "end", tour::Taps("Enter"));
  const pc::ProgramResult& result = t.Run();
  EXPECT_TRUE(result.ended);

  // The list: the parts on the rows after the starter's two articles, in their order.
  const tour::Look& list = t.Seen("articles");
  std::string listed;
  for (int row = 1; row <= 25; ++row) listed += list.Text(1, row, 80) + "\n";
  const size_t one = listed.find("long read (1/3)");
  const size_t two = listed.find("long read (2/3)");
  const size_t three = listed.find("long read (3/3)");
  ASSERT_NE(one, std::string::npos) << listed;
  EXPECT_EQ(two - one, 81u) << listed;
  EXPECT_EQ(three - two, 81u) << listed;
  const int firstRows[] = {1, 410, 819};
  for (int k = 1; k <= 3; ++k) {
    const tour::Look& page = t.Seen("part-" + std::to_string(k));
    std::string screen;
    for (int row = 1; row <= 25; ++row) screen += page.Text(1, row, 80) + "\n";
    EXPECT_NE(screen.find("row " + std::to_string(firstRows[k - 1]) + " "), std::string::npos)
        << "part " << k << ":\n"
        << screen;
  }
}

}  // namespace
