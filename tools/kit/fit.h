// Art made into what the magazine shows: 80 columns, the VGA's font and 16 colours, and
// attribute bit 7 as blink. Every change is said, once, at the first cell it touches; where the
// maker has a choice (which 80 columns, what a bright background becomes) the manifest's keys
// make it (manifest.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/font.h"
#include "tools/import/art.h"
#include "tools/kit/manifest.h"

namespace kit {

struct FitChoices {
  int firstColumn = 1;  // the first of the 80 columns shown, from 1
  IceChoice ice = IceChoice::kMap;
  // The font the magazine's pictures are drawn with, when it could be read: a file's own font
  // that is the same glyph for glyph changes nothing and is not noted.
  const render::Font* screenFont = nullptr;
};

// A change, at the picture's cell (row and column from 1) where it first shows, or none.
struct FitNote {
  std::string text;
  int row = 0;
  int column = 0;
};

struct FittedArt {
  std::vector<uint8_t> rows;  // 160-byte screen rows, as many as the art has
  std::vector<FitNote> notes;
  std::string error;  // a choice that cannot be made (a first column past the art's edge)
};

FittedArt FitArt(const importer::Art& art, const FitChoices& choices);

// The attribute and character a cell with a bright background (iCE colours) shows as without
// blinking: exactly, where a block character draws the same dots, else the nearest pair of a
// foreground and a dark background. `exact` says which.
struct MappedCell {
  uint8_t character = 0;
  uint8_t attribute = 0;
  bool exact = false;
};
MappedCell MapBrightBackground(uint8_t character, uint8_t attribute);

}  // namespace kit
