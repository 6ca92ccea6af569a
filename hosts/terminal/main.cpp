// movra: the issue in the terminal it was started from. The host takes the terminal, the
// program runs on the virtual PC until it ends or a signal from outside stops it, and the
// terminal is given back before the process ends with the program's exit code (or 128 plus
// the signal's number).
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "console/pc/machine.h"
#include "hosts/terminal/terminal.h"
#include "shell/program.h"

namespace {

constexpr int kNoTerminalExit = 1;
constexpr int kInternalErrorExit = 70;
constexpr int kSignalExitBase = 128;

}  // namespace

int main() {
  if (!isatty(STDOUT_FILENO)) {
    std::fputs(
        "movra: standard output is not a terminal. movra shows the issue in a terminal "
        "window of at least 80x25; start it from one.\n",
        stderr);
    return kNoTerminalExit;
  }
  terminal::TerminalHost host;
  std::string error;
  if (!host.Start(error)) {
    std::fprintf(stderr, "movra: %s.\n", error.c_str());
    return kNoTerminalExit;
  }
  pc::Machine machine(host);
  pc::ProgramResult result;
  try {
    result = machine.Run(shell::ProgramEntry);
  } catch (const std::exception& e) {
    host.Restore();
    std::fprintf(stderr, "movra: %s\n", e.what());
    return kInternalErrorExit;
  }
  host.Restore();
  if (!result.ended) return kSignalExitBase + host.StopSignal();
  host.WriteClosingRows(machine);
  return result.exitCode;
}
