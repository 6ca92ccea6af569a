// Placeholder until the picture subcommands land.
#include "tools/media.h"

#include <iostream>

namespace tools {

int RenderMain(const std::vector<std::string>&) {
  std::cerr << "movrakit render: not available in this build yet\n";
  return 2;
}

int RecordMain(const std::vector<std::string>&) {
  std::cerr << "movrakit record: not available in this build yet\n";
  return 2;
}

}  // namespace tools
