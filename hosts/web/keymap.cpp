// Browser key codes to PC keys, by way of the keys' places in console/pc/keys.
#include "hosts/web/keymap.h"

namespace web {

realtime::HostKey HostKeyFor(std::string_view code, pc::KeyMods mods) {
  const pc::KeyPlace* place = pc::PlaceByCode(code);
  return place != nullptr ? realtime::HostKeyFor(*place, mods) : realtime::HostKey::kNone;
}

std::optional<pc::KeyStroke> KeyForCode(std::string_view code, pc::KeyMods mods) {
  const pc::KeyPlace* place = pc::PlaceByCode(code);
  if (place == nullptr || place->code == "Tab") return std::nullopt;
  return pc::KeyAt(*place, mods);
}

}  // namespace web
