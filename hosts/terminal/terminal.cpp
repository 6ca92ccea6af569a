// The terminal host. Signals reach it through a self-pipe that the wait polls beside the
// terminal, so every signal is acted on at a wait, in ordinary code; only a crash signal is
// handled in the handler itself, with a restore sequence prepared beforehand and nothing but
// async-signal-safe calls.
#include "hosts/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/pc/hardware.h"

namespace terminal {

namespace {

constexpr pc::Ticks kProbeTimeout = pc::Ms(300);  // how long the terminal may take to answer
constexpr size_t kReadChunk = 4096;

// The signals acted on at the next wait; the crash signals acted on at once.
constexpr int kWaitSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

int g_signalPipe[2] = {-1, -1};
// What a crash handler writes and sets: prepared while the terminal is taken over.
char g_crashRestore[512];
size_t g_crashRestoreLength = 0;
int g_crashOut = -1;
int g_crashIn = -1;
termios g_crashTermios{};
volatile sig_atomic_t g_crashArmed = 0;

void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  if (g_signalPipe[1] >= 0) (void)!write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

void OnCrash(int sig) {
  if (g_crashArmed) {
    g_crashArmed = 0;
    if (g_crashOut >= 0) (void)!write(g_crashOut, g_crashRestore, g_crashRestoreLength);
    if (g_crashIn >= 0) tcsetattr(g_crashIn, TCSANOW, &g_crashTermios);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallHandlers() {
  if (g_signalPipe[0] < 0 && pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_signalPipe[0] = g_signalPipe[1] = -1;
  }
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnSignal;
  sa.sa_flags = SA_RESTART;
  for (int sig : kWaitSignals) sigaction(sig, &sa, nullptr);
  sa.sa_handler = OnCrash;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : kCrashSignals) sigaction(sig, &sa, nullptr);
  // Setting the terminal from the background (after a resume, say) must not stop us.
  signal(SIGTTOU, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

int64_t MonotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool EnvIs(const char* name, std::initializer_list<const char*> values) {
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  for (const char* want : values) {
    if (std::strcmp(v, want) == 0) return true;
  }
  return false;
}

std::string PaletteEntry(int index, uint32_t rgb) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "\x1b]4;%d;rgb:%02x/%02x/%02x\x1b\\", index, rgb >> 16 & 0xFF,
                rgb >> 8 & 0xFF, rgb & 0xFF);
  return buf;
}

}  // namespace

TerminalHost::TerminalHost() : startNanos_(MonotonicNanos()) {}

TerminalHost::~TerminalHost() {
  Restore();
  if (ownIn_) close(in_);
}

pc::Ticks TerminalHost::Now() {
  return pc::NanosToTicks(MonotonicNanos() - startNanos_);
}

bool TerminalHost::Start(std::string& error) {
  if (!isatty(out_)) {
    error = "standard output is not a terminal";
    return false;
  }
  if (isatty(STDIN_FILENO)) {
    in_ = STDIN_FILENO;
  } else {
    in_ = open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in_ < 0) {
      error = "no terminal to read the keyboard from";
      return false;
    }
    ownIn_ = true;
  }
  if (tcgetattr(in_, &saved_) != 0) {
    error = std::string("cannot read the terminal settings: ") + std::strerror(errno);
    return false;
  }
  raw_ = saved_;
  raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF);
  raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_.c_cflag = (raw_.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  InstallHandlers();
  const char* tmux = std::getenv("TMUX");
  const char* term = std::getenv("TERM");
  insideTmux_ = (tmux != nullptr && *tmux != 0) ||
                (term != nullptr &&
                 (std::strncmp(term, "tmux", 4) == 0 || std::strncmp(term, "screen", 6) == 0));
  trueColor_ = EnvIs("COLORTERM", {"truecolor", "24bit"}) ||
               (term != nullptr && std::strstr(term, "direct") != nullptr);
  tcsetattr(in_, TCSAFLUSH, &raw_);
  active_ = true;
  g_crashOut = out_;
  g_crashIn = in_;
  g_crashTermios = saved_;
  Probe();
  EnterScreen();
  QuerySize();
  return true;
}

// One burst of questions, closed by the device attributes query that every terminal
// answers: the keyboard protocol's flags, synchronized output, direct colour, and (outside
// tmux, whose panes share the outer terminal's palette) the 16 palette entries.
void TerminalHost::Probe() {
  std::string ask = "\x1b[?u\x1b[?2026$p\x1bP+q524742;5463\x1b\\";
  if (!insideTmux_) {
    for (int i = 0; i < 16; ++i) ask += "\x1b]4;" + std::to_string(i) + ";?\x1b\\";
  }
  ask += "\x1b[c";
  Write(ask);
  bool kitty = false, sync = false, rgb = false, answered = false;
  std::vector<uint32_t> palette(16, 0);
  int paletteAnswers = 0;
  std::vector<Input> keys;
  const pc::Ticks until = Now() + kProbeTimeout;
  while (!answered) {
    const pc::Ticks now = Now();
    if (now >= until) break;
    pollfd fd{in_, POLLIN, 0};
    const int ms = static_cast<int>(pc::TicksToNanos(until - now) / 1'000'000) + 1;
    if (poll(&fd, 1, ms) <= 0) continue;
    char buf[kReadChunk];
    const ssize_t n = read(in_, buf, sizeof buf);
    if (n <= 0) break;
    std::vector<Input> got;
    decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)), Now(), got);
    for (const Input& in : got) {
      switch (in.kind) {
        case Input::Kind::kKittyFlags:
          kitty = true;
          break;
        case Input::Kind::kModeReport:
          if (in.index == 2026 && (in.value == 1 || in.value == 2)) sync = true;
          break;
        case Input::Kind::kCapability:
          if (in.value == 1) rgb = true;
          break;
        case Input::Kind::kPaletteColour:
          if (in.index < 16) {
            palette[in.index] = in.value;
            ++paletteAnswers;
          }
          break;
        case Input::Kind::kDeviceAttributes:
          answered = true;
          break;
        default:
          keys.push_back(in);  // typed while we asked: delivered at the first wait
          break;
      }
    }
  }
  inputs_ = std::move(keys);
  trueColor_ = trueColor_ || rgb;
  // tmux turns direct colours into what the outer terminal can show, so inside it they are
  // always the better choice.
  if (insideTmux_) trueColor_ = true;
  caps_.syncOutput = sync;
  caps_.color = trueColor_ ? ColorMode::kTrueColor : ColorMode::kIndexed;
  if (!insideTmux_ && paletteAnswers >= 16) {
    caps_.color = ColorMode::kPalette;
    userPalette_ = palette;
  }
  kittyPushed_ = kitty;
}

// Alternate screen, no autowrap, cursor hidden until the first frame says otherwise, the
// keyboard protocol's disambiguation and event types pushed, the palette saved.
void TerminalHost::EnterScreen() {
  std::string seq = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
  if (kittyPushed_) seq += "\x1b[>3u";
  if (caps_.color == ColorMode::kPalette) {
    seq += "\x1b[#P";
    palettePushed_ = true;
  }
  Write(seq);
  kittyEvents_ = kittyPushed_;
  Invalidate(state_);
  presentedFrame_ = -1;
  const std::string restore = RestoreSequence();
  g_crashRestoreLength = std::min(restore.size(), sizeof g_crashRestore);
  std::memcpy(g_crashRestore, restore.data(), g_crashRestoreLength);
  g_crashArmed = 1;
}

std::string TerminalHost::RestoreSequence() const {
  std::string seq;
  if (kittyPushed_) seq += "\x1b[<u";
  if (palettePushed_) {
    seq += "\x1b[#Q";
    for (size_t i = 0; i < userPalette_.size(); ++i) {
      seq += PaletteEntry(static_cast<int>(i), userPalette_[i]);
    }
  }
  seq += "\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1049l";
  return seq;
}

void TerminalHost::LeaveScreen() {
  g_crashArmed = 0;
  Write(RestoreSequence());
  kittyEvents_ = false;
  tcsetattr(in_, TCSADRAIN, &saved_);
}

void TerminalHost::Restore() {
  if (!active_) return;
  active_ = false;
  hold_.ReleaseAll();
  LeaveScreen();
}

void TerminalHost::QuerySize() {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols_ = ws.ws_col;
    rows_ = ws.ws_row;
  }
}

void TerminalHost::WriteClosingRows(const pc::Machine& machine) {
  // The run time's cursor, which the program's last writes left below the closing line (and
  // below the error report, if there is one).
  const int rows = machine.Bda()[pc::kBdaCursorRow];
  if (rows <= 0) return;
  const ColorMode mode = trueColor_ ? ColorMode::kTrueColor : ColorMode::kIndexed;
  Write(ClosingRows(machine.View(), rows, mode));
}

void TerminalHost::Write(const std::string& bytes) {
  size_t done = 0;
  while (!gone_ && done < bytes.size()) {
    const ssize_t n = write(out_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd fd{out_, POLLOUT, 0};
      poll(&fd, 1, 100);
    } else {
      gone_ = true;  // the terminal went away; nothing more can be shown
    }
  }
}

void TerminalHost::Present(pc::Machine& machine) {
  programRan_ = false;
  if (cols_ < kColumns || rows_ < kRows) {
    if (!tooSmallShown_) {
      Write(TooSmallMessage(cols_, rows_) + "\x1b[?25l");
      tooSmallShown_ = true;
      Invalidate(state_);
    }
    return;
  }
  frame_.clear();
  if (tooSmallShown_) {
    frame_ = "\x1b[0m\x1b[2J";
    tooSmallShown_ = false;
    Invalidate(state_);
  }
  RenderFrame(state_, machine.View(), caps_, frame_);
  if (!frame_.empty()) Write(frame_);
}

// Hands the decoded input to the machine. Returns true when any key or break went in.
bool TerminalHost::Deliver(pc::Machine& machine, pc::Ticks now) {
  bool delivered = false;
  for (const Input& in : inputs_) {
    switch (in.kind) {
      case Input::Kind::kBreak:
        machine.CtrlBreak();
        delivered = true;
        break;
      case Input::Kind::kPress:
      case Input::Kind::kRepeat:
      case Input::Kind::kRelease:
        if (kittyEvents_ && in.escaped) {
          // Real presses and releases: the virtual keyboard repeats by itself.
          if (in.kind == Input::Kind::kPress) machine.KeyDown(in.key);
          if (in.kind == Input::Kind::kRelease) machine.KeyUp(in.key.scan);
        } else if (in.kind != Input::Kind::kRelease) {
          if (in.key.scan != 0) {
            if (const uint8_t other = hold_.Press(in.key.scan, now)) machine.KeyUp(other);
          }
          machine.KeyDown(in.key);
        }
        delivered = true;
        break;
      default:
        break;  // a late answer to a start-up question
    }
  }
  inputs_.clear();
  return delivered;
}

void TerminalHost::HandleSignals(pc::Machine& machine) {
  unsigned char sigs[64];
  ssize_t n;
  while (g_signalPipe[0] >= 0 && (n = read(g_signalPipe[0], sigs, sizeof sigs)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      const int sig = sigs[i];
      switch (sig) {
        case SIGWINCH:
          QuerySize();
          Write("\x1b[0m\x1b[2J");
          Invalidate(state_);
          tooSmallShown_ = false;
          presentedFrame_ = -1;
          break;
        case SIGTSTP: {
          // Suspended from outside: give the terminal back, stop, and take it again on resume.
          LeaveScreen();
          signal(SIGTSTP, SIG_DFL);
          raise(SIGTSTP);
          struct sigaction sa {};
          sigemptyset(&sa.sa_mask);
          sa.sa_handler = OnSignal;
          sa.sa_flags = SA_RESTART;
          sigaction(SIGTSTP, &sa, nullptr);
          tcsetattr(in_, TCSAFLUSH, &raw_);
          EnterScreen();
          QuerySize();
          break;
        }
        case SIGCONT:
          // Whoever stopped us may have changed the terminal; set it up and repaint.
          tcsetattr(in_, TCSADRAIN, &raw_);
          QuerySize();
          Invalidate(state_);
          tooSmallShown_ = false;
          presentedFrame_ = -1;
          break;
        default:
          stopSignal_ = sig;
          throw pc::HostStop{sig};
      }
    }
  }
  (void)machine;
}

void TerminalHost::ReadInput(pc::Ticks now) {
  char buf[kReadChunk];
  const ssize_t n = read(in_, buf, sizeof buf);
  if (n > 0) {
    decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)), now, inputs_);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The terminal hung up.
    gone_ = true;
    stopSignal_ = SIGHUP;
    throw pc::HostStop{SIGHUP};
  }
}

void TerminalHost::Wait(pc::Machine& machine, pc::Ticks deadline, pc::WaitKind kind) {
  for (;;) {
    HandleSignals(machine);
    const pc::Ticks now = Now();
    decoder_.Flush(now, inputs_);
    bool delivered = Deliver(machine, now);
    if (const uint8_t scan = hold_.ReleaseDue(now)) {
      machine.KeyUp(scan);
      delivered = true;
    }
    if (pc::FrameAt(now) > presentedFrame_) {
      presentedFrame_ = pc::FrameAt(now);
      Present(machine);
    }
    if (delivered || now >= deadline) {
      programRan_ = true;
      return;
    }
    pc::Ticks wake = std::min({deadline, hold_.Deadline(), decoder_.Deadline()});
    // A program waiting for a key changes nothing on the screen until one comes, so unless
    // something blinks there is no frame to present until then.
    const bool idle = kind == pc::WaitKind::kKey && !programRan_ && !state_.blinking;
    if (!idle) wake = std::min(wake, pc::NextRetraceStart(now));
    pollfd fds[2] = {{gone_ ? -1 : in_, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
    timespec timeout{};
    timespec* timeoutPtr = nullptr;
    if (wake != pc::kForever) {
      const int64_t ns = std::max<int64_t>(pc::TicksToNanos(wake - now) + 1000, 0);
      timeout.tv_sec = ns / 1'000'000'000;
      timeout.tv_nsec = ns % 1'000'000'000;
      timeoutPtr = &timeout;
    }
    if (ppoll(fds, 2, timeoutPtr, nullptr) > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      ReadInput(Now());
    }
  }
}

}  // namespace terminal
