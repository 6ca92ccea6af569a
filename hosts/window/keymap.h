// The window's keyboard: SDL's scan codes, which name a key's place on the keyboard whatever the
// reader's layout, turned into the PC keys that the headless host's key scripts name (through
// console/pc/keys.h), so the window, the web page and the scripts cannot disagree about what a
// key sends. The window's own keys (full screen, Ctrl-Break) are told apart here too.
#pragma once

#include <optional>

#include "console/pc/devices.h"

namespace window {

// The modifier keys held with a key.
struct KeyMods {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool numLock = false;
};

// What a key press means to the window itself rather than to the program.
enum class HostKey {
  kNone,        // the program's key
  kFullScreen,  // Alt+Enter or F11: full screen on or off
  kBreak,       // Ctrl+C: the machine's Ctrl-Break
};

HostKey HostKeyFor(int scancode, KeyMods mods);

// The PC key an SDL scan code stands for, with the character it types on a US keyboard with
// these modifiers (Ctrl with a letter types its control character, Alt types none); nothing
// for a key the magazine's keyboard has no use for.
std::optional<pc::KeyStroke> KeyForScancode(int scancode, KeyMods mods);

}  // namespace window
