// The closing rows, printed one way by every program that runs the magazine: the rows above
// the run time's cursor, which the program's last writes leave below the closing line (and
// below the run-time error report, if there is one). On a terminal they go out in their
// colours, so the closing line stays on the screen as the issue left it; anywhere else, and
// in the page, as plain UTF-8 lines.
#pragma once

#include <string>

#include "console/pc/machine.h"

namespace realtime {

enum class ClosingStyle {
  kText,       // UTF-8 lines, trailing blanks dropped
  kIndexed,    // colours as the nearest of a terminal's 256
  kTrueColor,  // 24-bit colours
  kAnsi16,     // the nearest of the 16 ANSI colours, for a terminal that has no more
};

// The style for the output `fd`: text unless it is a terminal, 24-bit colour where the
// environment's COLORTERM says the terminal has it, 256 colours elsewhere.
ClosingStyle ClosingStyleFor(int fd);
std::string ClosingRows(const pc::Machine& machine, ClosingStyle style);

}  // namespace realtime
