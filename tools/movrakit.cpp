// movrakit: the kit for the people who make an issue, one command with subcommands. The table
// below is the whole of the dispatch: a subcommand is a name, the function that runs it on the
// words after its name, and a line for --help.
#include <iostream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/reader.h"
#include "tools/kit.h"
#include "tools/media.h"
#include "tools/new.h"
#include "tools/preview.h"
#include "tools/publish.h"
#include "tools/replay.h"

namespace {

// Runs the command line of the kit: main parses the words, answers --help and --version itself,
// and otherwise looks up the first operand in kCommands and calls that row's function with the
// words after it. The function's return value becomes the exit status of the process. Help builds
// its list from the same table, so a command that can be run is also one that is shown.
struct Command {
  const char* name;
  int (*main)(const std::vector<std::string>&);
  const char* summary;
};

// Help prints the rows in this order.
constexpr Command kCommands[] = {
    {"new", tools::NewMain, "write a starter issue to begin from into a new folder"},
    {"preview", tools::PreviewMain, "read the issue being written, packed again at every save"},
    {"pack", tools::PackMain, "build ARTICLES.DAT from a manifest and its sources"},
    {"list", tools::ListMain, "show the directory of an ARTICLES.DAT"},
    {"check", tools::CheckMain, "find everything the reader would trip on"},
    {"extract", tools::ExtractMain, "take bodies back out (bin, ans, png, txt)"},
    {"render", tools::RenderMain, "draw an entry, a .ans/.bin file or a built-in image as PNG"},
    {"record", tools::RecordMain, "record a replay as an animated GIF"},
    {"replay", tools::ReplayMain, "run the magazine headless on a key script"},
    {"publish", tools::PublishMain, "write a web site that reads the issue in a browser"},
};

constexpr const char* kProgram = "movrakit";

// --help is not listed because the parser reports it separately, as `parsed->help`.
constexpr cli::OptionSpec kOptions[] = {{"version", 'V', false}};

std::string Help() {
  std::string h =
      "Usage: movrakit COMMAND [OPTION]... [ARGUMENT]...\n"
      "  or:  movrakit (--help | --version)\n"
      "The kit for the people who make an issue of movra, the electronic magazine for\n"
      "80x25 colour text mode: build the issue's ARTICLES.DAT from text and art, check it\n"
      "as the reader would read it, take it apart, draw its pages and run it headless.\n"
      "\nCommands:\n";
  for (const Command& c : kCommands) {
    std::string name = c.name;
    // Pads the name so that the summaries line up: "pack" gets eight blanks. It would also cut a
    // name longer than 12 characters, and a name of exactly 12 would touch its summary.
    name.resize(12, ' ');
    h += "  " + name + c.summary + "\n";
  }
  h += "\nOptions:\n"
       "  -h, --help            show this help and exit\n"
       "  -V, --version         show the version and exit\n"
       "\n'movrakit COMMAND --help' shows what each command takes. Every command accepts\n"
       "--name=value and --name value, -oFILE and -o FILE, -- before operands that start\n"
       "with a dash, and - for standard output (or input) where a file is named.\n"
       "\nExit status:\n"
       "  0  the job was done\n"
       "  1  the job failed (the message says why)\n"
       "  2  the command line was wrong (the message says how)\n"
       "(movrakit replay ends with the exit status of the program it ran.)\n";
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  // With an argc of 0 there is no program name to skip, and both ends of the range are then argv,
  // which gives an empty list.
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  // Options written after the command belong to the command, as in 'movrakit pack --help', so they
  // must arrive here as operands and not be taken by this parse.
  const std::optional<cli::ParsedArgs> parsed =
      cli::Parse(words, kOptions, error, cli::Order::kOptionsFirst);
  if (!parsed) return cli::UsageError(kProgram, error);
  // Help and version come before the test for a command, so they work with no operand at all.
  if (parsed->help) {
    std::cout << Help();
    return cli::kExitOk;
  }
  if (parsed->Has("version")) {
    std::cout << cli::VersionText(kProgram);
    return cli::kExitOk;
  }
  if (parsed->operands.empty()) return cli::UsageError(kProgram, "name a command");
  const std::string& command = parsed->operands[0];
  const std::vector<std::string> args(parsed->operands.begin() + 1, parsed->operands.end());
  for (const Command& c : kCommands) {
    // Compares the whole word, letter case included; abbreviations are not accepted.
    if (command == c.name) return c.main(args);
  }
  return cli::UsageError(kProgram, "'" + cli::Printable(command) + "' is not a command");
}
