// A --font that names no font file (a FIFO with no writer, a device, a folder, a file larger
// than any console font) is refused with one line naming it and exit status 1 by every program
// that takes --font, at once: nothing waits for a FIFO's writer or reads a device for ever.
// Each program runs under a time limit, so a wait shows as a failure rather than a hung test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/issue_builder.h"
#include "tests/support/run.h"
#include "tests/window/xdisplay.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint64_t kLargestFont = uint64_t{1} << 20;  // what a console font can be at most

struct BadFont {
  std::string what;
  fs::path path;
  std::string says;  // how the message describes it
};

// The bad fonts, made in `dir`, beside an issue and a key script for the programs to find.
std::vector<BadFont> MakeBadFonts(const fs::path& dir) {
  testing_support::WriteIssue(dir, {{"NEWS", "vok", 0, testing_support::NumberedBody(40)}});
  std::ofstream(dir / "tour.keys") << "wait-input\n";
  const fs::path fifo = dir / "font.fifo";
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
  fs::create_directories(dir / "fonts.d");
  const fs::path large = dir / "large.psf";
  std::ofstream(large).put('\x36');
  fs::resize_file(large, kLargestFont + 1);
  return {
      {"a FIFO with no writer", fifo, "FIFO"},
      {"a character device", "/dev/zero", "character device"},
      {"a folder", dir / "fonts.d", "folder"},
      {"a file larger than a console font", large, "too large"},
  };
}

// Checks a program's refusal: exit 1 and one line on standard error, naming the font.
void ExpectRefused(int exit, const std::string& err, const std::string& program,
                   const BadFont& font) {
  EXPECT_EQ(exit, 1) << err;
  EXPECT_EQ(err.rfind(program + ": ", 0), 0u) << err;
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
  EXPECT_NE(err.find(font.path.string()), std::string::npos) << err;
  EXPECT_NE(err.find(font.says), std::string::npos) << err;
}

TEST(FontOption, TheKitRefusesWhatIsNoFontFileAtOnce) {
  const testing_support::TempDir dir, scratch;
  const std::vector<BadFont> fonts = MakeBadFonts(dir.path());
  const std::string kit = MOVRA_BINARY_DIR "/tools/movrakit";
  struct Command {
    std::string name;
    std::vector<std::string> args;
    std::string output;
  };
  const std::vector<Command> commands = {
      {"render", {"--image", "IntroImage"}, "out.png"},
      {"record", {"tour.keys"}, "out.gif"},
  };
  for (const Command& c : commands) {
    for (const BadFont& font : fonts) {
      SCOPED_TRACE(c.name + " with " + font.what);
      // timeout(1) ends a program that waits, with status 124.
      std::vector<std::string> args = {"20", kit, c.name};
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.insert(args.end(), {"--font", font.path.string(), "-o", c.output});
      const testing_support::Ran ran =
          testing_support::RunIn(dir.path(), scratch.path(), "timeout", args);
      ExpectRefused(ran.exit, ran.err, "movrakit " + c.name, font);
      EXPECT_FALSE(fs::exists(dir.path() / c.output));
    }
  }
}

TEST(FontOption, TheWindowRefusesWhatIsNoFontFileBeforeItOpens) {
  window_test::XDisplay x(800, 600);
  if (!x.Up()) GTEST_SKIP() << "no Xvfb (Debian package xvfb) for the window";
  const testing_support::TempDir dir;
  for (const BadFont& font : MakeBadFonts(dir.path())) {
    SCOPED_TRACE(font.what);
    x.Start(dir.path(), {"--font", font.path.string()});
    const std::optional<int> code = x.WaitForExit(20s);
    ASSERT_TRUE(code) << "movra-window still runs";
    ExpectRefused(*code, testing_support::Slurp(dir.path() / "stderr.txt"), "movra-window", font);
    EXPECT_EQ(x.WindowsOfReader(), 0);
  }
}

}  // namespace
