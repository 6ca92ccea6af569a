// The host's own keys.
#include "hosts/realtime/hostkeys.h"

namespace realtime {

// F11 matches whatever the modifiers, while Enter needs Alt and KeyC needs Ctrl; anything else
// stays the program's key.
HostKey HostKeyFor(const pc::KeyPlace& place, pc::KeyMods mods) {
  if (place.code == "F11") return HostKey::kFullScreen;
  if (mods.alt && place.plain == "Enter") return HostKey::kFullScreen;
  if (mods.ctrl && place.code == "KeyC") return HostKey::kBreak;
  return HostKey::kNone;
}

}  // namespace realtime
