// The program entry, start-up, the intro, the main menu, the end scroller and the exit
// sequence.
#include "shell/program.h"

#include <array>

#include "articles/articles.h"
#include "console/pc/hardware.h"
#include "console/pc/runtime.h"
#include "console/screen.h"
#include "console/services.h"
#include "effects/palette.h"
#include "effects/transitions.h"
#include "menu/menu.h"
#include "shell/gallery.h"
#include "shell/images/images.h"
#include "shell/screens.h"
#include "shell/sections.h"
#include "viewer/viewer.h"

namespace shell {

namespace {

constexpr const char* kClosingLine = "|14>> |04movra issue number |05";
constexpr uint8_t kClosingWidth = pc::kTextColumns;
constexpr uint16_t kExitPauseMs = 500;

struct MainItem {
  const char* text;
  void (*open)();
};

constexpr std::array<MainItem, 5> kMainItems = {{
    {"INTROsucKTI0N", ShowNews},
    {" smaRTICLES! ", ArticleMenu},
    {" revSN00ZE!& ", ReviewMenu},
    {" c0NgraTS!!@ ", GalleryMenu},
    {" ch3CK 0ut!# ", nullptr},
}};

// Module initialisation in the start-up order. The run time's own state (heap, files, exit
// procedure) is fresh with every run of the machine; every other module's state is set to
// zero here, so that each run starts from nothing.
void InitModules() {
  console::ResetServices();
  effects::ResetPalette();
  menu::ResetMenu();
  ResetGallery();
  console::InitScreen();
  articles::InitArticles();
  pc::ConsoleInit();
}

void ViewBuiltIn(const images::BuiltInImage& image) {
  viewer::ViewImage(image.bytes, image.size, 1, pc::kTextRows, image.rows, true);
}

}  // namespace

void ProgramEntry() {
  InitModules();
  pc::SetExitProc(ExitHandler);
  StartUp();
  ShowIntro();
  MainMenu();
  pc::Halt(0);
}

void StartUp() {
  effects::SavePalette();
  console::SaveScreen(0);
  articles::LoadDirectory();
  effects::FadeOut();
  console::CursorOff();
  console::SaveKeyRate();
  console::SetFastKeyRate();
}

void ShowIntro() {
  console::ClearWindow();
  ViewBuiltIn(images::IntroImage);
  effects::ScrollOutDown();
}

void MainMenu() {
  uint8_t start = 1;
  for (;;) {
    console::ClearWindow();
    CopyImage(images::MainMenuImage);
    effects::FadeIn();
    menu::MenuBegin(static_cast<uint8_t>(kMainItems.size()));
    uint8_t row = 9;
    for (const MainItem& item : kMainItems) menu::MenuAdd(item.text, 0x4F, 0x0F, 8, row++);
    const uint8_t choice = menu::MenuRun(start);
    menu::MenuEnd();
    effects::ScrollOutUp();
    start = choice;
    if (choice < 1 || choice > kMainItems.size() || kMainItems[choice - 1].open == nullptr) break;
    kMainItems[choice - 1].open();
  }
  ShowEnd();
}

void ShowEnd() {
  console::ClearWindow();
  ViewBuiltIn(images::EndImage);
  effects::ColumnWipeInward();
}

void ExitHandler() {
  if (console::KeyRateSaved()) console::RestoreKeyRate();
  console::RestoreScreen(0);
  articles::FreeDirectory();
  console::CursorOff();
  console::ClearWindow();
  console::WaitMs(kExitPauseMs);
  effects::FadeOut();
  console::ClearWindow();
  console::ShortStr line(kClosingLine);
  line.Append(console::IntStr(IssueNumber).View());
  console::WriteCoded(1, 1, console::PadStr(line, kClosingWidth));
  effects::FadeIn();
  console::SetCursor(1, 2);
  console::CursorOn();
}

}  // namespace shell
