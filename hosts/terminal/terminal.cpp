// The terminal host. Resizes and suspensions reach it through a self-pipe that the wait polls
// beside the terminal, so they are acted on at a wait, in ordinary code. Every signal that
// would end the process is handled in the handler itself, wherever the program stands (in
// the host's wait, or stuck in a read of a stalled file): it writes a restore sequence
// prepared beforehand and the saved terminal settings, with nothing but async-signal-safe
// calls, and then ends the process as before or as the signal would. The keys that leave
// (Ctrl-C twice, Ctrl-\) are read by the host at its wait, as bytes; should the program stay
// away from the wait for long (stuck in a read of a stalled file), a timer turns the
// terminal's own signal keys on until it is back, so that they work there too: a Ctrl-C from
// the keyboard is then told from a SIGINT sent from outside by its origin, and is the
// machine's Ctrl-Break unless a break is already waiting.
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

#include "cli/exits.h"
#include "console/pc/hardware.h"

namespace terminal {

namespace {

constexpr pc::Ticks kProbeTimeout = pc::Ms(300);  // how long the terminal may take to answer
constexpr size_t kReadChunk = 4096;
// Frames sent and not yet answered for at most: beyond that the terminal (or the link in
// front of it) is behind, and the host skips to the newest frame once it has caught up.
constexpr int kFramesInFlight = 2;
constexpr int64_t kAnswerDrainNanos = 300'000'000;    // waited for answers before leaving
constexpr int64_t kStuckOutputNanos = 5'000'000'000;  // a terminal taking nothing this long is gone

// Acted on at the next wait.
constexpr int kPipeSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
// cli::kEndRunSignal ends the run at the next wait as a stop does, but in ordinary code, so
// that the run's key log is still written (movrakit preview asks for it so, to restart the
// reader on a new issue at the same screen). Where the program is stuck away from the wait,
// it is deadly. cli::kStopSignals end it with the terminal restored, exit 128 + N.
using cli::kEndRunSignal;
using cli::kSignalExitBase;
using cli::kStopSignals;
// Every other signal whose default action ends the process: the terminal restored, then the
// signal's own ending (a core dump where it makes one).
constexpr int kDeadlySignals[] = {SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,   SIGABRT, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGIO,    SIGXCPU, SIGXFSZ,
                                  SIGTRAP, SIGSYS,    SIGPWR,  SIGSTKFLT};

// What the pipe carries for a Ctrl-C typed at the keyboard; signal numbers for the rest.
constexpr unsigned char kKeyboardBreak = 0xFF;

// The timer that finds the program away from the wait for kStuckNanos, and its signal: the
// last real-time one, which from anywhere but the timer ends the process as the others do.
constexpr int64_t kStuckNanos = 250'000'000;
int StuckSignal() {
  return SIGRTMAX;
}

int g_signalPipe[2] = {-1, -1};
// Set by a handler after it wrote to the pipe, so that a wait reads the pipe only then.
volatile sig_atomic_t g_signalsWritten = 1;
termios g_stuckTermios{};  // raw, with the signal keys on
volatile sig_atomic_t g_stuckKeys = 0;
// Set while a Ctrl-C from the keyboard waits for the program to act on it.
volatile sig_atomic_t g_breakPending = 0;
// What a handler writes and sets: prepared while the terminal is taken over.
char g_restore[1024];
size_t g_restoreLength = 0;
int g_restoreOut = -1;
int g_restoreIn = -1;
termios g_restoreTermios{};
volatile sig_atomic_t g_armed = 0;
// The status answers the terminal still owes (frames sent and not yet answered), for a handler
// to read and swallow before it gives the terminal back.
volatile sig_atomic_t g_answersOwed = 0;

void OnPipeSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  if (g_signalPipe[1] >= 0) (void)!write(g_signalPipe[1], &byte, 1);
  g_signalsWritten = 1;
  errno = saved;
}

// Reads the status answers the terminal still owes, for kAnswerDrainNanos at most, while it
// is still raw (so it does not echo them): once it is the shell's, each would be typed text.
// Only async-signal-safe calls.
void SwallowAnswersFromHandler() {
  int owed = g_answersOwed;
  g_answersOwed = 0;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  // A scan of its own rather than escapes::Next, which wants the whole token in one buffer:
  // answers come split across reads, and a signal handler cannot grow a buffer to keep them
  // (nor rely on code that may come to allocate), so it follows the one answer it waits for,
  // ESC [ digits n, a byte at a time.
  int seen = 0;  // how much of an answer has come so far
  while (owed > 0) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t spent =
        (now.tv_sec - start.tv_sec) * 1'000'000'000LL + now.tv_nsec - start.tv_nsec;
    if (spent >= kAnswerDrainNanos) break;
    pollfd fd{g_restoreIn, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>((kAnswerDrainNanos - spent) / 1'000'000) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[256];
    const ssize_t n = read(g_restoreIn, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char b = buf[i];
      if (b == '\x1b') {
        seen = 1;
      } else if (seen == 1 && b == '[') {
        seen = 2;
      } else if (seen == 2 && b >= '0' && b <= '9') {
        continue;
      } else {
        if (seen == 2 && b == 'n') --owed;
        seen = 0;
      }
    }
  }
}

void RestoreFromHandler() {
  if (!g_armed) return;
  g_armed = 0;
  size_t done = 0;
  while (done < g_restoreLength) {
    const ssize_t n = write(g_restoreOut, g_restore + done, g_restoreLength - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  SwallowAnswersFromHandler();
  tcsetattr(g_restoreIn, TCSANOW, &g_restoreTermios);
}

void OnStopSignal(int sig) {
  RestoreFromHandler();
  _exit(kSignalExitBase + sig);
}

// SIGINT: from the keyboard (the kernel's, through the terminal) the machine's Ctrl-Break,
// or the end when one is already waiting; from anyone else the end at once.
void OnInterrupt(int sig, siginfo_t* info, void*) {
  if (info == nullptr || info->si_code != SI_KERNEL || g_breakPending) OnStopSignal(sig);
  const int saved = errno;
  g_breakPending = 1;
  if (g_signalPipe[1] >= 0) (void)!write(g_signalPipe[1], &kKeyboardBreak, 1);
  g_signalsWritten = 1;
  errno = saved;
}

void OnDeadlySignal(int sig);

void OnEndRun(int sig) {
  if (g_stuckKeys) return OnDeadlySignal(sig);
  OnPipeSignal(sig);
}

// The timer's signal: the program has been away from the wait for a while, so the signal
// keys go on. Sent by anyone else, it is deadly.
void OnStuck(int sig, siginfo_t* info, void*) {
  if (info == nullptr || info->si_code != SI_TIMER) return OnDeadlySignal(sig);
  if (!g_armed) return;
  tcsetattr(g_restoreIn, TCSANOW, &g_stuckTermios);
  g_stuckKeys = 1;
}

void OnDeadlySignal(int sig) {
  RestoreFromHandler();
  // The handler was reset to the default on entry; the signal, blocked while the handler
  // runs, is delivered again as soon as it returns (a fault recurs at once).
  signal(sig, SIG_DFL);
  raise(sig);
}

void Handle(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void InstallHandlers() {
  if (g_signalPipe[0] < 0 && pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_signalPipe[0] = g_signalPipe[1] = -1;
  }
  for (int sig : kPipeSignals) Handle(sig, OnPipeSignal, SA_RESTART);
  Handle(kEndRunSignal, OnEndRun, SA_RESTART);
  for (int sig : kStopSignals) Handle(sig, OnStopSignal, 0);
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_sigaction = OnInterrupt;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  for (int sig : kDeadlySignals) Handle(sig, OnDeadlySignal, SA_RESETHAND);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Handle(sig, OnDeadlySignal, SA_RESETHAND);
  sa.sa_sigaction = OnStuck;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigaction(StuckSignal(), &sa, nullptr);
  // Setting the terminal from the background (after a resume, say) must not stop us, and a
  // terminal that went away is seen as a failed write.
  signal(SIGTTOU, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

using realtime::MonotonicNanos;

std::string PaletteEntry(int index, uint32_t rgb) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "\x1b]4;%d;rgb:%02x/%02x/%02x\x1b\\", index, rgb >> 16 & 0xFF,
                rgb >> 8 & 0xFF, rgb & 0xFF);
  return buf;
}

}  // namespace

TerminalHost::TerminalHost() {
  core_.Begin();
}

TerminalHost::~TerminalHost() {
  Restore();
  if (haveStuckTimer_) timer_delete(stuckTimer_);
  if (ownIn_) close(in_);
  if (outNonBlocking_ >= 0) close(outNonBlocking_);
  if (statusFile_ >= 0) close(statusFile_);
}

int64_t TerminalHost::Nanos() {
  return MonotonicNanos();
}

bool TerminalHost::Open(std::string& error) {
  if (Start(error)) return true;
  error += '.';
  return false;
}

void TerminalHost::WriteClosingRows(const pc::Machine& machine) {
  WriteClosingRows(realtime::ClosingRows(machine, ClosingStyle()));
}

bool TerminalHost::Start(std::string& error) {
  if (!isatty(out_)) {
    error = "standard output is not a terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  termInfo_ = ReadTermInfo(term);
  if (std::string refusal = RefusalFor(termInfo_, term); !refusal.empty()) {
    error = std::move(refusal);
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
  // While the program is stuck the three keys are signals, and typing them flushes nothing
  // already sent.
  g_stuckTermios = raw_;
  g_stuckTermios.c_lflag |= ISIG | NOFLSH;
  g_stuckTermios.c_cc[VINTR] = 0x03;
  g_stuckTermios.c_cc[VQUIT] = 0x1C;
  g_stuckTermios.c_cc[VSUSP] = 0x1A;
  raw_.c_cflag = (raw_.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  if (const char* status = std::getenv(kStatusFileVariable); status != nullptr && *status != 0) {
    statusFile_ = open(status, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  }
  // Frames go out through a descriptor of our own without blocking, so a terminal that takes
  // bytes slowly never holds up the clock, the keyboard or the signals; the shared one keeps
  // its blocking mode, which the shell and the restore rely on.
  if (const char* name = ttyname(out_); name != nullptr) {
    outNonBlocking_ = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  }
  InstallHandlers();
  sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = StuckSignal();
  if (timer_create(CLOCK_MONOTONIC, &ev, &stuckTimer_) == 0) haveStuckTimer_ = true;
  const char* tmux = std::getenv("TMUX");
  insideTmux_ =
      (tmux != nullptr && *tmux != 0) || (term != nullptr && std::strncmp(term, "tmux", 4) == 0);
  caps_.backColorErase = termInfo_.backColorErase;
  tcsetattr(in_, TCSAFLUSH, &raw_);
  active_ = true;
  g_restoreOut = out_;
  g_restoreIn = in_;
  g_restoreTermios = saved_;
  Arm();
  Probe();
  EnterScreen();
  QuerySize();
  Invalidate(state_, cols_, rows_);
  seen_.Forget();
  WriteStatus();
  return true;
}

// One burst of questions, closed by the device attributes query that every terminal
// answers: the keyboard protocol's flags, synchronized output, direct colour, whether it
// answers status requests (the measure of how far behind it is), and (outside tmux, whose
// panes share the outer terminal's palette) the 16 palette entries.
void TerminalHost::Probe() {
  std::string ask = "\x1b[?u\x1b[?2026$p\x1bP+q524742;5463\x1b\\\x1b[5n";
  if (!insideTmux_) {
    for (int i = 0; i < 16; ++i) ask += "\x1b]4;" + std::to_string(i) + ";?\x1b\\";
  }
  ask += "\x1b[c";
  Write(ask);
  DrainOutput();
  bool kitty = false, sync = false, answered = false;
  Answers answers;
  std::vector<uint32_t> palette(16, 0);
  int paletteAnswers = 0;
  std::vector<Input> keys;
  const pc::Ticks until = core_.RealNow() + kProbeTimeout;
  while (!answered) {
    const pc::Ticks now = core_.RealNow();
    if (now >= until) break;
    std::vector<Input> got;
    if (!ReadAnswers(static_cast<int>(pc::TicksToNanos(until - now) / 1'000'000) + 1, got)) break;
    for (const Input& in : got) {
      switch (in.kind) {
        case Input::Kind::kKittyFlags:
          kitty = true;
          break;
        case Input::Kind::kModeReport:
          if (in.index == 2026 && (in.value == 1 || in.value == 2)) sync = true;
          break;
        case Input::Kind::kCapability:
          if (in.value == 1) answers.directColor = true;
          break;
        case Input::Kind::kStatusReport:
          statusAnswers_ = true;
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
  const Place place{insideTmux_, std::getenv("COLORTERM")};
  directColor_ = ChooseColorMode(termInfo_, place, answers) == ColorMode::kTrueColor;
  answers.palette = paletteAnswers >= 16;
  caps_.syncOutput = sync;
  caps_.color = ChooseColorMode(termInfo_, place, answers);
  if (caps_.color == ColorMode::kPalette) userPalette_ = palette;
  kittyPushed_ = kitty;
}

// Reads what the terminal sends within `ms` milliseconds (nothing, when it sends nothing) and
// decodes it into `got`; false when the terminal has hung up.
bool TerminalHost::ReadAnswers(int ms, std::vector<Input>& got) {
  pollfd fd{in_, POLLIN, 0};
  if (poll(&fd, 1, ms) <= 0) return true;
  char buf[kReadChunk];
  const ssize_t n = read(in_, buf, sizeof buf);
  if (n <= 0) return n < 0 && (errno == EINTR || errno == EAGAIN);
  decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)), core_.RealNow(), got);
  return true;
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
  Invalidate(state_, cols_, rows_);
  seen_.Forget();
  frameOwed_ = true;
  Arm();
}

// Prepares what a signal handler writes to give the terminal back as it stands now.
void TerminalHost::Arm() {
  g_armed = 0;
  const std::string restore = RestoreSequence();
  g_restoreLength = std::min(restore.size(), sizeof g_restore);
  std::memcpy(g_restore, restore.data(), g_restoreLength);
  g_armed = 1;
}

// Starts with CAN, which ends any sequence a signal cut short in the middle.
std::string TerminalHost::RestoreSequence() const {
  std::string seq = "\x18";
  if (caps_.syncOutput) seq += "\x1b[?2026l";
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
  DrainAnswers();
  Write(RestoreSequence());
  DrainOutput();
  kittyEvents_ = false;
  tcsetattr(in_, TCSADRAIN, &saved_);
  g_armed = 0;
}

// Back in the wait, before it sleeps (or when the timer has fired): the timer stopped, and the
// signal keys off again if it had turned them on. Turns of a wait that do not sleep leave the
// timer running, so that the frames a wait runs through at once cost no system calls.
void TerminalHost::EnterWait() {
  if (!haveStuckTimer_) return;
  itimerspec off{};
  if (stuckArmed_) timer_settime(stuckTimer_, 0, &off, nullptr);
  stuckArmed_ = false;
  if (g_stuckKeys) {
    g_stuckKeys = 0;
    if (active_) tcsetattr(in_, TCSANOW, &raw_);
  }
}

// Leaving the wait for the program: the timer runs until it comes back.
void TerminalHost::LeaveWait() {
  if (!haveStuckTimer_ || !active_ || stuckArmed_) return;
  stuckArmed_ = true;
  itimerspec once{};
  once.it_value.tv_sec = kStuckNanos / 1'000'000'000;
  once.it_value.tv_nsec = kStuckNanos % 1'000'000'000;
  timer_settime(stuckTimer_, 0, &once, nullptr);
}

void TerminalHost::Restore() {
  if (!active_) return;
  EnterWait();
  active_ = false;
  changes_.clear();
  hold_.ReleaseAll(changes_);
  changes_.clear();
  LeaveScreen();
  for (int sig : kPipeSignals) signal(sig, SIG_DFL);
}

void TerminalHost::QuerySize() {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols_ = ws.ws_col;
    rows_ = ws.ws_row;
  }
}

// The palette is the user's again by the time the closing rows go out, so palette mode gives
// way to direct or 256 colours.
realtime::ClosingStyle TerminalHost::ClosingStyle() const {
  switch (caps_.color) {
    case ColorMode::kTrueColor:
      return realtime::ClosingStyle::kTrueColor;
    case ColorMode::kAnsi16:
      return realtime::ClosingStyle::kAnsi16;
    case ColorMode::kPalette:
      return directColor_ ? realtime::ClosingStyle::kTrueColor : realtime::ClosingStyle::kIndexed;
    case ColorMode::kIndexed:
      break;
  }
  return realtime::ClosingStyle::kIndexed;
}

void TerminalHost::WriteClosingRows(const std::string& rows) {
  Write(rows);
  DrainOutput();
}

void TerminalHost::Write(const std::string& bytes) {
  if (gone_) return;
  pending_.append(bytes);
  FlushOutput();
}

// Hands the terminal as much of what is pending as it takes without waiting; true when
// nothing is left.
bool TerminalHost::FlushOutput() {
  const int fd = outNonBlocking_ >= 0 ? outNonBlocking_ : out_;
  while (!gone_ && pendingSent_ < pending_.size()) {
    const ssize_t n = write(fd, pending_.data() + pendingSent_, pending_.size() - pendingSent_);
    if (n > 0) {
      pendingSent_ += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return false;
    } else {
      gone_ = true;  // the terminal went away; nothing more can be shown
    }
  }
  pending_.clear();
  pendingSent_ = 0;
  return true;
}

// Waits until the terminal has taken everything pending (or has taken nothing for so long
// that it is taken to be gone).
void TerminalHost::DrainOutput() {
  int64_t progress = MonotonicNanos();
  size_t left = pending_.size() - pendingSent_;
  while (!FlushOutput()) {
    pollfd fd{outNonBlocking_, POLLOUT, 0};
    poll(&fd, 1, 100);
    const size_t now = pending_.size() - pendingSent_;
    if (now < left) {
      left = now;
      progress = MonotonicNanos();
    } else if (MonotonicNanos() - progress > kStuckOutputNanos) {
      gone_ = true;
    }
  }
}

// Before the terminal is given back, the answers still on their way are read, so none of
// them reaches the shell as typed text.
void TerminalHost::DrainAnswers() {
  const int64_t until = MonotonicNanos() + kAnswerDrainNanos;
  while (framesInFlight_ > 0 && !gone_) {
    DrainOutput();
    const int64_t left = until - MonotonicNanos();
    if (left <= 0) break;
    std::vector<Input> got;
    if (!ReadAnswers(static_cast<int>(left / 1'000'000) + 1, got)) break;
    for (const Input& in : got) {
      if (in.kind == Input::Kind::kStatusReport) --framesInFlight_;
    }
  }
  framesInFlight_ = 0;
  g_answersOwed = 0;
}

bool TerminalHost::MayPresent() const {
  return pending_.empty() && (!statusAnswers_ || framesInFlight_ < kFramesInFlight);
}

// The core's frame: drawn at once, or owed until the terminal has caught up.
void TerminalHost::Present(const pc::Machine& machine) {
  quiet_ = false;
  if (TooSmall()) return;
  if (MayPresent()) {
    Draw(machine);
  } else {
    frameOwed_ = true;
  }
}

void TerminalHost::Draw(const pc::Machine& machine) {
  frameOwed_ = false;
  frame_.clear();
  if (tooSmallShown_) {
    frame_ = "\x1b[0m\x1b[2J";
    tooSmallShown_ = false;
    Invalidate(state_, cols_, rows_);
    seen_.Forget();
  }
  // A frame that looks as the last one drawn costs a comparison, not a render.
  const pc::FrameView view = machine.View();
  if (frame_.empty() && !seen_.Changed(view, {})) {
    quiet_ = true;
    WriteStatus();
    return;
  }
  RenderFrame(state_, view, caps_, frame_);
  quiet_ = frame_.empty();
  if (!frame_.empty()) {
    if (statusAnswers_) {
      // The answer to this request comes back once the terminal has shown the frame.
      frame_ += "\x1b[5n";
      g_answersOwed = ++framesInFlight_;
    }
    Write(frame_);
  }
  WriteStatus();
}

void TerminalHost::WriteStatus() {
  if (statusFile_ < 0) return;
  char line[64];
  const int n = std::snprintf(line, sizeof line, "frame %012lld paused %d listening %012lld\n",
                              static_cast<long long>(pc::FrameAt(core_.Now())), core_.Held(),
                              static_cast<long long>(listeningSince_));
  (void)!pwrite(statusFile_, line, static_cast<size_t>(n), 0);
}

// A key read, or the first wait after a read of the keyboard port, means the program reads
// the keyboard; a stretch of two frames without either means it has stopped.
void TerminalHost::NoteListening(pc::WaitKind kind) {
  if (statusFile_ < 0) return;
  const int64_t frame = pc::FrameAt(core_.Now());
  if (kind == pc::WaitKind::kKey || kind == pc::WaitKind::kPort) {
    lastListened_ = frame;
    if (listeningSince_ < 0) {
      listeningSince_ = frame;
      WriteStatus();
    }
  } else if (listeningSince_ >= 0 && frame - lastListened_ > 2) {
    listeningSince_ = -1;
    WriteStatus();
  }
}

void TerminalHost::StopNow(int reason) {
  stopSignal_ = reason;
  throw pc::HostStop{reason};
}

// The hold rule's changes go to the core's key queue; each press is a key typed, as a
// terminal without releases sends one for every repeat.
void TerminalHost::Apply(std::vector<KeyChange>& changes) {
  for (const KeyChange& c : changes) {
    if (c.down) {
      core_.Type(c.key);
    } else {
      core_.Release(c.key.scan);
    }
  }
  changes.clear();
}

// Every key the machine takes to be down goes up: nobody can be holding a key the program
// will not see for a while.
void TerminalHost::LetGoOfKeys() {
  hold_.ReleaseAll(changes_);
  Apply(changes_);
  core_.ReleaseAll();
}

// A Ctrl-Break the program has not yet acted on, in the machine or on its way there.
bool TerminalHost::BreakPending(const pc::Machine& machine) const {
  return machine.BreakPending() || core_.BreakWaiting();
}

// Hands the decoded input to the core's key queue.
void TerminalHost::Deliver(pc::Machine& machine, pc::Ticks now) {
  std::vector<Input> inputs;
  inputs.swap(inputs_);
  for (const Input& in : inputs) {
    switch (in.kind) {
      case Input::Kind::kBreak:
        // A second Ctrl-C while the first is still waiting for the program ends the reader.
        if (BreakPending(machine)) StopNow(SIGINT);
        core_.Break();
        break;
      case Input::Kind::kQuit:
        StopNow(SIGQUIT);
        break;
      case Input::Kind::kSuspend:
        Suspend(machine, true);
        break;
      case Input::Kind::kStatusReport:
        if (framesInFlight_ > 0) g_answersOwed = --framesInFlight_;
        break;
      case Input::Kind::kPress:
      case Input::Kind::kRepeat:
      case Input::Kind::kRelease:
        if (core_.Held()) break;  // the program does not run: nothing is delivered
        if (kittyEvents_ && in.escaped) {
          // Real presses and releases: the virtual keyboard repeats by itself.
          if (in.kind == Input::Kind::kPress) {
            core_.Press(in.key);
          } else if (in.kind == Input::Kind::kRelease) {
            core_.Release(in.key.scan);
          }
        } else if (in.kind != Input::Kind::kRelease) {
          if (in.key.scan != 0) {
            hold_.Press(in.key, now, machine.BlockCount(), changes_);
            Apply(changes_);
          } else {
            core_.Type(in.key);
          }
        }
        break;
      default:
        break;  // a late answer to a start-up question
    }
  }
}

// Suspended: the terminal given back, the clock stopped, the process stopped; on resume the
// terminal taken again and repainted, and the clock goes on from where it stood. `wholeJob`
// stops every process of the job, as the terminal's own Ctrl-Z would have.
void TerminalHost::Suspend(pc::Machine&, bool wholeJob) {
  LetGoOfKeys();
  const bool wasPaused = core_.Held();
  core_.Hold();
  WriteStatus();
  LeaveScreen();
  signal(SIGTSTP, SIG_DFL);
  if (wholeJob) {
    kill(0, SIGTSTP);
  } else {
    raise(SIGTSTP);
  }
  Handle(SIGTSTP, OnPipeSignal, SA_RESTART);
  tcsetattr(in_, TCSAFLUSH, &raw_);
  EnterScreen();
  Repaint();
  if (!wasPaused) {
    core_.Resume();
    WriteStatus();
  }
}

// After a resize or a resume: the size asked again, the screen cleared and the whole frame
// drawn anew as soon as the terminal takes it.
void TerminalHost::Repaint() {
  QuerySize();
  Write("\x1b[0m\x1b[2J");
  Invalidate(state_, cols_, rows_);
  seen_.Forget();
  tooSmallShown_ = false;
  frameOwed_ = true;
}

void TerminalHost::HandleSignals(pc::Machine& machine) {
  if (!g_signalsWritten) return;
  g_signalsWritten = 0;
  unsigned char sigs[64];
  ssize_t n;
  while (g_signalPipe[0] >= 0 && (n = read(g_signalPipe[0], sigs, sizeof sigs)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      switch (sigs[i]) {
        case SIGWINCH:
          Repaint();
          break;
        case kKeyboardBreak:
          // A second one while the first still waits ends the reader (when both came before
          // this wait, the handler could not tell).
          if (BreakPending(machine)) StopNow(SIGINT);
          core_.Break();
          break;
        case SIGTSTP:
          // Only this process: from the keyboard the terminal has stopped the rest of the
          // job already.
          Suspend(machine, false);
          break;
        case SIGCONT:
          // Whoever stopped us may have changed the terminal; set it up and repaint.
          tcsetattr(in_, TCSADRAIN, &raw_);
          Repaint();
          break;
        case kEndRunSignal:
          StopNow(kEndRunSignal);
          break;
        default:
          break;
      }
    }
  }
}

void TerminalHost::ReadInput(pc::Ticks now) {
  char buf[kReadChunk];
  const ssize_t n = read(in_, buf, sizeof buf);
  if (n > 0) {
    decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)), now, inputs_);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The terminal hung up.
    gone_ = true;
    StopNow(SIGHUP);
  }
}

// At every turn of the core's wait: signals, output, the terminal's size, and the keys.
void TerminalHost::Poll(realtime::Core& core, pc::Machine& machine) {
  if (g_stuckKeys) EnterWait();
  const pc::WaitKind kind = machine.Waiting();
  NoteListening(kind);
  HandleSignals(machine);
  FlushOutput();
  const bool tooSmall = TooSmall();
  if (tooSmall && !core.Held()) {
    // Nobody sees the picture: the clock stops, and no key reaches the program, until the
    // terminal is large enough again.
    LetGoOfKeys();
    core.Hold();
    WriteStatus();
  }
  const pc::Ticks now = core.RealNow();
  decoder_.Flush(now, inputs_);
  Deliver(machine, now);
  g_breakPending = BreakPending(machine);
  if (tooSmall) {
    if (!tooSmallShown_) {
      Write(TooSmallMessage(cols_, rows_) + "\x1b[?25l");
      tooSmallShown_ = true;
      Invalidate(state_, cols_, rows_);
      seen_.Forget();
    }
    return;
  }
  if (core.Held()) {
    core.Resume();
    WriteStatus();
  }
  // A program blocked in a key read does not look at the keyboard port: for it a tap's
  // retrace has been seen as soon as it is past.
  const bool keyRead = kind == pc::WaitKind::kKey;
  hold_.Advance(
      now,
      {keyRead ? now : lastReturn_, machine.BlockCount(), kind == pc::WaitKind::kPort, keyRead},
      changes_);
  Apply(changes_);
  if (frameOwed_ && MayPresent()) Draw(machine);
}

void TerminalHost::Leave() {
  lastReturn_ = core_.Now();
  LeaveWait();
}

// Sleeps in ppoll on the keyboard, the signals and the output, until `untilNanos` or the
// hold rule's or the key decoder's own next moment, whichever comes first.
bool TerminalHost::Sleep(int64_t untilNanos) {
  EnterWait();
  int64_t wake = untilNanos;
  if (!TooSmall()) {
    const pc::Ticks now = core_.RealNow();
    // A tap past its time that waits for the program wakes the host only at its grace's end.
    const pc::Ticks holdWake = hold_.Deadline() > now ? hold_.Deadline() : hold_.GraceDeadline();
    for (const pc::Ticks t : {holdWake, decoder_.Deadline()}) {
      if (t == pc::kForever) continue;
      const int64_t at = core_.RealTimeOf(t);
      if (wake < 0 || at < wake) wake = at;
    }
  }
  const bool writing = !pending_.empty() && outNonBlocking_ >= 0;
  pollfd fds[3] = {{gone_ ? -1 : in_, POLLIN, 0},
                   {g_signalPipe[0], POLLIN, 0},
                   {writing ? outNonBlocking_ : -1, POLLOUT, 0}};
  timespec timeout{};
  timespec* timeoutPtr = nullptr;
  if (wake >= 0) {
    const int64_t ns = std::max<int64_t>(wake - MonotonicNanos() + 1000, 0);
    timeout.tv_sec = ns / 1'000'000'000;
    timeout.tv_nsec = ns % 1'000'000'000;
    timeoutPtr = &timeout;
  }
  const int ready = ppoll(fds, 3, timeoutPtr, nullptr);
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ReadInput(core_.RealNow());
  return ready == 0 && untilNanos >= 0 && MonotonicNanos() >= untilNanos;
}

}  // namespace terminal
