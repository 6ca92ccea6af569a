// The reader in a second real terminal emulator: xterm on a virtual X display, typed at with
// xdotool. xterm reports no key releases, so a held key is seen only through the X server's own
// key repeat: the page must scroll for as long as Down is held and stop when it is let go.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "tests/support/issue_builder.h"
#include "tests/terminal/pane.h"

namespace {

using namespace e2e;

bool Have(const char* tool) {
  int status = -1;
  Capture(std::string("command -v ") + tool + " >/dev/null 2>&1", &status);
  return status == 0;
}

// A virtual X display of our own, and an xterm on it running movra in `dir`.
class XtermRun {
 public:
  XtermRun(const fs::path& dir) : dir_(dir) {
    for (int n = 90 + getpid() % 40; n < 140 && display_.empty(); ++n) {
      if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) display_ = ":" + std::to_string(n);
    }
    xvfb_ = Spawn("exec Xvfb " + display_ + " -screen 0 800x600x24 -nolisten tcp");
    for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + display_.substr(1)); ++i) {
      std::this_thread::sleep_for(50ms);
    }
    blank_ = Shot();
    xterm_ =
        Spawn("cd " + Quote(dir.string()) + " && exec xterm -display " + display_ +
              " -geometry 80x25 -e sh -c " + Quote(std::string(kMovra) + "; echo $? > rc.txt"));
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
    Capture("DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null");
  }
  // The pixels of the whole display (a window dump without its header and colour map, whose
  // padding differs between dumps of the same picture): equal shots mean an unchanged picture.
  std::string Shot() {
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
      setenv("DISPLAY", display_.c_str(), 1);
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

TEST(Xterm, AHeldDownKeyScrollsUntilItIsLetGo) {
  for (const char* tool : {"Xvfb", "xterm", "xdotool", "xwd"}) {
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  testing_support::TempDir dir;
  testing_support::WriteIssue(dir.path(), {{"NEWS", "vok", 0, testing_support::NumberedBody(400)}});
  XtermRun run(dir.path());
  ASSERT_TRUE(run.Ready());
  // With no window manager on the display, xterm has the keyboard focus from the start.
  auto key = [&](const std::string& args) { run.Key(args); };
  // Each screen is drawn, fades in for 0.9 s and then stands still while it waits for a key.
  ASSERT_TRUE(run.WaitStable(run.Blank(), 1500ms)) << "the intro picture";
  std::string before = run.Shot();
  key("key Return");
  ASSERT_TRUE(run.WaitStable(before, 1500ms)) << "the main menu";
  before = run.Shot();
  key("key Return");
  ASSERT_TRUE(run.WaitStable(before, 1500ms)) << "the NEWS page";
  const std::string top = run.Shot();
  key("keydown Down");
  std::this_thread::sleep_for(1500ms);
  const std::string held1 = run.Shot();
  std::this_thread::sleep_for(300ms);
  const std::string held2 = run.Shot();
  key("keyup Down");
  ASSERT_TRUE(run.WaitStable("", 600ms)) << "the page stops";
  const std::string released1 = run.Shot();
  std::this_thread::sleep_for(600ms);
  const std::string released2 = run.Shot();
  EXPECT_NE(top, held1) << "the page moves while Down is held";
  EXPECT_NE(held1, held2) << "and keeps moving";
  EXPECT_EQ(released1, released2) << "and stops once it is let go";
  // Back to the main menu, on to the end scroller, and out.
  for (int i = 0; i < 3; ++i) {
    before = run.Shot();
    key("key Escape");
    ASSERT_TRUE(run.WaitStable(before, 1500ms)) << "step " << i;
  }
  for (int i = 0; i < 50 && !fs::exists(run.RcFile()); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(fs::exists(run.RcFile())) << "the program ended on Esc";
  EXPECT_EQ(ReadFile(run.RcFile()), "0\n");
}

}  // namespace
