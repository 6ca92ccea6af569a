// The reading sections. Every menu screen clears, copies its background, fades in, runs its
// menu and leaves with its own transition; every page loads its body, draws its header and
// hands the body to the viewer.
#include "shell/sections.h"

#include <array>

#include "articles/articles.h"
#include "console/pc/io.h"
#include "console/screen.h"
#include "console/services.h"
#include "effects/palette.h"
#include "effects/transitions.h"
#include "menu/menu.h"
#include "shell/images/images.h"
#include "shell/screens.h"
#include "viewer/viewer.h"

namespace shell {

namespace {

constexpr const char* kMissingNews =
    "|07-- |15error!  unable to find article titled \"NEWS\", press a key";

// Byte k (1 to its length) is the directory index of the entry that item k opens; byte 0 is
// the length.
using IndexMap = std::array<uint8_t, 256>;

void Append(IndexMap& map, uint8_t index) {
  map[++map[0]] = index;
}

// Shows the loaded body of entry `index` in rows first..last, fading in.
void ViewLoadedBody(uint8_t index, uint8_t first, uint8_t last) {
  // The bytes and size come from the body in memory but the line count comes from the directory,
  // so `index` must be the entry that was loaded last.
  viewer::ViewBody(articles::ArticleBody(), articles::ArticleBodySize(), first, last,
                   articles::BodyLineCount(index), true);
}

// The article and review lists differ only in these.
struct ListStyle {
  const images::BuiltInImage* background;
  uint8_t kind;
  // Keeps the 8-bit row from wrapping onto a used line: 248 reviews from row 7 end on row 254 and
  // leave row 255 for the last item.
  int maxItems;
  uint8_t column, firstRow, highlight, normal;
  bool padTitles;
  const char* lastText;
  // When false, the last item follows directly below the titles and lastRow is not read.
  bool lastOnFixedRow;
  uint8_t lastRow;
  void (*leave)();
  void (*open)(uint8_t);
};

void RunList(const ListStyle& style) {
  uint8_t start = 1;
  for (;;) {
    IndexMap map{};
    console::ClearWindow();
    CopyImage(*style.background);
    effects::FadeIn();
    int listed = 0;
    for (int i = 0; i < articles::ArticleCount(); ++i) {
      if (articles::Entry(static_cast<uint8_t>(i)).Kind == style.kind && listed < style.maxItems) {
        ++listed;
      }
    }
    menu::MenuBegin(static_cast<uint8_t>(listed + 1));
    uint8_t row = style.firstRow;
    for (int i = 0; i < articles::ArticleCount() && map[0] < listed; ++i) {
      const articles::ArticleEntry entry = articles::Entry(static_cast<uint8_t>(i));
      if (entry.Kind != style.kind) continue;
      const console::ShortStr text =
          style.padTitles ? console::PadStr(entry.Title, 20) : entry.Title;
      menu::MenuAdd(text, style.highlight, style.normal, style.column, row);
      Append(map, static_cast<uint8_t>(i));
      ++row;
    }
    const console::ShortStr last =
        style.padTitles ? console::PadStr(style.lastText, 20) : console::ShortStr(style.lastText);
    menu::MenuAdd(last, style.highlight, style.normal, style.column,
                  style.lastOnFixedRow ? style.lastRow : row);
    const uint8_t choice = menu::MenuRun(start);
    menu::MenuEnd();
    style.leave();
    start = choice;
    if (choice == 0 || choice > map[0]) return;
    style.open(map[choice]);
  }
}

}  // namespace

void ShowNews() {
  console::ClearWindow();
  const int16_t index = articles::FindArticle("NEWS");
  if (index == -1) {
    effects::SetTextMode();
    console::CursorOff();
    console::WriteCoded(1, 1, kMissingNews);
    console::GetKey();
  } else {
    const uint8_t entry = static_cast<uint8_t>(index);
    CopyImage(images::NewsHeaderImage);
    articles::LoadBody(entry);
    console::WriteAt(15, 7, "movra issue two", 11);
    console::WriteAt(53, 7, "vok & qx", 15);
    ViewLoadedBody(entry, 10, 25);
    // Free with the index that was loaded: the size given back is that entry's.
    articles::FreeBody(entry);
  }
  effects::ColumnWipeWeave();
}

void ArticleMenu() {
  RunList({&images::ArticleListImage, 1, kMaxListedArticles, 56, 6, 10, 2, true, "main menu!", true,
           22, effects::SplitSlideOut, ShowArticle});
}

void ReviewMenu() {
  RunList({&images::ReviewListImage, 3, kMaxListedReviews, 63, 7, 11, 1, false, "exit to main",
           false, 0, effects::WeaveSlideOut, ShowFullPage});
}

// The header and texts are drawn after the fade-out, and the fade-in comes with the body in
// ViewLoadedBody. The body starts on row 9, below the header's seven rows.
void ShowArticle(uint8_t index) {
  articles::LoadBody(index);
  effects::FadeOut();
  console::ClearWindow();
  CopyImage(images::ArticleHeaderImage);
  const articles::ArticleEntry entry = articles::Entry(index);
  console::WriteAt(15, 7, entry.Title, 15);
  console::WriteAt(53, 7, entry.Author, 11);
  ViewLoadedBody(index, 9, 25);
  articles::FreeBody(index);
  effects::SqueezeOut();
  console::CursorOff();
}

void ShowFullPage(uint8_t index) {
  articles::LoadBody(index);
  effects::FadeOut();
  console::ClearWindow();
  ViewLoadedBody(index, 1, 25);
  articles::FreeBody(index);
  effects::ColumnWipeInward();
}

}  // namespace shell
