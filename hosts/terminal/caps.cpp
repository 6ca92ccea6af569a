// The terminal's capabilities. ncurses' terminfo reader is used for the description only
// (setupterm and the tiget* look-ups, never its screen handling); its header defines a macro
// for every capability name, so it is included here and nowhere else.
#include "hosts/terminal/caps.h"

#include <curses.h>
#include <term.h>

#include <cstring>

#include "cli/options.h"

namespace terminal {

namespace {

bool IsOneOf(const char* value, std::initializer_list<const char*> wanted) {
  if (value == nullptr) return false;
  for (const char* w : wanted) {
    if (std::strcmp(value, w) == 0) return true;
  }
  return false;
}

}  // namespace

TermInfo ReadTermInfo(const char* term) {
  TermInfo info;
  if (term == nullptr || *term == 0) return info;
  int error = 0;
  // The descriptor is only used to learn the size, which the host asks for itself; -1 keeps
  // ncurses away from the terminal altogether.
  if (setupterm(term, -1, &error) != OK) return info;
  info.found = true;
  char* cup = tigetstr(const_cast<char*>("cup"));
  info.addressesCursor = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  const int colors = tigetnum(const_cast<char*>("colors"));
  info.colors = colors >= 0 ? colors : -1;
  info.directColor = tigetflag(const_cast<char*>("RGB")) > 0 || info.colors >= (1 << 24);
  info.backColorErase = tigetflag(const_cast<char*>("bce")) > 0;
  del_curterm(cur_term);
  return info;
}

ColorMode ChooseColorMode(const TermInfo& info, const Place& place, const Answers& answers) {
  if (answers.palette && !place.insideTmux) return ColorMode::kPalette;
  if (info.directColor || answers.directColor || place.insideTmux ||
      IsOneOf(place.colorTerm, {"truecolor", "24bit"})) {
    return ColorMode::kTrueColor;
  }
  if (!info.found || info.colors >= 256) return ColorMode::kIndexed;
  return ColorMode::kAnsi16;
}

std::string RefusalFor(const TermInfo& info, const char* term) {
  if (!info.found || info.addressesCursor) return {};
  return "the terminal (TERM=" + cli::Printable(term) +
         ") cannot move its cursor, and the issue needs one that can: start movra in a "
         "terminal window such as xterm, or set TERM to what this terminal is";
}

}  // namespace terminal
