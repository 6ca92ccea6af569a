// Fuzz target: the raw-screen importer with its SAUCE reader. Whatever the bytes, it gives
// the file's leading whole rows, byte for byte, or an error; rows taken out again as a .bin
// (as extract writes one) import to the same rows.
#include "tools/import/bin.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/art_checks.h"
#include "fuzz/support.h"
#include "tools/kit/extract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const importer::Art art = importer::ImportBin(std::span<const uint8_t>(data, size));
  fuzz::CheckArt(art);
  if (!art.Ok()) return 0;
  fuzz::Require(art.rows.size() <= size && std::equal(art.rows.begin(), art.rows.end(), data),
                "the rows are the file's first bytes");
  // extract writes 80-column screens.
  if (art.columns != importer::kColumns) return 0;
  const importer::Art back = importer::ImportBin(kit::BodyAsBin(art.rows));
  fuzz::Require(back.Ok() && back.rows == art.rows, "the rows written as .bin import the same");
  return 0;
}
