// The window's keyboard: every key the magazine reacts to, with and without the modifiers,
// comes out as the key script's key of the same name, whatever the layout; the window's own
// keys stay with the window.
#include "hosts/window/keymap.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <string>

#include "console/pc/hardware.h"
#include "console/pc/keys.h"

namespace {

using window::HostKey;
using window::KeyMods;

// Designated initialisers set one flag each and leave the others at their defaults, so no case
// here holds two modifiers at once.
constexpr KeyMods kPlain{};
constexpr KeyMods kShift{.shift = true};
constexpr KeyMods kCtrl{.ctrl = true};
constexpr KeyMods kAlt{.alt = true};
constexpr KeyMods kNumLock{.numLock = true};

TEST(WindowKeymap, KeysComeOutAsTheScriptsKeysOfTheSameName) {
  struct Case {
    SDL_Scancode scancode;
    KeyMods mods;
    std::string name;  // the key script's name for the key it must send
  };
  // Shift picks another character on letter, digit and sign keys (1 becomes "!"), but Down stays
  // Down. The keypad depends on Num Lock instead: KP_8 is Up without it and the digit 8 with it.
  const Case cases[] = {
      {SDL_SCANCODE_UP, kPlain, "Up"},        {SDL_SCANCODE_DOWN, kShift, "Down"},
      {SDL_SCANCODE_PAGEUP, kPlain, "PgUp"},  {SDL_SCANCODE_PAGEDOWN, kPlain, "PgDn"},
      {SDL_SCANCODE_LEFT, kPlain, "Left"},    {SDL_SCANCODE_RIGHT, kPlain, "Right"},
      {SDL_SCANCODE_RETURN, kPlain, "Enter"}, {SDL_SCANCODE_KP_ENTER, kPlain, "Enter"},
      {SDL_SCANCODE_ESCAPE, kPlain, "Esc"},   {SDL_SCANCODE_SPACE, kPlain, "Space"},
      {SDL_SCANCODE_F1, kPlain, "F1"},        {SDL_SCANCODE_F12, kPlain, "F12"},
      {SDL_SCANCODE_A, kPlain, "a"},          {SDL_SCANCODE_Q, kShift, "Q"},
      {SDL_SCANCODE_1, kPlain, "1"},          {SDL_SCANCODE_1, kShift, "!"},
      {SDL_SCANCODE_SLASH, kShift, "?"},      {SDL_SCANCODE_APOSTROPHE, kShift, "\""},
      {SDL_SCANCODE_KP_8, kPlain, "Up"},      {SDL_SCANCODE_KP_8, kNumLock, "8"},
      {SDL_SCANCODE_KP_3, kPlain, "PgDn"},
  };
  for (const Case& c : cases) {
    const std::optional<pc::KeyStroke> got = window::KeyForScancode(c.scancode, c.mods);
    const std::optional<pc::KeyStroke> want = pc::KeyByName(c.name);
    // Both optionals are checked before they are read. A name the script does not know stops the
    // test here, as a mistake in the table rather than in the key map.
    ASSERT_TRUE(want) << c.name;
    ASSERT_TRUE(got) << SDL_GetScancodeName(c.scancode) << " -> " << c.name;
    // Scan code and character must both match: arrows and function keys are told apart by scan
    // code, while "1" and "!" share a key and differ in the character.
    EXPECT_EQ(got->scan, want->scan) << c.name;
    EXPECT_EQ(got->ch, want->ch) << c.name;
  }
}

TEST(WindowKeymap, ControlAndAltChangeTheCharacterOnly) {
  const auto ctrlA = window::KeyForScancode(SDL_SCANCODE_A, kCtrl);
  ASSERT_TRUE(ctrlA);
  EXPECT_EQ(ctrlA->scan, pc::KeyByName("a")->scan);
  // Ctrl turns a letter into its place in the alphabet, so A gives 1, while the scan code stays
  // that of the plain key.
  EXPECT_EQ(ctrlA->ch, 1);
  const auto altX = window::KeyForScancode(SDL_SCANCODE_X, kAlt);
  ASSERT_TRUE(altX);
  EXPECT_EQ(altX->scan, pc::KeyByName("x")->scan);
  // With Alt the character is 0, which leaves the scan code alone to say which key it was.
  EXPECT_EQ(altX->ch, 0);
}

TEST(WindowKeymap, KeysThePcHasNoUseForSendNothing) {
  for (SDL_Scancode s : {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RALT,
                         SDL_SCANCODE_LGUI, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_MUTE}) {
    // An empty result means no keystroke at all, unlike Alt+X above, which is a keystroke whose
    // character is 0.
    EXPECT_FALSE(window::KeyForScancode(s, kPlain)) << SDL_GetScancodeName(s);
  }
}

TEST(WindowKeymap, TheWindowKeepsFullScreenAndBreakForItself) {
  struct Case {
    SDL_Scancode scancode;
    KeyMods mods;
    HostKey want;
  };
  // F11 counts with or without Shift, but either Enter needs Alt and C needs Ctrl. The kNone rows
  // check that the same keys without their modifier are not claimed by the window.
  const Case cases[] = {
      {SDL_SCANCODE_F11, kPlain, HostKey::kFullScreen},
      {SDL_SCANCODE_F11, kShift, HostKey::kFullScreen},
      {SDL_SCANCODE_RETURN, kAlt, HostKey::kFullScreen},
      {SDL_SCANCODE_KP_ENTER, kAlt, HostKey::kFullScreen},
      {SDL_SCANCODE_RETURN, kPlain, HostKey::kNone},
      {SDL_SCANCODE_C, kCtrl, HostKey::kBreak},
      {SDL_SCANCODE_C, kPlain, HostKey::kNone},
      {SDL_SCANCODE_F10, kPlain, HostKey::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window::HostKeyFor(c.scancode, c.mods), c.want) << SDL_GetScancodeName(c.scancode);
  }
}

}  // namespace
