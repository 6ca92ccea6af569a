// movra: the issue in the terminal it was started from. The host takes the terminal, the
// program runs on the virtual PC until it ends or a signal from outside stops it, and the
// terminal is given back before the process ends with the program's exit code (or 128 plus
// the signal's number).
#include <unistd.h>

#include <cstdio>

#include "cli/reader.h"
#include "hosts/realtime/reader.h"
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

int main(int argc, char** argv) {
  cli::ReaderArgs args;
  if (const int code = cli::ParseReaderArgs(kCommand, argc, argv, args); code >= 0) return code;
  if (!isatty(STDOUT_FILENO)) {
    std::fputs(
        "movra: standard output is not a terminal. movra shows the issue in a terminal "
        "window of at least 80x25; start it from one.\n",
        stderr);
    return kNoTerminalExit;
  }
  terminal::TerminalHost host;
  return realtime::RunReader(host, kCommand, args, shell::ProgramEntry);
}
