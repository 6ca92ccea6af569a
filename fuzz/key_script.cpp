// Fuzz target: the key-script reader. Any text gives actions or one error naming its line;
// no action asks for more than a day of display time, and every action names a line of the
// script.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support.h"
#include "hosts/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto actions = headless::ParseScript(text, error);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (!actions) {
    fuzz::Require(error.rfind("line ", 0) == 0, "an error names its line");
    return 0;
  }
  constexpr pc::Ticks kDay = pc::Ms(24 * 60 * 60 * 1000);
  for (const headless::Action& a : *actions) {
    fuzz::Require(a.line >= 1 && a.line <= lines, "an action names a line of the script");
    fuzz::Require(a.ticks >= 0 && a.ticks <= kDay, "a wait is at most a day");
  }
  return 0;
}
