// Builds small ARTICLES.DAT files for tests: entries in file order, bodies after the
// directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct FixtureEntry {
  std::string title;
  std::string author;
  uint8_t kind = 1;
  std::vector<uint8_t> body;  // rows of 160 bytes, or any bytes
};

// A body of `lines` screen rows; row k (from 1) starts with the text "line k" in `attr` and
// is filled with '.' in attribute 7.
std::vector<uint8_t> NumberedBody(int lines, uint8_t attr = 0x0F);
// The bytes of an ARTICLES.DAT holding the entries.
std::vector<uint8_t> BuildIssue(const std::vector<FixtureEntry>& entries);
void WriteIssue(const std::filesystem::path& dir, const std::vector<FixtureEntry>& entries);

// A fresh empty folder under the temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
