// SDL scan codes to PC keys, by way of the keys' places in console/pc/keys.
#include "hosts/window/keymap.h"

namespace window {

realtime::HostKey HostKeyFor(int scancode, pc::KeyMods mods) {
  const pc::KeyPlace* place = pc::PlaceByUsage(scancode);
  return place != nullptr ? realtime::HostKeyFor(*place, mods) : realtime::HostKey::kNone;
}

std::optional<pc::KeyStroke> KeyForScancode(int scancode, pc::KeyMods mods) {
  const pc::KeyPlace* place = pc::PlaceByUsage(scancode);
  if (place == nullptr) return std::nullopt;
  return pc::KeyAt(*place, mods);
}

}  // namespace window
