// Fuzz target: the loader of ArtWorx files: the version, palette, font and cells. Whatever the
// bytes, it gives an error or whole rows of a width within the kit's limits (fuzz/art_checks.h),
// and never reads outside them. The size picks the options, so that every seed is a plain file: the
// defaults, the SAUCE record ignored, or a width of 40 or 132.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/art_checks.h"
#include "tools/import/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  importer::ImportOptions options;
  options.ignoreSauce = size % 4 == 1;
  options.columns = size % 4 == 2 ? 40 : size % 4 == 3 ? 132 : 0;
  options.maxRows = 2000;
  const importer::Art art =
      importer::ImportAs(importer::SourceType::kAdf, std::span<const uint8_t>(data, size), options);
  fuzz::CheckArt(art);
  return 0;
}
