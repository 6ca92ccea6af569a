// movrakit: the kit for the people who make an issue, one command with subcommands.
#include <iostream>
#include <string>
#include <vector>

#include "tools/replay.h"

namespace {

constexpr const char* kUsage =
    "usage: movrakit COMMAND [ARGS]\n"
    "commands:\n"
    "  replay   run the magazine headless on a key script\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "replay") return tools::ReplayMain(args);
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  std::cerr << "movrakit: unknown command '" << command << "'\n" << kUsage;
  return 2;
}
