// The key-script reader on its own: what each line becomes, comments after a line, the
// longest wait a line may ask for, and the message that names a bad line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/pc/keys.h"
#include "hosts/headless/headless.h"

namespace {

using headless::Action;

// The actions of a script as short words, so that a case reads as one line.
std::string Describe(const std::vector<Action>& actions) {
  std::string out;
  for (const Action& a : actions) {
    if (!out.empty()) out += ' ';
    switch (a.type) {
      case Action::Type::kWaitInput:
        out += "wait";
        break;
      case Action::Type::kAdvance:
        // Both `frames` and `ms` lines become a wait in ticks, so the expected texts convert with
        // pc::Frames and pc::Ms.
        out += "+" + std::to_string(a.ticks);
        break;
      case Action::Type::kPress:
        out += "down" + std::to_string(a.key.scan);
        break;
      case Action::Type::kRelease:
        out += "up" + std::to_string(a.key.scan);
        break;
      case Action::Type::kBreak:
        out += "break";
        break;
      case Action::Type::kDump:
        out += "dump:" + a.name;
        break;
    }
    // The script line an action came from, counted from 1. The three actions of a `tap` (press,
    // wait, release) carry the same number.
    out += "@" + std::to_string(a.line);
  }
  return out;
}

TEST(KeyScript, LinesWithCommentsAfterThem) {
  // Scan codes are looked up by name, so the cases below hold no keyboard numbers of their own.
  const std::string hash = std::to_string(pc::KeyByName("#")->scan);
  const std::string enter = std::to_string(pc::KeyByName("Enter")->scan);
  // A # starts a comment at the beginning of a line or after a blank or tab, but the first word
  // after `tap` is the key even when it is # itself. Comment lines and blank lines give no action
  // yet still count, and a carriage return before the line end is ignored.
  const struct {
    const char* script;
    std::string actions;
  } kCases[] = {
      {"# a whole line\n\n   # indented\n", ""},
      {"wait-input # the menu\n", "wait@1"},
      {"wait-input\t#tab then comment\n", "wait@1"},
      {"break   # stop it\n", "break@1"},
      {"press Enter   # to the menu\r\n", "down" + enter + "@1"},
      {"tap #\n", "down" + hash + "@1 +" + std::to_string(pc::Frames(1)) + "@1 up" + hash + "@1"},
      {"tap #  # the hash key itself\n",
       "down" + hash + "@1 +" + std::to_string(pc::Frames(1)) + "@1 up" + hash + "@1"},
      {"frames 3 # a little\nms 2\t# a tab before it\n",
       "+" + std::to_string(pc::Frames(3)) + "@1 +" + std::to_string(pc::Ms(2)) + "@2"},
      {"dump here # a look\n", "dump:here@1"},
  };
  for (const auto& c : kCases) {
    std::string error;
    const auto actions = headless::ParseScript(c.script, error);
    // This has to be an ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(actions) << c.script << ": " << error;
    EXPECT_EQ(Describe(*actions), c.actions) << c.script;
  }
}

TEST(KeyScript, WaitsUpToADayOfDisplayTime) {
  // A day is 86,400,000 ms; at 70.086 frames a second that is 6,055,483 whole frames.
  const struct {
    // Each unit is tried at its limit and one above it. The twenty-digit number does not fit in 64
    // bits and must be refused, not wrapped into a small wait. Zero is a valid wait.
    const char* script;
    bool ok;
  } kCases[] = {
      {"ms 86400000\n", true},       {"ms 86400001\n", false},
      {"frames 6055483\n", true},    {"frames 6055484\n", false},
      {"frames 100000000\n", false}, {"ms 99999999999999999999\n", false},
      {"frames 0\n", true},
  };
  for (const auto& c : kCases) {
    std::string error;
    const auto actions = headless::ParseScript(std::string("wait-input\n") + c.script, error);
    EXPECT_EQ(actions.has_value(), c.ok) << c.script << ": " << error;
    if (!c.ok) {
      EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
  }
  std::string error;
  // The limit in the message is given in the unit the line used, here frames.
  EXPECT_FALSE(headless::ParseScript("frames 6055484\n", error));
  EXPECT_EQ(error,
            "line 1: more than a day of display time (at most 6055483 frames): frames 6055484");
}

TEST(KeyScript, BadLinesAreNamedWithTheReason) {
  // A message has the line number, the reason and then the whole line as written, its comment
  // included. In `tap # to the menu` the # is taken as the key, so the words after it are surplus.
  // In `Enter#menu` no blank precedes the #, so it belongs to the key's name.
  const struct {
    const char* script;
    const char* error;
  } kCases[] = {
      {"wait-input now\n", "line 1: 'wait-input' takes no argument: wait-input now"},
      {"\nbreak it # why\n", "line 2: 'break' takes no argument: break it # why"},
      {"tap # to the menu\n",
       "line 1: unexpected 'to the menu' after the argument (a comment starts with #): "
       "tap # to the menu"},
      {"tap Enter now\n",
       "line 1: unexpected 'now' after the argument (a comment starts with #): tap Enter now"},
      {"tap Enter#menu\n", "line 1: unknown key 'Enter#menu': tap Enter#menu"},
      {"frames 10#x\n", "line 1: expected a whole number: frames 10#x"},
      {"tap\n", "line 1: unknown key '': tap"},
      {"jump Down # no such verb\n", "line 1: unknown command 'jump': jump Down # no such verb"},
  };
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_FALSE(headless::ParseScript(c.script, error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
}

}  // namespace
