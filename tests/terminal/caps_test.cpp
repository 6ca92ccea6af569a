// The terminal's capabilities: what the terminfo database says of the terminals people have,
// and the colour mode chosen from it, COLORTERM and the terminal's own answers.
#include "hosts/terminal/caps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/issue_builder.h"
#include "tests/terminal/pane.h"

namespace {

using terminal::Answers;
using terminal::ColorMode;
using terminal::Place;
using terminal::TermInfo;

// A name the database lacks comes back as not found yet able to address the cursor, unlike "dumb",
// which is found and cannot. The two must stay distinct, since the last test refuses one and
// accepts the other. A colour count of -1 means that none is known.
TEST(TerminalCaps, TheDatabaseDescribesTheCommonTerminals) {
  const struct {
    const char* term;
    bool found, addressesCursor;
    int colors;
    bool direct, bce;
  } kCases[] = {
      {"xterm-256color", true, true, 256, false, true},
      {"xterm", true, true, 8, false, true},
      {"screen", true, true, 8, false, false},
      {"dumb", true, false, -1, false, false},
      {"no-such-terminal-here", false, true, -1, false, false},
      {"", false, true, -1, false, false},
  };
  for (const auto& c : kCases) {
    const TermInfo info = terminal::ReadTermInfo(c.term);
    EXPECT_EQ(info.found, c.found) << c.term;
    EXPECT_EQ(info.addressesCursor, c.addressesCursor) << c.term;
    EXPECT_EQ(info.colors, c.colors) << c.term;
    EXPECT_EQ(info.directColor, c.direct) << c.term;
    EXPECT_EQ(info.backColorErase, c.bce) << c.term;
  }
}

// A direct-colour entry, compiled into a database of the test's own.
TEST(TerminalCaps, TheRgbFlagOrSixteenMillionColoursMeanDirectColour) {
  int status = -1;
  e2e::Capture("command -v tic >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "tic is not installed";
  testing_support::TempDir dir;
  // Each entry isolates one sign of direct colour: movra-rgb claims only 8 colours, so the flag
  // alone must decide, and movra-16m has no flag, so its count of 0x1000000 (16,777,216) must.
  std::ofstream(dir.path() / "direct.src")
      << "movra-rgb|a direct-colour terminal,\n\tRGB, bce, colors#8, cup=\\E[%i%p1%d;%p2%dH,\n"
         "movra-16m|another,\n\tcolors#0x1000000, cup=\\E[%i%p1%d;%p2%dH,\n";
  // RGB is not a standard terminfo capability, and without -x tic would not keep it in the
  // compiled entry.
  e2e::Capture("tic -x -o " + e2e::Quote(dir.path().string()) + " " +
                   e2e::Quote((dir.path() / "direct.src").string()) + " 2>&1",
               &status);
  ASSERT_EQ(status, 0);
  const char* saved = std::getenv("TERMINFO");
  // The value is copied because setenv may invalidate the pointer from getenv; after that the
  // pointer is only tested for null.
  const std::string savedValue = saved ? saved : "";
  setenv("TERMINFO", dir.path().c_str(), 1);
  // Both entries are read while TERMINFO names the temporary folder, and the environment is put
  // back before the checks, so that later tests find the usual database.
  const TermInfo rgb = terminal::ReadTermInfo("movra-rgb");
  const TermInfo many = terminal::ReadTermInfo("movra-16m");
  if (saved) {
    setenv("TERMINFO", savedValue.c_str(), 1);
  } else {
    // A variable that was absent is removed again, which is not the same as leaving it set to
    // nothing.
    unsetenv("TERMINFO");
  }
  EXPECT_TRUE(rgb.found);
  EXPECT_TRUE(rgb.directColor);
  EXPECT_TRUE(rgb.backColorErase);
  EXPECT_TRUE(many.directColor);
}

TEST(TerminalCaps, ColourModeFromEverySource) {
  // The fields run found, addressesCursor, colors, directColor, backColorErase. The cases below
  // also fix which source wins: an RGB answer lifts even an 8-colour entry to true colour, a
  // palette answer is preferred to the 256 indexed colours, and being inside tmux outranks both
  // the 8-colour entry and the palette answer.
  const TermInfo x256{true, true, 256, false, true};
  const TermInfo x8{true, true, 8, false, true};
  const TermInfo direct{true, true, 256, true, true};
  // Left at its defaults, this stands for a name that was not found. It is expected to give
  // indexed colour, whereas mono, found but without colours, falls to the 16 ANSI ones.
  const TermInfo unknown{};
  const TermInfo mono{true, true, -1, false, false};
  const struct {
    const char* what;
    TermInfo info;
    Place place;
    Answers answers;
    ColorMode want;
  } kCases[] = {
      {"xterm-256color", x256, {}, {}, ColorMode::kIndexed},
      {"xterm-256color, COLORTERM=truecolor",
       x256,
       {false, "truecolor"},
       {},
       ColorMode::kTrueColor},
      {"xterm-256color, COLORTERM=24bit", x256, {false, "24bit"}, {}, ColorMode::kTrueColor},
      {"COLORTERM of another kind", x256, {false, "yes"}, {}, ColorMode::kIndexed},
      {"the RGB flag", direct, {}, {}, ColorMode::kTrueColor},
      {"the terminal answers RGB", x256, {}, {true, false}, ColorMode::kTrueColor},
      {"screen: 8 colours", x8, {}, {}, ColorMode::kAnsi16},
      {"no colours at all", mono, {}, {}, ColorMode::kAnsi16},
      {"8 colours but the terminal says RGB", x8, {}, {true, false}, ColorMode::kTrueColor},
      {"a name the database lacks", unknown, {}, {}, ColorMode::kIndexed},
      {"inside tmux", x8, {true, nullptr}, {}, ColorMode::kTrueColor},
      {"palette answers", x256, {}, {false, true}, ColorMode::kPalette},
      {"palette answers inside tmux", x256, {true, nullptr}, {false, true}, ColorMode::kTrueColor},
  };
  for (const auto& c : kCases) {
    // The case's description is printed on failure, since several cases share the same TermInfo
    // and differ only in place or answers.
    EXPECT_EQ(terminal::ChooseColorMode(c.info, c.place, c.answers), c.want) << c.what;
  }
}

TEST(TerminalCaps, OnlyATerminalThatCannotMoveItsCursorIsRefused) {
  EXPECT_NE(terminal::RefusalFor(terminal::ReadTermInfo("dumb"), "dumb").find("TERM=dumb"),
            std::string::npos);
  EXPECT_EQ(terminal::RefusalFor(terminal::ReadTermInfo("xterm"), "xterm"), "");
  // The name is the user's to set: its controls are quoted, never written to the terminal.
  EXPECT_NE(terminal::RefusalFor(terminal::ReadTermInfo("dumb"), "dumb\x1b[2J\x9b")
                .find("(TERM=dumb\\e[2J\\x9B)"),
            std::string::npos);
  EXPECT_EQ(terminal::RefusalFor(terminal::ReadTermInfo("nonesuch"), "nonesuch"), "");
}

}  // namespace
