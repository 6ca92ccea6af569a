// What the page says of a screen that stands still, after the screen it spoke of last.
#include "hosts/web/speech.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRow = pc::kTextRowBytes;

struct Cells {
  std::array<uint8_t, pc::kTextScreenBytes> bytes{};

  // Writes `text` from column `col` (from 0) of row `row`, in `attr`.
  Cells& Put(int row, int col, const std::string& text, uint8_t attr = 0x07) {
    for (size_t i = 0; i < text.size(); ++i) {
      bytes[row * kRow + (col + static_cast<int>(i)) * 2] = static_cast<uint8_t>(text[i]);
      bytes[row * kRow + (col + static_cast<int>(i)) * 2 + 1] = attr;
    }
    return *this;
  }
  // The colour of cells `from` to `to` of `row`.
  Cells& Paint(int row, int from, int to, uint8_t attr) {
    for (int c = from; c <= to; ++c) bytes[row * kRow + c * 2 + 1] = attr;
    return *this;
  }
};

std::string Line(int n) {
  return "line " + std::to_string(n) + " of the page";
}

// A page's window of rows 8 to 24 under a header, showing the page from line `top`.
Cells Page(int top) {
  Cells s;
  s.Put(1, 30, "NEWS", 0x1F).Put(3, 0, std::string(80, '\xCD'), 0x09);
  for (int r = 8; r < 25; ++r) s.Put(r, 2, Line(top + r - 8));
  return s;
}

// A menu of four items on rows 8 to 11 over a background of shading, item `lit` lit.
Cells Menu(int lit) {
  Cells s;
  for (int r = 0; r < 25; ++r) s.Put(r, 0, std::string(80, '\xB0'), 0x08);
  const char* items[] = {"NEWS", "Articles", "Reviews", "Gallery"};
  for (int i = 0; i < 4; ++i)
    s.Put(8 + i, 10, std::string("  ") + items[i] + "  ", i == lit ? 0x4F : 0x0F);
  s.Put(20, 10, "movra issue number 2", 0x0E);
  return s;
}

// A countdown's positions side by side on row 3, from "ten" on the left, position `lit`
// (counting from "ten") lit.
Cells Countdown(int lit) {
  Cells s;
  const char* places[] = {"ten", "nine", "eight", "seven", "six"};
  int col = 29;
  for (int i = 0; i < 5; ++i) {
    s.Put(3, col, places[i], i == lit ? 0x4F : 0x4C);
    col += static_cast<int>(std::string(places[i]).size()) + 2;
  }
  s.Put(12, 59, "go back !@", 0x40);
  return s;
}

std::string Say(const Cells& said, const Cells& now) {
  return web::WhatToSay(said.bytes, now.bytes);
}

TEST(Speech, SaysWhatIsNew) {
  const Cells blank;
  struct Case {
    const char* what;
    Cells said, now;
    std::string want;
  };
  std::string wholePage = "NEWS";
  for (int n = 1; n <= 17; ++n) wholePage += "\n" + Line(n);
  const std::vector<Case> cases = {
      {"the same screen", Page(1), Page(1), ""},
      {"the same text, the same colours, nothing else", Menu(2), Menu(2), ""},
      {"a page opened: every row with words, the rule under the header not", blank, Page(1),
       wholePage},
      {"one line scrolled on: the line that came in", Page(1), Page(2), Line(18)},
      {"three lines scrolled on", Page(1), Page(4), Line(18) + "\n" + Line(19) + "\n" + Line(20)},
      {"one line scrolled back: the line that came in at the top", Page(5), Page(4), Line(4)},
      {"a whole window on (no row stays): the whole screen", Page(1), Page(18),
       "NEWS\n" +
           [] {
             std::string s;
             for (int n = 18; n <= 34; ++n) s += (n > 18 ? "\n" : "") + Line(n);
             return s;
           }()},
      {"the lightbar moved down: the item it lit, not the one it left", Menu(0), Menu(1),
       "Articles"},
      {"and up, wrapping round", Menu(0), Menu(3), "Gallery"},
      {"a menu after a page: its whole text", Page(1), Menu(0),
       "NEWS\nArticles\nReviews\nGallery\nmovra issue number 2"},
      {"graphics between words are blanks", blank,
       Cells{}.Put(5, 0, "\xB0\xB0 Title  \xDB\xDB by \xB3 some\xFAone \xC4\xC4"),
       "Title by some\u00b7one"},
      {"a background's dots and stars are no words", blank,
       Cells{}.Put(3, 0, ". \xFA   * News \xF9 .  +").Put(9, 4, "\xFA \xF9 .. +"), "News"},
      {"a countdown's positions on one row: the one lit, not the one it left", Countdown(0),
       Countdown(1), "nine"},
      {"and further on along the row", Countdown(1), Countdown(2), "eight"},
      {"a picture of shading alone: no words to say", blank,
       Cells{}.Put(0, 0, std::string(80, '\xB1'), 0x07), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Say(c.said, c.now), c.want) << c.what;
}

TEST(Speech, CodePage437IsSaidAsUnicode) {
  Cells now;
  now.Put(4, 1, "Caf\x82 \x84 la carte \x10go 3\xAB");
  EXPECT_EQ(Say(Cells{}, now), "Caf\u00e9 \u00e4 la carte \u25bago 3\u00bd");
}

TEST(Speech, BlankRowsDoNotMakeAScroll) {
  // Two screens alike only in their blank rows: a new screen, not one moved.
  Cells said, now;
  said.Put(2, 0, "first screen");
  now.Put(3, 0, "second screen").Put(20, 0, "its foot");
  EXPECT_EQ(Say(said, now), "second screen\nits foot");
}

TEST(Speech, AColourChangeOverBlanksSaysNothing) {
  // A bar lit over cells without words (a frame blinking its colour) is no item.
  const Cells said = Menu(1);
  Cells now = said;
  now.Paint(22, 0, 79, 0x4F);
  EXPECT_EQ(Say(said, now), "");
}

}  // namespace
