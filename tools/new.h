// `movrakit new DIR`: a starter issue to begin from, written into a new or empty folder: a
// manifest that explains each of its keys where it is used, a NEWS text, two articles, a
// review, and placeholder art for the ten pictures and ten logos of the gallery, so that it
// packs, checks clean and reads at once, and every part of it says what to put in its place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// One file of the starter issue: its path relative to the issue's folder, and its bytes.
struct StarterFile {
  std::string path;
  std::vector<uint8_t> bytes;
};

// The starter issue's files, the manifest (issue.toml) first.
std::vector<StarterFile> StarterIssue();

int NewMain(const std::vector<std::string>& args);

}  // namespace tools
