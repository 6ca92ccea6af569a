// Browser key codes to PC keys, through the key names and the US layout of console/pc/keys.
#include "hosts/web/keymap.h"

#include <array>

#include "console/pc/keys.h"

namespace web {

namespace {

// The keys that have a name. Tab is left out on purpose: it stays the page's key for moving
// between its controls.
struct NamedCode {
  std::string_view code;  // KeyboardEvent.code
  std::string_view name;  // the key's name in console/pc/keys.h
};

constexpr std::array<NamedCode, 26> kNamedCodes = {{
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"PageUp", "PgUp"},
    {"PageDown", "PgDn"},
    {"Home", "Home"},
    {"End", "End"},
    {"Enter", "Enter"},
    {"NumpadEnter", "Enter"},
    {"Escape", "Esc"},
    {"Space", "Space"},
    {"Backspace", "Backspace"},
    {"Insert", "Insert"},
    {"F1", "F1"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
    {"F11", "F11"},
    {"F12", "F12"},
}};

// The digit and punctuation keys of the US layout: their code, and the characters they type without
// and with Shift.
struct CharCode {
  std::string_view code;
  char plain;
  char shifted;
};

constexpr std::array<CharCode, 21> kCharCodes = {{
    {"Digit1", '1', '!'},      {"Digit2", '2', '@'},       {"Digit3", '3', '#'},
    {"Digit4", '4', '$'},      {"Digit5", '5', '%'},       {"Digit6", '6', '^'},
    {"Digit7", '7', '&'},      {"Digit8", '8', '*'},       {"Digit9", '9', '('},
    {"Digit0", '0', ')'},      {"Minus", '-', '_'},        {"Equal", '=', '+'},
    {"BracketLeft", '[', '{'}, {"BracketRight", ']', '}'}, {"Semicolon", ';', ':'},
    {"Quote", '\'', '"'},      {"Backquote", '`', '~'},    {"Backslash", '\\', '|'},
    {"Comma", ',', '<'},       {"Period", '.', '>'},       {"Slash", '/', '?'},
}};

}  // namespace

std::optional<pc::KeyStroke> KeyForCode(std::string_view code, bool shift) {
  for (const NamedCode& n : kNamedCodes) {
    if (n.code == code) return pc::KeyByName(n.name);
  }
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    const char letter = shift ? code[3] : static_cast<char>(code[3] - 'A' + 'a');
    return pc::KeyForChar(static_cast<uint8_t>(letter));
  }
  for (const CharCode& c : kCharCodes) {
    if (c.code == code) return pc::KeyForChar(static_cast<uint8_t>(shift ? c.shifted : c.plain));
  }
  return std::nullopt;
}

}  // namespace web
