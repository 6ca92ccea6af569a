// movrakit: the kit for the people who make an issue, one command with subcommands.
#include <iostream>
#include <string>
#include <vector>

#include "tools/kit.h"
#include "tools/media.h"
#include "tools/publish.h"
#include "tools/replay.h"

namespace {

struct Command {
  const char* name;
  int (*main)(const std::vector<std::string>&);
  const char* summary;
};

constexpr Command kCommands[] = {
    {"pack", tools::PackMain, "build ARTICLES.DAT from a manifest and its sources"},
    {"list", tools::ListMain, "show the directory of an ARTICLES.DAT"},
    {"check", tools::CheckMain, "find everything the reader would trip on"},
    {"extract", tools::ExtractMain, "take bodies back out (bin, ans, png, txt)"},
    {"render", tools::RenderMain, "draw an entry, a .ans/.bin file or a built-in image as PNG"},
    {"record", tools::RecordMain, "record a replay as an animated GIF"},
    {"replay", tools::ReplayMain, "run the magazine headless on a key script"},
    {"publish", tools::PublishMain, "write a web site that reads the issue in a browser"},
};

void Usage(std::ostream& out) {
  out << "usage: movrakit COMMAND [ARGS]   (movrakit COMMAND --help for more)\ncommands:\n";
  for (const Command& c : kCommands) {
    out << "  " << c.name << std::string(10 - std::string(c.name).size(), ' ') << c.summary << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(std::cerr);
    return 2;
  }
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command& c : kCommands) {
    if (command == c.name) return c.main(args);
  }
  if (command == "--help" || command == "-h" || command == "help") {
    Usage(std::cout);
    return 0;
  }
  std::cerr << "movrakit: unknown command '" << command << "'\n";
  Usage(std::cerr);
  return 2;
}
