// The reading sections on small issues: the article and review lists to the cell, the pages
// they open with their headers, the NEWS page and its missing-entry screen, empty and full
// lists, and the heap while each screen stands.
#include "shell/sections.h"

#include <gtest/gtest.h>

#include "tests/sections/tour.h"

namespace {

using testing_support::FixtureEntry;
using testing_support::NumberedBody;
using tour::At;
using tour::Cells;
using tour::Hold;
using tour::Look;
using tour::Taps;

constexpr uint16_t kCleared = 0x0700;  // what ClearWindow leaves: character 0 in attribute 7

struct Item {
  std::string text;
  int col, row;
};

// The list screen: every item in `normal`, item `lit` in `highlight`.
void ExpectScreen(const Look& look, const Cells& background, const std::vector<Item>& items,
                  int lit, uint8_t highlight, uint8_t normal, const std::string& where) {
  std::vector<tour::ShownItem> shown;
  for (const Item& item : items) shown.push_back({item.text, item.col, item.row, normal});
  tour::ExpectMenuScreen(look, background, shown, lit, highlight, where);
}

std::string Pad(const std::string& s, size_t n) {
  std::string p = s.substr(0, n);
  p.resize(n, ' ');
  return p;
}

std::vector<Item> ArticleItems(const std::vector<std::string>& titles) {
  std::vector<Item> items;
  for (size_t i = 0; i < titles.size(); ++i) items.push_back({Pad(titles[i], 20), 56, 6 + int(i)});
  items.push_back({Pad("main menu!", 20), 56, 22});
  return items;
}

std::vector<Item> ReviewItems(const std::vector<std::string>& titles) {
  std::vector<Item> items;
  for (size_t i = 0; i < titles.size(); ++i) items.push_back({titles[i], 63, 7 + int(i)});
  items.push_back({"exit to main", 63, 7 + int(titles.size())});
  return items;
}

// A page as the viewer leaves it after its first draw: the cleared screen, the header's
// seven rows when there is one, and the body's lines from `topLine` in rows `firstRow`-25,
// with zero cells below the end of the body's whole lines.
Cells PageScreen(const images::BuiltInImage* header, const std::vector<uint8_t>& body, int firstRow,
                 int topLine = 1) {
  Cells c{};
  for (size_t i = 0; i < c.size(); i += 2) c[i + 1] = kCleared >> 8;
  if (header) std::copy(header->bytes, header->bytes + header->size, c.begin());
  const size_t lines = body.size() / 160;
  for (int r = firstRow; r <= 25; ++r) {
    const size_t line = static_cast<size_t>(topLine + r - firstRow);
    uint8_t* row = c.data() + (r - 1) * 160;
    if (line <= lines) {
      std::copy(body.begin() + (line - 1) * 160, body.begin() + line * 160, row);
    } else {
      std::fill(row, row + 160, 0);
    }
  }
  return c;
}

std::vector<uint8_t> Titled(const std::string& title, int lines) {
  std::vector<uint8_t> body = NumberedBody(lines);
  for (size_t i = 0; i < title.size(); ++i) body[i * 2] = static_cast<uint8_t>(title[i]);
  return body;
}

// The keys that reach each section from the main menu's first item.
const std::string kToArticles = "Down Enter";
const std::string kToReviews = "Down Down Enter";

TEST(ArticleList, ItemsPaddedOrCutToTwentyAndThePageHeader) {
  const std::string longTitle = "A title thirty characters long";  // 30 characters
  const std::vector<FixtureEntry> issue = {
      {"NEWS", "", 0, NumberedBody(3)},
      {"Alpha", "first author", 1, Titled("alpha body", 30)},
      {"A review", "", 3, NumberedBody(3)},
      {longTitle, "a long author's name here", 1, Titled("long body", 40)},
      {"Exactly twenty chars", "x", 1, NumberedBody(2)},
      {"a picture", "", 2, NumberedBody(3)},
  };
  tour::Tour t(issue);
  t.Then(At::kViewer, "intro", Taps("Enter"))
      .Then(At::kKeyRead, "main", Taps(kToArticles))
      .Then(At::kKeyRead, "list", Taps("Down Enter"))
      .Then(At::kViewer, "page", Taps("Enter"))
      .Then(At::kKeyRead, "list-again", Taps("Esc"))
      .Then(At::kKeyRead, "main-again", Taps("Esc"))
      .Then(At::kViewer, "end", Taps("Enter"));
  ASSERT_TRUE(t.Run().ended);

  const std::vector<Item> items = ArticleItems({"Alpha", longTitle, "Exactly twenty chars"});
  const Cells background = tour::ImageCells(images::ArticleListImage);
  ExpectScreen(t.Seen("list"), background, items, 1, 10, 2, "the article list");
  ExpectScreen(t.Seen("list-again"), background, items, 2, 10, 2,
               "the list after the second article");
  EXPECT_EQ(t.Seen("list").heapUsed, t.SteadyHeap() + tour::MenuHeap(4));
  EXPECT_EQ(t.Seen("list-again").heapUsed, t.SteadyHeap() + tour::MenuHeap(4));

  // The page: the header's seven rows with the full title in 15 from column 15 and the
  // author in 11 from column 53 on row 7, row 8 blank, and the body's first lines in rows
  // 9-25.
  const Look& page = t.Seen("page");
  ExpectScreen(page, PageScreen(&images::ArticleHeaderImage, issue[3].body, 9),
               {{longTitle, 15, 7}, {"a long author's name here", 53, 7}}, 1, 15, 11,
               "the article page");
  EXPECT_EQ(page.heapUsed, t.SteadyHeap() + tour::RoundToGranule(40 * 160));
}

TEST(ArticleList, SixteenArticlesFillRowsSixToTwentyOneAndUpWrapsToTheLast) {
  std::vector<FixtureEntry> issue;
  std::vector<std::string> titles;
  for (int k = 1; k <= 16; ++k) {
    titles.push_back("article " + std::to_string(k));
    issue.push_back({titles.back(), "author " + std::to_string(k), 1, Titled(titles.back(), 20)});
    if (k % 5 == 0) issue.push_back({"review " + std::to_string(k), "", 3, NumberedBody(2)});
  }
  tour::Tour t(issue);
  t.Then(At::kViewer, "intro", Taps("Enter"))
      .Then(At::kKeyRead, "main", Taps(kToArticles))
      .Then(At::kKeyRead, "list", Taps("Up"))
      .Then(At::kKeyRead, "on-main-menu", Taps("Up"))
      .Then(At::kKeyRead, "on-sixteen", Taps("Enter"))
      .Then(At::kViewer, "page", Taps("Enter"))
      .Then(At::kKeyRead, "list-again", Taps("Enter"))
      .Then(At::kViewer, "page-again", Taps("Esc"))
      .Then(At::kKeyRead, "list-third", Taps("Down Enter"))
      .Then(At::kKeyRead, "main-again", Taps("Esc"))
      .Then(At::kViewer, "end", Taps("Enter"));
  ASSERT_TRUE(t.Run().ended);
  const std::vector<Item> items = ArticleItems(titles);
  const Cells background = tour::ImageCells(images::ArticleListImage);
  ExpectScreen(t.Seen("list"), background, items, 1, 10, 2, "16 articles");
  ExpectScreen(t.Seen("on-main-menu"), background, items, 17, 10, 2, "Up from the first");
  ExpectScreen(t.Seen("on-sixteen"), background, items, 16, 10, 2, "the sixteenth");
  ExpectScreen(t.Seen("list-again"), background, items, 16, 10, 2, "back from the sixteenth");
  EXPECT_EQ(t.Seen("page").Text(15, 7, 10), "article 16");
  EXPECT_EQ(t.Seen("page").Text(53, 7, 9), "author 16");
  EXPECT_TRUE(t.Seen("page-again").cells == t.Seen("page").cells)
      << "Enter on the lit item opens the same article again";
  // Down from the sixteenth goes to "main menu!", which leaves like Esc.
  EXPECT_EQ(t.Seen("main-again").Attr(8, 10), 0x4F) << "the article item is lit again";
  EXPECT_EQ(t.Seen("list-third").heapUsed, t.SteadyHeap() + tour::MenuHeap(17));
}

TEST(ReviewList, TitlesUnchangedFromColumnSixtyThreeAndExitRightAfter) {
  struct Case {
    std::string what;
    std::vector<std::string> titles;
  };
  const std::vector<Case> cases = {
      {"eleven reviews fill the box",
       {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
        "fifteen chars.."}},
      {"long titles are neither cut nor padded",
       {"exactly 18 chars!!", "short", "a title of 23 characters"}},
      {"no review", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FixtureEntry> issue = {{"NEWS", "", 0, NumberedBody(2)},
                                       {"an article", "", 1, NumberedBody(2)}};
    for (const std::string& title : c.titles) {
      issue.push_back({title, "", 3, Titled(title, 26)});
      issue.push_back({title + " pic", "", 2, NumberedBody(1)});
    }
    tour::Tour t(issue);
    t.Then(At::kViewer, "intro", Taps("Enter"))
        .Then(At::kKeyRead, "main", Taps(kToReviews))
        .Then(At::kKeyRead, "list", Taps(c.titles.empty() ? "Enter" : "Up Up Enter"));
    if (!c.titles.empty()) {
      t.Then(At::kViewer, "page", Taps("Enter")).Then(At::kKeyRead, "list-again", Taps("Esc"));
    }
    t.Then(At::kKeyRead, "main-again", Taps("Esc")).Then(At::kViewer, "end", Taps("Enter"));
    ASSERT_TRUE(t.Run().ended);
    const std::vector<Item> items = ReviewItems(c.titles);
    const Cells background = tour::ImageCells(images::ReviewListImage);
    const int n = static_cast<int>(c.titles.size());
    ExpectScreen(t.Seen("list"), background, items, 1, 11, 1, "the review list");
    EXPECT_EQ(t.Seen("list").heapUsed, t.SteadyHeap() + tour::MenuHeap(n + 1));
    EXPECT_EQ(t.Seen("main-again").Attr(8, 11), 0x4F) << "the review item is lit again";
    if (n == 0) continue;
    // Up twice from the first review is the last review; its page covers the whole screen.
    ExpectScreen(t.Seen("list-again"), background, items, n, 11, 1, "back from the last");
    const Look& page = t.Seen("page");
    ExpectScreen(page, PageScreen(nullptr, issue[2 * n].body, 1), {}, 0, 0, 0, "the full page");
    EXPECT_EQ(page.Text(1, 1, static_cast<int>(c.titles.back().size())), c.titles.back());
    EXPECT_EQ(page.heapUsed, t.SteadyHeap() + tour::RoundToGranule(26 * 160));
  }
}

// A body that is not a whole number of lines shows only its whole lines; the rows below
// are zero cells.
TEST(FullPage, ABodyOf3999BytesShowsTwentyFourRows) {
  std::vector<uint8_t> body = NumberedBody(25);
  body.resize(3999);
  const std::vector<FixtureEntry> issue = {{"short body", "", 3, body}};
  tour::Tour t(issue);
  t.Then(At::kViewer, "intro", Taps("Enter"))
      .Then(At::kKeyRead, "main", Taps(kToReviews))
      .Then(At::kKeyRead, "list", Taps("Enter"))
      .Then(At::kViewer, "page", Hold("PgDn", 3) + Hold("Down", 3))
      .Then(At::kViewer, "page-after-keys", Taps("Enter"))
      .Then(At::kKeyRead, "list-again", Taps("Esc"))
      .Then(At::kKeyRead, "main-again", Taps("Esc"))
      .Then(At::kViewer, "end", Taps("Enter"));
  ASSERT_TRUE(t.Run().ended);
  const Look& page = t.Seen("page");
  ExpectScreen(page, PageScreen(nullptr, body, 1), {}, 0, 0, 0, "24 lines of 3,999 bytes");
  EXPECT_EQ(page.Cell(1, 25), 0x0000);
  EXPECT_EQ(page.Text(1, 1, 6), "line 1");
  EXPECT_TRUE(t.Seen("page-after-keys").cells == page.cells) << "24 lines do not scroll";
  EXPECT_EQ(page.heapUsed, t.SteadyHeap() + 4000) << "all 3,999 bytes are loaded";
}

TEST(NewsPage, HeaderTextsAndTheBodyFromRowTen) {
  const std::vector<FixtureEntry> issue = {
      {"NEWSLETTER", "", 0, Titled("not this one", 30)},
      {"an article", "", 1, NumberedBody(2)},
      {"news", "somebody", 0, Titled("the news", 30)},
      {"NEWS", "", 0, Titled("a later NEWS", 30)},
  };
  tour::Tour t(issue);
  t.Then(At::kViewer, "intro", Taps("Enter"))
      .Then(At::kKeyRead, "main", Taps("Enter"))
      .Then(At::kViewer, "news", Hold("Down", 5))
      .Then(At::kViewer, "news-scrolled", Taps("Esc"))
      .Then(At::kKeyRead, "main-again", Taps("Esc"))
      .Then(At::kViewer, "end", Taps("Enter"));
  ASSERT_TRUE(t.Run().ended);
  const std::vector<Item> texts = {{"movra issue two", 15, 7}, {"vok & qx", 53, 7}};
  // The first title that matches in any case of letters is the page; the entry's own author
  // is not shown.
  ExpectScreen(t.Seen("news"), PageScreen(&images::NewsHeaderImage, issue[2].body, 10), texts, 1,
               11, 15, "the NEWS page");
  // Holding Down for 5 frames scrolls the 30 lines of the 16-row window 5 lines on.
  ExpectScreen(t.Seen("news-scrolled"), PageScreen(&images::NewsHeaderImage, issue[2].body, 10, 6),
               texts, 1, 11, 15, "the NEWS page scrolled");
  EXPECT_EQ(t.Seen("news").heapUsed, t.SteadyHeap() + tour::RoundToGranule(30 * 160));
  EXPECT_EQ(t.Seen("main-again").Attr(8, 9), 0x4F) << "item 1 is lit again";
  EXPECT_EQ(t.Seen("main-again").heapUsed, t.SteadyHeap() + tour::MenuHeap(5));
}

// Without an entry called NEWS the first item shows a line of its own; with no entries of
// a kind a list holds only its way back. Both for an issue of pictures alone and for an
// empty directory.
TEST(NewsPage, MissingNewsScreenAndEmptyLists) {
  const std::string message = "error!  unable to find article titled \"NEWS\", press a key";
  ASSERT_EQ(message.size(), 57u);
  struct Case {
    std::string what;
    std::vector<FixtureEntry> issue;
  };
  const std::vector<Case> cases = {
      {"pictures only", {{"#1", "", 2, NumberedBody(25)}, {"NEWS ", "", 2, NumberedBody(2)}}},
      {"an empty directory", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tour::Tour t(c.issue);
    t.Then(At::kViewer, "intro", Taps("Enter"))
        .Then(At::kKeyRead, "main", Taps("Enter"))
        .Then(At::kKeyRead, "missing", Taps("x"))
        .Then(At::kKeyRead, "main-after-news", Taps("Down Enter"))
        .Then(At::kKeyRead, "articles", Taps("Enter"))
        .Then(At::kKeyRead, "main-after-articles", Taps("Down Enter"))
        .Then(At::kKeyRead, "reviews", Taps("Esc"))
        .Then(At::kKeyRead, "main-after-reviews", Taps("Esc"))
        .Then(At::kViewer, "end", Taps("Enter"));
    const pc::ProgramResult& r = t.Run();
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0);

    const Look& missing = t.Seen("missing");
    for (int col = 1; col <= 80; ++col) {
      for (int row = 1; row <= 25; ++row) {
        uint16_t want = 0x0720;  // the freshly set text mode's blank
        if (row == 1 && col <= 3) want = static_cast<uint16_t>("-- "[col - 1] | 7 << 8);
        if (row == 1 && col >= 4 && col <= 60) {
          want = static_cast<uint16_t>(static_cast<uint8_t>(message[col - 4]) | 15 << 8);
        }
        ASSERT_EQ(missing.Cell(col, row), want) << "cell (" << col << ", " << row << ")";
      }
    }
    EXPECT_FALSE(missing.cursorVisible);
    EXPECT_EQ(missing.heapUsed, t.SteadyHeap()) << "no body and no menu";
    EXPECT_STREQ(tour::LeaveName(tour::ClassifyLeave(missing, t.Shots())), "ColumnWipeWeave");
    EXPECT_EQ(t.Seen("main-after-news").Attr(8, 9), 0x4F);

    ExpectScreen(t.Seen("articles"), tour::ImageCells(images::ArticleListImage), ArticleItems({}),
                 1, 10, 2, "the empty article list");
    EXPECT_EQ(t.Seen("articles").heapUsed, t.SteadyHeap() + tour::MenuHeap(1));
    EXPECT_EQ(t.Seen("main-after-articles").Attr(8, 10), 0x4F);
    ExpectScreen(t.Seen("reviews"), tour::ImageCells(images::ReviewListImage), ReviewItems({}), 1,
                 11, 1, "the empty review list");
    EXPECT_EQ(t.Seen("main-after-reviews").Attr(8, 11), 0x4F);
  }
}

// A directory of 255 entries of one kind: the lists' 8-bit item counts must not wrap, and
// the items past the screen's last row go on into the text buffer below it.
TEST(FullDirectory, TwoHundredFiftyFiveEntriesOfOneKind) {
  struct Case {
    uint8_t kind;
    std::string toList;
    int firstRow;
    int listed;
  };
  for (const Case& c : {Case{1, kToArticles, 6, shell::kMaxListedArticles},
                        Case{3, kToReviews, 7, shell::kMaxListedReviews}}) {
    SCOPED_TRACE(c.kind == 1 ? "articles" : "reviews");
    std::vector<FixtureEntry> issue;
    std::vector<std::string> titles;
    for (int k = 1; k <= 255; ++k) {
      titles.push_back("entry " + std::to_string(k));
      issue.push_back({titles.back(), "", c.kind, Titled(titles.back(), 2)});
    }
    tour::Tour t(issue);
    t.Then(At::kViewer, "intro", Taps("Enter"))
        .Then(At::kKeyRead, "main", Taps(c.toList))
        .Then(At::kKeyRead, "list", Taps("Up"))
        .Then(At::kKeyRead, "on-last", Taps("Up"))
        .Then(At::kKeyRead, "on-last-entry", Taps("Enter"))
        .Then(At::kViewer, "page", Taps("Enter"))
        .Then(At::kKeyRead, "list-again", Taps("Esc"))
        .Then(At::kKeyRead, "main-again", Taps("Esc"))
        .Then(At::kViewer, "end", Taps("Enter"));
    ASSERT_TRUE(t.Run().ended);
    EXPECT_EQ(t.SteadyHeap(), 21424u + 4000u);
    EXPECT_EQ(t.Seen("list").heapUsed, t.SteadyHeap() + tour::MenuHeap(c.listed + 1));
    std::vector<std::string> shown(titles.begin(), titles.begin() + c.listed);
    const std::vector<Item> items = c.kind == 1 ? ArticleItems(shown) : ReviewItems(shown);
    const Cells background =
        tour::ImageCells(c.kind == 1 ? images::ArticleListImage : images::ReviewListImage);
    const uint8_t hi = c.kind == 1 ? 10 : 11, lo = c.kind == 1 ? 2 : 1;
    ExpectScreen(t.Seen("list"), background, items, 1, hi, lo, "the full list");
    ExpectScreen(t.Seen("on-last-entry"), background, items, c.listed, hi, lo,
                 "Up twice: the last listed entry");
    const std::string last = titles[c.listed - 1];
    EXPECT_EQ(t.Seen("page").Text(c.kind == 1 ? 15 : 1, c.kind == 1 ? 7 : 1,
                                  static_cast<int>(last.size())),
              last);
    EXPECT_EQ(t.Seen("main-again").Attr(8, c.kind == 1 ? 10 : 11), 0x4F)
        << "Esc leaves the list like its last item";
  }
}

}  // namespace
