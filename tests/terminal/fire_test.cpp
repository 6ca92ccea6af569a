// Endings under fire: every signal that ends the process, sent from outside at a random
// moment while the reader fades, moves a screen out, shows a page or waits in a menu, and
// the terminal given back each time as it was found (settings, normal screen, cursor shown,
// autowrap on); and the endings while the program is stuck in a system call outside the
// host's wait. The moments come from a seed, printed, and taken from MOVRA_FIRE_SEED when
// it is set, so a failure can be run again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "tests/support/issue_builder.h"
#include "tests/terminal/pane.h"

namespace {

using namespace e2e;

const char* const kStuck = MOVRA_BINARY_DIR "/tests/terminal/movra_stuck";

// What one run left behind, checked on the test's own thread.
struct Outcome {
  std::string what;
  std::string screen;
  bool ended = false;
  std::string rcLine;
  std::string before, after;
  std::string alternate, cursor, wrap;
};

// Starts `command` in a pane between two snapshots of the terminal settings (with core
// dumps off: several of the signals make one), noting the process id in movra.pid.
void StartBetweenSnapshots(Pane& pane, const std::string& command) {
  pane.Run("ulimit -c 0; stty -g > before.txt; sh -c 'echo $$ > movra.pid; exec " + command +
           "'; echo \"rc=$?\"; stty -g > after.txt");
}

void Collect(Pane& pane, const fs::path& dir, Outcome& o) {
  o.ended = pane.WaitFor([&](const std::string&) { return fs::exists(dir / "after.txt"); }, 10s);
  o.screen = pane.Screen();
  for (const std::string& line : pane.Lines()) {
    if (line.rfind("rc=", 0) == 0) o.rcLine = line;
  }
  o.before = ReadFile(dir / "before.txt");
  o.after = ReadFile(dir / "after.txt");
  o.alternate = pane.Format("#{alternate_on}");
  o.cursor = pane.Format("#{cursor_flag}");
  o.wrap = pane.Format("#{wrap_flag}");
}

void ExpectRestored(const Outcome& o, int rc) {
  ASSERT_TRUE(o.ended) << o.what << ": " << o.screen;
  EXPECT_EQ(o.rcLine, "rc=" + std::to_string(rc)) << o.what << ": " << o.screen;
  EXPECT_EQ(o.before, o.after) << o.what << ": the terminal settings";
  EXPECT_EQ(o.alternate, "0") << o.what << ": the alternate screen was left";
  EXPECT_EQ(o.cursor, "1") << o.what << ": the cursor is visible";
  EXPECT_EQ(o.wrap, "1") << o.what << ": autowrap is on";
}

// The reader's process, once its shell has written the number down: never 0 or -1, which would
// signal the test's own process group or every process there is.
pid_t Pid(const fs::path& dir) {
  for (int i = 0; i < 200; ++i) {
    const std::string pid = ReadFile(dir / "movra.pid");
    if (!pid.empty() && pid.back() == '\n') {
      const long n = std::strtol(pid.c_str(), nullptr, 10);
      return n > 1 ? static_cast<pid_t>(n) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return -1;
}

// Whether the terminal's own keys are signals: the host turns them on once the program has
// been away from its wait for a quarter of a second, and only then does a signal end it
// where it is.
bool SignalKeysOn(Pane& pane) {
  const std::string settings = Capture("stty -a -F " + Quote(pane.Format("#{pane_tty}")));
  std::istringstream words(settings);
  for (std::string word; words >> word;) {
    if (word == "isig" || word == "isig;") return true;
  }
  return false;
}

void Signal(const fs::path& dir, int sig) {
  if (const pid_t pid = Pid(dir); pid > 1) kill(pid, sig);
}

TEST(EndingsUnderFire, EverySignalAtARandomMomentRestoresTheTerminal) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(fs::exists(kMovra)) << kMovra;
  const char* given = std::getenv("MOVRA_FIRE_SEED");
  const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                         : std::random_device{}();
  std::printf("MOVRA_FIRE_SEED=%u\n", seed);
  std::mt19937 rng(seed);
  std::vector<int> signals = {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGIO,     SIGXCPU, SIGXFSZ,
                              SIGTRAP, SIGSYS,    SIGPWR,  SIGSTKFLT, SIGSEGV, SIGBUS,
                              SIGFPE,  SIGILL,    SIGABRT, SIGRTMIN,  SIGRTMAX};
  signals.push_back(SIGRTMIN + 1 + static_cast<int>(rng() % (SIGRTMAX - SIGRTMIN - 1)));
  // The reader's first seconds with this issue: the intro fading in (0-0.9 s), Enter and the
  // scroll out to the main menu, which fades in; Enter and the scroll out to the NEWS page,
  // which fades in; a line down; Esc and the column wipe back to the menu.
  const struct {
    int ms;
    const char* key;
  } kKeys[] = {{1200, "Enter"}, {2700, "Enter"}, {4200, "Down"}, {4600, "Escape"}};
  constexpr int kLastMomentMs = 5600;
  constexpr size_t kAtOnce = 4;  // panes running side by side
  std::vector<Outcome> outcomes(signals.size());
  for (size_t first = 0; first < signals.size(); first += kAtOnce) {
    std::vector<std::thread> runs;
    for (size_t i = first; i < std::min(first + kAtOnce, signals.size()); ++i) {
      const int sig = signals[i];
      const int moment = 100 + static_cast<int>(rng() % (kLastMomentMs - 100));
      outcomes[i].what = std::string(strsignal(sig)) + " (" + std::to_string(sig) + ") at " +
                         std::to_string(moment) + " ms";
      runs.emplace_back([&, sig, moment, i] {
        testing_support::TempDir dir;
        testing_support::WriteIssue(dir.path(),
                                    {{"NEWS", "vok", 0, testing_support::NumberedBody(60)}});
        Pane pane(80, 25, dir.path());
        StartBetweenSnapshots(pane, kMovra);
        if (!pane.WaitForProgram()) return;
        const auto start = std::chrono::steady_clock::now();
        auto at = [&](int ms) {
          std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
        };
        for (const auto& k : kKeys) {
          if (k.ms >= moment) break;
          at(k.ms);
          pane.Key(k.key);
        }
        at(moment);
        Signal(dir.path(), sig);
        Collect(pane, dir.path(), outcomes[i]);
      });
    }
    for (std::thread& t : runs) t.join();
  }
  for (size_t i = 0; i < signals.size(); ++i) ExpectRestored(outcomes[i], 128 + signals[i]);
}

// Stuck in open() of a pipe nobody writes: the signals from outside and the keys that leave
// at once end it all the same, the terminal given back.
TEST(EndingsWhileStuck, SignalsAndKeysEndItWhereverItIsBlocked) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(fs::exists(kStuck)) << kStuck;
  const struct {
    const char* what;
    int signal;        // sent from outside, or 0
    const char* keys;  // typed, or nullptr
    int rc;
  } kCases[] = {
      {"SIGTERM", SIGTERM, nullptr, 143}, {"SIGINT", SIGINT, nullptr, 130},
      {"SIGHUP", SIGHUP, nullptr, 129},   {"SIGUSR1", SIGUSR1, nullptr, 138},
      {"Ctrl-C twice", 0, "C-c", 130},    {"Ctrl-\\", 0, "C-\\", 131},
  };
  std::vector<Outcome> outcomes(std::size(kCases));
  std::vector<std::thread> runs;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    runs.emplace_back([&, i] {
      const auto& c = kCases[i];
      outcomes[i].what = c.what;
      testing_support::TempDir dir;
      const fs::path pipe = dir.path() / "stalled";
      if (mkfifo(pipe.c_str(), 0600) != 0) return;
      Pane pane(80, 25, dir.path());
      StartBetweenSnapshots(pane, std::string(kStuck) + " " + pipe.string());
      if (!pane.WaitForText("stuck in a system call")) return;
      if (!testing_support::WaitUntil([&] { return SignalKeysOn(pane); }, 10s)) return;
      if (c.signal != 0) {
        Signal(dir.path(), c.signal);
      } else {
        pane.Tmux("send-keys " + Quote(c.keys));
        if (std::string(c.keys) == "C-c") {
          // Typed as a person types them: two keys, not two bytes of one read.
          std::this_thread::sleep_for(300ms);
          pane.Tmux("send-keys " + Quote(c.keys));
        }
      }
      Collect(pane, dir.path(), outcomes[i]);
    });
  }
  for (std::thread& t : runs) t.join();
  for (size_t i = 0; i < std::size(kCases); ++i) ExpectRestored(outcomes[i], kCases[i].rc);
}

}  // namespace
