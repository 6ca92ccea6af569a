// The page's keys: each browser key code sends the PC key the scripts and the other hosts
// send for it, with the character Shift gives it on a US keyboard; keys the magazine has no
// use for (and Tab, which moves between the page's controls) send nothing.
#include "hosts/web/keymap.h"

#include <gtest/gtest.h>

#include "console/pc/keys.h"

namespace {

struct Case {
  const char* code;
  bool shift;
  const char* name;  // the key's name in the scripts, or nullptr for no key
  uint8_t ch;        // the character it types
};

TEST(KeyForCode, CodesToPcKeys) {
  const Case cases[] = {
      {"ArrowUp", false, "Up", 0},
      {"ArrowDown", false, "Down", 0},
      {"ArrowLeft", false, "Left", 0},
      {"ArrowRight", false, "Right", 0},
      {"PageUp", false, "PgUp", 0},
      {"PageDown", false, "PgDn", 0},
      {"Home", false, "Home", 0},
      {"End", false, "End", 0},
      {"Enter", false, "Enter", 13},
      {"NumpadEnter", false, "Enter", 13},
      {"Escape", false, "Esc", 27},
      {"Space", false, "Space", ' '},
      {"Backspace", false, "Backspace", 8},
      {"F1", false, "F1", 0},
      {"F12", false, "F12", 0},
      {"KeyA", false, "a", 'a'},
      {"KeyA", true, "a", 'A'},
      {"KeyZ", false, "z", 'z'},
      {"Digit1", false, "1", '1'},
      {"Digit1", true, "1", '!'},
      {"Digit0", true, "0", ')'},
      {"Slash", true, "/", '?'},
      {"Quote", true, "'", '"'},
      {"Backquote", false, "`", '`'},
      {"Tab", false, nullptr, 0},
      {"ShiftLeft", true, nullptr, 0},
      {"MetaLeft", false, nullptr, 0},
      {"Key", false, nullptr, 0},
      {"Keya", false, nullptr, 0},
      {"KeyAB", false, nullptr, 0},
      {"", false, nullptr, 0},
      {"Numpad8", false, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + (c.shift ? " with Shift" : ""));
    const std::optional<pc::KeyStroke> got = web::KeyForCode(c.code, c.shift);
    if (c.name == nullptr) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    const std::optional<pc::KeyStroke> named = pc::KeyByName(c.name);
    ASSERT_TRUE(named.has_value());
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->scan, named->scan);
    EXPECT_EQ(got->ch, c.ch);
  }
}

}  // namespace
