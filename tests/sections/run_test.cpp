// Whole runs of the magazine as a reader walks it: the intro, the main menu, every section
// screen and the end scroller, checked to the cell at each stop, with the heap, the fades and
// the transition each screen leaves with.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/pc/hardware.h"
#include "tests/sections/tour.h"

namespace {

using testing_support::FixtureEntry;
using testing_support::NumberedBody;
using tour::At;
using tour::Hold;
using tour::Leave;
using tour::Look;
using tour::Taps;

constexpr const char* kMainTexts[5] = {"INTROsucKTI0N", " smaRTICLES! ", " revSN00ZE!& ",
                                       " c0NgraTS!!@ ", " ch3CK 0ut!# "};

// The main menu with item `highlighted` lit: the five items on rows 9-13 from column 8, and
// every other cell exactly the background's.
void ExpectMainMenu(const Look& look, int highlighted, const std::string& where) {
  const tour::Cells image = tour::ImageCells(images::MainMenuImage);
  int wrong = 0;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const int at = ((r - 1) * 80 + (c - 1)) * 2;
      uint16_t want = static_cast<uint16_t>(image[at] | image[at + 1] << 8);
      if (r >= 9 && r <= 13 && c >= 8 && c <= 20) {
        const int item = r - 8;
        const uint8_t attr = item == highlighted ? 0x4F : 0x0F;
        want = static_cast<uint16_t>(static_cast<uint8_t>(kMainTexts[item - 1][c - 8]) | attr << 8);
      }
      if (look.Cell(c, r) != want && wrong++ < 5) {
        ADD_FAILURE() << where << ": cell (" << c << ", " << r << ") is 0x" << std::hex
                      << look.Cell(c, r) << ", expected 0x" << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << where << ": cells differing from the main menu with item " << highlighted
                      << " lit";
}

bool Black(const std::array<uint8_t, 768>& dac) {
  return std::all_of(dac.begin(), dac.end(), [](uint8_t v) { return v == 0; });
}

std::vector<uint8_t> Titled(const std::string& title, int lines) {
  std::vector<uint8_t> body = NumberedBody(lines);
  for (size_t i = 0; i < title.size(); ++i) body[i * 2] = static_cast<uint8_t>(title[i]);
  return body;
}

// An issue with one entry of every kind the shell reads.
std::vector<FixtureEntry> FullIssue() {
  std::vector<FixtureEntry> issue = {
      {"NEWS", "", 0, Titled("the news", 30)},
      {"An article", "someone", 1, Titled("an article", 40)},
      {"A review", "critic", 3, Titled("a review", 25)},
  };
  for (int k = 1; k <= 10; ++k) {
    const std::string title = "#" + std::to_string(k);
    issue.push_back({title, "", 2, Titled(title, 25)});
    issue.push_back({title + " LOGO", "", 2, Titled(title + " LOGO", 25)});
  }
  return issue;
}

TEST(WholeRun, IntroMainMenuEndScrollerAndClosingLine) {
  tour::Tour t(FullIssue());
  t.Then(At::kViewer, "intro", Hold("PgDn", 3) + Taps("Down"))
      .Then(At::kViewer, "intro-after-keys", Taps("Enter"))
      .Then(At::kKeyRead, "main", Taps("Esc"))
      .Then(At::kViewer, "end", Hold("PgDn", 4))
      .Then(At::kViewer, "end-last-page", Taps("Enter"));
  const uint8_t* boot = t.Rig().m().DacModel().Data();
  const std::array<uint8_t, 768> dosPalette = [&] {
    std::array<uint8_t, 768> p{};
    std::copy(boot, boot + 768, p.begin());
    return p;
  }();
  const pc::ProgramResult& r = t.Run();
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.exitCode, 0);

  const Look& intro = t.Seen("intro");
  EXPECT_TRUE(intro.cells == tour::ImageCells(images::IntroImage)) << "the intro picture";
  EXPECT_TRUE(t.Seen("intro-after-keys").cells == intro.cells)
      << "the page and arrow keys do not scroll the intro";
  EXPECT_TRUE(intro.dac == dosPalette) << "the intro has faded up to the saved palette";
  const auto firstIntro = std::find_if(t.Shots().begin(), t.Shots().end(),
                                       [&](const tour::Shot& s) { return s.cells == intro.cells; });
  ASSERT_NE(firstIntro, t.Shots().end());
  EXPECT_TRUE(Black(firstIntro->dac)) << "the intro is drawn on a black palette";

  ExpectMainMenu(t.Seen("main"), 1, "main menu");
  EXPECT_TRUE(t.Seen("main").dac == dosPalette);

  EXPECT_TRUE(t.Seen("end").cells == tour::ImageCells(images::EndImage, 1)) << "lines 1-25";
  EXPECT_TRUE(t.Seen("end-last-page").cells == tour::ImageCells(images::EndImage, 51))
      << "PgDn goes to the last page, lines 51-75";

  const uint32_t steady = t.SteadyHeap();
  EXPECT_EQ(t.Seen("intro").heapUsed, steady);
  EXPECT_EQ(t.Seen("main").heapUsed, steady + tour::MenuHeap(5));
  EXPECT_EQ(t.Seen("end").heapUsed, steady);

  EXPECT_EQ(t.Rig().RowText(1).substr(0, 23), ">> movra issue number 2");
  EXPECT_EQ(t.Rig().Attr(1, 1), 14);
  EXPECT_EQ(t.Rig().Attr(4, 1), 4);
  EXPECT_EQ(t.Rig().Attr(23, 1), 5);
  EXPECT_EQ(t.Rig().m().ProgramHeap().Used(), 0u);
}

// After each section the main menu comes back with the item that opened it lit; Esc and
// the fifth item both end the issue.
TEST(WholeRun, MainMenuHighlightsTheItemThatOpenedTheSection) {
  struct Visit {
    std::string keys;   // on the main menu, from the item lit last
    At at;              // where the section stops first
    std::string leave;  // keys that go back to the main menu from there
    int item;           // the item lit afterwards
  };
  const std::vector<Visit> visits = {
      {"Down Enter", At::kKeyRead, "Esc", 2},       // the article list
      {"Down Down Enter", At::kKeyRead, "Esc", 4},  // the gallery menu
      {"Up Enter", At::kKeyRead, "Esc", 3},         // the review list
      {"Up Up Enter", At::kViewer, "Enter", 1},     // the NEWS page
  };
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "leaving with Esc" : "leaving with item 5");
    tour::Tour walk(FullIssue());
    walk.Then(At::kViewer, "intro", Taps("Enter"));
    for (size_t i = 0; i < visits.size(); ++i) {
      walk.Then(At::kKeyRead, "main" + std::to_string(i), Taps(visits[i].keys));
      walk.Then(visits[i].at, "in" + std::to_string(i), Taps(visits[i].leave));
    }
    // From item 1, Up wraps to item 5.
    walk.Then(At::kKeyRead, "main4", Taps(escape ? "Esc" : "Up Enter"));
    walk.Then(At::kViewer, "end", Taps("Enter"));
    const pc::ProgramResult& r = walk.Run();
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0);
    ExpectMainMenu(walk.Seen("main0"), 1, "first main menu");
    for (size_t i = 0; i < visits.size(); ++i) {
      ExpectMainMenu(walk.Seen("main" + std::to_string(i + 1)), visits[i].item,
                     "main menu after visit " + std::to_string(i));
    }
    EXPECT_TRUE(walk.Seen("end").cells == tour::ImageCells(images::EndImage));
  }
}

// One walk through every screen: the transition each leaves with, the heap while it stands,
// and whether a page fades to black before it is drawn.
TEST(WholeRun, EveryScreenLeavesWithItsTransitionAndGivesTheHeapBack) {
  const std::vector<FixtureEntry> issue = FullIssue();
  auto bodyHeap = [&](const std::string& title) {
    for (const FixtureEntry& e : issue) {
      if (e.title == title) return tour::RoundToGranule(static_cast<uint32_t>(e.body.size()));
    }
    return 0u;
  };
  struct Stop {
    At at;
    std::string name;
    std::string keys;
    Leave leave;    // kUnknown: the keys do not leave the screen
    int heapExtra;  // above the steady heap: a menu's items or a body
  };
  const std::vector<Stop> stops = {
      {At::kViewer, "intro", "Enter", Leave::kScrollOutDown, 0},
      {At::kKeyRead, "main-news", "Enter", Leave::kScrollOutUp, int(tour::MenuHeap(5))},
      {At::kViewer, "news", "Enter", Leave::kColumnWipeWeave, int(bodyHeap("NEWS"))},
      {At::kKeyRead, "main-articles", "Down", Leave::kUnknown, int(tour::MenuHeap(5))},
      {At::kKeyRead, "main-articles-lit", "Enter", Leave::kScrollOutUp, int(tour::MenuHeap(5))},
      {At::kKeyRead, "articles", "Enter", Leave::kSplitSlideOut, int(tour::MenuHeap(2))},
      {At::kViewer, "article", "Enter", Leave::kSqueezeOut, int(bodyHeap("An article"))},
      {At::kKeyRead, "articles-again", "Esc", Leave::kSplitSlideOut, int(tour::MenuHeap(2))},
      {At::kKeyRead, "main-reviews", "Down", Leave::kUnknown, int(tour::MenuHeap(5))},
      {At::kKeyRead, "main-reviews-lit", "Enter", Leave::kScrollOutUp, int(tour::MenuHeap(5))},
      {At::kKeyRead, "reviews", "Enter", Leave::kWeaveSlideOut, int(tour::MenuHeap(2))},
      {At::kViewer, "review", "Enter", Leave::kColumnWipeInward, int(bodyHeap("A review"))},
      {At::kKeyRead, "reviews-again", "Esc", Leave::kWeaveSlideOut, int(tour::MenuHeap(2))},
      {At::kKeyRead, "main-gallery", "Down", Leave::kUnknown, int(tour::MenuHeap(5))},
      {At::kKeyRead, "main-gallery-lit", "Enter", Leave::kScrollOutUp, int(tour::MenuHeap(5))},
      {At::kKeyRead, "gallery", "Enter", Leave::kSlideOutRight, int(tour::MenuHeap(3))},
      {At::kKeyRead, "pictures", "Enter", Leave::kRowWipe, int(tour::MenuHeap(11))},
      {At::kViewer, "picture", "Enter", Leave::kColumnWipeInward, int(bodyHeap("#10"))},
      {At::kKeyRead, "pictures-again", "Esc", Leave::kRowWipe, int(tour::MenuHeap(11))},
      {At::kKeyRead, "gallery-logos", "Down", Leave::kUnknown, int(tour::MenuHeap(3))},
      {At::kKeyRead, "gallery-logos-lit", "Enter", Leave::kSlideOutRight, int(tour::MenuHeap(3))},
      {At::kKeyRead, "logos", "Enter", Leave::kScrollOutDown, int(tour::MenuHeap(11))},
      {At::kViewer, "logo", "Enter", Leave::kColumnWipeInward, int(bodyHeap("#10 LOGO"))},
      {At::kKeyRead, "logos-again", "Esc", Leave::kScrollOutDown, int(tour::MenuHeap(11))},
      {At::kKeyRead, "gallery-back", "Esc", Leave::kSlideOutRight, int(tour::MenuHeap(3))},
      {At::kKeyRead, "main-end", "Esc", Leave::kScrollOutUp, int(tour::MenuHeap(5))},
      {At::kViewer, "end", "Enter", Leave::kColumnWipeInward, 0},
  };
  tour::Tour t(issue);
  for (const Stop& s : stops) t.Then(s.at, s.name, Taps(s.keys));
  const pc::ProgramResult& r = t.Run();
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.exitCode, 0);
  for (const Stop& s : stops) {
    if (!t.Saw(s.name)) {
      ADD_FAILURE() << "the walk never reached " << s.name;
      continue;
    }
    const Look& look = t.Seen(s.name);
    EXPECT_EQ(look.heapUsed, t.SteadyHeap() + s.heapExtra) << s.name;
    EXPECT_FALSE(look.cursorVisible) << "the cursor stays hidden on " << s.name;
    if (s.leave != Leave::kUnknown) {
      EXPECT_STREQ(tour::LeaveName(tour::ClassifyLeave(look, t.Shots())), tour::LeaveName(s.leave))
          << "the transition that leaves " << s.name;
    }
  }

  // Article, review and gallery pages fade to black before they are drawn; the NEWS page is
  // drawn while the palette is up.
  struct Page {
    std::string from, page;
    bool fadesOut;
  };
  for (const Page& p : std::vector<Page>{{"main-news", "news", false},
                                         {"articles", "article", true},
                                         {"reviews", "review", true},
                                         {"pictures", "picture", true},
                                         {"logos", "logo", true}}) {
    if (!t.Saw(p.from) || !t.Saw(p.page)) continue;
    bool black = false;
    for (size_t i = t.Seen(p.from).shot; i < t.Seen(p.page).shot; ++i) {
      black = black || Black(t.Shots()[i].dac);
    }
    EXPECT_EQ(black, p.fadesOut) << "the palette on the way to " << p.page;
  }
}

}  // namespace
