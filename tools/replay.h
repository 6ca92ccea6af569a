// `movrakit replay`: runs the magazine headless on a key script and reports what it showed.
#pragma once

#include <string>
#include <vector>

namespace tools {

int ReplayMain(const std::vector<std::string>& args);

}  // namespace tools
