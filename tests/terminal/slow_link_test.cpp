// The reader over a slow link: `movra` on a pseudo-terminal whose other end this test reads
// at 32 KB a second (a slow ssh link) into its own terminal model, answering the questions
// a terminal answers. The host must never build a backlog: a second after a key the screen
// shows that second's frame of a slide, the end of a fade once the fade is over, and the
// final screen exactly what the program shows. It checks what is shown, not how long
// anything took.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "console/pc/machine.h"
#include "hosts/headless/headless.h"
#include "shell/program.h"
#include "tests/support/issue_builder.h"
#include "tests/terminal/pane.h"
#include "tests/terminal/screen_model.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using terminal_model::ScreenModel;

constexpr size_t kBytesPerSecond = 32 * 1024;

// movra on a pseudo-terminal of 80x25, its output read no faster than the link allows.
class SlowLink {
 public:
  explicit SlowLink(const std::filesystem::path& dir) {
    model_.answering = true;
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      setenv("TERM", "xterm-256color", 1);
      setenv("COLORTERM", "truecolor", 1);
      unsetenv("TMUX");
      execl(e2e::kMovra, "movra", nullptr);
      _exit(127);
    }
    if (master_ >= 0) fcntl(master_, F_SETFL, O_NONBLOCK);
    last_ = Clock::now();
  }
  ~SlowLink() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool Ready() const { return pid_ > 0 && master_ >= 0; }

  // Reads what the link lets through until `until`, answering as a terminal does.
  void PumpUntil(Clock::time_point until) {
    while (Clock::now() < until) {
      std::this_thread::sleep_for(5ms);
      const auto now = Clock::now();
      budget_ +=
          static_cast<double>(kBytesPerSecond) * std::chrono::duration<double>(now - last_).count();
      last_ = now;
      budget_ = std::min(budget_, 4096.0);  // a link does not save up what it did not carry
      char buf[4096];
      const size_t want = static_cast<size_t>(budget_);
      if (want == 0) continue;
      const ssize_t n = read(master_, buf, want);
      if (n <= 0) continue;
      budget_ -= static_cast<double>(n);
      model_.Feed(std::string(buf, static_cast<size_t>(n)));
      if (!model_.answers.empty()) {
        (void)!write(master_, model_.answers.data(), model_.answers.size());
        model_.answers.clear();
      }
    }
  }
  void Pump(std::chrono::milliseconds d) { PumpUntil(Clock::now() + d); }
  void Type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }
  const ScreenModel& Model() const { return model_; }
  // The model's glyphs, row by row, for comparing screens.
  std::vector<std::u32string> Glyphs() const {
    std::vector<std::u32string> rows(25);
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) rows[r] += model_.At(r, c).cp;
    }
    return rows;
  }
  // Pumps until the model's glyphs have not changed for `quiet`.
  bool PumpUntilStill(std::chrono::milliseconds quiet, std::chrono::seconds limit = 20s) {
    const auto end = Clock::now() + limit;
    auto shown = Glyphs();
    auto since = Clock::now();
    while (Clock::now() < end) {
      Pump(50ms);
      auto now = Glyphs();
      if (now != shown) {
        shown = std::move(now);
        since = Clock::now();
      } else if (Clock::now() - since >= quiet) {
        return true;
      }
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  ScreenModel model_{80, 25, true};  // xterm-256color: back colour erase
  double budget_ = 0;
  Clock::time_point last_;
};

// How far a split slide has gone on `shown`: the columns by which the upper rows of `before`
// have moved left and the lower ones right, or -1 when no shift fits.
int SlideStep(const std::vector<std::u32string>& before, const std::vector<std::u32string>& shown) {
  for (int k = 0; k <= 80; ++k) {
    bool fits = true;
    for (int r = 0; r < 25 && fits; ++r) {
      for (int c = 0; c < 80 && fits; ++c) {
        const int from = r < 13 ? c + k : c - k;
        const char32_t want = from >= 0 && from < 80 ? before[r][from] : U' ';
        // The column the blanks enter by was blanked before the first move.
        const bool entering = r < 13 ? from >= 79 : from <= 0;
        fits = shown[r][c] == (entering ? U' ' : want);
      }
    }
    if (fits) return k;
  }
  return -1;
}

TEST(SlowLink, TheScreenKeepsUpWithTheProgramAndEndsExact) {
  ASSERT_TRUE(std::filesystem::exists(e2e::kMovra)) << e2e::kMovra;
  testing_support::TempDir dir;
  testing_support::WriteIssue(dir.path(),
                              {{"NEWS", "vok", 0, testing_support::NumberedBody(40)},
                               {"An article", "qx", 1, testing_support::NumberedBody(30)}});
  SlowLink link(dir.path());
  ASSERT_TRUE(link.Ready());
  // The intro fades in at start (every frame a repaint of every cell's colours, far more
  // than the link carries in a frame's time); it must come out whole in a few seconds.
  ASSERT_TRUE(link.PumpUntilStill(1500ms)) << "the intro";
  ASSERT_EQ(link.Model().errors, "");
  // The main menu, and the article list from it.
  link.Type("\r");
  const auto menuKey = Clock::now();
  link.PumpUntil(menuKey + 3s);
  const auto menuAfterThree = link.Glyphs();
  ASSERT_TRUE(link.PumpUntilStill(1500ms)) << "the main menu";
  EXPECT_EQ(menuAfterThree, link.Glyphs()) << "3 s after the key the menu stood complete";
  link.Type("\x1b[B\r");
  ASSERT_TRUE(link.PumpUntilStill(1500ms)) << "the article list";
  const auto list = link.Glyphs();
  // Esc: the list leaves by the split slide, 80 frames, one column a frame.
  link.Type("\x1b");
  const auto escKey = Clock::now();
  link.PumpUntil(escKey + 500ms);
  const int half = SlideStep(list, link.Glyphs());
  link.PumpUntil(escKey + 1000ms);
  const int second = SlideStep(list, link.Glyphs());
  // 500 ms is 35 frames; 1000 ms is 70. The Esc waits 40 ms for the rest of a sequence, and
  // the screen may be a frame or two behind.
  EXPECT_GE(half, 25) << "half a second after Esc";
  EXPECT_LE(half, 36);
  EXPECT_GE(second, 58) << "a second after Esc";
  ASSERT_TRUE(link.PumpUntilStill(1500ms)) << "the main menu again";
  EXPECT_EQ(link.Model().errors, "");
  // The final screen is exactly what the program shows after the same keys.
  headless::ScriptedHost host;
  host.Load(
      "wait-input\ntap Enter\nwait-input\ntap Down\ntap Enter\nwait-input\ntap Esc\nwait-input\n");
  pc::MachineSettings settings;
  settings.dir = dir.path();
  pc::Machine machine(host, settings);
  machine.Run(shell::ProgramEntry);
  EXPECT_EQ(
      terminal_model::Differences(link.Model(), machine.View(), terminal::ColorMode::kTrueColor),
      "");
}

}  // namespace
