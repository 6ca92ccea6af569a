// The picture gallery walked as a reader does: its menu, the two countdown lists with their
// reversed arrows, the item they open on, the pictures list's pause, positions whose entry
// is missing, and a directory full of pictures.
#include <gtest/gtest.h>

#include <set>

#include "tests/sections/tour.h"

namespace {

using testing_support::FixtureEntry;
using testing_support::NumberedBody;
using tour::At;
using tour::Cells;
using tour::Look;
using tour::Taps;

struct Item {
  const char* text;
  int col, row;
};

constexpr Item kGalleryItems[3] = {
    {"  Ten Pictures! ", 37, 20}, {"  Ten Logos!    ", 37, 21}, {"  Back To Main! ", 37, 22}};
constexpr Item kPositions[10] = {
    {"ONE!", 45, 5}, {"two", 70, 3},   {"three", 64, 3}, {"four", 59, 3}, {"five", 54, 3},
    {"six", 50, 3},  {"seven", 44, 3}, {"eight", 38, 3}, {"nine", 33, 3}, {"ten", 29, 3}};

// The menu screen over `image`: item i in normals[i], item `lit` (from 1) in `highlight`.
void ExpectItems(const Look& look, const images::BuiltInImage& image,
                 const std::vector<Item>& items, const std::vector<uint8_t>& normals,
                 uint8_t highlight, int lit, const std::string& where) {
  std::vector<tour::ShownItem> shown;
  for (size_t i = 0; i < items.size(); ++i) {
    shown.push_back({items[i].text, items[i].col, items[i].row, normals[i]});
  }
  tour::ExpectMenuScreen(look, tour::ImageCells(image), shown, lit, highlight, where);
}

void ExpectGallery(const Look& look, int lit, const std::string& where) {
  ExpectItems(look, images::GalleryImage, {kGalleryItems, kGalleryItems + 3}, {0x1A, 0x1A, 0x1A},
              0x4A, lit, where);
}

void ExpectCountdown(const Look& look, bool logos, int lit, const std::string& where) {
  std::vector<Item> items(kPositions, kPositions + 10);
  items.push_back({logos ? "jump back !@" : "go back !@", 59, 12});
  std::vector<uint8_t> normals(10, 0x4C);
  normals.push_back(0x40);
  ExpectItems(look, logos ? images::LogoListImage : images::PictureListImage, items, normals, 0x4F,
              lit, where);
}

std::vector<uint8_t> Titled(const std::string& title, int lines) {
  std::vector<uint8_t> body = NumberedBody(lines);
  for (size_t i = 0; i < title.size(); ++i) body[i * 2] = static_cast<uint8_t>(title[i]);
  return body;
}

// Every picture and logo, the logo of position 3 titled in small letters, and the titles
// in `missing` left out.
std::vector<FixtureEntry> GalleryIssue(const std::set<std::string>& missing = {}) {
  std::vector<FixtureEntry> issue = {{"NEWS", "", 0, NumberedBody(2)}};
  for (int k = 10; k >= 1; --k) {
    const std::string picture = "#" + std::to_string(k);
    const std::string logo = k == 3 ? "#3 logo" : picture + " LOGO";
    if (!missing.count(picture)) issue.push_back({picture, "", 2, Titled(picture + " body", 25)});
    if (!missing.count(logo)) issue.push_back({logo, "", 2, Titled(logo + " body", 30)});
  }
  return issue;
}

const std::string kToGallery = "Down Down Down Enter";

TEST(Gallery, MenuCountdownTablesAndTheItemEachOpensOn) {
  tour::Tour t(GalleryIssue());
  t.Then(At::kViewer, "intro", Taps("Enter"))
      .Then(At::kKeyRead, "main", Taps(kToGallery))
      .Then(At::kKeyRead, "gallery", Taps("Enter"))
      .Then(At::kKeyRead, "pictures", Taps("Right Right Enter"))
      .Then(At::kViewer, "eight", Taps("Enter"))
      .Then(At::kKeyRead, "pictures-again", Taps("Esc"))
      .Then(At::kKeyRead, "gallery-again", Taps("Down Enter"))
      .Then(At::kKeyRead, "logos", Taps("Left Left Left Left Enter"))
      .Then(At::kViewer, "logo-three", Taps("Enter"))
      .Then(At::kKeyRead, "logos-again", Taps("Esc"))
      .Then(At::kKeyRead, "gallery-third", Taps("Esc"))
      .Then(At::kKeyRead, "main-again", Taps("Enter"))
      .Then(At::kKeyRead, "gallery-fresh", Taps("Esc"))
      .Then(At::kKeyRead, "main-last", Taps("Esc"))
      .Then(At::kViewer, "end", Taps("Enter"));
  const pc::ProgramResult& r = t.Run();
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.exitCode, 0);

  ExpectGallery(t.Seen("gallery"), 1, "the gallery menu");
  EXPECT_EQ(t.Seen("gallery").heapUsed, t.SteadyHeap() + tour::MenuHeap(3));
  ExpectCountdown(t.Seen("pictures"), false, 10, "the pictures list opens on ten");
  EXPECT_EQ(t.Seen("pictures").heapUsed, t.SteadyHeap() + tour::MenuHeap(11));
  EXPECT_EQ(t.Seen("eight").Text(1, 1, 7), "#8 body") << "Right twice from ten is eight";
  EXPECT_EQ(t.Seen("eight").heapUsed, t.SteadyHeap() + 25 * 160);
  ExpectCountdown(t.Seen("pictures-again"), false, 8, "back from the page on eight");
  ExpectGallery(t.Seen("gallery-again"), 1, "back from the pictures");
  ExpectCountdown(t.Seen("logos"), true, 10, "the logos list opens on ten after the pictures");
  // Left from ten wraps through the back item to ONE!, then goes up to two and three; the
  // logo of position 3 is titled in small letters.
  EXPECT_EQ(t.Seen("logo-three").Text(1, 1, 12), "#3 logo body");
  ExpectCountdown(t.Seen("logos-again"), true, 3, "back from the logo on three");
  ExpectGallery(t.Seen("gallery-third"), 2, "back from the logos");
  EXPECT_EQ(t.Seen("main-again").Attr(8, 12), 0x4F);
  ExpectGallery(t.Seen("gallery-fresh"), 1, "a new visit starts on the first item");
  EXPECT_EQ(t.Seen("main-last").Attr(8, 12), 0x4F);
}

// Right and Down go down the countdown, Left and Up up it, wrapping between ONE! and the
// back item.
TEST(Gallery, ReversedArrowsAndWrapAround) {
  struct Move {
    std::string keys;
    int lit;  // the item lit afterwards
  };
  const std::vector<Move> moves = {
      {"Right", 9},  {"Right Right Right Right Right Right Right", 2},
      {"Right", 1},  {"Right", 11},
      {"Right", 10}, {"Left", 11},
      {"Left", 1},   {"Up", 2},
      {"Down", 1},   {"Down", 11},
      {"Up", 1},     {"Up Up Up Up Up Up Up Up Up", 10},
  };
  tour::Tour t(GalleryIssue());
  t.Then(At::kViewer, "intro", Taps("Enter"))
      .Then(At::kKeyRead, "main", Taps(kToGallery))
      .Then(At::kKeyRead, "gallery", Taps("Enter"))
      .Then(At::kKeyRead, "move0", Taps(moves[0].keys));
  for (size_t i = 1; i < moves.size(); ++i) {
    t.Then(At::kKeyRead, "move" + std::to_string(i), Taps(moves[i].keys));
  }
  t.Then(At::kKeyRead, "after", Taps("Esc"))
      .Then(At::kKeyRead, "gallery-again", Taps("Esc"))
      .Then(At::kKeyRead, "main-again", Taps("Esc"))
      .Then(At::kViewer, "end", Taps("Enter"));
  ASSERT_TRUE(t.Run().ended);
  ExpectCountdown(t.Seen("move0"), false, 10, "on entry");
  for (size_t i = 0; i < moves.size(); ++i) {
    const std::string next = i + 1 < moves.size() ? "move" + std::to_string(i + 1) : "after";
    ExpectCountdown(t.Seen(next), false, moves[i].lit, "after " + moves[i].keys);
  }
}

// The pictures list shows after an extra 25 frames over the empty screen; the logos list at
// once.
TEST(Gallery, ThePicturesListPausesAndTheLogosListDoesNot) {
  tour::Tour t(GalleryIssue());
  t.Then(At::kViewer, "intro", Taps("Enter"))
      .Then(At::kKeyRead, "main", Taps(kToGallery))
      .Then(At::kKeyRead, "to-pictures", Taps("Enter"))
      .Then(At::kKeyRead, "pictures", Taps("Esc"))
      .Then(At::kKeyRead, "gallery-logos", Taps("Down"))
      .Then(At::kKeyRead, "to-logos", Taps("Enter"))
      .Then(At::kKeyRead, "logos", Taps("Esc"))
      .Then(At::kKeyRead, "gallery-back", Taps("Esc"))
      .Then(At::kKeyRead, "main-again", Taps("Esc"))
      .Then(At::kViewer, "end", Taps("Enter"));
  ASSERT_TRUE(t.Run().ended);
  // The frames between the gallery menu's last frame and the list's first that show an
  // empty screen: character 0 in every cell.
  auto emptyFrames = [&](const std::string& from, const std::string& to) {
    int empty = 0;
    for (size_t i = t.Seen(from).shot; i < t.Seen(to).shot; ++i) {
      bool blank = true;
      for (size_t b = 0; b < 4000 && blank; b += 2) blank = t.Shots()[i].cells[b] == 0;
      empty += blank;
    }
    return empty;
  };
  const int pictures = emptyFrames("to-pictures", "pictures");
  const int logos = emptyFrames("to-logos", "logos");
  EXPECT_EQ(pictures - logos, 25) << "pictures " << pictures << ", logos " << logos;
  EXPECT_LE(logos, 2) << "the logos list follows the slide at once";
}

// A position whose title is not in the directory can be lit and chosen, but choosing it
// opens nothing: the list stays on the screen with the same item lit.
TEST(Gallery, AMissingPositionOpensNothing) {
  tour::Tour t(GalleryIssue({"#4", "#1"}));
  t.Then(At::kViewer, "intro", Taps("Enter"))
      .Then(At::kKeyRead, "main", Taps(kToGallery))
      .Then(At::kKeyRead, "gallery", Taps("Enter"))
      .Then(At::kKeyRead, "pictures", Taps("Right Right Right Right Right Right"))
      .Then(At::kKeyRead, "on-four", Taps("Enter"))
      .Then(At::kKeyRead, "after-enter", Taps("Right Right Right Enter"))
      .Then(At::kKeyRead, "one-chosen", Taps("Left Enter"))
      .Then(At::kViewer, "two", Taps("Enter"))
      .Then(At::kKeyRead, "pictures-again", Taps("Esc"))
      .Then(At::kKeyRead, "gallery-again", Taps("Esc"))
      .Then(At::kKeyRead, "main-again", Taps("Esc"))
      .Then(At::kViewer, "end", Taps("Enter"));
  ASSERT_TRUE(t.Run().ended);
  const Look& onFour = t.Seen("on-four");
  ExpectCountdown(onFour, false, 4, "four lit");
  const Look& after = t.Seen("after-enter");
  EXPECT_TRUE(after.cells == onFour.cells) << "the list stays with four lit";
  EXPECT_EQ(after.heapUsed, onFour.heapUsed) << "no body is loaded";
  for (size_t i = onFour.shot; i < after.shot; ++i) {
    ASSERT_TRUE(t.Shots()[i].cells == onFour.cells) << "frame " << i << " left the list";
  }
  ExpectCountdown(t.Seen("one-chosen"), false, 1, "ONE! chosen, also missing");
  EXPECT_EQ(t.Seen("two").Text(1, 1, 7), "#2 body");
  ExpectCountdown(t.Seen("pictures-again"), false, 2, "back from two");
}

// 255 entries, all of the picture kind, with the ten pictures last: the positions reach the
// highest directory indexes, and the logos, all missing, open nothing.
TEST(Gallery, ADirectoryOf255Pictures) {
  std::vector<FixtureEntry> issue;
  for (int k = 1; k <= 245; ++k) issue.push_back({"filler " + std::to_string(k), "", 2, {}});
  for (int k = 1; k <= 10; ++k) {
    issue.push_back(
        {"#" + std::to_string(k), "", 2, Titled("#" + std::to_string(k) + " body", 25)});
  }
  tour::Tour t(issue);
  t.Then(At::kViewer, "intro", Taps("Enter"))
      .Then(At::kKeyRead, "main", Taps(kToGallery))
      .Then(At::kKeyRead, "gallery", Taps("Enter"))
      .Then(At::kKeyRead, "pictures", Taps("Enter"))
      .Then(At::kViewer, "ten", Taps("Enter"))
      .Then(At::kKeyRead, "pictures-again", Taps("Left Left Enter"))
      .Then(At::kViewer, "one", Taps("Enter"))
      .Then(At::kKeyRead, "pictures-third", Taps("Esc"))
      .Then(At::kKeyRead, "gallery-again", Taps("Down Enter"))
      .Then(At::kKeyRead, "logos", Taps("Enter"))
      .Then(At::kKeyRead, "logos-after-enter", Taps("Esc"))
      .Then(At::kKeyRead, "gallery-third", Taps("Esc"))
      .Then(At::kKeyRead, "main-again", Taps("Esc"))
      .Then(At::kViewer, "end", Taps("Enter"));
  ASSERT_TRUE(t.Run().ended);
  EXPECT_EQ(t.Seen("ten").Text(1, 1, 8), "#10 body") << "index 254";
  EXPECT_EQ(t.Seen("one").Text(1, 1, 7), "#1 body") << "index 245";
  ExpectCountdown(t.Seen("pictures-third"), false, 1, "back from ONE!");
  ExpectCountdown(t.Seen("logos"), true, 10, "the logos list");
  EXPECT_TRUE(t.Seen("logos-after-enter").cells == t.Seen("logos").cells);
  EXPECT_EQ(t.Seen("logos").heapUsed, t.SteadyHeap() + tour::MenuHeap(11));
}

}  // namespace
