// The page's keyboard: the browser's KeyboardEvent.code, which names the key's place on a US
// keyboard whatever the reader's layout, looked up in the PC's one keyboard table
// (console/pc/keys.h), so that the page, the window and the scripts cannot disagree about
// what a key sends. The page's own keys are the core's, as in the window.
#pragma once

#include <optional>
#include <string_view>

#include "console/pc/keys.h"
#include "hosts/realtime/hostkeys.h"

namespace web {

// What a key press means to the page rather than to the program.
realtime::HostKey HostKeyFor(std::string_view code, pc::KeyMods mods);

// The PC key a browser key code stands for, with the character it types with these
// modifiers; nothing for a key the PC keyboard of the magazine has no use for, and nothing
// for Tab, which stays the page's key for moving between its controls.
std::optional<pc::KeyStroke> KeyForCode(std::string_view code, pc::KeyMods mods);

}  // namespace web
