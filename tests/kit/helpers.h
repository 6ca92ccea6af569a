// Helpers for the kit's tests: files written into a temporary folder, and a whole issue with
// every title the reader looks for, built by the test support's own writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/issue_builder.h"

namespace kit_test {

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// NEWS, two articles, two reviews, the ten pictures and the ten logos: an issue the reader
// finds everything in.
inline std::vector<testing_support::FixtureEntry> CompleteIssue() {
  using testing_support::NumberedBody;
  std::vector<testing_support::FixtureEntry> entries = {
      {"NEWS", "", 0, NumberedBody(3)},
      {"about movra", "vok", 1, NumberedBody(2)},
      {"text mode", "qx", 1, NumberedBody(4)},
      {"a demo", "qx", 3, NumberedBody(1)},
      {"another demo", "vok", 3, NumberedBody(2)},
  };
  for (int k = 1; k <= 10; ++k) {
    entries.push_back({"#" + std::to_string(k), "", 2, NumberedBody(25)});
    entries.push_back({"#" + std::to_string(k) + " LOGO", "", 4, NumberedBody(10)});
  }
  return entries;
}

}  // namespace kit_test
