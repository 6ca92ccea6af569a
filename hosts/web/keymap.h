// The page's keyboard: the layout-independent key names of the browser's key events
// (KeyboardEvent.code, which names the key's place on a US keyboard whatever the reader's
// layout) turned into the PC keys the headless host's scripts already use, so that the page,
// the window and the scripts cannot disagree about what a key sends.
#pragma once

#include <optional>
#include <string_view>

#include "console/pc/devices.h"

namespace web {

// The PC key a browser key code stands for, with the character it types when Shift is (or
// is not) held; nothing for a key the PC keyboard of the magazine has no use for.
std::optional<pc::KeyStroke> KeyForCode(std::string_view code, bool shift);

}  // namespace web
