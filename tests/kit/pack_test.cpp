// Packing from manifests: every kind of manifest and source error, each naming the place,
// the entry and the field; and the sources that are imperfect but still pack.
#include "tools/kit/pack.h"

#include <gtest/gtest.h>

#include <cstring>

#include "articles/articles.h"
#include "tests/kit/helpers.h"
#include "tools/import/ansi.h"
#include "tools/kit/directory.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A 128-byte SAUCE record for character art, laid out field by field.
Bytes SauceRecord(uint16_t width, uint8_t comments) {
  // Text fields of the record are padded with blanks, while the numbers from byte 90 on must start
  // at zero, so the fill below comes before the single fields are set.
  Bytes r(128, ' ');
  // Copies 7 bytes, leaving out the literal's closing NUL.
  std::memcpy(r.data(), "SAUCE00", 7);
  std::fill(r.begin() + 90, r.end(), 0);
  r[94] = 1;  // character art
  r[95] = 1;  // ANSI
  // The width is stored low byte first: 300 is 0x012C, so byte 96 gets 0x2C and byte 97 gets 0x01.
  r[96] = static_cast<uint8_t>(width);
  r[97] = static_cast<uint8_t>(width >> 8);
  // Sets the count alone and writes no comment block, so a value above zero claims comments that
  // the file does not hold.
  r[104] = comments;
  return r;
}

// Puts a binary record behind the text; the tail may contain NULs, as it is copied by its length.
Bytes Concat(std::string_view text, const Bytes& tail) {
  Bytes out(text.begin(), text.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// A manifest folder with a few sources that import cleanly.
class PackFolder {
 public:
  // One source of each known type. A test adds its faulty files beside these under other names, so
  // that an entry using news.txt or pic.bin has no source error of its own.
  PackFolder() {
    kit_test::WriteFile(Path("news.txt"), "|15NEWS|07 of the day\n");
    kit_test::WriteFile(Path("pic.bin"), testing_support::NumberedBody(3));
    kit_test::WriteFile(Path("art.ans"), "\x1b[1;31mred\x1b[0m\r\nplain\r\n");
  }
  fs::path Path(const std::string& name) const { return dir_.path() / name; }
  // Each call overwrites issue.toml in the same folder, so one PackFolder can serve many
  // manifests. Sources are named relative to that folder.
  kit::PackResult Pack(const std::string& manifest) const {
    kit_test::WriteFile(Path("issue.toml"), manifest);
    return kit::PackManifest(Path("issue.toml"));
  }

 private:
  testing_support::TempDir dir_;
};

std::string Entry(const std::string& fields) {
  return "[[entry]]\n" + fields + "\n";
}

const std::string kGood = "title = \"NEWS\"\nkind = \"news\"\nsource = \"news.txt\"";

// Every message of a result, one a line.
std::string All(const kit::PackResult& result) {
  // Joins the messages with their place and severity, so that a search can cover all three and a
  // failure can print everything.
  std::string all;
  for (const kit::Message& m : result.messages) all += kit::FormatMessage(m) + "\n";
  return all;
}

TEST(KitPack, EveryManifestErrorIsNamedAndStopsThePack) {
  struct Case {
    std::string manifest;
    std::string message;
  } cases[] = {
      {"[[entry]\ntitle = 1\n", "issue.toml:1:"},
      {"colour = 1\n" + Entry(kGood), "issue.toml:1: error: unknown key 'colour' (issue, entry)"},
      {"[issue]\nwrap = \"yes\"\n", "issue.toml:2: error: issue: wrap: must be true or false"},
      {"[issue]\nencoding = \"latin1\"\n", "issue: encoding: must be \"utf-8\" or \"cp437\""},
      {"[issue]\nwidth = 80\n", "issue: unknown key 'width'"},
      {"[issue]\nwrap = true\n", "issue.toml: error: the manifest lists no entries"},
      {Entry("kind = 1\nsource = \"news.txt\""), "issue.toml:1: error: entry 0: title: missing"},
      {Entry("title = 5\nkind = 1\nsource = \"news.txt\""), "entry 0: title: must be a string"},
      {Entry("title = \"a\"\nsource = \"news.txt\""), "entry 0 \"a\": kind: missing"},
      {Entry("title = \"a\"\nkind = 1"), "entry 0 \"a\": source: missing"},
      {Entry("title = \"a\"\nkind = \"essay\"\nsource = \"news.txt\""),
       "entry 0 \"a\": kind: unknown kind \"essay\""},
      {Entry("title = \"a\"\nkind = 256\nsource = \"news.txt\""),
       "kind: 256 is not a number from 0 to 255"},
      {Entry("title = \"a\"\nkind = true\nsource = \"news.txt\""),
       "kind: must be a name or a number"},
      {Entry(kGood + "\nattribute = 300"), "entry 0 \"NEWS\": attribute: must be a number from 0"},
      {Entry(kGood + "\nattribute = 1e22"),
       "issue.toml:5: error: entry 0 \"NEWS\": attribute: must be a number from 0 to 255"},
      {Entry(kGood + "\nattribute = 7.0"), "entry 0 \"NEWS\": attribute: must be a number"},
      {Entry(kGood + "\nencoding = \"ascii\""), "entry 0 \"NEWS\": encoding: must be"},
      {Entry(kGood + "\nwrap = 1"), "entry 0 \"NEWS\": wrap: must be true or false"},
      {Entry(kGood + "\ntitel = \"x\""), "entry 0 \"NEWS\": unknown key 'titel'"},
      {"entry = 3\n", "entry: must be an array of tables"},
      {Entry(kGood) +
           Entry("title = \"" + std::string(31, 'x') + "\"\nkind = 1\nsource = \"news.txt\""),
       "issue.toml:6: error: entry 1 \"" + std::string(31, 'x') + "\": title: \"" +
           std::string(31, 'x') + "\" is 31 bytes in code page 437, more than 30"},
      {Entry(kGood + "\nauthor = \"" + std::string(35, 'y') + "\""),
       "entry 0 \"NEWS\": author: \"" + std::string(35, 'y') +
           "\" is 35 bytes in code page 437, more than 34"},
      {Entry("title = \"\xE2\x82\xAC"
             "uro\"\nkind = 1\nsource = \"news.txt\""),
       "entry 0 \"\xE2\x82\xAC"
       "uro\": title: character 1 (U+20AC"},
      {Entry(kGood + "\nauthor = \"vok \xE2\x9C\x93\""),
       "entry 0 \"NEWS\": author: character 5 (U+2713"},
      {Entry("title = \"Vok\u2019s page\"\nkind = 1\nsource = \"news.txt\""),
       "title: character 4 (U+2019 '\u2019') has no code page 437 form; write ' instead"},
      {Entry(kGood + "\nauthor = \"\u0141ukasz\""),
       "author: character 1 (U+0141 '\u0141') has no code page 437 form; write L instead"},
      {Entry("title = \"a\"\nkind = 1\nsource = \"gone.ans\""),
       "issue.toml:4: error: entry 0 \"a\": source: cannot read"},
      {Entry("title = \"a\"\nkind = 1\nsource = \"notes.doc\""),
       "source: 'notes.doc' has no known type; name it with type = (ans, bin, xb"},
      {Entry("title = \"a\"\nkind = 1\nsource = \"pic.bin\"\nwrap = false"),
       "entry 0 \"a\": wrap: only for .txt sources"},
      {Entry("title = \"a\"\nkind = 1\nsource = \"notes.doc\"\ntype = \"gif\""),
       "entry 0 \"a\": type: must be one of ans, bin, xb, adf, idf, pcb, tnd, asc or txt"},
      {Entry("title = \"a\"\nkind = 1\nsource = \"odd.bin\"\ncolumns = 0"),
       "entry 0 \"a\": columns: must be a number from 1 to 1000"},
      {Entry("title = \"a\"\nkind = 1\nsource = \"bad.xb\""),
       "bad.xb: error: entry 0 \"a\": the XBin header is cut short"},
      {Entry("title = \"a\"\nkind = 1\nsource = \"odd.bin\""),
       "odd.bin: error: entry 0 \"a\": the screen data has 100"},
      {Entry("title = \"a\"\nkind = 1\nsource = \"unmapped.txt\""),
       "unmapped.txt:2:3: error: entry 0 \"a\": U+20AC has no code page 437 form"},
      {Entry("title = \"a\"\nkind = 1\nsource = \"coded.txt\""),
       "coded.txt:1:4: error: entry 0 \"a\": '|4B' is not a colour code"},
      {Entry(kGood + "\nice = \"steady\""), "entry 0 \"NEWS\": ice: must be \"map\" or \"blink\""},
      {Entry(kGood + "\ntall = true"), "entry 0 \"NEWS\": tall: must be \"split\" or \"cut\""},
      {Entry(kGood + "\nfirst-column = 0"), "first-column: must be a number from 1 to 1000"},
      {"[issue]\ntall = \"fold\"\n" + Entry(kGood), "issue: tall: must be \"split\" or \"cut\""},
  };
  PackFolder folder;
  kit_test::WriteFile(folder.Path("odd.bin"), std::string(100, 'x'));
  kit_test::WriteFile(folder.Path("notes.doc"), "minutes");
  kit_test::WriteFile(folder.Path("bad.xb"), std::string("XBIN\x1A\x50", 6));
  kit_test::WriteFile(folder.Path("unmapped.txt"), "fine\nab\xE2\x82\xAC\n");
  kit_test::WriteFile(folder.Path("coded.txt"), "ok |4Bad code\n");
  for (const Case& c : cases) {
    const kit::PackResult result = folder.Pack(c.manifest);
    const std::string all = All(result);
    EXPECT_FALSE(result.Ok()) << c.manifest;
    EXPECT_TRUE(result.bytes.empty()) << c.manifest;
    EXPECT_NE(all.find(c.message), std::string::npos) << c.manifest << "\ngave:\n" << all;
  }
}

TEST(KitPack, OneMessageForEachFaultInTheOrderOfTheLines) {
  PackFolder folder;
  // The second line opens with a bar and a blank, which is no colour code, so the error belongs at
  // 2:1 of this file.
  kit_test::WriteFile(folder.Path("coded.txt"), "fine\n| stray\n");
  // toml++ keeps a table's keys in the order of their names, not of their lines; the key errors
  // of the first entry, its missing key and the second entry's source and title errors still
  // come out by line, each once.
  const kit::PackResult result = folder.Pack(
      Entry("title = 5\nkind = \"x\"\nauthor = 7") +
      Entry("title = \"" + std::string(40, 'x') + "\"\nkind = 1\nsource = \"coded.txt\""));
  // Compares the whole list, so a message that is repeated, added or out of order fails, which a
  // search for parts of the text would not notice.
  std::vector<std::string> texts;
  for (const kit::Message& m : result.messages) texts.push_back(m.text);
  const std::string t40 = "entry 1 \"" + std::string(40, 'x') + "\": ";
  const std::vector<std::string> expected = {
      "entry 0: source: missing",
      "entry 0: title: must be a string",
      "entry 0: kind: unknown kind \"x\" (article, review, news, picture, logo, or a number 0-255)",
      "entry 0: author: must be a string",
      t40 + "title: \"" + std::string(40, 'x') + "\" is 40 bytes in code page 437, more than 30",
      t40 +
          "'| ' is not a colour code: a bar starts |NN (attribute NN, 00 to 99) or |#HH (any "
          "attribute, in hexadecimal), and || writes a bar",
  };
  EXPECT_EQ(texts, expected) << All(result);
  // The comparison above does not stop the test, and back() on an empty list would be undefined.
  ASSERT_EQ(result.messages.size(), expected.size());
  EXPECT_EQ(result.messages.back().place, folder.Path("coded.txt").string() + ":2:1");
}

TEST(KitPack, AWrongKeyDoesNotHideTheErrorsOfItsSource) {
  PackFolder folder;
  kit_test::WriteFile(folder.Path("coded.txt"), "fine\n| stray\n");
  kit::PackResult result = folder.Pack(
      Entry("title = \"a\"\nkind = 1\nsource = \"coded.txt\"\nattribute = 1e22\nwrap = \"no\""));
  std::vector<std::string> texts;
  for (const kit::Message& m : result.messages) texts.push_back(m.place + ": " + m.text);
  const std::string manifest = folder.Path("issue.toml").string();
  // The source's error stands at the line of its source key, before the keys after it.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       folder.Path("coded.txt").string() +
                           ":2:1: entry 0 \"a\": '| ' is not a colour code: a bar starts |NN "
                           "(attribute NN, 00 to 99) or |#HH (any attribute, in hexadecimal), "
                           "and || writes a bar",
                       manifest + ":5: entry 0 \"a\": attribute: must be a number from 0 to 255",
                       manifest + ":6: entry 0 \"a\": wrap: must be true or false"}));
  // In an encoding that is itself wrong the text is not read: what it would say is not true.
  result =
      folder.Pack(Entry("title = \"a\"\nkind = 1\nsource = \"coded.txt\"\nencoding = \"latin1\""));
  // One message only: the stray bar in the same file is not reported this time.
  ASSERT_EQ(result.messages.size(), 1u) << All(result);
  EXPECT_NE(result.messages[0].text.find("encoding: must be"), std::string::npos);
}

TEST(KitPack, MoreThan255EntriesIsAnError) {
  PackFolder folder;
  std::string manifest;
  // The titles run from e0 to e255. With 256 entries it is number 255, counted from 0, that is one
  // too many and is named in the message.
  for (int i = 0; i < 256; ++i)
    manifest += Entry("title = \"e" + std::to_string(i) + "\"\nkind = 2\nsource = \"pic.bin\"");
  const kit::PackResult result = folder.Pack(manifest);
  ASSERT_EQ(result.messages.size(), 1u) << All(result);
  EXPECT_NE(All(result).find("lists 256 entries, more than the 255"), std::string::npos);
  EXPECT_NE(All(result).find("entry 255 \"e255\""), std::string::npos);
  // Cuts the text from the last header on, which leaves 255 entries, the largest number that
  // packs.
  manifest.erase(manifest.rfind("[[entry]]"));
  const kit::PackResult fits = folder.Pack(manifest);
  EXPECT_TRUE(fits.Ok());
  EXPECT_EQ(fits.entries, 255);
}

TEST(KitPack, SourcesBecomeTheBodiesInManifestOrder) {
  PackFolder folder;
  // 100 letters need two rows of 80 cells, 80 and 20, but only where wrapping is on. The issue
  // turns it off and the entry turns it on again, so the two lines expected below show that the
  // entry's setting wins.
  kit_test::WriteFile(folder.Path("wide.txt"), std::string(100, 'w') + "\n");
  // These bytes are not valid UTF-8, so this source can be read only with the encoding its entry
  // gives.
  kit_test::WriteFile(folder.Path("dos.txt"), "\xB0\xB1\xB2\n");
  const kit::PackResult result = folder.Pack(
      "[issue]\nwrap = false\n" + Entry(kGood + "\nauthor = \"vok & qx\"") +
      Entry("title = \"#1\"\nkind = \"picture\"\nsource = \"pic.bin\"") +
      Entry("title = \"caf\xC3\xA9 \xE2\x96\x91\"\nkind = \"review\"\nsource = \"art.ans\"") +
      Entry("title = \"wrapped\"\nkind = 7\nsource = \"wide.txt\"\nwrap = true") +
      Entry("title = \"dos\"\nkind = \"logo\"\nsource = \"dos.txt\"\nencoding = \"cp437\"\n"
            "attribute = 0x1E"));
  ASSERT_TRUE(result.Ok()) << All(result);
  EXPECT_EQ(result.entries, 5);
  const kit::DirectoryScan scan = kit::ScanDirectory(result.bytes);
  ASSERT_EQ(scan.entries.size(), 5u);
  // Titles are expected in code page 437: the accented letter is the single byte 0x82 and the
  // shade 0xB0. Kind names become their numbers, such as "review" to 3, while a kind given as 7
  // stays 7.
  struct Expect {
    std::string title;
    uint8_t kind;
    uint32_t lines;
  } expected[] = {
      {"NEWS", 0, 1}, {"#1", 2, 3}, {"caf\x82 \xB0", 3, 2}, {"wrapped", 7, 2}, {"dos", 4, 1}};
  for (size_t i = 0; i < scan.entries.size(); ++i) {
    const articles::ArticleEntry& e = scan.entries[i].entry;
    EXPECT_EQ(e.Title.View(), expected[i].title) << i;
    EXPECT_EQ(e.Kind, expected[i].kind) << i;
    // A body is whole rows, so one line of text takes 160 bytes however short it is.
    EXPECT_EQ(e.BodySize, expected[i].lines * articles::kLineBytes) << i;
  }
  EXPECT_EQ(scan.entries[0].entry.Author.View(), "vok & qx");
  std::string error;
  const auto news = kit::BodyBytes(result.bytes, scan.entries[0], error);
  // The colour code in front takes no cell, so the first character of the body is the N.
  EXPECT_EQ(news[0], 'N');
  EXPECT_EQ(news[1], 0x0F);  // |15
  // Offset 9 is the attribute of the fifth cell, the blank right after the four letters of NEWS,
  // where the second colour code takes effect.
  EXPECT_EQ(news[9], 0x07);  // |07 from " of"
  const auto pic = kit::BodyBytes(result.bytes, scan.entries[1], error);
  const Bytes picture = testing_support::NumberedBody(3);
  // A .bin source already holds cells, so it arrives byte for byte.
  EXPECT_TRUE(std::equal(pic.begin(), pic.end(), picture.begin(), picture.end()));
  const auto dos = kit::BodyBytes(result.bytes, scan.entries[4], error);
  // The byte is taken over as it stands, and the text has no colour code, so the entry's attribute
  // colours it.
  EXPECT_EQ(dos[0], 0xB0);
  EXPECT_EQ(dos[1], 0x1E);
}

// A source's type from its content, from the manifest's type key, and a width from columns.
TEST(KitPack, SourcesOfEveryTypeByContentOrByTheManifest) {
  PackFolder folder;
  // An XBin of 80 x 1 under a name that says nothing, a plain-text release note in which a
  // bar is a bar, and a headerless raw screen 40 columns wide.
  std::string xbin = std::string("XBIN\x1A\x50\x00\x01\x00\x10\x00", 11);
  for (int c = 0; c < 80; ++c) xbin += std::string("X\x1E");
  kit_test::WriteFile(folder.Path("logo.dat"), xbin);
  kit_test::WriteFile(folder.Path("notes.nfo"), "a|b\r\n");
  std::string narrow;
  for (int c = 0; c < 80; ++c) narrow += std::string(c < 40 ? "L\x0A" : "R\x0C");
  kit_test::WriteFile(folder.Path("narrow.raw"), narrow);
  const kit::PackResult result =
      folder.Pack(Entry("title = \"logo\"\nkind = 2\nsource = \"logo.dat\"") +
                  Entry("title = \"notes\"\nkind = 1\nsource = \"notes.nfo\"") +
                  Entry("title = \"narrow\"\nkind = 2\nsource = \"narrow.raw\"\ntype = "
                        "\"bin\"\ncolumns = 40"));
  ASSERT_TRUE(result.Ok()) << All(result);
  const kit::DirectoryScan scan = kit::ScanDirectory(result.bytes);
  std::string error;
  const auto logo = kit::BodyBytes(result.bytes, scan.entries[0], error);
  ASSERT_EQ(logo.size(), 160u);
  EXPECT_EQ(logo[0], 'X');
  EXPECT_EQ(logo[159], 0x1E);
  const auto notes = kit::BodyBytes(result.bytes, scan.entries[1], error);
  EXPECT_EQ(notes[2], '|');
  const auto narrowBody = kit::BodyBytes(result.bytes, scan.entries[2], error);
  ASSERT_EQ(narrowBody.size(), 2u * 160);
  EXPECT_EQ(narrowBody[0], 'L');
  EXPECT_EQ(narrowBody[160], 'R');
  EXPECT_EQ(narrowBody[80], ' ') << "a 40-column row is blank past its edge";
}

TEST(KitPack, ImperfectArtStillPacksAsTheImporterReadsIt) {
  PackFolder folder;
  // Cut inside an escape sequence: the art up to that point.
  const std::string truncated = "\x1b[1;33mtop\r\n\x1b[44msecond\x1b[1;";
  kit_test::WriteFile(folder.Path("cut.ans"), truncated);
  // A comment count that reaches before the start of the file: the record is still dropped.
  const Bytes comnt = Concat("\x1b[32mgreen\x1A", SauceRecord(80, 200));
  kit_test::WriteFile(folder.Path("comnt.ans"), comnt);
  const kit::PackResult result =
      folder.Pack(Entry("title = \"cut\"\nkind = 2\nsource = \"cut.ans\"") +
                  Entry("title = \"comnt\"\nkind = 2\nsource = \"comnt.ans\""));
  ASSERT_TRUE(result.Ok()) << All(result);
  ASSERT_EQ(result.messages.size(), 2u);
  EXPECT_EQ(result.messages[0].severity, kit::Severity::kWarning);
  EXPECT_EQ(result.messages[1].severity, kit::Severity::kWarning);
  EXPECT_NE(All(result).find("cut.ans:2:12: warning: entry 0 \"cut\": the file ends inside an "
                             "escape sequence"),
            std::string::npos)
      << All(result);
  EXPECT_NE(All(result).find("comnt.ans: warning: entry 1 \"comnt\": the SAUCE record claims 200"),
            std::string::npos)
      << All(result);
  const kit::DirectoryScan scan = kit::ScanDirectory(result.bytes);
  const std::vector<Bytes> expected = {
      importer::ImportAnsi(Bytes(truncated.begin(), truncated.end())).rows,
      importer::ImportAnsi(comnt).rows};
  EXPECT_EQ(expected[0].size(), 2u * articles::kLineBytes);
  for (size_t i = 0; i < 2; ++i) {
    std::string error;
    const auto body = kit::BodyBytes(result.bytes, scan.entries[i], error);
    EXPECT_TRUE(std::equal(body.begin(), body.end(), expected[i].begin(), expected[i].end())) << i;
  }
  // The record's bytes never reach the body.
  std::string error;
  const auto body = kit::BodyBytes(result.bytes, scan.entries[1], error);
  const std::string_view id = "SAUCE";
  EXPECT_EQ(std::search(body.begin(), body.end(), id.begin(), id.end()), body.end());
}

// A text written in a word processor packs: its typographic punctuation is written plainly,
// and each line that had some is one warning at the source's FILE:LINE:COLUMN, among the
// other messages in the order of the manifest.
TEST(KitPack, TypographicPunctuationPacksWithAWarningAtItsPlace) {
  PackFolder folder;
  kit_test::WriteFile(folder.Path("quoted.txt"),
                      "plain\n|15He said \u201Cyes\u201D \u2014 twice\u2026\n");
  // A second source with a warning of its own is needed to see in which order the two are listed.
  const Bytes comnt = Concat("x\x1A", SauceRecord(80, 200));
  kit_test::WriteFile(folder.Path("comnt.ans"), comnt);
  const kit::PackResult result =
      folder.Pack(Entry("title = \"q\"\nkind = 1\nsource = \"quoted.txt\"") +
                  Entry("title = \"c\"\nkind = 2\nsource = \"comnt.ans\""));
  ASSERT_TRUE(result.Ok()) << All(result);
  // Two warnings for two sources: the four replacements on one line of the text are gathered into
  // a single message.
  ASSERT_EQ(kit::CountOf(result.messages, kit::Severity::kWarning), 2) << All(result);
  const std::string all = All(result);
  // Column 12 counts the source as written, colour code included: three characters of code and the
  // eight of "He said " come before the quote. The marks are listed in the order they stand in the
  // line.
  const size_t quoted = all.find(folder.Path("quoted.txt").string() +
                                 ":2:12: warning: entry 0 \"q\": U+201C (left double quote) "
                                 "became \", U+201D (right double quote) became \", U+2014 (em "
                                 "dash) became --, U+2026 (ellipsis) became ...");
  EXPECT_NE(quoted, std::string::npos) << all;
  EXPECT_LT(quoted, all.find("comnt.ans: warning: entry 1")) << all;
  const kit::DirectoryScan scan = kit::ScanDirectory(result.bytes);
  std::string error;
  const auto body = kit::BodyBytes(result.bytes, scan.entries[0], error);
  // The loop below reads the second row, so a shorter body has to stop the test first.
  ASSERT_GE(body.size(), 2u * articles::kLineBytes);
  std::string row2;
  // Steps over the attributes by taking every second byte of the second row, which starts at
  // offset 160.
  for (size_t c = 0; c < 80; ++c) row2 += static_cast<char>(body[articles::kLineBytes + 2 * c]);
  // The blanks that fill the row are cut off before comparing. A replacement may be longer than
  // its mark: the dash takes two cells and the ellipsis three.
  EXPECT_EQ(row2.substr(0, row2.find_last_not_of(' ') + 1), "He said \"yes\" -- twice...");
}

}  // namespace
