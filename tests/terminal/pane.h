// The harness of the end-to-end tests: a tmux server of its own with one pane, typed at with
// send-keys and read with capture-pane, and the helpers around it.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/pc/cp437.h"
#include "shell/images/images.h"
#include "tests/support/wait.h"

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const char* const kMovra = MOVRA_BINARY_DIR "/hosts/terminal/movra";

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command and returns its standard output.
inline std::string Capture(const std::string& command, int* status = nullptr) {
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

inline bool TmuxAvailable() {
  int status = -1;
  Capture("command -v tmux >/dev/null 2>&1", &status);
  return status == 0;
}

inline std::string ReadFile(const fs::path& p) {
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
    // The prompt is "$ ", which capture-pane shows without its trailing blank.
    WaitFor([](const std::string& s) { return s.find('$') != std::string::npos; }, 5s);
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
    return testing_support::WaitUntil([&] { return done(Screen()); }, limit, 50ms);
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
  // Waits for a line that starts with `prefix` (the command line typed at the shell does not
  // count, since it starts with the prompt).
  bool WaitForLine(const std::string& prefix, std::chrono::milliseconds limit = 8s) {
    return WaitFor(
        [&](const std::string&) {
          for (const std::string& line : Lines()) {
            if (line.rfind(prefix, 0) == 0) return true;
          }
          return false;
        },
        limit);
  }
  // Presses Esc, slowly, while the program shows a screen, until the shell prints the line that
  // starts with `marker`. Once the screen is empty (the exit sequence) no more keys are sent,
  // so none reaches the shell after the program has ended.
  bool LeaveWithEsc(const std::string& marker, std::chrono::milliseconds limit = 12s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      const std::string screen = Screen();
      const bool showing = Format("#{alternate_on}") == "1" &&
                           screen.find_first_not_of(" \n") != std::string::npos &&
                           screen.find(">> movra issue number") == std::string::npos;
      if (showing) Key("Escape");
      if (WaitForLine(marker, 300ms)) return true;
    }
    return false;
  }

 private:
  std::string socket_;
};

// The terminal host's status file (MOVRA_TERMINAL_STATUS): where the clock stands and since
// which frame the program has been reading the keyboard (-1: it is not).
struct HostStatus {
  long long frame = -1;
  bool paused = false;
  long long listening = -1;
};

inline HostStatus ReadStatus(const fs::path& file) {
  HostStatus s;
  char paused = 0;
  if (std::sscanf(ReadFile(file).c_str(), "frame %lld paused %c listening %lld", &s.frame, &paused,
                  &s.listening) == 3) {
    s.paused = paused == '1';
  }
  return s;
}

// Waits until the program's clock, as the status file tells it, has run `frames` frames past
// where it stands now (it stands still while the host holds it); the status at the end.
inline HostStatus WaitForFrames(const fs::path& file, long long frames,
                                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const long long until = ReadStatus(file).frame + frames;
  HostStatus s;
  testing_support::WaitUntil(
      [&] {
        s = ReadStatus(file);
        return s.frame >= until;
      },
      limit);
  return s;
}

// Keys for a screen, each sent once the program reads the keyboard there: a key sent while a
// screen still fades in is not seen, as on the real machine, and a busy machine can make a
// fade last longer than its 0.9 s.
class KeyTimer {
 public:
  explicit KeyTimer(fs::path statusFile) : file_(std::move(statusFile)) {}
  // Waits until the program reads the keyboard in a stretch other than the one the last
  // call saw: the screen the last key led to is ready.
  bool Ready(std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    return testing_support::WaitUntil(
        [&] {
          const HostStatus s = ReadStatus(file_);
          if (s.listening < 0 || s.listening == last_) return false;
          last_ = s.listening;
          return true;
        },
        limit, 20ms);
  }

 private:
  fs::path file_;
  long long last_ = -2;
};

// A row (from 1) of a built-in image as a pane shows it: code page 437 as Unicode, trailing
// blanks trimmed.
inline std::string ImageRow(const images::BuiltInImage& image, int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) pc::AppendCp437AsUtf8(s, image.bytes[(row - 1) * 160 + c * 2]);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Screen row `row` (from 1) of the pane.
inline std::string Line(Pane& pane, int row) {
  const std::vector<std::string> lines = pane.Lines();
  return row - 1 < static_cast<int>(lines.size()) ? lines[row - 1] : std::string();
}

// The terminal as the program found it, once the command line around it has written
// after.txt: the settings in before.txt and after.txt the same, the normal screen, the
// cursor shown. after.txt is removed for the next run.
inline void ExpectRestored(Pane& pane, const fs::path& dir) {
  ASSERT_TRUE(pane.WaitFor([&](const std::string&) { return fs::exists(dir / "after.txt"); },
                           std::chrono::seconds(5)));
  EXPECT_EQ(ReadFile(dir / "before.txt"), ReadFile(dir / "after.txt")) << "stty settings";
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0") << "the alternate screen was left";
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "1") << "the cursor is visible";
  fs::remove(dir / "after.txt");
}

}  // namespace e2e
