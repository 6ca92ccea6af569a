// The gallery menu and the countdown lists. The countdown lists run with reversed arrows:
// their positions run from right to left along row 3, so Right goes to the next lower one.
#include "shell/gallery.h"

#include <array>

#include "articles/articles.h"
#include "console/screen.h"
#include "console/services.h"
#include "effects/palette.h"
#include "effects/transitions.h"
#include "menu/menu.h"
#include "shell/images/images.h"
#include "shell/screens.h"
#include "shell/sections.h"

namespace shell {

uint8_t CountdownShown = 0;

namespace {

struct Item {
  const char* text;
  uint8_t highlight, normal, column, row;
};

constexpr std::array<Item, 3> kGalleryItems = {{
    {"  Ten Pictures! ", 0x4A, 0x1A, 37, 20},
    {"  Ten Logos!    ", 0x4A, 0x1A, 37, 21},
    {"  Back To Main! ", 0x4A, 0x1A, 37, 22},
}};

// Positions 1 ("ONE!") to 10 ("ten"); the back item's text depends on the list.
constexpr std::array<Item, 10> kCountdownItems = {{
    {"ONE!", 0x4F, 0x4C, 45, 5},
    {"two", 0x4F, 0x4C, 70, 3},
    {"three", 0x4F, 0x4C, 64, 3},
    {"four", 0x4F, 0x4C, 59, 3},
    {"five", 0x4F, 0x4C, 54, 3},
    {"six", 0x4F, 0x4C, 50, 3},
    {"seven", 0x4F, 0x4C, 44, 3},
    {"eight", 0x4F, 0x4C, 38, 3},
    {"nine", 0x4F, 0x4C, 33, 3},
    {"ten", 0x4F, 0x4C, 29, 3},
}};
constexpr uint8_t kBackItem = 11;

struct CountdownStyle {
  const images::BuiltInImage* background;
  const char* titleSuffix;  // after "#" and the position's number
  const char* backText;
  bool pauseFirst;  // the pictures list shows after a transition over the empty screen
  void (*leave)();
};

void RunCountdown(const CountdownStyle& style) {
  uint8_t start = 1;
  for (;;) {
    // The directory index of each position's entry; -1 where the title is not in the issue.
    std::array<int16_t, kBackItem> indexMap{};
    console::ClearWindow();
    if (style.pauseFirst) effects::ScrollOutUp();
    CopyImage(*style.background);
    effects::FadeIn();
    menu::MenuBegin(kBackItem);
    for (int k = 1; k <= 10; ++k) {
      console::ShortStr title("#");
      title.Append(console::IntStr(k).View());
      title.Append(style.titleSuffix);
      indexMap[k] = articles::FindArticle(title);
    }
    for (const Item& item : kCountdownItems) {
      menu::MenuAdd(item.text, item.highlight, item.normal, item.column, item.row);
    }
    menu::MenuAdd(style.backText, 0x4F, 0x40, 59, 12);
    if (CountdownShown == 0) start = 10;
    uint8_t choice = menu::MenuRunReversed(start);
    // A position whose entry is missing opens nothing: the list stays as it is.
    while (choice >= 1 && choice <= 10 && indexMap[choice] < 0) {
      choice = menu::MenuRunReversed(choice);
    }
    menu::MenuEnd();
    style.leave();
    CountdownShown = 1;
    start = choice;
    if (choice < 1 || choice >= kBackItem) return;
    ShowFullPage(static_cast<uint8_t>(indexMap[choice]));
  }
}

}  // namespace

void ResetGallery() {
  CountdownShown = 0;
}

void GalleryMenu() {
  uint8_t start = 1;
  for (;;) {
    CountdownShown = 0;
    console::ClearWindow();
    CopyImage(images::GalleryImage);
    effects::FadeIn();
    menu::MenuBegin(static_cast<uint8_t>(kGalleryItems.size()));
    for (const Item& item : kGalleryItems) {
      menu::MenuAdd(item.text, item.highlight, item.normal, item.column, item.row);
    }
    const uint8_t choice = menu::MenuRun(start);
    menu::MenuEnd();
    effects::SlideOutRight();
    start = choice;
    if (choice == 1) {
      PictureMenu();
    } else if (choice == 2) {
      LogoMenu();
    } else {
      return;
    }
  }
}

void PictureMenu() {
  RunCountdown({&images::PictureListImage, "", "go back !@", true, effects::RowWipe});
}

void LogoMenu() {
  RunCountdown({&images::LogoListImage, " LOGO", "jump back !@", false, effects::ScrollOutDown});
}

}  // namespace shell
