// Key names, the US keyboard layout and the keys' places.
#include "console/pc/keys.h"

#include <array>

namespace pc {

namespace {

// One row of the name table: a key's name and the stroke it stands for, with character 0 where the
// key types none.
struct Named {
  std::string_view name;
  KeyStroke key;
};

// Lookups by name and by scan code both take the first match here. F1 to F10 have consecutive scan
// codes and are counted up from kScanF1; F11 and F12 have constants of their own.
constexpr std::array<Named, 26> kNamed = {{
    {"Up", {kScanUp, 0}},         {"Down", {kScanDown, 0}},
    {"Left", {kScanLeft, 0}},     {"Right", {kScanRight, 0}},
    {"PgUp", {kScanPgUp, 0}},     {"PgDn", {kScanPgDn, 0}},
    {"Home", {kScanHome, 0}},     {"End", {kScanEnd, 0}},
    {"Insert", {kScanInsert, 0}}, {"Enter", {kScanEnter, 13}},
    {"Esc", {kScanEsc, 27}},      {"Space", {kScanSpace, ' '}},
    {"Tab", {kScanTab, 9}},       {"Backspace", {kScanBackspace, 8}},
    {"F1", {kScanF1, 0}},         {"F2", {kScanF1 + 1, 0}},
    {"F3", {kScanF1 + 2, 0}},     {"F4", {kScanF1 + 3, 0}},
    {"F5", {kScanF1 + 4, 0}},     {"F6", {kScanF1 + 5, 0}},
    {"F7", {kScanF1 + 6, 0}},     {"F8", {kScanF1 + 7, 0}},
    {"F9", {kScanF1 + 8, 0}},     {"F10", {kScanF1 + 9, 0}},
    {"F11", {kScanF11, 0}},       {"F12", {kScanF12, 0}},
}};

// The names alone, in the order of kNamed, built at compile time so that KeyNames can hand out a
// span over static storage.
constexpr std::array<std::string_view, kNamed.size()> kNames = [] {
  std::array<std::string_view, kNamed.size()> names{};
  for (size_t i = 0; i < kNamed.size(); ++i) names[i] = kNamed[i].name;
  return names;
}();

// Unshifted and shifted characters of the keys with scan codes 0x02 to 0x35.
constexpr const char* kPlain = "1234567890-=\0\0qwertyuiop[]\0\0asdfghjkl;'`\0\\zxcvbnm,./";
// The two strings must stay aligned: index i in both is the key with scan code 0x02 + i, so index
// 1 is scan code 0x03, '2' and '@'. A zero byte fills the slot of a key that has no character in
// this layout.
constexpr const char* kShift = "!@#$%^&*()_+\0\0QWERTYUIOP{}\0\0ASDFGHJKL:\"~\0|ZXCVBNM<>?";
constexpr int kFirstScan = 0x02;
// 0x36 is one past the last scan code, which makes 52 entries. The length has to be given here
// because the zero bytes inside the strings would end a strlen after 12.
constexpr int kLayoutLength = 0x36 - kFirstScan;

constexpr uint8_t kControlBase = 'a' - 1;  // Ctrl+A types 1, Ctrl+Z 26

// The places, by USB usage: letters 4-29, digits 30-39, then the keyboard's other keys.
constexpr KeyPlace kPlaces[] = {
    {"KeyA", 4, "a", "A"},
    {"KeyB", 5, "b", "B"},
    {"KeyC", 6, "c", "C"},
    {"KeyD", 7, "d", "D"},
    {"KeyE", 8, "e", "E"},
    {"KeyF", 9, "f", "F"},
    {"KeyG", 10, "g", "G"},
    {"KeyH", 11, "h", "H"},
    {"KeyI", 12, "i", "I"},
    {"KeyJ", 13, "j", "J"},
    {"KeyK", 14, "k", "K"},
    {"KeyL", 15, "l", "L"},
    {"KeyM", 16, "m", "M"},
    {"KeyN", 17, "n", "N"},
    {"KeyO", 18, "o", "O"},
    {"KeyP", 19, "p", "P"},
    {"KeyQ", 20, "q", "Q"},
    {"KeyR", 21, "r", "R"},
    {"KeyS", 22, "s", "S"},
    {"KeyT", 23, "t", "T"},
    {"KeyU", 24, "u", "U"},
    {"KeyV", 25, "v", "V"},
    {"KeyW", 26, "w", "W"},
    {"KeyX", 27, "x", "X"},
    {"KeyY", 28, "y", "Y"},
    {"KeyZ", 29, "z", "Z"},
    {"Digit1", 30, "1", "!"},
    {"Digit2", 31, "2", "@"},
    {"Digit3", 32, "3", "#"},
    {"Digit4", 33, "4", "$"},
    {"Digit5", 34, "5", "%"},
    {"Digit6", 35, "6", "^"},
    {"Digit7", 36, "7", "&"},
    {"Digit8", 37, "8", "*"},
    {"Digit9", 38, "9", "("},
    {"Digit0", 39, "0", ")"},
    {"Enter", 40, "Enter", "Enter"},
    {"Escape", 41, "Esc", "Esc"},
    {"Backspace", 42, "Backspace", "Backspace"},
    {"Tab", 43, "Tab", "Tab"},
    {"Space", 44, "Space", "Space"},
    {"Minus", 45, "-", "_"},
    {"Equal", 46, "=", "+"},
    {"BracketLeft", 47, "[", "{"},
    {"BracketRight", 48, "]", "}"},
    {"Backslash", 49, "\\", "|"},
    {"Semicolon", 51, ";", ":"},
    {"Quote", 52, "'", "\""},
    {"Backquote", 53, "`", "~"},
    {"Comma", 54, ",", "<"},
    {"Period", 55, ".", ">"},
    {"Slash", 56, "/", "?"},
    {"F1", 58, "F1", "F1"},
    {"F2", 59, "F2", "F2"},
    {"F3", 60, "F3", "F3"},
    {"F4", 61, "F4", "F4"},
    {"F5", 62, "F5", "F5"},
    {"F6", 63, "F6", "F6"},
    {"F7", 64, "F7", "F7"},
    {"F8", 65, "F8", "F8"},
    {"F9", 66, "F9", "F9"},
    {"F10", 67, "F10", "F10"},
    {"F11", 68, "F11", "F11"},
    {"F12", 69, "F12", "F12"},
    {"Insert", 73, "Insert", "Insert"},
    {"Home", 74, "Home", "Home"},
    {"PageUp", 75, "PgUp", "PgUp"},
    {"End", 77, "End", "End"},
    {"PageDown", 78, "PgDn", "PgDn"},
    {"ArrowRight", 79, "Right", "Right"},
    {"ArrowLeft", 80, "Left", "Left"},
    {"ArrowDown", 81, "Down", "Down"},
    {"ArrowUp", 82, "Up", "Up"},
    // The numeric keypad: a digit with Num Lock on, the key printed under it without; its
    // Enter is Enter, its 5 and its point type themselves either way.
    {"NumpadEnter", 88, "Enter", "Enter"},
    {"Numpad1", 89, "End", "End", "1"},
    {"Numpad2", 90, "Down", "Down", "2"},
    {"Numpad3", 91, "PgDn", "PgDn", "3"},
    {"Numpad4", 92, "Left", "Left", "4"},
    {"Numpad5", 93, "5", "5", "5"},
    {"Numpad6", 94, "Right", "Right", "6"},
    {"Numpad7", 95, "Home", "Home", "7"},
    {"Numpad8", 96, "Up", "Up", "8"},
    {"Numpad9", 97, "PgUp", "PgUp", "9"},
    {"Numpad0", 98, "Insert", "Insert", "0"},
    {"NumpadDecimal", 99, ".", ".", "."},
};

}  // namespace

KeyStroke KeyForChar(uint8_t ch) {
  if (ch == ' ') return {kScanSpace, ' '};
  if (ch == 13) return {kScanEnter, 13};
  if (ch == 27) return {kScanEsc, 27};
  if (ch == 9) return {kScanTab, 9};
  if (ch == 8) return {kScanBackspace, 8};
  // The scan code is that of the letter, the character stays the control code: 3 looks up 'c' and
  // gives scan code 0x2E with character 3. The inner call gets a lower-case letter, so it does not
  // recurse again.
  if (ch >= 1 && ch <= 26) return {KeyForChar(static_cast<uint8_t>('a' + ch - 1)).scan, ch};
  for (int i = 0; i < kLayoutLength; ++i) {
    if (kPlain[i] == static_cast<char>(ch) || kShift[i] == static_cast<char>(ch)) {
      // Character 0 would match the filler bytes of the layout, so it is kept from returning the
      // scan code of an empty slot.
      if (ch != 0) return {static_cast<uint8_t>(kFirstScan + i), ch};
    }
  }
  // Scan code 0 says that no key types this character; KeyByName relies on it.
  return {0, ch};
}

std::optional<KeyStroke> KeyByName(std::string_view name) {
  for (const Named& n : kNamed) {
    if (n.name == name) return n.key;
  }
  // A one-character name stands for the key that types it, so "A" gives the scan code of the A key
  // with character 'A'. The blank is left out and goes by the name "Space". Names are
  // case-sensitive.
  if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) {
    const KeyStroke key = KeyForChar(static_cast<uint8_t>(name[0]));
    if (key.scan != 0) return key;
  }
  return std::nullopt;
}

std::span<const std::string_view> KeyNames() {
  return kNames;
}

// The named keys are matched by scan code alone, so Enter keeps its name whatever character came
// with it. The views returned point into static tables and stay valid.
std::string_view KeyName(KeyStroke key) {
  for (const Named& n : kNamed) {
    if (n.key.scan == key.scan) return n.name;
  }
  const int i = key.scan - kFirstScan;
  // Scan codes outside the layout, and its empty slots, give an empty name.
  if (i < 0 || i >= kLayoutLength || kPlain[i] == 0) return {};
  // The character it types names it; a key let go of, or typed with Ctrl or Alt, by its
  // unshifted character.
  const bool shifted = key.ch != 0 && kShift[i] == static_cast<char>(key.ch);
  // A view of one character inside the layout string: scan code 0x03 with '@' gives "@", with 0 it
  // gives "2".
  return std::string_view(shifted ? kShift + i : kPlain + i, 1);
}

std::span<const KeyPlace> KeyPlaces() {
  return kPlaces;
}

// The code must match exactly, case included. The pointer returned is into the static table, so
// the caller does not own it; an unknown code gives nullptr.
const KeyPlace* PlaceByCode(std::string_view code) {
  for (const KeyPlace& p : kPlaces) {
    if (p.code == code) return &p;
  }
  return nullptr;
}

// The usage numbers have gaps, 50 and 57 among them, and those give nullptr as well.
const KeyPlace* PlaceByUsage(int usage) {
  for (const KeyPlace& p : kPlaces) {
    if (p.usage == usage) return &p;
  }
  return nullptr;
}

// Num Lock is looked at before Shift, but only counts for places with a third name, the keypad
// digits. Numpad7 is "7" with Num Lock on, even with Shift held, and "Home" without it.
std::optional<KeyStroke> KeyAt(const KeyPlace& place, KeyMods mods) {
  const std::string_view name = mods.numLock && !place.numLock.empty() ? place.numLock
                                : mods.shift                           ? place.shifted
                                                                       : place.plain;
  // Going through the name means a keypad digit gets the scan code of the digit in the top row:
  // "7" gives 0x08.
  std::optional<KeyStroke> key = KeyByName(name);
  if (!key) return key;
  // The length test keeps names such as "End" or "Tab" from passing as letters by their first
  // character.
  const bool letter = name.size() == 1 &&
                      ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
  // Setting bit 0x20 folds upper case to lower, so 'c' and 'C' both become 99 - 96 = 3. Ctrl with
  // a key that is not a letter leaves its character as it was.
  if (mods.ctrl && letter) key->ch = static_cast<uint8_t>((name[0] | 0x20) - kControlBase);
  // This comes after the Ctrl step so that Ctrl and Alt together also give character 0; the scan
  // code still tells which key it was.
  if (mods.alt) key->ch = 0;
  return key;
}

}  // namespace pc
