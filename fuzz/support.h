// What the fuzz targets share: a scratch folder of their own for files the code under test
// must read from disk, a whole headless run of the reader, and the check that turns a broken
// property into a crash libFuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "console/pc/machine.h"

namespace fuzz {

// A folder of this process's own, made on first use and removed when the process ends.
const std::filesystem::path& ScratchDir();
// Writes `bytes` to `name` in the scratch folder and gives its path.
std::filesystem::path WriteScratch(std::string_view name, std::span<const uint8_t> bytes);

struct ReaderRun {
  pc::ProgramResult result;
  uint32_t heapUsed = 0;  // what the program's heap holds when the run is over
};

// Runs the reader headless in `dir` on a key script, which must be valid; when the script
// runs out, the run stops where it stands.
ReaderRun RunReader(const std::filesystem::path& dir, std::string_view script);

// Stops the process with a message when a property does not hold, so the input is kept.
void Require(bool holds, const char* what);

}  // namespace fuzz
