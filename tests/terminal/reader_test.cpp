// `movra` as people start it: its command line through the real binary, and in real
// terminals (tmux, GNU screen inside it, a terminal without cursor addressing) the colours
// the terminal can show, the picture centred in a larger window, the clock that stops while
// the window is too small or the reader is suspended, and the keys that leave at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "console/pc/cp437.h"
#include "shell/images/images.h"
#include "tests/support/issue_builder.h"
#include "tests/terminal/pane.h"

namespace {

using namespace e2e;

// The frames of the display's clock since `t`, rounded up.
long long FramesSince(std::chrono::steady_clock::time_point t) {
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t);
  return us.count() * 70086 / 1'000'000'000 + 1;
}

class Reader : public ::testing::Test {
 public:
  fs::path StatusFile() const { return dir_.path() / "status.txt"; }
  bool WaitForIntro(Pane& pane, int row = 1, int col = 0) {
    const std::string want =
        std::string(static_cast<size_t>(col), ' ') + ImageRow(images::IntroImage, 1);
    return pane.WaitFor([&](const std::string&) { return Line(pane, row) == want; }, 8s);
  }

 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(kMovra)) << kMovra;
    testing_support::WriteIssue(dir_.path(),
                                {{"NEWS", "vok", 0, testing_support::NumberedBody(60)}});
  }
  // Runs `command` (movra, with what the test puts in front of it) between two snapshots of
  // the terminal settings, with the status file on.
  void Start(Pane& pane, const std::string& command = kMovra) {
    pane.Run("stty -g > before.txt; MOVRA_TERMINAL_STATUS=status.txt " + command +
             "; echo \"rc=$?\"; stty -g > after.txt");
  }
  HostStatus ReadClock() { return ReadStatus(StatusFile()); }
  void ExpectRestored(Pane& pane) { e2e::ExpectRestored(pane, dir_.path()); }
  bool WaitForRc(Pane& pane, int rc) { return pane.WaitForLine("rc=" + std::to_string(rc), 10s); }
  testing_support::TempDir dir_;
};

TEST(ReaderCommandLine, HelpVersionAndUsageErrors) {
  ASSERT_TRUE(fs::exists(kMovra)) << kMovra;
  const std::string movra = kMovra;
  const struct {
    std::string args;
    int status;
    std::vector<std::string> out, err;
  } kCases[] = {
      {"--help",
       0,
       {"Usage: movra [OPTION]... [DIR | FILE]", "Ctrl-C twice", "Ctrl-\\", "Ctrl-Z", "130", "131"},
       {}},
      {"-h", 0, {"Usage: movra"}, {}},
      {"--version", 0, {"movra "}, {}},
      {"--bogus", 2, {}, {"movra: unrecognized option '--bogus'", "Try 'movra --help'"}},
      {"-x", 2, {}, {"invalid option -- 'x'"}},
      {". .", 2, {}, {"one issue at a time"}},
      {"/no/such/issue", 1, {}, {"/no/such/issue: no such folder or file"}},
      // A wrong command line is told before the issue is looked for.
      {"--bogus /no/such/issue", 2, {}, {"movra: unrecognized option '--bogus'"}},
      {"/no/such/issue /no/such/issue", 2, {}, {"one issue at a time"}},
  };
  testing_support::TempDir dir;
  for (const auto& c : kCases) {
    int status = -1;
    const std::string err = (dir.path() / "err.txt").string();
    const std::string out =
        Capture(movra + " " + c.args + " 2>" + Quote(err) + " </dev/null", &status);
    EXPECT_EQ(status, c.status) << c.args;
    for (const std::string& s : c.out)
      EXPECT_NE(out.find(s), std::string::npos) << c.args << ": " << out;
    for (const std::string& s : c.err) {
      EXPECT_NE(ReadFile(err).find(s), std::string::npos) << c.args << ": " << ReadFile(err);
    }
    if (c.status == 0) {
      EXPECT_EQ(ReadFile(err), "") << c.args;
    }
  }
}

TEST_F(Reader, ATerminalThatCannotMoveItsCursorIsRefused) {
  Pane pane(80, 25, dir_.path());
  Start(pane, std::string("env -u TMUX TERM=dumb ") + kMovra);
  ASSERT_TRUE(WaitForRc(pane, 1)) << pane.Screen();
  EXPECT_NE(pane.Screen().find("movra: the terminal (TERM=dumb) cannot move its cursor"),
            std::string::npos)
      << pane.Screen();
  ExpectRestored(pane);
}

// The main menu's highlight, white on red, in the colours a terminal can show: `prefix`
// starts movra as that terminal would, `highlight` is how the pane holds its colours.
void ExpectHighlight(Reader* test, Pane& pane, const std::string& prefix,
                     const std::string& highlight) {
  fs::remove(test->StatusFile());
  pane.Run("MOVRA_TERMINAL_STATUS=status.txt " + prefix + kMovra);
  ASSERT_TRUE(test->WaitForIntro(pane)) << pane.Screen();
  KeyTimer keys(test->StatusFile());
  ASSERT_TRUE(keys.Ready()) << "the fade-in";
  pane.Key("Enter");
  const bool shown = pane.WaitFor(
      [&](const std::string&) {
        const std::string row = pane.Tmux("capture-pane -e -p -S 8 -E 8");
        const size_t at = row.find("INTROsucKTI0N");
        const size_t colours = row.rfind(highlight, at);
        return at != std::string::npos && colours != std::string::npos &&
               colours + highlight.size() == at;
      },
      8s);
  EXPECT_TRUE(shown) << pane.Tmux("capture-pane -e -p -S 8 -E 8");
}

// One run end to end, from the terminal's description to what the terminal shows: outside
// tmux, xterm-256color without COLORTERM has the 256 colours. The mode each description,
// COLORTERM and answer give is the table of caps_test.cpp; what each mode writes for the
// highlight is render_test.cpp's.
TEST_F(Reader, ColoursAreWhatTheTerminalShows) {
  Pane pane(80, 25, dir_.path());
  ExpectHighlight(this, pane, "env -u TMUX -u COLORTERM TERM=xterm-256color ", "48;5;124m");
}

// GNU screen 4 has no direct colour and says 8 colours: the 16 ANSI colours, bright white on
// red for the highlight.
TEST_F(Reader, GnuScreenShowsTheHighlight) {
  int status = -1;
  Capture("command -v screen >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "GNU screen is not installed";
  // Without autodetach, screen ends with the pane instead of living on detached, with the
  // reader still in it, after the test's tmux server is gone.
  std::ofstream(dir_.path() / "screenrc") << "autodetach off\n";
  Pane pane(80, 25, dir_.path());
  ExpectHighlight(this, pane, "env -u TMUX -u COLORTERM screen -c screenrc -q ",
                  "\x1b[97m\x1b[41m");
}

TEST_F(Reader, ALargerTerminalCentresThePictureInBlack) {
  Pane pane(100, 30, dir_.path());
  Start(pane);
  ASSERT_TRUE(WaitForIntro(pane, 3, 10)) << pane.Screen();
  EXPECT_EQ(Line(pane, 27), std::string(10, ' ') + ImageRow(images::IntroImage, 25));
  auto marginIsBlack = [&](int row) {  // row from 0, captured alone so its colours are whole
    const std::string r = std::to_string(row);
    const std::string line = pane.Tmux("capture-pane -e -p -S " + r + " -E " + r);
    size_t at = 0;
    while (at < line.size() && line[at] == '\x1b') at = line.find('m', at) + 1;
    return line.substr(0, at).find("\x1b[48;2;0;0;0m") != std::string::npos;
  };
  for (int row : {0, 1, 2, 20, 27, 28, 29}) EXPECT_TRUE(marginIsBlack(row)) << "row " << row;
  pane.Resize(90, 27);
  ASSERT_TRUE(WaitForIntro(pane, 2, 5)) << "a resize repaints: " << pane.Screen();
  for (int row : {0, 1, 15, 26}) EXPECT_TRUE(marginIsBlack(row)) << "row " << row;
  pane.Tmux("send-keys " + Quote("C-\\"));
  ASSERT_TRUE(WaitForRc(pane, 131)) << pane.Screen();
  ExpectRestored(pane);
}

TEST_F(Reader, TooSmallStopsTheClockAndLeavingWorksThere) {
  for (const char* leave : {"ctrl-c twice", "ctrl-backslash"}) {
    SCOPED_TRACE(leave);
    Pane pane(80, 24, dir_.path());
    Start(pane);
    ASSERT_TRUE(pane.WaitForText("Ctrl-C twice, or Ctrl-\\ once")) << pane.Screen();
    EXPECT_NE(pane.Screen().find("at least 80x25"), std::string::npos);
    ASSERT_TRUE(pane.WaitFor([&](const std::string&) { return ReadClock().paused; }, 5s));
    const HostStatus stopped = ReadClock();
    pane.Key("Enter");  // not delivered: the intro stays once the window is large enough
    // Not an event but a stretch of time: a second on the wall that the clock must not count.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(ReadClock().frame, stopped.frame) << "the clock stands still";
    const auto resized = std::chrono::steady_clock::now();
    pane.Resize(80, 25);
    ASSERT_TRUE(WaitForIntro(pane)) << pane.Screen();
    HostStatus going;
    EXPECT_TRUE(testing_support::WaitUntil(
        [&] {
          going = ReadClock();
          return !going.paused && going.frame > stopped.frame;
        },
        5s))
        << "and goes on";
    // From where it stood: at most the frames since the resize, not the second it stood still.
    EXPECT_LT(going.frame, stopped.frame + FramesSince(resized) + 35);
    // The intro reads the keyboard once it has faded in; an Enter that had come through would
    // be read at once, and the program would stop reading the keyboard there.
    const bool stillListening = testing_support::WaitUntil(
        [&] {
          const HostStatus s = ReadClock();
          return s.listening >= 0 && s.frame >= s.listening + 35;
        },
        8s);
    EXPECT_TRUE(stillListening) << "the intro waits for a key";
    EXPECT_EQ(Line(pane, 1), ImageRow(images::IntroImage, 1)) << "the Enter was not delivered";
    pane.Resize(80, 24);
    ASSERT_TRUE(pane.WaitForText("Ctrl-C twice")) << pane.Screen();
    if (std::string(leave) == "ctrl-c twice") {
      pane.Key("C-c");
      // The clock stands still here, and nothing the reader shows says it has read the key:
      // a stretch of time in which one Ctrl-C must not end it.
      std::this_thread::sleep_for(200ms);
      EXPECT_EQ(pane.Format("#{alternate_on}"), "1") << "one Ctrl-C waits for the program";
      pane.Key("C-c");
      ASSERT_TRUE(WaitForRc(pane, 130)) << pane.Screen();
    } else {
      pane.Tmux("send-keys " + Quote("C-\\"));
      ASSERT_TRUE(WaitForRc(pane, 131)) << pane.Screen();
    }
    ExpectRestored(pane);
  }
}

TEST_F(Reader, CtrlCTwiceOnAPageEndsAtOnce) {
  Pane pane(80, 25, dir_.path());
  Start(pane);
  ASSERT_TRUE(WaitForIntro(pane)) << pane.Screen();
  KeyTimer keys(StatusFile());
  ASSERT_TRUE(keys.Ready());
  pane.Key("Enter");
  ASSERT_TRUE(keys.Ready()) << "the main menu";
  pane.Key("Enter");  // the NEWS page, which writes no text through the console
  ASSERT_TRUE(pane.WaitForText("line 1....")) << pane.Screen();
  ASSERT_TRUE(keys.Ready()) << "the page";
  pane.Key("C-c");
  // The host reads the terminal at every frame: 21 frames on (300 ms), it has the Ctrl-C.
  WaitForFrames(StatusFile(), 21);
  EXPECT_NE(pane.Screen().find("line 1...."), std::string::npos) << "the break waits";
  pane.Key("C-c");
  ASSERT_TRUE(WaitForRc(pane, 130)) << pane.Screen();
  ExpectRestored(pane);
}

TEST_F(Reader, CtrlZSuspendsAndFgResumesWhereItStood) {
  Pane pane(80, 25, dir_.path());
  pane.Run("stty -g > before.txt; MOVRA_TERMINAL_STATUS=status.txt " + std::string(kMovra));
  ASSERT_TRUE(WaitForIntro(pane)) << pane.Screen();
  pane.Key("C-z");
  ASSERT_TRUE(pane.WaitForText("Stopped")) << pane.Screen();
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0") << "the shell has its screen back";
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "1");
  const HostStatus stopped = ReadClock();
  EXPECT_TRUE(stopped.paused);
  pane.Run("stty -g > stopped.txt");
  ASSERT_TRUE(pane.WaitFor(
      [&](const std::string&) { return fs::exists(dir_.path() / "stopped.txt"); }, 5s));
  EXPECT_EQ(ReadFile(dir_.path() / "before.txt"), ReadFile(dir_.path() / "stopped.txt"));
  std::this_thread::sleep_for(1s);  // the time it stays stopped is not made up for
  const auto resumedAt = std::chrono::steady_clock::now();
  pane.Run("fg; echo \"rc=$?\"");
  ASSERT_TRUE(WaitForIntro(pane)) << "repainted on resume: " << pane.Screen();
  ASSERT_TRUE(pane.WaitFor([&](const std::string&) { return !ReadClock().paused; }, 5s));
  const HostStatus resumed = ReadClock();
  EXPECT_LT(resumed.frame, stopped.frame + FramesSince(resumedAt) + 35) << "from where it stood";
  pane.Tmux("send-keys " + Quote("C-\\"));
  ASSERT_TRUE(WaitForRc(pane, 131)) << pane.Screen();
}

TEST_F(Reader, TheIssueAsAFolderOrAFileOfAnyName) {
  testing_support::TempDir elsewhere;
  fs::copy_file(dir_.path() / "ARTICLES.DAT", elsewhere.path() / "issue-2.dat");
  for (const std::string& operand :
       {dir_.path().string(), (elsewhere.path() / "issue-2.dat").string()}) {
    SCOPED_TRACE(operand);
    Pane pane(80, 25, elsewhere.path());
    pane.Run(std::string(kMovra) + " " + Quote(operand) + "; echo \"rc=$?\"");
    ASSERT_TRUE(WaitForIntro(pane)) << pane.Screen();
    pane.Tmux("send-keys " + Quote("C-\\"));
    ASSERT_TRUE(WaitForRc(pane, 131)) << pane.Screen();
  }
}

// A pipe in place of the data file is not read (it could block for ever): the program takes
// its missing-file path and the note after it says what is wrong.
TEST_F(Reader, APipeForTheDataFileIsNotAnIssue) {
  fs::remove(dir_.path() / "ARTICLES.DAT");
  ASSERT_EQ(mkfifo((dir_.path() / "ARTICLES.DAT").c_str(), 0600), 0);
  Pane pane(80, 25, dir_.path());
  Start(pane);
  ASSERT_TRUE(WaitForRc(pane, 0)) << pane.Screen();
  EXPECT_NE(pane.Screen().find("ARTICLES.DAT is not a regular file"), std::string::npos)
      << pane.Screen();
  ExpectRestored(pane);
}

}  // namespace
