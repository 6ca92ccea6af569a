// movra: the issue in the terminal it was started from. The host takes the terminal, the
// program runs on the virtual PC until it ends or a signal from outside stops it, and the
// terminal is given back before the process ends with the program's exit code (or 128 plus
// the signal's number).
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

#include "cli/reader.h"
#include "console/pc/machine.h"
#include "hosts/realtime/closing.h"
#include "hosts/terminal/terminal.h"
#include "shell/program.h"

namespace {

// Also returned when the key log cannot be read or played, not just when the terminal is
// unsuitable.
constexpr int kNoTerminalExit = 1;

// main looks these options up by the same strings through args.parsed.Value, so a rename has to be
// made in both places and in optionsHelp below.
constexpr cli::OptionSpec kOptions[] = {
    {"key-log", 0, true},
    {"start-from", 0, true},
};

}  // namespace

// The exit codes in exitHelp follow the sum main returns after a signal: 128 + 2 (SIGINT) = 130
// and 128 + 3 (SIGQUIT) = 131.
constexpr cli::ReaderCommand kCommand{
    .program = "movra",
    .summary =
        "Reads an issue of movra, the electronic magazine for 80x25 colour text mode, in\n"
        "this terminal (at least 80x25 cells; a larger one shows it in the middle).",
    .options = kOptions,
    .optionsHelp =
        "      --key-log FILE  at the end, write the run's keys to FILE as a key script\n"
        "                    that movrakit replay plays to the same final state\n"
        "      --start-from FILE\n"
        "                    play the key log FILE at once, showing nothing, and go on\n"
        "                    from where it leaves the issue\n",
    .keysHelp =
        "  Ctrl-C twice      a second Ctrl-C while the first is still waiting ends the\n"
        "                    reader at once\n"
        "  Ctrl-\\            ends the reader at once\n"
        "  Ctrl-Z            suspends the reader; fg brings it back where it stood\n",
    .exitHelp =
        "  130    ended by Ctrl-C twice\n"
        "  131    ended by Ctrl-\\\n",
};

// Checks that need no terminal come first, while stderr can be written plainly. Once Start has
// succeeded, each path calls Restore before it prints or returns.
int main(int argc, char** argv) {
  cli::ReaderArgs args;
  // A negative code means go on; zero or more is the exit code of a run that ends here, so 0 also
  // returns.
  if (const int code = cli::ParseReaderArgs(kCommand, argc, argv, args); code >= 0) return code;
  if (!isatty(STDOUT_FILENO)) {
    std::fputs(
        "movra: standard output is not a terminal. movra shows the issue in a terminal "
        "window of at least 80x25; start it from one.\n",
        stderr);
    return kNoTerminalExit;
  }
  std::string startFrom;
  if (const std::string* path = args.parsed.Value("start-from")) {
    std::ifstream in(*path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The copy leaves the state of `in` alone, so this tests whether the file opened. An empty
    // file passes, because inserting nothing sets failbit on `text` only.
    if (!in) {
      std::fprintf(stderr, "movra: cannot read the key log %s\n", cli::Printable(*path).c_str());
      return kNoTerminalExit;
    }
    startFrom = text.str();
  }
  terminal::TerminalHost host;
  std::string error;
  if (!host.Start(error)) {
    std::fprintf(stderr, "movra: %s.\n", error.c_str());
    return kNoTerminalExit;
  }
  // An empty log skips the replay and the issue starts normally. The replay is given to the core
  // before the machine is built on it.
  if (!startFrom.empty() && !host.Core().FastForward(startFrom, error, true)) {
    host.Restore();
    std::fprintf(stderr, "movra: the key log %s: %s\n",
                 cli::Printable(*args.parsed.Value("start-from")).c_str(), error.c_str());
    return kNoTerminalExit;
  }
  pc::MachineSettings settings;
  cli::ServeIssue(args.issue, settings);
  pc::Machine machine(host.Core(), settings);
  pc::ProgramResult result;
  // An exception that left main uncaught could end the process with the terminal still taken.
  try {
    result = machine.Run(shell::ProgramEntry);
  } catch (const std::exception& e) {
    host.Restore();
    std::fprintf(stderr, "movra: %s\n", e.what());
    return realtime::kInternalErrorExit;
  }
  host.Restore();
  const std::string* keyLog = args.parsed.Value("key-log");
  // A failed write is only reported; the exit code stays that of the run. This stands before the
  // signal check so that a stopped run leaves its log too.
  if (keyLog != nullptr && !host.Core().WriteKeyLog(*keyLog, result.ended, error)) {
    std::fprintf(stderr, "movra: cannot write the key log %s: %s\n",
                 cli::Printable(*keyLog).c_str(), error.c_str());
  }
  // Without `ended`, result.exitCode is not used: SIGTERM, number 15, gives 143, and the closing
  // rows and the note are skipped.
  if (!result.ended) return realtime::kSignalExitBase + host.StopSignal();
  // The rows are taken from the machine, which must still exist here, and written after Restore.
  host.WriteClosingRows(realtime::ClosingRows(machine, host.ClosingStyle()));
  std::fputs(cli::MissingIssueNote(kCommand.program, args.issue, result).c_str(), stderr);
  return result.exitCode;
}
