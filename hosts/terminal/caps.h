// What the terminal can do, from three sources in rising order of trust: its description in
// the terminfo database (named by TERM), the COLORTERM variable, and the terminal's own
// answers to the questions the host asks at start-up. The decision over them is a pure
// function, tested by a table; only ReadTermInfo touches the database.
#pragma once

#include <string>

#include "hosts/terminal/render.h"

namespace terminal {

// The terminfo entry for TERM, as far as the host cares.
struct TermInfo {
  bool found = false;           // TERM names an entry the database has
  bool addressesCursor = true;  // it has cursor addressing (cup); "dumb" has not
  int colors = -1;              // its colour count (colors), -1 when it says none
  bool directColor = false;     // its RGB flag, or a colour count of 2^24
  bool backColorErase = false;  // bce
};

// Reads the entry of `term` (nullptr or empty: none) without writing to the terminal.
TermInfo ReadTermInfo(const char* term);

// The terminal's answers to the start-up questions.
struct Answers {
  bool directColor = false;  // it answered the RGB or Tc capability query with yes
  bool palette = false;      // it answered every one of the 16 palette queries
};

// Where the terminal stands: inside tmux, whose panes share the outer terminal's palette and
// which turns direct colours into what the outer terminal shows.
struct Place {
  bool insideTmux = false;
  const char* colorTerm = nullptr;  // COLORTERM
};

// How colours reach the terminal. Direct colour where any source says so; otherwise the 256
// colours where the description has them (or has no entry, as a terminal whose description
// is missing on this machine most likely has them), else the 16 ANSI colours. Palette mode,
// which recolours the terminal's own 16 entries for a fade instead of rewriting every cell,
// is taken where the terminal answered every palette query and is not a pane of tmux.
ColorMode ChooseColorMode(const TermInfo& info, const Place& place, const Answers& answers);

// The message for a terminal that cannot address the cursor, or empty when it can.
std::string RefusalFor(const TermInfo& info, const char* term);

}  // namespace terminal
