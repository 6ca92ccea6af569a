// The reader in a second real terminal emulator: xterm on a virtual X display, typed at with
// xdotool and looked at in screenshots. xterm reports no key releases, so a held key is seen
// only through the X server's own key repeat: the page must scroll for as long as Down is held
// and stop when it is let go, and quick taps must each count. xterm repaints for a palette
// change only when another byte follows it, so the fades are where it shows most.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <set>

#include "tests/support/issue_builder.h"
#include "tests/terminal/pane.h"

namespace {

using namespace e2e;

bool Have(const char* tool) {
  int status = -1;
  Capture(std::string("command -v ") + tool + " >/dev/null 2>&1", &status);
  return status == 0;
}

// A virtual X display of our own (on a display number the server picks itself), and an
// xterm on it running movra in `dir`.
class XtermRun {
 public:
  explicit XtermRun(const fs::path& dir, const std::string& geometry = "80x25") : dir_(dir) {
    const fs::path displayFile = dir / "display.txt";
    xvfb_ = Spawn("exec Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>" +
                  Quote(displayFile.string()));
    for (int i = 0; i < 200 && display_.empty(); ++i) {
      const std::string number = ReadFile(displayFile);
      if (!number.empty() && number.back() == '\n') {
        display_ = ":" + number.substr(0, number.size() - 1);
      } else {
        std::this_thread::sleep_for(25ms);
      }
    }
    if (display_.empty()) return;
    blank_ = Shot();
    xterm_ = Spawn(
        "cd " + Quote(dir.string()) + " && exec xterm -display " + display_ + " -geometry " +
        geometry + " -e sh -c " +
        Quote("MOVRA_TERMINAL_STATUS=status.txt " + std::string(kMovra) + "; echo $? > rc.txt"));
  }
  ~XtermRun() {
    for (pid_t p : {xterm_, xvfb_}) {
      if (p > 0) {
        kill(-p, SIGTERM);
        waitpid(p, nullptr, 0);
      }
    }
  }
  void Key(const std::string& args) {
    if (display_.empty()) return;
    Capture("DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null");
  }
  // The pixels of the whole display (a window dump without its header and colour map, whose
  // padding differs between dumps of the same picture): equal shots mean an unchanged picture.
  std::string Shot() {
    if (display_.empty()) return {};
    const std::string dump = Capture("xwd -root -silent -display " + display_);
    auto field = [&](size_t i) {
      if (dump.size() < (i + 1) * 4) return size_t{0};
      size_t v = 0;
      for (size_t b = 0; b < 4; ++b) v = v << 8 | static_cast<uint8_t>(dump[i * 4 + b]);
      return v;
    };
    const size_t pixels = field(0) + field(19) * 12;  // header size, then the colour entries
    return pixels < dump.size() ? dump.substr(pixels) : std::string();
  }
  // Waits until the picture has changed from `from` (when given) and then stayed the same for
  // `quiet`: a menu waiting for a key, a page waiting for the keyboard, after their fade-in.
  bool WaitStable(const std::string& from, std::chrono::milliseconds quiet,
                  std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string last = Shot();
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(100ms);
      const std::string now = Shot();
      if (now != last) {
        last = now;
        since = std::chrono::steady_clock::now();
      } else if (now != from && std::chrono::steady_clock::now() - since >= quiet) {
        return true;
      }
    }
    return false;
  }
  bool Ready() { return !display_.empty() && xvfb_ > 0 && xterm_ > 0 && !blank_.empty(); }
  // The display before xterm opened its window.
  const std::string& Blank() const { return blank_; }
  fs::path RcFile() const { return dir_ / "rc.txt"; }

 private:
  pid_t Spawn(const std::string& command) {
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
      execl("/bin/sh", "sh", "-c", ("{ " + command + "; } >/dev/null 2>&1").c_str(), nullptr);
      _exit(127);
    }
    return pid;
  }
  fs::path dir_;
  std::string display_;
  std::string blank_;
  pid_t xvfb_ = -1, xterm_ = -1;
};

// What a shot holds: its colours, and the brightest channel of any colour but xterm's own
// white (its padding round the cells, which the program does not draw).
struct Look {
  int brightest = 0;
  bool Has(uint32_t rgb) const { return colours.count(rgb) != 0; }
  std::set<uint32_t> colours;
};

Look LookAt(const std::string& shot) {
  Look look;
  for (size_t i = 0; i + 3 < shot.size(); i += 4) {  // blue, green, red, padding
    const uint8_t b = static_cast<uint8_t>(shot[i]), g = static_cast<uint8_t>(shot[i + 1]),
                  r = static_cast<uint8_t>(shot[i + 2]);
    look.colours.insert(uint32_t(r) << 16 | uint32_t(g) << 8 | b);
  }
  for (uint32_t c : look.colours) {
    if (c != 0xFFFFFF)
      look.brightest = std::max({look.brightest, int(c >> 16), int(c >> 8 & 0xFF), int(c & 0xFF)});
  }
  return look;
}

bool HaveXtermTools() {
  for (const char* tool : {"Xvfb", "xterm", "xdotool", "xwd"}) {
    if (!Have(tool)) return false;
  }
  return true;
}

// The intro picture fades in from black over 0.9 s as soon as the reader starts: xterm must
// show the fade as it goes (half-way, every colour at about half its strength) and the
// picture in its own colours after it, with no key pressed.
TEST(Xterm, TheIntroFadeInIsSeenHalfWayAndAfter) {
  if (!HaveXtermTools()) GTEST_SKIP() << "Xvfb, xterm, xdotool or xwd is not installed";
  testing_support::TempDir dir;
  testing_support::WriteIssue(dir.path(), {{"NEWS", "vok", 0, testing_support::NumberedBody(40)}});
  XtermRun run(dir.path());
  ASSERT_TRUE(run.Ready());
  constexpr uint32_t kLightBlue = 0x5555FF, kGrey = 0xAAAAAA;  // two of the intro's colours
  bool halfWay = false;
  Look last;
  std::string previous;
  const auto until = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < until) {
    const std::string shot = run.Shot();
    const Look look = LookAt(shot);
    // Half-way: the picture's colours at about half their strength, none at its full.
    if (look.brightest >= 60 && look.brightest <= 200 && !look.Has(kLightBlue) &&
        !look.Has(kGrey)) {
      halfWay = true;
    }
    if (look.Has(kLightBlue) && shot == previous) {
      last = look;
      break;
    }
    previous = shot;
  }
  EXPECT_TRUE(halfWay) << "a shot half-way through the fade-in";
  EXPECT_TRUE(last.Has(kLightBlue)) << "the picture after it";
  EXPECT_TRUE(last.Has(kGrey));
  EXPECT_EQ(last.brightest, 255);
  EXPECT_GE(last.colours.size(), 8u) << "the picture in its colours";
}

TEST(Xterm, TapsScrollALineEachAndAHeldKeyUntilLetGo) {
  if (!HaveXtermTools()) GTEST_SKIP() << "Xvfb, xterm, xdotool or xwd is not installed";
  testing_support::TempDir dir;
  testing_support::WriteIssue(dir.path(), {{"NEWS", "vok", 0, testing_support::NumberedBody(400)}});
  XtermRun run(dir.path());
  ASSERT_TRUE(run.Ready());
  // With no window manager on the display, xterm has the keyboard focus from the start.
  auto key = [&](const std::string& args) { run.Key(args); };
  // Each screen is drawn, fades in for 0.9 s and then stands still while it waits for a key.
  // Each key waits until the program reads the keyboard on its screen, and xterm has drawn
  // what the program drew last.
  const fs::path status = dir.path() / "status.txt";
  KeyTimer keys(status);
  ASSERT_TRUE(keys.Ready()) << "the intro picture";
  ASSERT_TRUE(run.WaitStable(run.Blank(), 300ms)) << "the intro picture";
  std::string before = run.Shot();
  key("key Return");
  ASSERT_TRUE(keys.Ready()) << "the main menu";
  ASSERT_TRUE(run.WaitStable(before, 300ms)) << "the main menu";
  before = run.Shot();
  key("key Return");
  ASSERT_TRUE(keys.Ready()) << "the NEWS page";
  ASSERT_TRUE(run.WaitStable(before, 300ms)) << "the NEWS page";
  const std::string top = run.Shot();
  // One line for each slow tap, and back.
  std::vector<std::string> lines = {top};
  for (int i = 1; i <= 3; ++i) {
    key("key Down");
    ASSERT_TRUE(run.WaitStable(lines.back(), 600ms)) << "tap " << i;
    lines.push_back(run.Shot());
  }
  for (int i = 0; i < 3; ++i) {
    before = run.Shot();
    key("key Up");
    ASSERT_TRUE(run.WaitStable(before, 600ms)) << "up " << i;
  }
  ASSERT_TRUE(run.Shot() == top) << "back at the top";
  // Three quick taps, 30 ms apart: three lines, as the three slow ones.
  key("key --delay 30 Down Down Down");
  ASSERT_TRUE(run.WaitStable(top, 600ms)) << "the quick taps";
  const std::string quick = run.Shot();
  int shown = -1;  // how many lines the quick taps scrolled, as far as the slow ones tell
  for (int i = 0; i < 4; ++i) {
    if (quick == lines[i]) shown = i;
  }
  EXPECT_EQ(shown, 3) << "three lines (-1: more than three)";
  // A held key scrolls every frame and stops when let go.
  // The first line comes with the press; the next ones only with the X server's repeats, which
  // start 660 ms later: a page that moves twice moves while the key is held.
  key("keydown Down");
  std::string held1, held2;
  const bool moves =
      testing_support::WaitUntil([&] { return (held1 = run.Shot()) != quick; }, 5s, 50ms);
  const bool keepsMoving =
      moves && testing_support::WaitUntil([&] { return (held2 = run.Shot()) != held1; }, 5s, 50ms);
  key("keyup Down");
  ASSERT_TRUE(run.WaitStable("", 600ms)) << "the page stops";
  const std::string released1 = run.Shot();
  WaitForFrames(status, 42);  // 600 ms of the program's clock
  const std::string released2 = run.Shot();
  EXPECT_TRUE(moves) << "the page moves while Down is held";
  EXPECT_TRUE(keepsMoving) << "and keeps moving";
  EXPECT_TRUE(released1 == released2) << "and stops once it is let go";
  // Back to the main menu, on to the end scroller, and out.
  for (int i = 0; i < 3; ++i) {
    before = run.Shot();
    key("key Escape");
    ASSERT_TRUE(run.WaitStable(before, 1500ms)) << "step " << i;
  }
  ASSERT_TRUE(testing_support::WaitUntil([&] { return fs::exists(run.RcFile()); }, 5s))
      << "the program ended on Esc";
  EXPECT_EQ(ReadFile(run.RcFile()), "0\n");
}

}  // namespace
