// The kit's picture subcommands: render to PNG, record a replay to an animated GIF.
#pragma once

#include <string>
#include <vector>

namespace tools {

int RenderMain(const std::vector<std::string>& args);
int RecordMain(const std::vector<std::string>& args);

}  // namespace tools
