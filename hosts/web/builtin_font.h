// The VGA font, built into the page: the build reads the console font file with
// render::LoadFont, which gives every pixel host the same glyphs, and writes them out as a
// constant, so the page fetches no font.
#pragma once

#include "render/font.h"

namespace web {

extern const render::Font kBuiltInFont;

}  // namespace web
