// The reader ending while its terminal still owes it answers: `movra` on a pseudo-terminal
// whose other end is this test, a terminal that answers the start-up questions at once and,
// from the moment a key starts a transition, each status request only a while later (a link
// with real latency). However the reader ends, the answers that come back within a moment are
// swallowed by the reader: none is echoed where the shell goes on, none is left for the shell
// to read. A terminal that never answers again does not keep the reader from ending.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/issue_builder.h"
#include "tests/terminal/pane.h"
#include "tests/terminal/screen_model.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// movra on a pseudo-terminal of 80x25 whose far end this holds open after the reader has
// gone, as the terminal a shell goes on in would be.
class LateTerminal {
 public:
  explicit LateTerminal(const std::filesystem::path& dir) {
    model_.answering = true;
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
      if (slave_ > 2) close(slave_);
      if (chdir(dir.c_str()) != 0) _exit(127);
      setenv("TERM", "xterm-256color", 1);
      setenv("COLORTERM", "truecolor", 1);
      unsetenv("TMUX");
      execl(e2e::kMovra, "movra", nullptr);
      _exit(127);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~LateTerminal() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  bool Ready() const { return pid_ > 0 && master_ >= 0; }
  pid_t Pid() const { return pid_; }

  // From now on each answer goes back `delay` after its question was read; never, without one.
  void AnswerLate(std::optional<std::chrono::milliseconds> delay) {
    late_ = true;
    delay_ = delay;
  }
  // Answers held back and not yet sent.
  size_t Owed() const { return held_.size(); }
  void Type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }

  // Reads what the reader writes for `d`, answering as the terminal does.
  void Pump(std::chrono::milliseconds d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
      std::this_thread::sleep_for(2ms);
      Read();
      while (!held_.empty() && delay_ && Clock::now() >= held_.front().due) {
        Send(held_.front().bytes);
        held_.pop_front();
      }
      if (!status_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
      }
    }
  }
  // Pumps until the shown glyphs have stood still for `quiet`.
  bool PumpUntilStill(std::chrono::milliseconds quiet) {
    const auto end = Clock::now() + 20s;
    std::string shown = Glyphs();
    auto since = Clock::now();
    while (Clock::now() < end) {
      Pump(50ms);
      std::string now = Glyphs();
      if (now != shown) {
        shown = std::move(now);
        since = Clock::now();
      } else if (Clock::now() - since >= quiet) {
        return true;
      }
    }
    return false;
  }
  // Pumps until the reader has ended, for `limit` at most; its wait status.
  std::optional<int> PumpUntilEnded(std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (!status_ && Clock::now() < end) Pump(20ms);
    return status_;
  }
  // Everything still held goes to the terminal now, as a link delivers it in the end.
  void DeliverTheRest() {
    for (const auto& h : held_) Send(h.bytes);
    held_.clear();
  }
  // What the terminal showed after the reader wrote its last restore (leaving the alternate
  // screen): where the shell goes on.
  std::string AfterTheEnd() const {
    const size_t at = raw_.rfind("\x1b[?1049l");
    return at == std::string::npos ? raw_ : raw_.substr(at + 8);
  }
  // What a shell reading the terminal next gets of a line typed now: Enter alone.
  std::string NextLine() {
    Type("\n");
    pollfd fd{slave_, POLLIN, 0};
    if (poll(&fd, 1, 2000) <= 0) return "(nothing)";
    char buf[256];
    const ssize_t n = read(slave_, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "(nothing)";
  }

 private:
  struct Held {
    Clock::time_point due;
    std::string bytes;
  };
  void Read() {
    char buf[4096];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) {
      raw_.append(buf, static_cast<size_t>(n));
      model_.Feed(std::string(buf, static_cast<size_t>(n)));
      if (model_.answers.empty()) continue;
      if (late_) {
        held_.push_back({Clock::now() + delay_.value_or(0ms), model_.answers});
      } else {
        Send(model_.answers);
      }
      model_.answers.clear();
    }
  }
  void Send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  std::string Glyphs() const {
    std::string rows;
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) rows += static_cast<char>(model_.At(r, c).cp & 0x7F);
    }
    return rows;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  terminal_model::ScreenModel model_{80, 25, true};
  std::string raw_;
  bool late_ = false;
  std::optional<std::chrono::milliseconds> delay_;
  std::deque<Held> held_;
  std::optional<int> status_;
};

struct Ending {
  const char* name;
  bool bySignal;                                  // SIGTERM from outside, else Ctrl-\ typed
  std::optional<std::chrono::milliseconds> late;  // how late the answers come; never, without
  int exitCode;
};

class LateAnswers : public ::testing::TestWithParam<Ending> {};

void PrintTo(const Ending& e, std::ostream* os) {
  *os << e.name;
}

TEST_P(LateAnswers, TheReaderSwallowsThemBeforeTheShellGetsTheTerminal) {
  const Ending& ending = GetParam();
  ASSERT_TRUE(std::filesystem::exists(e2e::kMovra)) << e2e::kMovra;
  testing_support::TempDir dir;
  testing_support::WriteIssue(dir.path(), {{"NEWS", "vok", 0, testing_support::NumberedBody(40)}});
  LateTerminal term(dir.path());
  ASSERT_TRUE(term.Ready());
  ASSERT_TRUE(term.PumpUntilStill(1500ms)) << "the intro";
  // Enter starts the way to the main menu, a frame every retrace; the answers to their
  // status requests now come late, and the reader is ended in the middle of it.
  term.AnswerLate(ending.late);
  term.Type("\r");
  term.Pump(300ms);
  ASSERT_GT(term.Owed(), 0u) << "the reader has frames unanswered when it is ended";
  if (ending.bySignal) {
    kill(term.Pid(), SIGTERM);
  } else {
    term.Type("\x1c");
  }
  const std::optional<int> status = term.PumpUntilEnded(10s);
  ASSERT_TRUE(status.has_value()) << "the reader did not end";
  ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), ending.exitCode);
  if (!ending.late) return;  // a terminal that never answers: ending at all is what counts
  term.DeliverTheRest();
  term.Pump(300ms);
  EXPECT_EQ(term.AfterTheEnd().find("^["), std::string::npos)
      << "an answer was echoed after the reader gave the terminal back";
  EXPECT_EQ(term.NextLine(), "\n") << "an answer was left for the shell to read";
}

INSTANTIATE_TEST_SUITE_P(
    Endings, LateAnswers,
    ::testing::Values(
        Ending{"CtrlBackslashWithAnswers100msLate", false, 100ms, 131},
        Ending{"SigtermWithAnswers100msLate", true, 100ms, 128 + SIGTERM},
        Ending{"CtrlBackslashWithATerminalThatStopsAnswering", false, std::nullopt, 131},
        Ending{"SigtermWithATerminalThatStopsAnswering", true, std::nullopt, 128 + SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
