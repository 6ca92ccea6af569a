// The window's keyboard: SDL's scan codes, which are the USB usages that name a key's place
// on the keyboard whatever the reader's layout, looked up in the PC's one keyboard table
// (console/pc/keys.h), so the window, the web page and the scripts cannot disagree about
// what a key sends. The window's own keys (full screen, Ctrl-Break) are the core's.
#pragma once

#include <optional>

#include "console/pc/keys.h"
#include "hosts/realtime/hostkeys.h"

namespace window {

// What a key press means to the window itself rather than to the program.
realtime::HostKey HostKeyFor(int scancode, pc::KeyMods mods);

// The PC key an SDL scan code stands for, with the character it types on a US keyboard with
// these modifiers; nothing for a key the magazine's keyboard has no use for.
std::optional<pc::KeyStroke> KeyForScancode(int scancode, pc::KeyMods mods);

}  // namespace window
