// What the page tells a screen reader about its screen. The host knows nothing of menus or
// pages, so it decides from the cells alone: the page asks once the program waits for input
// again and the screen has stood still, and compares what stands there with the screen it
// spoke of last. New text is said (only the rows that came in, when the rest of the screen
// moved up or down by whole rows, as a page scrolls); a change of colours alone, as when a
// lightbar moves, says the text of the cells that now stand out.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "console/pc/hardware.h"

namespace web {

// 25 rows of 80 cells, each a code page 437 character and its attribute.
using Screen = std::span<const uint8_t, pc::kTextScreenBytes>;

// What to say of `now` after `said`, as UTF-8 lines (code page 437 as Unicode), or "" when
// there is nothing new:
// - the characters changed, and the changed rows are the old ones moved up or down by k rows:
//   the k rows that came in;
// - the characters changed otherwise: every row of the screen;
// - only attributes changed: of the runs of changed cells (a row may hold several items, as a
//   countdown's positions), those whose new colours are the rarest on the screen (the lit
//   item of a menu, not the item it left), each as its text.
// Only words are said: shading, lines and blocks are blanks, runs of blanks one, and a run of
// other characters without a letter or a digit (a background's dots and stars) nothing.
std::string WhatToSay(Screen said, Screen now);

}  // namespace web
