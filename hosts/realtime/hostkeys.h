// The keys a live host that reads real key presses keeps for itself rather than the
// program's, the same in the window and the page: full screen (F11, Alt+Enter) and the
// machine's Ctrl-Break (Ctrl+C). F11 is never the program's: in the page it is the
// browser's own full screen.
#pragma once

#include "console/pc/keys.h"

namespace realtime {

enum class HostKey {
  kNone,        // the program's key
  kFullScreen,  // full screen on or off
  kBreak,       // the machine's Ctrl-Break
};

HostKey HostKeyFor(const pc::KeyPlace& place, pc::KeyMods mods);

}  // namespace realtime
