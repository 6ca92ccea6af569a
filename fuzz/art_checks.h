// The properties every importer's record keeps, whatever the bytes: an error with nothing
// drawn, or whole rows of a width within the kit's limits, with a font and palette of the
// sizes they claim. Shared by the fuzz targets of the loaders.
#pragma once

#include <cstddef>

#include "fuzz/support.h"
#include "tools/import/art.h"

namespace fuzz {

inline void CheckArt(const importer::Art& art) {
  Require(art.errors.size() <= static_cast<size_t>(importer::kMaxErrors),
          "errors are kept to their limit");
  if (!art.Ok()) {
    Require(art.rows.empty(), "an import that failed draws nothing");
    return;
  }
  Require(art.columns >= 1 && art.columns <= importer::kMaxColumns, "the width is within limits");
  Require(!art.rows.empty() && art.rows.size() % static_cast<size_t>(art.RowBytes()) == 0,
          "an import gives whole rows");
  Require(art.RowCount() <= importer::kMaxRows, "an import keeps to the row limit");
  if (art.font) {
    Require(art.font->height >= 1 && art.font->height <= 32, "a font's glyphs are 1-32 lines");
    Require(art.font->count == 256 || art.font->count == 512, "a font has 256 or 512 glyphs");
    Require(art.font->glyphs.size() == static_cast<size_t>(art.font->count * art.font->height),
            "a font holds all its glyphs");
  }
  const std::vector<uint8_t> screen = art.ScreenRows();
  Require(screen.size() == static_cast<size_t>(art.RowCount()) * importer::kRowBytes,
          "the 80-column window has every row");
}

}  // namespace fuzz
