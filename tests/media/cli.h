// Running movrakit as its users do, and reading back what it wrote: a real process, real files,
// its exit code and messages; PNG pictures decoded with libpng, checked cell by cell against
// the VGA's default colours.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/font.h"

namespace media_test {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `movrakit ARGS` in `dir` (each argument quoted), standard input from `input` if given.
inline Outcome Kit(const fs::path& dir, const std::vector<std::string>& args,
                   const std::string& input = "") {
  std::string cmd =
      "cd " + Quote(dir.string()) + " && " + std::string(MOVRA_BINARY_DIR) + "/tools/movrakit";
  for (const std::string& a : args) cmd += " " + Quote(a);
  if (!input.empty()) cmd += " < " + Quote(input);
  cmd += " > " + Quote((dir / ".stdout").string()) + " 2> " + Quote((dir / ".stderr").string());
  const int status = std::system(cmd.c_str());
  Outcome o;
  o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = Slurp(dir / ".stdout");
  o.err = Slurp(dir / ".stderr");
  fs::remove(dir / ".stdout");
  fs::remove(dir / ".stderr");
  return o;
}

inline bool HaveFont() {
  return fs::exists(render::kDefaultFontPath);
}

#define MEDIA_NEED_FONT()                                                          \
  do {                                                                             \
    if (!media_test::HaveFont()) GTEST_SKIP() << "no console font (console-data)"; \
  } while (0)

struct Png {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
};

inline Png ReadPng(const fs::path& path) {
  Png png;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
  image.format = PNG_FORMAT_RGB;
  png.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) return png;
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  png.ok = true;
  return png;
}

// The sixteen text colours of the VGA's default palette.
constexpr std::array<uint32_t, 16> kVgaColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

constexpr uint8_t kFullBlock = 0xDB;

// Checks every blank and full-block cell of `rows` (160 bytes a row) in the picture: a blank
// shows its background in the glyph's dots and in the ninth dot, a full block its foreground
// in both (line-drawing characters reach into the ninth dot). With `ice` attribute bit 7
// brightens the background; without it the background has three bits and a blinking
// character shows. Returns how many cells were checked.
inline int ExpectCells(const Png& png, const std::vector<uint8_t>& rows, int cellWidth, bool ice) {
  int checked = 0;
  int wrong = 0;
  const int count = static_cast<int>(rows.size() / 160);
  for (int r = 0; r < count; ++r) {
    for (int c = 0; c < 80; ++c) {
      const uint8_t ch = rows[r * 160 + c * 2];
      const uint8_t attr = rows[r * 160 + c * 2 + 1];
      if (ch != ' ' && ch != 0 && ch != kFullBlock) continue;
      const uint32_t fg = kVgaColours[attr & 0x0F];
      const uint32_t bg = kVgaColours[ice ? attr >> 4 : (attr >> 4) & 0x07];
      const uint32_t want = ch == kFullBlock ? fg : bg;
      const int x0 = c * cellWidth;
      const int y = r * 16 + 7;
      for (int x : {x0 + 3, x0 + cellWidth - 1}) {
        const uint32_t got = png.At(x, y);
        if (got != want && wrong++ < 5) {
          ADD_FAILURE() << "cell (" << c + 1 << ", " << r + 1 << ") char " << int(ch) << " attr "
                        << std::hex << int(attr) << " pixel x " << std::dec << x << ": got "
                        << std::hex << got << " want " << want;
        }
      }
      ++checked;
    }
  }
  EXPECT_EQ(wrong, 0);
  return checked;
}

}  // namespace media_test
