// The program's frame: module initialisation in its fixed order, the one exit handler, the
// start-up sequence, the intro, the main menu loop, the end scroller and the exit sequence
// that leaves the closing line.
#pragma once

namespace shell {

constexpr int IssueNumber = 2;

// The main sequence: run it with pc::Machine::Run.
void ProgramEntry();
void StartUp();
void ShowIntro();
void MainMenu();
void ShowEnd();
void ExitHandler();

}  // namespace shell
