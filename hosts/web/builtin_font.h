// The VGA font, built into the page: the build reads the console font file with
// render::LoadFont and writes its glyphs out as a constant, so the page fetches no font.
#pragma once

#include "render/font.h"

namespace web {

extern const render::Font kBuiltInFont;

}  // namespace web
