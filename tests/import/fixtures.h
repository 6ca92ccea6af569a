// Helpers for the importer tests: bytes from string literals, SAUCE records built by hand
// (independently of the importer's own writer), cell readers and the shared art folder.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tools/import/art.h"

namespace import_test {

inline std::vector<uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

struct SauceFields {
  uint8_t dataType = 1;  // character art
  uint8_t fileType = 1;  // ANSI
  uint16_t width = 80;   // TInfo1
  uint16_t lines = 0;    // TInfo2
  uint8_t comments = 0;  // the count written into the record
  uint8_t flags = 0;
  std::string title = "";
};

// Appends a 128-byte SAUCE record laid out field by field.
inline void AppendRecord(std::vector<uint8_t>& out, const SauceFields& f) {
  uint8_t r[128];
  std::memset(r, ' ', sizeof r);
  std::memcpy(r, "SAUCE00", 7);
  std::memcpy(r + 7, f.title.data(), std::min<size_t>(35, f.title.size()));
  std::memset(r + 90, 0, 38);
  r[94] = f.dataType;
  r[95] = f.fileType;
  r[96] = static_cast<uint8_t>(f.width);
  r[97] = static_cast<uint8_t>(f.width >> 8);
  r[98] = static_cast<uint8_t>(f.lines);
  r[99] = static_cast<uint8_t>(f.lines >> 8);
  r[104] = f.comments;
  r[105] = f.flags;
  out.insert(out.end(), r, r + 128);
}

// "COMNT" and one 64-byte line per text.
inline void AppendComments(std::vector<uint8_t>& out, const std::vector<std::string>& lines) {
  const std::string id = "COMNT";
  out.insert(out.end(), id.begin(), id.end());
  for (const std::string& line : lines) {
    std::string padded = line;
    padded.resize(64, ' ');
    out.insert(out.end(), padded.begin(), padded.end());
  }
}

inline uint8_t Char(const importer::Art& art, int column, int row) {
  return art.rows.at(static_cast<size_t>(row - 1) * art.RowBytes() + (column - 1) * 2);
}
inline uint8_t Attr(const importer::Art& art, int column, int row) {
  return art.rows.at(static_cast<size_t>(row - 1) * art.RowBytes() + (column - 1) * 2 + 1);
}

inline std::filesystem::path ArtDir() {
  return std::filesystem::path(MOVRA_SHARED_DIR) / "art";
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The art files of the shared folder that the importers read: .ans in either case and .bin.
inline std::vector<std::filesystem::path> ArtFiles(std::string_view extension) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(ArtDir(), ec)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == extension) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace import_test
