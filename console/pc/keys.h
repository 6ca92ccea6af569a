// The PC keyboard, once for every host and script: the keys' names in the key scripts with
// their scan codes and characters, the US layout, and each key's place on a keyboard as the
// hosts' keyboards name it (the USB usage that SDL's scan codes are, the position name that a
// browser's KeyboardEvent.code is). Hosts derive their maps from this table, so no two
// keyboards can disagree about what a key sends.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "console/pc/devices.h"
#include "console/pc/hardware.h"

namespace pc {

// Scan codes beyond those the hardware header names for the magazine's own keys.
constexpr uint8_t kScanBackspace = 0x0E;
constexpr uint8_t kScanTab = 0x0F;
constexpr uint8_t kScanSpace = 0x39;
constexpr uint8_t kScanF1 = 0x3B;  // F1 to F10 follow one another
constexpr uint8_t kScanHome = 0x47;
constexpr uint8_t kScanEnd = 0x4F;
constexpr uint8_t kScanInsert = 0x52;
constexpr uint8_t kScanDelete = 0x53;
constexpr uint8_t kScanF11 = 0x57;
constexpr uint8_t kScanF12 = 0x58;

// "Up", "PgDn", "Enter", "Insert", "F1" ... "F12", "Space", or one printable character.
std::optional<KeyStroke> KeyByName(std::string_view name);
// The key that types `ch` (printable ASCII and control characters); scan 0 when none does.
KeyStroke KeyForChar(uint8_t ch);
// The name the key scripts give `key` (by its scan code and, for a character key, by the
// character it types: "a" or "A"); "" for a key they have no name for.
std::string_view KeyName(KeyStroke key);
// Every name KeyByName takes but the single characters, in the order the help lists them.
std::span<const std::string_view> KeyNames();

// The modifier keys held with a key.
struct KeyMods {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool numLock = false;
};

// One key's place on a US keyboard and what it types there.
struct KeyPlace {
  std::string_view code;          // the place's standard name: "KeyA", "Digit1", "Numpad8", "F11"
  uint16_t usage = 0;             // its USB usage on the keyboard page
  std::string_view plain;         // the key script's name for what it types without Shift
  std::string_view shifted;       // and with Shift
  std::string_view numLock = {};  // a keypad key with Num Lock on, or "" for the same as plain
};

// Every key place the magazine's keyboard has a use for.
std::span<const KeyPlace> KeyPlaces();
const KeyPlace* PlaceByCode(std::string_view code);
const KeyPlace* PlaceByUsage(int usage);
// The key a place types with these modifiers: Ctrl with a letter its control character, Alt
// no character.
std::optional<KeyStroke> KeyAt(const KeyPlace& place, KeyMods mods);

}  // namespace pc
