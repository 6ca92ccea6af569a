// The program entry, start-up, main menu and exit sequence.
#include "shell/program.h"

#include "console/pc/runtime.h"
#include "console/screen.h"
#include "console/services.h"
#include "effects/palette.h"

namespace shell {

namespace {

constexpr const char* kClosingLine = "|14>> |04movra issue number |05";
constexpr uint8_t kClosingWidth = 80;
constexpr uint16_t kExitPauseMs = 500;

// Every module's state back to zero, in the start-up order: the run time's own state is
// fresh with each run of the machine.
void InitModules() {
  console::ResetServices();
  effects::ResetPalette();
  console::InitScreen();
  pc::ConsoleInit();
}

// Until the picture and its viewer are in place, the intro is a line of text on the black
// screen that fades in and waits for Enter or Esc.
void WaitForEnterOrEsc() {
  for (;;) {
    const uint8_t key = console::GetKey();
    if (key == 0) {
      console::GetKey();
    } else if (key == 13 || key == 27) {
      return;
    }
  }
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
  effects::FadeOut();
  console::CursorOff();
  console::SaveKeyRate();
  console::SetFastKeyRate();
}

void ShowIntro() {
  console::ClearWindow();
  console::WriteCoded(1, 1, "|14>> |04movra issue number |052");
  effects::FadeIn();
  WaitForEnterOrEsc();
}

void MainMenu() {
  ShowEnd();
}

void ShowEnd() {
  console::ClearWindow();
}

void ExitHandler() {
  if (console::KeyRateSaved()) console::RestoreKeyRate();
  console::RestoreScreen(0);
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
