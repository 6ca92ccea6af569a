// The screen's rows as text.
#include "script/screen.h"

#include "console/pc/cp437.h"
#include "console/pc/hardware.h"

namespace script {

std::vector<std::string> ScreenText(const uint8_t* text) {
  std::vector<std::string> rows;
  for (int r = 0; r < pc::kTextRows; ++r) {
    std::string row;
    for (int c = 0; c < pc::kTextColumns; ++c) {
      pc::AppendCp437AsUtf8(row, text[r * pc::kTextRowBytes + c * 2]);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace script
