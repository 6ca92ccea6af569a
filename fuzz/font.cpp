// Fuzz target: the console-font reader, from a file as the pixel hosts load it (plain or
// gzip'd PSF 1 or 2, with or without a Unicode table). Any bytes give a font or a reason.
#include "render/font.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  std::string error;
  const auto parsed = render::ParseFont(bytes, error);
  fuzz::Require(parsed.has_value() == error.empty(), "a font, or a reason and no font");
  error.clear();
  const auto loaded = render::LoadFont(fuzz::WriteScratch("font.psf", bytes), error);
  fuzz::Require(loaded.has_value() == error.empty(), "a font, or a reason and no font");
  const bool gzipped = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
  if (!gzipped) {
    fuzz::Require(parsed.has_value() == loaded.has_value(), "a plain file loads as it parses");
    if (parsed) fuzz::Require(parsed->glyphs == loaded->glyphs, "with the same glyphs");
  }
  return 0;
}
