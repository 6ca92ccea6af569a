// The one keyboard table through every host's map: the same key, with the same modifiers,
// sends the key the scripts name in the window (SDL scan codes), the page (KeyboardEvent
// codes) and the terminal (the bytes a terminal sends); the numeric keypad and F11 behave
// the same in the window and the page.
#include "hosts/web/keymap.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>

#include "console/pc/keys.h"
#include "hosts/terminal/keyboard.h"
#include "hosts/window/keymap.h"

namespace {

using realtime::HostKey;

constexpr pc::KeyMods kPlain{};
constexpr pc::KeyMods kShift{.shift = true};
constexpr pc::KeyMods kCtrl{.ctrl = true};
constexpr pc::KeyMods kAlt{.alt = true};
constexpr pc::KeyMods kNumLock{.numLock = true};

struct Case {
  SDL_Scancode scancode;
  const char* code;      // KeyboardEvent.code
  const char* terminal;  // what a terminal sends, or nullptr where it cannot tell the key
  pc::KeyMods mods;
  const char* name;  // the key script's name for the key it must send, nullptr for none
  int ch;            // the character it types, -1 for the named key's own
};

const Case kCases[] = {
    {SDL_SCANCODE_UP, "ArrowUp", "\x1b[A", kPlain, "Up", -1},
    {SDL_SCANCODE_DOWN, "ArrowDown", "\x1b[B", kPlain, "Down", -1},
    {SDL_SCANCODE_DOWN, "ArrowDown", "\x1b[1;2B", kShift, "Down", -1},
    {SDL_SCANCODE_LEFT, "ArrowLeft", "\x1b[D", kPlain, "Left", -1},
    {SDL_SCANCODE_RIGHT, "ArrowRight", "\x1b[C", kPlain, "Right", -1},
    {SDL_SCANCODE_PAGEUP, "PageUp", "\x1b[5~", kPlain, "PgUp", -1},
    {SDL_SCANCODE_PAGEDOWN, "PageDown", "\x1b[6~", kPlain, "PgDn", -1},
    {SDL_SCANCODE_HOME, "Home", "\x1b[H", kPlain, "Home", -1},
    {SDL_SCANCODE_END, "End", "\x1b[F", kPlain, "End", -1},
    {SDL_SCANCODE_INSERT, "Insert", "\x1b[2~", kPlain, "Insert", -1},
    {SDL_SCANCODE_RETURN, "Enter", "\r", kPlain, "Enter", -1},
    {SDL_SCANCODE_ESCAPE, "Escape", nullptr, kPlain, "Esc", -1},
    {SDL_SCANCODE_SPACE, "Space", " ", kPlain, "Space", -1},
    {SDL_SCANCODE_BACKSPACE, "Backspace", "\x7f", kPlain, "Backspace", -1},
    {SDL_SCANCODE_F1, "F1", "\x1bOP", kPlain, "F1", -1},
    {SDL_SCANCODE_F10, "F10", "\x1b[21~", kPlain, "F10", -1},
    {SDL_SCANCODE_F12, "F12", "\x1b[24~", kPlain, "F12", -1},
    {SDL_SCANCODE_A, "KeyA", "a", kPlain, "a", -1},
    {SDL_SCANCODE_Q, "KeyQ", "Q", kShift, "Q", -1},
    {SDL_SCANCODE_A, "KeyA", "\x01", kCtrl, "a", 1},
    {SDL_SCANCODE_1, "Digit1", "1", kPlain, "1", -1},
    {SDL_SCANCODE_1, "Digit1", "!", kShift, "!", -1},
    {SDL_SCANCODE_0, "Digit0", ")", kShift, ")", -1},
    {SDL_SCANCODE_SLASH, "Slash", "?", kShift, "?", -1},
    {SDL_SCANCODE_APOSTROPHE, "Quote", "\"", kShift, "\"", -1},
    {SDL_SCANCODE_GRAVE, "Backquote", "`", kPlain, "`", -1},
    // The numeric keypad: the cursor keys printed on it, its digits with Num Lock on.
    {SDL_SCANCODE_KP_ENTER, "NumpadEnter", nullptr, kPlain, "Enter", -1},
    {SDL_SCANCODE_KP_8, "Numpad8", nullptr, kPlain, "Up", -1},
    {SDL_SCANCODE_KP_8, "Numpad8", nullptr, kNumLock, "8", -1},
    {SDL_SCANCODE_KP_3, "Numpad3", nullptr, kPlain, "PgDn", -1},
    {SDL_SCANCODE_KP_3, "Numpad3", nullptr, kNumLock, "3", -1},
    {SDL_SCANCODE_KP_0, "Numpad0", nullptr, kPlain, "Insert", -1},
    {SDL_SCANCODE_KP_5, "Numpad5", nullptr, kPlain, "5", -1},
    {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal", nullptr, kNumLock, ".", -1},
    // Keys the magazine's keyboard has no use for.
    {SDL_SCANCODE_LSHIFT, "ShiftLeft", nullptr, kShift, nullptr, 0},
    {SDL_SCANCODE_LGUI, "MetaLeft", nullptr, kPlain, nullptr, 0},
    {SDL_SCANCODE_CAPSLOCK, "CapsLock", nullptr, kPlain, nullptr, 0},
};

TEST(Keymaps, EveryHostSendsTheScriptsKeyOfTheSameName) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.code) + (c.mods.shift ? "+Shift" : "") +
                 (c.mods.ctrl ? "+Ctrl" : "") + (c.mods.numLock ? "+NumLock" : ""));
    const std::optional<pc::KeyStroke> window = window::KeyForScancode(c.scancode, c.mods);
    const std::optional<pc::KeyStroke> page = web::KeyForCode(c.code, c.mods);
    if (c.name == nullptr) {
      EXPECT_FALSE(window.has_value());
      EXPECT_FALSE(page.has_value());
      continue;
    }
    const std::optional<pc::KeyStroke> want = pc::KeyByName(c.name);
    ASSERT_TRUE(want.has_value());
    const uint8_t ch = c.ch >= 0 ? static_cast<uint8_t>(c.ch) : want->ch;
    ASSERT_TRUE(window.has_value()) << "the window";
    ASSERT_TRUE(page.has_value()) << "the page";
    EXPECT_EQ(window->scan, want->scan);
    EXPECT_EQ(window->ch, ch);
    EXPECT_EQ(page->scan, want->scan);
    EXPECT_EQ(page->ch, ch);
    if (c.terminal != nullptr) {
      terminal::KeyDecoder decoder;
      std::vector<terminal::Input> in;
      decoder.Feed(c.terminal, 0, in);
      decoder.Flush(pc::kForever / 2, in);
      ASSERT_EQ(in.size(), 1u) << "the terminal";
      EXPECT_EQ(in[0].key.scan, want->scan) << "the terminal";
      EXPECT_EQ(in[0].key.ch, ch) << "the terminal";
    }
    // What the table gives, the scripts' name gives back.
    EXPECT_EQ(pc::KeyByName(pc::KeyName(*window))->scan, want->scan);
  }
}

TEST(Keymaps, AltTypesNoCharacter) {
  EXPECT_EQ(window::KeyForScancode(SDL_SCANCODE_X, kAlt)->ch, 0);
  EXPECT_EQ(web::KeyForCode("KeyX", kAlt)->ch, 0);
  EXPECT_EQ(window::KeyForScancode(SDL_SCANCODE_X, kAlt)->scan, pc::KeyByName("x")->scan);
}

// F11 and Alt+Enter are full screen, never the program's, in the window and the page alike;
// Tab stays the page's own for moving between its controls.
TEST(Keymaps, TheHostsKeepTheirOwnKeysAlike) {
  const struct {
    SDL_Scancode scancode;
    const char* code;
    pc::KeyMods mods;
    HostKey want;
  } cases[] = {
      {SDL_SCANCODE_F11, "F11", kPlain, HostKey::kFullScreen},
      {SDL_SCANCODE_F11, "F11", kShift, HostKey::kFullScreen},
      {SDL_SCANCODE_RETURN, "Enter", kAlt, HostKey::kFullScreen},
      {SDL_SCANCODE_KP_ENTER, "NumpadEnter", kAlt, HostKey::kFullScreen},
      {SDL_SCANCODE_RETURN, "Enter", kPlain, HostKey::kNone},
      {SDL_SCANCODE_C, "KeyC", kCtrl, HostKey::kBreak},
      {SDL_SCANCODE_C, "KeyC", kPlain, HostKey::kNone},
      {SDL_SCANCODE_F10, "F10", kPlain, HostKey::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window::HostKeyFor(c.scancode, c.mods), c.want) << c.code;
    EXPECT_EQ(web::HostKeyFor(c.code, c.mods), c.want) << c.code;
  }
  EXPECT_FALSE(web::KeyForCode("Tab", kPlain).has_value());
  EXPECT_TRUE(window::KeyForScancode(SDL_SCANCODE_TAB, kPlain).has_value());
}

// Every place of the table has the usage its code names (as SDL numbers them), and every
// name it gives is one the scripts know.
TEST(Keymaps, TheTableIsWholeAndConsistent) {
  for (const pc::KeyPlace& p : pc::KeyPlaces()) {
    EXPECT_EQ(pc::PlaceByUsage(p.usage), &p) << p.code;
    EXPECT_EQ(pc::PlaceByCode(p.code), &p) << p.code;
    for (std::string_view name : {p.plain, p.shifted, p.numLock}) {
      if (!name.empty()) {
        EXPECT_TRUE(pc::KeyByName(name).has_value()) << p.code << " " << name;
      }
    }
  }
  for (std::string_view name : pc::KeyNames()) {
    EXPECT_EQ(pc::KeyName(*pc::KeyByName(name)), name);
  }
}

}  // namespace
