// The PC keyboard as hosts and scripts name it: key names to scan code and character, and the
// scan code a character is typed with on a US keyboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/pc/devices.h"

namespace pc {

// "Up", "PgDn", "Enter", "F1" ... "F12", "Space", or one printable character.
std::optional<KeyStroke> KeyByName(std::string_view name);
// Every name KeyByName takes besides the single printable characters, in the table's order.
std::vector<std::string_view> KeyNames();
// The key that types `ch` (printable ASCII and control characters); scan 0 when none does.
KeyStroke KeyForChar(uint8_t ch);

}  // namespace pc
