// Placeholder until the kit's subcommands land.
#include "tools/kit.h"

#include <iostream>

namespace tools {

namespace {
int NotYet(const char* name) {
  std::cerr << "movrakit " << name << ": not available in this build yet\n";
  return 2;
}
}  // namespace

int PackMain(const std::vector<std::string>&) { return NotYet("pack"); }
int ListMain(const std::vector<std::string>&) { return NotYet("list"); }
int CheckMain(const std::vector<std::string>&) { return NotYet("check"); }
int ExtractMain(const std::vector<std::string>&) { return NotYet("extract"); }

}  // namespace tools
