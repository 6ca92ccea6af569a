// The issue as HTML that movrakit publish writes beside the page: the cells of a body as text
// with their colours as classes, every entry in the index in the order of the magazine's
// sections, each page holding its body's text exactly, no text of the issue ever read as
// markup (titles, authors and bodies that are HTML), a body the reader cannot show said to be
// so, and every page clean in tidy's eyes.
#include "tools/publish/edition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/kit/helpers.h"
#include "tests/support/issue_builder.h"
#include "tests/support/run.h"
#include "tools/kit/directory.h"
#include "tools/kit/extract.h"
#include "tools/kit/pack.h"
#include "tools/publish.h"

namespace {

namespace fs = std::filesystem;
using kit_test::ReadFile;
using kit_test::WriteFile;
using testing_support::Slurp;

// --- A body's cells -------------------------------------------------------------------------

// One row: `cells` (character, attribute) from column 1, the rest blank on light grey.
std::vector<uint8_t> Row(const std::vector<std::pair<uint8_t, uint8_t>>& cells) {
  // The result is exactly 160 bytes, one 80-column row. Cells past the 80th are dropped, and an
  // empty list gives a row of 80 blanks with attribute 0x07.
  std::vector<uint8_t> row;
  for (int c = 0; c < 80; ++c) {
    const bool given = c < static_cast<int>(cells.size());
    row.push_back(given ? cells[c].first : ' ');
    row.push_back(given ? cells[c].second : 0x07);
  }
  return row;
}

// Gives each character of the text the same attribute, which is enough for a row of one colour.
// Rows that change colour list their cells by hand.
std::vector<std::pair<uint8_t, uint8_t>> Text(const std::string& text, uint8_t attribute) {
  std::vector<std::pair<uint8_t, uint8_t>> cells;
  for (char c : text) cells.push_back({static_cast<uint8_t>(c), attribute});
  return cells;
}

TEST(ScreenHtml, CellsAreTextAndTheirColoursClasses) {
  using Cells = std::vector<std::pair<uint8_t, uint8_t>>;
  // The low four bits of an attribute give the f class, bits 4 to 6 the b class and the top bit k.
  // So 0x1E is f14 b1, and 0xCF is f15 b4 k. Foreground 7 and background 0 get no class, which is
  // why 0x07 has no span and a blank in 0x17 has only b1.
  const struct {
    const char* what;
    Cells cells;
    const char* line;
  } kCases[] = {
      {"light grey on black is the pre's own", Text("plain", 0x07), "plain"},
      {"a foreground and a background", Text("A", 0x1E), "<span class=\"f14 b1\">A</span>"},
      {"the blink bit blinks, on any background",
       {{'B', 0x8C}, {'C', 0xCF}},
       "<span class=\"f12 k\">B</span><span class=\"f15 b4 k\">C</span>"},
      {"black text on grey is a class too", Text("x", 0x70), "<span class=\"f0 b7\">x</span>"},
      {"a blank goes on with the run of its background",
       {{'a', 0x1E}, {' ', 0x10}, {'b', 0x1E}},
       "<span class=\"f14 b1\">a b</span>"},
      {"blanks end a row only where they show black",
       {{'x', 0x07}, {' ', 0x17}, {' ', 0x0E}, {0, 0x07}},
       "x<span class=\"b1\"> </span>"},
      {"code page 437 as Unicode, character 0 a blank",
       {{0xDB, 0x07}, {0x01, 0x07}, {0, 0x07}, {0xB0, 0x07}, {0x7F, 0x07}},
       "\u2588\u263a \u2591\u2302"},
      {"what HTML would read is escaped", Text("<a href='x'>&\"", 0x07),
       "&lt;a href=&#39;x&#39;&gt;&amp;&quot;"},
      {"an empty row is an empty line", {}, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(site::ScreenHtml(Row(c.cells)), std::string(c.line) + "\n") << c.what;
  }
  // A row cut short is never shown, by the edition as by the reader.
  std::vector<uint8_t> rows = Row(Text("one", 0x07));
  // The row is now 161 bytes long. The odd byte is less than a row, so it must add neither text
  // nor a newline.
  rows.push_back('x');
  EXPECT_EQ(site::ScreenHtml(rows), "one\n");
}

// --- Editions published ---------------------------------------------------------------------

// What a page's <pre> shows as text: its tags taken away, its character references read.
std::string PreText(const std::string& html) {
  // The search leaves the tag open because a picture's pre carries more attributes than its class.
  // A page with no pre gives an empty string.
  const size_t open = html.find("<pre");
  if (open == std::string::npos) return "";
  // Skips the bracket that ends the opening tag and the newline after it. HTML ignores a newline
  // directly after a pre tag, so it is no part of the body's text.
  const size_t start = html.find(">\n", open) + 2;
  const std::string inside = html.substr(start, html.find("</pre>", start) - start);
  // Tags go before the references are read. The other way round, an escaped &lt;b&gt; in a body
  // would turn into a tag and be lost from the text.
  std::string text = std::regex_replace(inside, std::regex("<[^>]*>"), "");
  // The ampersand comes last, so that text which itself spells a reference survives. &amp;lt; must
  // become the four characters &lt; and would end as a bare bracket if the ampersand were read
  // first.
  const std::pair<const char*, const char*> kReferences[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [reference, character] : kReferences) {
    // The step past each replaced character keeps it from being read twice: &amp;amp; becomes
    // &amp; and stays so.
    for (size_t at = 0; (at = text.find(reference, at)) != std::string::npos; ++at) {
      text.replace(at, std::strlen(reference), character);
    }
  }
  // The blanks that end a coloured row are kept in the edition; the text form drops them.
  return std::regex_replace(text, std::regex(" +\n"), "\n");
}

// Publishes issues into a temporary folder and hands back the edition's folder for the tests to
// read. GoogleTest makes a new fixture object for every test, so the tests share no files through
// dir_.
class Edition : public ::testing::Test {
 protected:
  // Fills the folder that Publish passes as --page with every file PublishedPageFiles names, each
  // holding a short text of its own.
  void SetUp() override {
    fs::create_directories(page());
    for (const char* file : tools::PublishedPageFiles()) {
      WriteFile(page() / file, std::string("the page's ") + file);
    }
  }
  fs::path page() const { return dir_.path() / "page"; }

  // The site of `issue`, published (forced past check's errors when `force`).
  fs::path Publish(const std::vector<uint8_t>& issue, const std::string& name, bool force = false) {
    // The name makes both the issue file and the site folder, so a test that publishes twice gives
    // two names to keep the results apart.
    const fs::path file = dir_.path() / (name + ".dat");
    const fs::path site = dir_.path() / name;
    WriteFile(file, issue);
    std::vector<std::string> args = {file.string(), "-o", site.string(), "--page", page().string()};
    if (force) args.push_back("--force");
    std::ostringstream out, err;
    // What PublishMain prints is caught here, to keep the test log short and to have the error
    // text for the message below. The old buffers must be put back before out and err go out of
    // scope, or the global streams would be left pointing at destroyed ones.
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    const int exit = tools::PublishMain(args);
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    // An ASSERT cannot stand here, since it returns without a value and this function returns a
    // path. After a failed publish the test goes on, with the failure recorded.
    EXPECT_EQ(exit, 0) << err.str();
    // The local variable does not hide the namespace: a name before :: is looked up only among
    // namespaces, types and templates.
    return site / site::kEditionFolder;
  }

  static std::vector<uint8_t> Packed(const fs::path& manifest) {
    const kit::PackResult packed = kit::PackManifest(manifest);
    EXPECT_TRUE(packed.Ok()) << manifest;
    return packed.bytes;
  }
  // An issue whose titles and authors contain markup, with a countdown that names missing entries
  // and one entry of a kind the reader never opens.
  static std::vector<uint8_t> Hostile() {
    return Packed(fs::path(MOVRA_TEST_FILES) / "hostile-issue" / "issue.toml");
  }
  static std::vector<uint8_t> Sample() {
    return Packed(fs::path(MOVRA_SOURCE_DIR) / "issue" / "issue.toml");
  }

  testing_support::TempDir dir_;
};

TEST_F(Edition, TheIndexHasEveryEntryInTheOrderOfTheSections) {
  const fs::path edition = Publish(Hostile(), "hostile");
  const std::string index = Slurp(edition / "index.html");
  // NEWS, the articles, the review, the picture countdown from ten to one, the logos (none
  // found), then the entry the reader never opens.
  std::vector<std::string> order;
  // Only list items that begin with a link match. Lines such as "#2: no entry has this title" have
  // none and so do not count, while an entry listed twice would show up as a repeated number.
  const std::regex link("<li><a href=\"(\\d{3})\\.html\">");
  for (auto m = std::sregex_iterator(index.begin(), index.end(), link); m != std::sregex_iterator();
       ++m) {
    order.push_back((*m)[1]);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"000", "001", "002", "003", "004", "005"}));
  for (const char* item : {
           "<a href=\"000.html\">NEWS</a>, by &lt;b&gt;qx&lt;/b&gt; &amp; &#39;vok&#39; "
           "<span class=\"kind\">(news)</span>",
           "<a href=\"001.html\">&lt;script&gt;alert(1)&lt;/script&gt;</a>, by &quot;&gt;&lt;img "
           "src=x onerror=alert(2)&gt; <span class=\"kind\">(article)</span>",
           "<a href=\"003.html\">a review &amp; more</a>, by qx <span class=\"kind\">(review)",
           "<li>#2: no entry has this title",
           "<a href=\"004.html\">#1</a>, by vok <span class=\"kind\">(picture)",
           "<li>#1 LOGO: no entry has this title",
           "<h2>Entries the reader never opens</h2>\n<ul>\n<li><a href=\"005.html\">stray</a> "
           "<span class=\"kind\">(kind 7)</span>",
       }) {
    EXPECT_NE(index.find(item), std::string::npos) << item;
  }
  // Comparing the whole folder catches a surplus file as well as a missing one: six entry pages,
  // the index and the style sheet.
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(edition)) {
    names.insert(e.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"000.html", "001.html", "002.html", "003.html",
                                          "004.html", "005.html", "edition.css", "index.html"}));
}

TEST_F(Edition, EachPageHoldsItsBodyAsTheScreenShowsIt) {
  for (const auto& [name, issue] :
       std::map<std::string, std::vector<uint8_t>>{{"sample", Sample()}, {"hostile", Hostile()}}) {
    const fs::path edition = Publish(issue, name);
    const kit::DirectoryScan scan = kit::ScanDirectory(issue);
    // Without this, a scan that found nothing would let the loop pass with no page compared.
    ASSERT_FALSE(scan.entries.empty());
    for (const kit::ScannedEntry& e : scan.entries) {
      std::string error;
      // The expected text is taken from the bytes of the issue and the other side from the
      // finished page, so a character lost or changed on the way into HTML shows as a difference.
      const std::string want = kit::BodyAsText(kit::BodyBytes(issue, e, error));
      const std::string html = Slurp(edition / site::EntryPageName(e.index));
      EXPECT_EQ(PreText(html), want) << name << ": " << kit::EntryLabel(e);
    }
  }
}

TEST_F(Edition, NoTextOfTheIssueIsEverReadAsMarkup) {
  const fs::path edition = Publish(Hostile(), "hostile");
  // Every tag and attribute in the edition is one the edition writes itself.
  const std::set<std::string> kTags = {"!DOCTYPE", "html", "head", "meta", "title", "link",
                                       "body",     "nav",  "a",    "main", "h1",    "h2",
                                       "p",        "ul",   "li",   "span", "pre"};
  const std::set<std::string> kAttributes = {"html", "lang", "charset", "name", "content",
                                             "rel",  "href", "class",   "role", "aria-label"};
  // The slash is captured apart from the name, so opening and closing tags are looked up alike.
  // Escaped brackets do not match, which leaves only what a browser would take for a tag.
  const std::regex tag("<(/?)([!A-Za-z0-9]+)([^>]*)>");
  const std::regex attribute("([a-z-]+)=\"[^\"<>]*\"");
  for (const fs::directory_entry& e : fs::directory_iterator(edition)) {
    if (e.path().extension() != ".html") continue;
    const std::string html = Slurp(e.path());
    for (auto t = std::sregex_iterator(html.begin(), html.end(), tag); t != std::sregex_iterator();
         ++t) {
      EXPECT_TRUE(kTags.count((*t)[2])) << e.path().filename() << ": " << (*t)[0];
      std::string rest = (*t)[3];
      // The word html in the doctype is bare, not a name with a quoted value, so the check below
      // would reject it.
      if ((*t)[2] == "!DOCTYPE") continue;
      // With each quoted pair removed, only the blanks between them may remain. An unquoted
      // onerror=alert(1) would be left over and fail.
      rest = std::regex_replace(rest, attribute, "");
      EXPECT_EQ(rest.find_first_not_of(' '), std::string::npos)
          << e.path().filename() << ": " << (*t)[0];
    }
  }
  // The titles show as the characters they are, in the page's title and its heading.
  const std::string script = Slurp(edition / "001.html");
  EXPECT_NE(script.find("<h1>&lt;script&gt;alert(1)&lt;/script&gt;</h1>"), std::string::npos);
  EXPECT_NE(script.find("<title>&lt;script&gt;alert(1)&lt;/script&gt; - "), std::string::npos);
  const std::string img = Slurp(edition / "002.html");
  // This title starts with a quote and a bracket, which would close an attribute value and its tag
  // if they were written as they are.
  EXPECT_NE(img.find("<h1>&quot;&gt;&lt;img src=x onerror=alert(1)&gt;</h1>"), std::string::npos);
}

TEST_F(Edition, APictureIsNamedForScreenReadersAndItsColoursKept) {
  const std::string html = Slurp(Publish(Hostile(), "hostile") / "004.html");
  // The five blanks after "on blue" stay inside the span because they show blue, while the blanks
  // after "after" show black and are dropped.
  EXPECT_NE(html.find("<pre class=\"screen\" role=\"img\" aria-label=\"#1, a picture of 2 rows\">\n"
                      "<span class=\"f15 b1\">\u2588\u2593\u2592\u2591 \u263a on blue     </span>\n"
                      "<span class=\"f14 b4\">\u2554\u2550\u2557</span> after\n</pre>"),
            std::string::npos)
      << html;
  const std::string css = Slurp(Publish(Hostile(), "again") / "edition.css");
  for (const char* rule : {".f14 { color: #ffff55; }", ".b1 { background: #0000aa; }",
                           ".k { animation: blink 0.457s step-end infinite; }"}) {
    EXPECT_NE(css.find(rule), std::string::npos) << rule;
  }
}

TEST_F(Edition, ABodyTheReaderCannotShowIsALineSayingSo) {
  std::vector<uint8_t> issue = testing_support::BuildIssue({
      {"NEWS", "", 0, testing_support::NumberedBody(2)},
      {"short", "", 1, std::vector<uint8_t>(100, 'x')},
      {"beyond", "", 1, testing_support::NumberedBody(1)},
  });
  // The last body starts at 672 and needs 160 bytes, up to 832. The cut leaves 752, the numbers
  // the message below must give.
  issue.resize(issue.size() - 80);  // the last body runs 80 bytes past the end
  const fs::path edition = Publish(issue, "broken", /*force=*/true);
  EXPECT_NE(Slurp(edition / "001.html").find("<p>This entry's body holds no whole screen row"),
            std::string::npos);
  EXPECT_NE(Slurp(edition / "002.html")
                .find("<p>This entry cannot be shown: its body (offset 672, 160 bytes) runs past "
                      "the end of the file (752 bytes)"),
            std::string::npos)
      << Slurp(edition / "002.html");
  // The damaged entries do not cost the sound one its page. Each row is 6 characters and 74 dots,
  // a full 80 columns, so no trailing blanks are trimmed.
  EXPECT_EQ(PreText(Slurp(edition / "000.html")),
            "line 1" + std::string(74, '.') + "\nline 2" + std::string(74, '.') + "\n");
}

// tidy, if it is installed.
std::string Tidy() {
  // Only these folders are searched, in this order, and not the PATH. An empty result makes the
  // test below skip.
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    if (fs::exists(fs::path(dir) / "tidy")) return (fs::path(dir) / "tidy").string();
  }
  return "";
}

TEST_F(Edition, TidyFindsNothingToSayOfAnyPage) {
  const std::string tidy = Tidy();
  if (tidy.empty()) GTEST_SKIP() << "tidy is not installed (scripts/install-deps installs it)";
  testing_support::TempDir scratch;
  for (const auto& [name, issue] :
       std::map<std::string, std::vector<uint8_t>>{{"sample", Sample()}, {"hostile", Hostile()}}) {
    size_t pages = 0;
    // The range expression is evaluated once, so each issue is published once however many pages
    // it has.
    for (const fs::directory_entry& e : fs::directory_iterator(Publish(issue, name))) {
      if (e.path().extension() != ".html") continue;
      ++pages;
      // With -q and -e tidy reports errors and warnings only and writes no tidied page. It exits
      // with 1 for warnings and 2 for errors, so 0 together with empty error output means it had
      // no complaint.
      const testing_support::Ran r =
          testing_support::RunIn(dir_.path(), scratch.path(), tidy, {"-q", "-e", e.path()});
      EXPECT_EQ(r.exit, 0) << name << "/" << e.path().filename() << ":\n" << r.err;
      EXPECT_EQ(r.err, "") << name << "/" << e.path().filename();
    }
    // One page for each entry and one for the index, seven for the hostile issue. This also fails
    // if the loop found no pages at all.
    EXPECT_EQ(pages, kit::ScanDirectory(issue).entries.size() + 1) << name << ": every page";
  }
}

}  // namespace
