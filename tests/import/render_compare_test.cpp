// Real scene art through an outside renderer: each file is drawn by the `ansilove` program
// twice, once from the original and once from our imported cells written out as a raw .bin
// screen, at the same settings. Both pictures go through the same renderer, so any pixel that
// differs is a difference in how the ANSI was parsed. iCE colours are always on, so that a cell
// with bit 7 is drawn the same way by the renderer's ANSI and BIN readers (without iCE its BIN
// reader draws such cells on grey).
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/import/fixtures.h"
#include "tools/import/ansi.h"

namespace {

namespace fs = std::filesystem;

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

bool ReadPng(const fs::path& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

std::string Quote(const fs::path& p) {
  return "'" + p.string() + "'";
}

class RenderCompare : public ::testing::Test {
 protected:
  void SetUp() override {
    ansilove_ = FindProgram("ansilove");
    if (ansilove_.empty()) GTEST_SKIP() << "the ansilove program is not installed";
    if (import_test::ArtFiles(".ans").empty()) {
      GTEST_SKIP() << "no shared art in " << import_test::ArtDir();
    }
    dir_ = fs::temp_directory_path() / ("movra-import-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Renders `input` to `output`; false when the program failed.
  bool Render(const fs::path& input, const fs::path& output, const std::string& type, int dots) {
    const std::string command = "'" + ansilove_ + "' -q -i -f 80x25 -c 80 -b " +
                                std::to_string(dots) + " -t " + type + " -o " + Quote(output) +
                                " " + Quote(input) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // Our cells as a raw screen file, drawn by the same renderer.
  bool RenderRows(const std::vector<uint8_t>& rows, const std::string& name, int dots,
                  Picture& picture) {
    const fs::path bin = dir_ / (name + ".bin");
    std::ofstream(bin, std::ios::binary)
        .write(reinterpret_cast<const char*>(rows.data()),
               static_cast<std::streamsize>(rows.size()));
    const fs::path png = dir_ / (name + ".imported.png");
    return Render(bin, png, "bin", dots) && ReadPng(png, picture);
  }

  std::string ansilove_;
  fs::path dir_;
};

struct Difference {
  int cells = 0;   // cells with at least one differing pixel
  int column = 0;  // the first of them, from 1
  int row = 0;
};

Difference Compare(const Picture& a, const Picture& b, int cellWidth) {
  Difference d;
  const int height = std::min(a.height, b.height);
  const int width = std::min(a.width, b.width);
  std::vector<bool> seen(static_cast<size_t>(height / 16 + 1) * 80, false);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
      const size_t j = (static_cast<size_t>(y) * b.width + x) * 3;
      if (std::equal(&a.rgb[i], &a.rgb[i] + 3, &b.rgb[j])) continue;
      const size_t cell = static_cast<size_t>(y / 16) * 80 + x / cellWidth;
      if (seen[cell]) continue;
      seen[cell] = true;
      if (d.cells++ == 0) {
        d.column = x / cellWidth + 1;
        d.row = y / 16 + 1;
      }
    }
  }
  return d;
}

TEST_F(RenderCompare, ImportedCellsDrawLikeTheOriginal) {
  bool checkedTheCheck = false;
  for (const fs::path& path : import_test::ArtFiles(".ans")) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    importer::Art art = importer::ImportAnsi(import_test::ReadFile(path));
    ASSERT_TRUE(art.Ok()) << art.Error();
    const int dots = art.letterSpacing == importer::LetterSpacing::kNineDots ? 9 : 8;
    const fs::path theirs = dir_ / (name + ".original.png");
    ASSERT_TRUE(Render(path, theirs, "ans", dots));
    Picture original;
    ASSERT_TRUE(ReadPng(theirs, original));

    Picture imported;
    ASSERT_TRUE(RenderRows(art.rows, name, dots, imported));
    ASSERT_EQ(original.width, imported.width);
    EXPECT_EQ(original.height, imported.height)
        << "rows: original " << original.height / 16 << ", imported " << art.RowCount();
    const Difference d = Compare(original, imported, dots);
    EXPECT_EQ(d.cells, 0) << d.cells << " cells differ, the first at column " << d.column
                          << ", row " << d.row;

    // Once, the comparison itself: a cell changed on purpose must be found, and only it.
    if (!checkedTheCheck) {
      checkedTheCheck = true;
      const size_t cell = 3 * importer::kRowBytes + 10 * 2;  // column 11, row 4
      art.rows[cell] = static_cast<uint8_t>(art.rows[cell] == 0xDB ? 0x20 : 0xDB);
      art.rows[cell + 1] = static_cast<uint8_t>(art.rows[cell + 1] == 0x0F ? 0x70 : 0x0F);
      Picture changed;
      ASSERT_TRUE(RenderRows(art.rows, name + ".changed", dots, changed));
      const Difference c = Compare(original, changed, dots);
      EXPECT_EQ(c.cells, 1);
      EXPECT_EQ(c.column, 11);
      EXPECT_EQ(c.row, 4);
    }
  }
}

}  // namespace
