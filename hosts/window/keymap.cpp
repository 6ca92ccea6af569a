// SDL scan codes to PC keys, by way of the key names of console/pc/keys.h.
#include "hosts/window/keymap.h"

#include <SDL_scancode.h>

#include <string_view>

#include "console/pc/keys.h"

namespace window {

namespace {

// A key's name without and with Shift, as the key scripts spell them.
struct Named {
  SDL_Scancode scancode;
  std::string_view plain;
  std::string_view shifted;
};

constexpr Named kNamed[] = {
    {SDL_SCANCODE_UP, "Up", "Up"},
    {SDL_SCANCODE_DOWN, "Down", "Down"},
    {SDL_SCANCODE_LEFT, "Left", "Left"},
    {SDL_SCANCODE_RIGHT, "Right", "Right"},
    {SDL_SCANCODE_PAGEUP, "PgUp", "PgUp"},
    {SDL_SCANCODE_PAGEDOWN, "PgDn", "PgDn"},
    {SDL_SCANCODE_HOME, "Home", "Home"},
    {SDL_SCANCODE_END, "End", "End"},
    {SDL_SCANCODE_INSERT, "Insert", "Insert"},
    {SDL_SCANCODE_RETURN, "Enter", "Enter"},
    {SDL_SCANCODE_KP_ENTER, "Enter", "Enter"},
    {SDL_SCANCODE_ESCAPE, "Esc", "Esc"},
    {SDL_SCANCODE_SPACE, "Space", "Space"},
    {SDL_SCANCODE_TAB, "Tab", "Tab"},
    {SDL_SCANCODE_BACKSPACE, "Backspace", "Backspace"},
    {SDL_SCANCODE_F1, "F1", "F1"},
    {SDL_SCANCODE_F2, "F2", "F2"},
    {SDL_SCANCODE_F3, "F3", "F3"},
    {SDL_SCANCODE_F4, "F4", "F4"},
    {SDL_SCANCODE_F5, "F5", "F5"},
    {SDL_SCANCODE_F6, "F6", "F6"},
    {SDL_SCANCODE_F7, "F7", "F7"},
    {SDL_SCANCODE_F8, "F8", "F8"},
    {SDL_SCANCODE_F9, "F9", "F9"},
    {SDL_SCANCODE_F10, "F10", "F10"},
    {SDL_SCANCODE_F12, "F12", "F12"},
    {SDL_SCANCODE_1, "1", "!"},
    {SDL_SCANCODE_2, "2", "@"},
    {SDL_SCANCODE_3, "3", "#"},
    {SDL_SCANCODE_4, "4", "$"},
    {SDL_SCANCODE_5, "5", "%"},
    {SDL_SCANCODE_6, "6", "^"},
    {SDL_SCANCODE_7, "7", "&"},
    {SDL_SCANCODE_8, "8", "*"},
    {SDL_SCANCODE_9, "9", "("},
    {SDL_SCANCODE_0, "0", ")"},
    {SDL_SCANCODE_MINUS, "-", "_"},
    {SDL_SCANCODE_EQUALS, "=", "+"},
    {SDL_SCANCODE_LEFTBRACKET, "[", "{"},
    {SDL_SCANCODE_RIGHTBRACKET, "]", "}"},
    {SDL_SCANCODE_SEMICOLON, ";", ":"},
    {SDL_SCANCODE_APOSTROPHE, "'", "\""},
    {SDL_SCANCODE_GRAVE, "`", "~"},
    {SDL_SCANCODE_BACKSLASH, "\\", "|"},
    {SDL_SCANCODE_COMMA, ",", "<"},
    {SDL_SCANCODE_PERIOD, ".", ">"},
    {SDL_SCANCODE_SLASH, "/", "?"},
    {SDL_SCANCODE_KP_PERIOD, ".", "."},
    {SDL_SCANCODE_KP_5, "5", "5"},
};

// The keypad's digit keys: a digit with Num Lock on, the cursor key printed under it without.
struct Keypad {
  SDL_Scancode scancode;
  std::string_view digit;
  std::string_view key;
};

constexpr Keypad kKeypad[] = {
    {SDL_SCANCODE_KP_0, "0", "Insert"}, {SDL_SCANCODE_KP_1, "1", "End"},
    {SDL_SCANCODE_KP_2, "2", "Down"},   {SDL_SCANCODE_KP_3, "3", "PgDn"},
    {SDL_SCANCODE_KP_4, "4", "Left"},   {SDL_SCANCODE_KP_6, "6", "Right"},
    {SDL_SCANCODE_KP_7, "7", "Home"},   {SDL_SCANCODE_KP_8, "8", "Up"},
    {SDL_SCANCODE_KP_9, "9", "PgUp"},
};

constexpr uint8_t kControlBase = 'a' - 1;  // Ctrl+A types 1, Ctrl+Z 26

}  // namespace

HostKey HostKeyFor(int scancode, KeyMods mods) {
  if (scancode == SDL_SCANCODE_F11) return HostKey::kFullScreen;
  if (mods.alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER)) {
    return HostKey::kFullScreen;
  }
  if (mods.ctrl && scancode == SDL_SCANCODE_C) return HostKey::kBreak;
  return HostKey::kNone;
}

std::optional<pc::KeyStroke> KeyForScancode(int scancode, KeyMods mods) {
  std::optional<pc::KeyStroke> key;
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    const char letter = static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
    key = pc::KeyForChar(static_cast<uint8_t>(mods.shift ? letter - 'a' + 'A' : letter));
    if (mods.ctrl) key->ch = static_cast<uint8_t>(letter - kControlBase);
  } else {
    for (const Keypad& k : kKeypad) {
      if (k.scancode == scancode) key = pc::KeyByName(mods.numLock ? k.digit : k.key);
    }
    for (const Named& n : kNamed) {
      if (n.scancode == scancode) key = pc::KeyByName(mods.shift ? n.shifted : n.plain);
    }
  }
  if (key && mods.alt) key->ch = 0;
  return key;
}

}  // namespace window
