// The image compiler: reads the text source of a built-in image (characters as UTF-8 code
// page 437, colours as legend letters), checks it against the catalogue's sizes and the fixed
// areas that the menus and page texts rely on, and writes the C++ source of the constant
// block. The build runs it through a thin main; the tests call it on text in memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc/hardware.h"

namespace imagegen {

constexpr int Columns = pc::kTextColumns;
constexpr int ScreenRows = pc::kTextRows;  // an image the size of the screen
constexpr int CellBytes = 2;
constexpr int RowBytes = Columns * CellBytes;
constexpr uint8_t Blank = 0x20;

// One catalogue line: the image's name and its number of rows.
struct CatalogueEntry {
  std::string_view name;
  int rows = 0;
};

constexpr std::array<CatalogueEntry, 10> Catalogue = {{
    {"IntroImage", ScreenRows},
    {"MainMenuImage", ScreenRows},
    {"NewsHeaderImage", 7},
    {"ArticleListImage", ScreenRows},
    {"ArticleHeaderImage", 7},
    {"ReviewListImage", ScreenRows},
    {"GalleryImage", ScreenRows},
    {"PictureListImage", ScreenRows},
    {"LogoListImage", ScreenRows},
    {"EndImage", 75},
}};

// The result of compiling one image or the whole block: the bytes, or the reasons it was
// refused, each naming the image, the row and the column.
struct Compiled {
  std::vector<uint8_t> bytes;
  std::vector<std::string> errors;
  bool ok() const { return errors.empty(); }
};

// Reads one source. `name` is the catalogue name the source must carry; the number of rows
// comes from the catalogue.
Compiled ParseImage(std::string_view name, std::string_view source);

// The fixed areas of one image that the shell writes over or relies on; empty when all hold.
std::vector<std::string> CheckFixedAreas(std::string_view name, const std::vector<uint8_t>& bytes);

// Compiles all ten sources, given in the catalogue's order, into the block, with the checks
// between images (the two headers equal, the two countdown lists alike but for one word).
Compiled BuildBlock(const std::array<std::string, 10>& sources);

// The C++ source that defines the block and the catalogue's names for it.
std::string WriteBlockSource(const std::vector<uint8_t>& block);

// A message in the form every refusal uses: "Name, row R, column C: what".
std::string Where(std::string_view name, int row, int column, std::string_view what);

}  // namespace imagegen
