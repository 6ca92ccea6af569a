// The closing rows.
#include "hosts/realtime/closing.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "console/pc/hardware.h"
#include "script/screen.h"
#include "sgr/sgr.h"

namespace realtime {

// Selects how the closing rows go out and builds them, either through the terminal renderer or as
// trimmed text; kAnsi16 is never picked here, so a caller must pass it itself.
ClosingStyle ClosingStyleFor(int fd) {
  if (!isatty(fd)) return ClosingStyle::kText;
  const char* colorterm = std::getenv("COLORTERM");
  // A string_view must not be built from the null that getenv gives for an unset variable.
  const std::string_view v = colorterm != nullptr ? colorterm : "";
  return v == "truecolor" || v == "24bit" ? ClosingStyle::kTrueColor : ClosingStyle::kIndexed;
}

std::string ClosingRows(const pc::Machine& machine, ClosingStyle style) {
  const int rows = std::min<int>(machine.Bda()[pc::kBdaCursorRow], pc::kTextRows);
  if (rows <= 0) return {};
  if (style != ClosingStyle::kText) {
    const sgr::ColorMode mode = style == ClosingStyle::kTrueColor ? sgr::ColorMode::kTrueColor
                                : style == ClosingStyle::kAnsi16  ? sgr::ColorMode::kAnsi16
                                                                  : sgr::ColorMode::kIndexed;
    return sgr::Lines(machine.View(), rows, mode);
  }
  const std::vector<std::string> text = script::ScreenText(machine.Text());
  std::string out;
  for (int r = 0; r < rows && r < static_cast<int>(text.size()); ++r) {
    std::string_view line = text[r];
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace realtime
