// Every way movra-window ends, under Xvfb: the program's own ends close the window and print
// the closing rows with the program's exit code (0, 255 after Ctrl-Break, the error's number
// after a run-time error); the close button ends at once with 0 and a signal with 128 + its
// number; and a reader who cannot start (no display, no font, no issue, a bad option) gets one
// line on standard error, exit status 1 (2 for the option), and no window. After every ending
// no window of the reader is left on the display.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/media/cli.h"
#include "tests/support/issue_builder.h"
#include "tests/window/replayed.h"
#include "tests/window/xdisplay.h"

namespace {

using namespace window_test;
using testing_support::NumberedBody;

using media_test::Slurp;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Black(const Picture& p) {
  for (uint8_t b : p.rgb) {
    if (b != 0) return false;
  }
  return true;
}

class WindowEndings : public ::testing::Test {
 protected:
  void SetUp() override {
    MEDIA_NEED_FONT();
    if (!x_.Up()) GTEST_SKIP() << "Xvfb cannot start here";
    ASSERT_TRUE(Have("xdotool")) << "xdotool is not installed";
    testing_support::WriteIssue(dir_.path(), {{"NEWS", "vok", 0, NumberedBody(40)}});
  }
  // Starts the reader and waits until its window shows something (the DOS screen).
  unsigned long StartShowing(const std::vector<std::string>& args = {"--scale", "1"}) {
    x_.Start(dir_.path(), args);
    const unsigned long w = x_.FindWindow();
    if (w == 0) return 0;
    bool shown = false;
    x_.GrabUntil(
        w, [](const Picture& p) { return !p.rgb.empty() && !Black(p); }, 10s, shown);
    return shown ? w : 0;
  }
  std::string Out() { return Slurp(dir_.path() / "stdout.txt"); }
  std::string Err() { return Slurp(dir_.path() / "stderr.txt"); }

  XDisplay x_{800, 600};
  testing_support::TempDir dir_;
};

TEST_F(WindowEndings, TheCloseButtonEndsAtOnceWithZero) {
  const unsigned long w = StartShowing();
  ASSERT_NE(w, 0u);
  x_.AskToClose(w);
  const std::optional<int> code = x_.WaitForExit(5s);
  ASSERT_TRUE(code) << "the window did not close";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(Out(), "") << "the program did not end by itself: no closing line";
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(x_.WindowsOfReader(), 0);
}

TEST_F(WindowEndings, SignalsEndAtOnceWith128PlusTheirNumber) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    ASSERT_NE(StartShowing(), 0u);
    x_.Signal(sig);
    const std::optional<int> code = x_.WaitForExit(5s);
    ASSERT_TRUE(code) << "the reader went on";
    EXPECT_EQ(*code, 128 + sig);
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(x_.WindowsOfReader(), 0);
  }
}

TEST_F(WindowEndings, CtrlCIsCtrlBreak) {
  Replayed replay(dir_.path(), dir_.path() / "replay",
                  "wait-input\ndump intro\ntap Enter\nwait-input\ndump menu\nbreak\ntap Esc\n"
                  "wait-input\ndump end\ntap Esc\nwait-input\n");
  ASSERT_TRUE(replay.Ok()) << replay.Error();
  const unsigned long w = StartShowing();
  ASSERT_NE(w, 0u);
  x_.Focus(w);
  // Through the intro to the main menu, Ctrl+C there, Esc to the end scroller and Esc again.
  ASSERT_EQ(WaitToShow(x_, w, replay.Frame("intro"), "intro"), "");
  ASSERT_TRUE(x_.TapUntilChanged(w, "Return", {replay.Frame("intro")}));
  ASSERT_EQ(WaitToShow(x_, w, replay.Frame("menu"), "menu"), "");
  x_.Xdotool("key ctrl+c");
  ASSERT_TRUE(x_.TapUntilChanged(w, "Escape", {replay.Frame("menu")}));
  ASSERT_EQ(WaitToShow(x_, w, replay.Frame("end"), "end"), "");
  ASSERT_TRUE(x_.TapUntilChanged(w, "Escape", {replay.Frame("end")}));
  const std::optional<int> code = x_.WaitForExit(10s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 255);
  EXPECT_EQ(Out(), ">> movra issue number 2\n");
  EXPECT_EQ(x_.WindowsOfReader(), 0);
}

// The window's key log, the Ctrl-Break among its keys, replayed headless: the program ends
// in the same frame with the same closing rows. The last picture the window showed before it
// closed is the display's last frame, the closing line's last fade step.
TEST_F(WindowEndings, TheKeyLogReplaysToTheSameEnd) {
  Replayed replay(dir_.path(), dir_.path() / "replay",
                  "wait-input\ndump intro\ntap Enter\nwait-input\ndump menu\nbreak\ntap Esc\n"
                  "wait-input\ndump end\n");
  ASSERT_TRUE(replay.Ok()) << replay.Error();
  const fs::path log = dir_.path() / "keys.log";
  const unsigned long w = StartShowing({"--scale", "1", "--key-log", log.string()});
  ASSERT_NE(w, 0u);
  x_.Focus(w);
  ASSERT_EQ(WaitToShow(x_, w, replay.Frame("intro"), "intro"), "");
  ASSERT_TRUE(x_.TapUntilChanged(w, "Return", {replay.Frame("intro")}));
  ASSERT_EQ(WaitToShow(x_, w, replay.Frame("menu"), "menu"), "");
  x_.Xdotool("key ctrl+c");
  ASSERT_TRUE(x_.TapUntilChanged(w, "Escape", {replay.Frame("menu")}));
  ASSERT_EQ(WaitToShow(x_, w, replay.Frame("end"), "end"), "");
  ASSERT_TRUE(x_.TapUntilChanged(w, "Escape", {replay.Frame("end")}));
  Picture last;
  for (auto until = std::chrono::steady_clock::now() + 10s;
       std::chrono::steady_clock::now() < until;) {
    const Picture p = x_.Grab(w);
    if (p.rgb.empty()) break;
    last = p;
  }
  ASSERT_EQ(x_.WaitForExit(10s), 255);

  const std::string keys = Slurp(log);
  ASSERT_NE(keys.find("break\n"), std::string::npos) << keys;
  const size_t said = keys.find("# the run ended in frame ");
  ASSERT_NE(said, std::string::npos) << keys;
  const int64_t endFrame = std::stoll(keys.substr(said + 25));
  Replayed again(dir_.path(), dir_.path() / "again", keys);
  ASSERT_TRUE(again.Ok()) << again.Error();
  const nlohmann::json final = again.Dump("final");
  EXPECT_EQ(final["ended"], true) << keys;
  EXPECT_EQ(final["frame"], endFrame) << keys;
  EXPECT_EQ(Slurp(dir_.path() / "again" / "replay.out"), Out());
  // The closing line's row in its final colours (the cursor below it blinks on its own).
  const Picture shown = again.FrameIn("final", endFrame + 1);
  const auto lineRow = [](const Picture& p) {
    return std::vector<uint8_t>(p.rgb.begin(),
                                p.rgb.begin() + std::min<size_t>(p.rgb.size(), 720 * 16 * 3));
  };
  EXPECT_EQ(lineRow(last), lineRow(shown)) << KeepForFailure(last, shown, "last");
}

// A directory cut short is a fatal error 100 at start-up: the closing line and the run time's
// report under it, and the error's number as the exit code.
TEST_F(WindowEndings, ARunTimeErrorPrintsItsReport) {
  std::vector<uint8_t> bytes = testing_support::BuildIssue({{"NEWS", "", 0, {}}});
  bytes.resize(bytes.size() + 40, 0);
  std::ofstream(dir_.path() / "ARTICLES.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  x_.Start(dir_.path(), {"--scale", "1"});
  const std::optional<int> code = x_.WaitForExit(15s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 100);
  const std::vector<std::string> lines = Lines(Out());
  ASSERT_EQ(lines.size(), 2u) << Out();
  EXPECT_EQ(lines[0], ">> movra issue number 2");
  EXPECT_EQ(lines[1].substr(0, 21), "Runtime error 100 at ");
  EXPECT_EQ(x_.WindowsOfReader(), 0);
}

TEST_F(WindowEndings, AReaderWhoCannotStartGetsOneLineAndNoWindow) {
  fs::create_directories(dir_.path() / "empty");
  // Option files that are not regular files are refused before anything is read or waited
  // for: a FIFO with no writer (or no reader), an endless device, a link to one, and a log
  // that would play for a thousand days.
  const fs::path fifo = dir_.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_.path() / "to-zero");
  const fs::path kept = dir_.path() / "kept.txt";
  std::ofstream(kept) << "someone's file\n";
  fs::create_symlink(kept, dir_.path() / "to-kept");
  {
    std::ofstream days(dir_.path() / "days.log");
    for (int i = 0; i < 1000; ++i) days << "frames 6055000\n";
  }
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    int code;
    std::string mentions;
  };
  const std::vector<Case> cases = {
      {"no display", {}, {"DISPLAY="}, 1, "DISPLAY is not set"},
      {"a display that is not there", {}, {"DISPLAY=:65000"}, 1, "cannot open a window"},
      {"no font", {"--font", "no-such.psf"}, {}, 1, "no-such.psf"},
      {"no issue in the folder", {"empty"}, {}, 1, "no ARTICLES.DAT in"},
      {"no such issue", {"gone.dat"}, {}, 1, "gone.dat"},
      {"start from a device", {"--start-from", "/dev/zero"}, {}, 1, "character device"},
      {"start from a FIFO", {"--start-from", "fifo"}, {}, 1, "FIFO"},
      {"start from a link to a device", {"--start-from", "to-zero"}, {}, 1, "character device"},
      {"start from a thousand days", {"--start-from", "days.log"}, {}, 1, "more than a day"},
      {"a key log on a device", {"--key-log", "/dev/zero"}, {}, 1, "character device"},
      {"a key log into a FIFO", {"--key-log", "fifo"}, {}, 1, "FIFO"},
      {"a key log through a link", {"--key-log", "to-kept"}, {}, 1, "symbolic link"},
      {"a scale of 0", {"--scale", "0"}, {}, 2, "--scale"},
      // A wrong command line is told before the issue is looked for.
      {"a scale of 0 and no such issue", {"--scale", "0", "gone.dat"}, {}, 2, "--scale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    x_.Start(dir_.path(), c.args, c.environment);
    const std::optional<int> code = x_.WaitForExit(10s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, c.code);
    const std::vector<std::string> lines = Lines(Err());
    ASSERT_GE(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.mentions), std::string::npos) << lines[0];
    if (c.code == 1) {
      EXPECT_EQ(lines.size(), 1u) << Err();
      EXPECT_EQ(lines[0].rfind("movra-window: ", 0), 0u) << lines[0];
    }
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(x_.WindowsOfReader(), 0);
  }
  EXPECT_EQ(Slurp(kept), "someone's file\n");
}

// A title file that is not a regular file neither holds the window up nor is read without
// end: the title is the program's name alone, and the run goes on.
TEST_F(WindowEndings, ATitleFileThatIsNotARegularFileIsNotRead) {
  const fs::path fifo = dir_.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_.path() / "to-zero");
  for (const std::string title : {"/dev/zero", "fifo", "to-zero"}) {
    SCOPED_TRACE(title);
    const unsigned long w = StartShowing({"--scale", "1", "--title-from", title});
    ASSERT_NE(w, 0u) << Err();
    EXPECT_EQ(x_.Title(w), "movra");
    x_.Signal(SIGTERM);
    EXPECT_EQ(x_.WaitForExit(10s), 128 + SIGTERM);
  }
}

// Ctrl+C in the main menu is the machine's Ctrl-Break: the program goes on to its next text
// output, the closing line at the end here, and ends there with 255.
// The display going away under a running window ends the reader with one line of its own
// and exit status 1.
TEST_F(WindowEndings, TheDisplayGoingAwayIsOneLineOfTheReadersOwn) {
  ASSERT_NE(StartShowing(), 0u);
  const std::string display = x_.Name();
  x_.KillServer();
  const std::optional<int> code = x_.WaitForExit(10s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 1);
  const std::vector<std::string> lines = Lines(Err());
  ASSERT_EQ(lines.size(), 1u) << Err();
  EXPECT_EQ(lines[0], "movra-window: the display " + display + " went away; the issue is closed");
  EXPECT_EQ(Out(), "");
}

}  // namespace
