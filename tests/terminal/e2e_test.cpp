// `movra` as a reader runs it: in a detached tmux pane, typed at with send-keys and read with
// capture-pane. The harness (a pane with a shell in a folder holding ARTICLES.DAT, waits on
// what the pane shows, leaving the program with Esc) is meant to grow with the program: a new
// check is a few lines of Type, WaitFor and Lines.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kMovra = MOVRA_BINARY_DIR "/hosts/terminal/movra";

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command and returns its standard output.
std::string Capture(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  if (status != nullptr) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

bool TmuxAvailable() {
  int status = -1;
  Capture("command -v tmux >/dev/null 2>&1", &status);
  return status == 0;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A tmux server of its own with one pane running a plain shell in `dir`.
class Pane {
 public:
  Pane(int cols, int rows, const fs::path& dir) {
    static int serial = 0;
    socket_ = "movra-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    Tmux("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
         " -c " + Quote(dir.string()) + " " + Quote("env PS1='$ ' bash --norc --noprofile"));
    WaitFor([](const std::string& s) { return s.find("$ ") != std::string::npos; }, 5s);
  }
  ~Pane() { Tmux("kill-server"); }

  std::string Tmux(const std::string& args) {
    return Capture("env -u TMUX tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  void Type(const std::string& text) { Tmux("send-keys -l " + Quote(text)); }
  void Key(const std::string& name) { Tmux("send-keys " + name); }
  void Run(const std::string& command) {
    Type(command);
    Key("Enter");
  }
  std::string Screen() { return Tmux("capture-pane -p"); }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::stringstream s(Screen());
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
  }
  std::string Format(const std::string& format) {
    std::string v = Tmux("display-message -p " + Quote(format));
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  }
  void Resize(int cols, int rows) {
    Tmux("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }
  bool WaitFor(const std::function<bool(const std::string&)>& done,
               std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (done(Screen())) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  bool WaitForText(const std::string& text, std::chrono::milliseconds limit = 8s) {
    return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, limit);
  }
  // The program has taken the pane: it is on the alternate screen and has drawn something
  // there. What it draws first (a picture, a line) is the program's business.
  bool WaitForProgram(std::chrono::milliseconds limit = 8s) {
    return WaitFor(
        [&](const std::string& s) {
          return Format("#{alternate_on}") == "1" &&
                 s.find_first_not_of(" \n") != std::string::npos;
        },
        limit);
  }
  // Presses Esc, slowly, until the shell prints the line the command put after the program.
  bool LeaveWithEsc(const std::string& marker, std::chrono::milliseconds limit = 12s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (Screen().find(marker) != std::string::npos) return true;
      Key("Escape");
      if (WaitForText(marker, 300ms)) return true;
    }
    return false;
  }

 private:
  std::string socket_;
};

class TerminalProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(kMovra)) << kMovra;
    dir_ = fs::temp_directory_path() /
           ("movra-e2e-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    std::ofstream(dir_ / "ARTICLES.DAT", std::ios::binary);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // The terminal as the program found it: settings, cursor, normal screen.
  void ExpectRestored(Pane& pane) {
    ASSERT_TRUE(
        pane.WaitFor([&](const std::string&) { return fs::exists(dir_ / "after.txt"); }, 5s));
    EXPECT_EQ(ReadFile(dir_ / "before.txt"), ReadFile(dir_ / "after.txt")) << "stty settings";
    EXPECT_EQ(pane.Format("#{alternate_on}"), "0") << "the alternate screen was left";
    EXPECT_EQ(pane.Format("#{cursor_flag}"), "1") << "the cursor is visible";
  }
  // The command line that runs the program between two snapshots of the terminal settings.
  static std::string Around(const std::string& run) {
    return "stty -g > before.txt; " + run + "; echo \"rc=$?\"; stty -g > after.txt";
  }
  fs::path dir_;
};

TEST_F(TerminalProgram, ClosingLineStaysAfterTheEnd) {
  Pane pane(80, 25, dir_);
  pane.Run(Around(kMovra));
  ASSERT_TRUE(pane.WaitForProgram()) << pane.Screen();
  ASSERT_TRUE(pane.LeaveWithEsc("rc=")) << pane.Screen();
  ExpectRestored(pane);
  const std::vector<std::string> lines = pane.Lines();
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind(">> movra issue number 2", 0) != 0) ++at;
  ASSERT_LT(at + 2, lines.size()) << pane.Screen();
  EXPECT_EQ(lines[at], ">> movra issue number 2");
  EXPECT_EQ(lines[at + 1], "rc=0") << "the shell goes on on the next line";
  EXPECT_EQ(lines[at + 2].substr(0, 1), "$") << "and its prompt below";
}

TEST_F(TerminalProgram, SigtermEndsAtOnceAndRestores) {
  Pane pane(80, 25, dir_);
  pane.Run(Around("sh -c 'echo $$ > movra.pid; exec " + std::string(kMovra) + "'"));
  ASSERT_TRUE(pane.WaitForProgram()) << pane.Screen();
  const int pid = std::stoi(ReadFile(dir_ / "movra.pid"));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(pane.WaitForText("rc=")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("rc=143"), std::string::npos) << pane.Screen();
  ExpectRestored(pane);
  EXPECT_EQ(pane.Screen().find(">> movra"), std::string::npos)
      << "no exit sequence and no closing line after a signal from outside";
}

TEST_F(TerminalProgram, SmallWindowSaysSoAndThePictureReturns) {
  Pane pane(60, 20, dir_);
  pane.Run(Around(kMovra));
  ASSERT_TRUE(pane.WaitForText("at least 80x25")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("60x20"), std::string::npos) << pane.Screen();
  pane.Resize(80, 25);
  ASSERT_TRUE(pane.WaitFor(
      [](const std::string& s) {
        return s.find("at least 80x25") == std::string::npos &&
               s.find_first_not_of(" \n") != std::string::npos;
      },
      5s))
      << "the picture returns: " << pane.Screen();
  ASSERT_TRUE(pane.LeaveWithEsc("rc=")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("rc=0"), std::string::npos) << pane.Screen();
  ExpectRestored(pane);
}

TEST(TerminalProgramOutput, NotATerminalIsRefused) {
  ASSERT_TRUE(fs::exists(kMovra)) << kMovra;
  const fs::path err = fs::temp_directory_path() / ("movra-e2e-err-" + std::to_string(getpid()));
  int status = -1;
  const std::string out =
      Capture(std::string(kMovra) + " 2>" + Quote(err.string()) + " </dev/null", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "") << "nothing is run";
  EXPECT_NE(ReadFile(err).find("standard output is not a terminal"), std::string::npos)
      << ReadFile(err);
  fs::remove(err);
}

}  // namespace
