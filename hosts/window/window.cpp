// The window host. Signals from outside are blocked in every thread and taken by one watcher
// thread, which records the signal and wakes the event wait with an event of the host's own,
// so that a signal is acted on at once, in a wait, in ordinary code.
#include "hosts/window/window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "cli/exits.h"
#include "cli/options.h"
#include "files/files.h"
#include "hosts/window/keymap.h"

namespace window {

namespace {

// The end-run signal ends the run as the stop signals do, with the exit that tells it from
// them (a reader that movrakit preview restarts on a new issue); the retitle signal reads the
// window's title again from the settings' title file.
using cli::kRetitleSignal;

std::atomic<int> g_stopSignal{0};
std::atomic<bool> g_retitle{false};
// The watcher pushes its wake-up event only while SDL's event queue is there to take it.
std::mutex g_pushLock;
bool g_pushLive = false;
Uint32 g_wakeEvent = 0;
bool g_watcherStarted = false;
// Written by the watcher beside its event, so that a wait on the X connection wakes too.
int g_wakeFd = -1;

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : cli::kStopSignals) sigaddset(&set, sig);
  sigaddset(&set, cli::kEndRunSignal);
  sigaddset(&set, kRetitleSignal);
  return set;
}

void WatchSignals() {
  const sigset_t set = StopSignalSet();
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    if (sig == kRetitleSignal) {
      g_retitle = true;
    } else {
      int none = 0;
      g_stopSignal.compare_exchange_strong(none, sig);
    }
    std::lock_guard<std::mutex> lock(g_pushLock);
    if (g_pushLive) {
      SDL_Event e{};
      e.type = g_wakeEvent;
      SDL_PushEvent(&e);
    }
    if (g_wakeFd >= 0) {
      const uint64_t one = 1;
      (void)!write(g_wakeFd, &one, sizeof one);
    }
  }
}

// SDL wakes its own event wait with a message to the window sent over a second connection to
// the X server. The server may take that message only after the window is gone, when the
// program has ended and the window was closed meanwhile (seen on a loaded machine), and
// Xlib's default handler then ends the process with "BadWindow" as SDL closes that
// connection. A message to a window that is gone is nothing to act on: it is let go, and
// every other error goes on to the handler that was there before.
XErrorHandler g_previousXErrors = nullptr;

int LetGoOfLateMessages(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return g_previousXErrors != nullptr ? g_previousXErrors(display, error) : 0;
}

// The X server gone (killed, the session over) is the end of the window: one line of the
// reader's own instead of Xlib's, and the exit status of a reader that cannot go on.
int LostDisplay(Display*) {
  const char* name = std::getenv("DISPLAY");
  std::fprintf(stderr, "movra-window: the display %s went away; the issue is closed\n",
               cli::Printable(name != nullptr ? name : "").c_str());
  std::_Exit(1);
}

void TakeXErrors() {
  static bool taken = false;
  if (taken) return;
  taken = true;
  g_previousXErrors = XSetErrorHandler(LetGoOfLateMessages);
  XSetIOErrorHandler(LostDisplay);
}

PixelLayout LayoutOf(const SDL_PixelFormat& format) {
  return PixelLayout{format.Rshift, format.Gshift, format.Bshift, format.Amask};
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != 0;
}

int64_t CeilDiv(int64_t a, int64_t b) {
  return (a + b - 1) / b;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t set = StopSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

WindowHost::WindowHost(const render::Font& font, const WindowSettings& settings)
    : PixelPlatform(font, render::RenderOptions{.dosAspect = settings.aspect}),
      settings_(settings) {}

WindowHost::~WindowHost() {
  Close();
}

bool WindowHost::Open(std::string& error) {
  if (OpenWindow(error)) return true;
  error = "cannot open a window: " + error;
  return false;
}

bool WindowHost::OpenWindow(std::string& error) {
  // The host takes the stop signals itself, draws through the window system's own picture of
  // the window (no 3D driver loaded for a 2D picture, unless SDL_FRAMEBUFFER_ACCELERATION asks
  // for one, and then with vsync), and lets the screen saver and the compositor be.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window goes to the display the environment names, and nowhere else: SDL would
  // otherwise fall back on drivers that draw where nobody sees it.
  const bool x11 = EnvSet("DISPLAY");
  const bool wayland = EnvSet("WAYLAND_DISPLAY");
  if (!x11 && !wayland && !EnvSet("SDL_VIDEODRIVER")) {
    error = "there is no display (DISPLAY is not set)";
    return false;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
  // Before SDL's own handler, which passes on to this one what it does not take itself.
  if (x11) TakeXErrors();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const char* display = std::getenv(x11 ? "DISPLAY" : "WAYLAND_DISPLAY");
    error = "the display " + cli::Printable(display != nullptr ? display : "") +
            " cannot be reached (" + cli::Printable(SDL_GetError()) + ")";
    SDL_Quit();
    return false;
  }
  sdlStarted_ = true;
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (driver == "offscreen" || driver == "dummy") {
    error = "there is no display (SDL's " + driver + " driver shows nothing)";
    Close();
    return false;
  }
  const int width = picture_.width;
  const int height = picture_.height;
  int factor = settings_.scale;
  if (factor <= 0) {
    SDL_Rect usable{0, 0, width, height};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    factor = FittingFactor(usable.w, usable.h, width, height);
  }
  window_ = SDL_CreateWindow("movra", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             width * factor, height * factor, SDL_WINDOW_RESIZABLE);
  if (window_ == nullptr) {
    error = SDL_GetError();
    Close();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, width, height);
  // Keys are read as keys; no input method stands between the keyboard and the machine.
  SDL_StopTextInput();
  {
    std::lock_guard<std::mutex> lock(g_pushLock);
    if (g_wakeEvent == 0) g_wakeEvent = SDL_RegisterEvents(1);
    g_pushLive = true;
  }
  if (!g_watcherStarted) {
    g_watcherStarted = true;
    g_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::thread(WatchSignals).detach();
  }
  Retitle();
  // On X11 the host waits on the connection itself (see Sleep).
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  xDisplay_ = nullptr;
  if (g_wakeFd >= 0 && SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
    xDisplay_ = info.info.x11.display;
  }
  pumpDue_ = true;
  core_.Begin();
  return true;
}

// The title file's first line after the program's name, or the name alone (the file is
// missing, or is not a regular file: a FIFO would hold the window up, a device never end).
// Only the file's start is read: the title line and the rows of the note under it.
void WindowHost::Retitle() {
  if (settings_.titleFile.empty() || window_ == nullptr) return;
  // The title and a screen of note rows of a screen's width each, with room to spare.
  constexpr size_t kTitleBytes = 16 * 1024;
  std::string why;
  const std::optional<files::FileHead> head =
      files::ReadFileHead(settings_.titleFile, kTitleBytes, why);
  std::istringstream in(head ? std::string(head->bytes.begin(), head->bytes.end()) : "");
  std::string line;
  std::getline(in, line);
  const std::string title = line.empty() ? "movra" : "movra: " + cli::Printable(line);
  SDL_SetWindowTitle(window_, title.c_str());
  std::vector<std::string> note;
  for (std::string row; note.size() < static_cast<size_t>(pc::kTextRows) && std::getline(in, row);)
    note.push_back(row);
  if (note != note_) {
    note_ = std::move(note);
    wholeWindow_ = true;
  }
}

// A character of the note as the font has it: ASCII as it is, a control or any other
// character as '?'. The note's UTF-8 sequences are taken as one character each.
static std::vector<uint8_t> NoteCharacters(const std::string& row) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < row.size(); ++i) {
    const auto b = static_cast<uint8_t>(row[i]);
    if (b >= 0x80 && b < 0xC0) continue;  // inside a sequence, counted at its start
    out.push_back(b < 0x20 || b >= 0x7F ? '?' : b);
  }
  return out;
}

const render::Image& WindowHost::WithNote() {
  if (note_.empty()) return picture_;
  shown_ = picture_;
  const int cellWidth = shown_.width / pc::kTextColumns;
  const int rowHeight = shown_.height / pc::kTextRows;
  const int rows = static_cast<int>(note_.size());
  for (int r = 0; r < rows; ++r) {
    const std::vector<uint8_t> text = NoteCharacters(note_[r]);
    const int top = (pc::kTextRows - rows + r) * rowHeight;
    for (int y = 0; y < rowHeight; ++y) {
      const int line = y * render::kGlyphLines / rowHeight;
      uint8_t* px = shown_.pixels.data() + static_cast<size_t>(top + y) * shown_.width * 4;
      for (int x = 0; x < shown_.width; ++x, px += 4) {
        const int col = x / cellWidth;
        const int dot = x % cellWidth;
        bool on = false;
        if (col < static_cast<int>(text.size()) && dot < render::kGlyphDots) {
          on = (font_.Glyph(text[static_cast<size_t>(col)])[line] >> (7 - dot)) & 1;
        }
        // White on a dark red, the colours of an error.
        px[0] = on ? 0xFF : 0xAA;
        px[1] = on ? 0xFF : 0x00;
        px[2] = on ? 0xFF : 0x00;
        px[3] = 0xFF;
      }
    }
  }
  return shown_;
}

void WindowHost::Close() {
  {
    std::lock_guard<std::mutex> lock(g_pushLock);
    g_pushLive = false;
  }
  xDisplay_ = nullptr;
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  if (sdlStarted_) {
    SDL_Quit();
    sdlStarted_ = false;
  }
}

int64_t WindowHost::Nanos() {
  return realtime::MonotonicNanos();
}

void WindowHost::HandleKey(const SDL_KeyboardEvent& key) {
  const SDL_Keymod m = static_cast<SDL_Keymod>(key.keysym.mod);
  const pc::KeyMods mods{(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0,
                         (m & KMOD_NUM) != 0};
  const int scancode = key.keysym.scancode;
  if (key.type == SDL_KEYDOWN) {
    if (key.repeat) return;  // the virtual keyboard repeats a held key by itself
    switch (HostKeyFor(scancode, mods)) {
      case realtime::HostKey::kFullScreen:
        fullScreen_ = !fullScreen_;
        SDL_SetWindowFullscreen(window_, fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        wholeWindow_ = true;
        return;
      case realtime::HostKey::kBreak:
        core_.Break();
        return;
      case realtime::HostKey::kNone:
        break;
    }
  }
  const std::optional<pc::KeyStroke> stroke = KeyForScancode(scancode, mods);
  if (!stroke) return;
  if (key.type == SDL_KEYDOWN) {
    core_.Press(*stroke);
  } else {
    core_.Release(stroke->scan);
  }
}

void WindowHost::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      throw pc::HostStop{0};
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      HandleKey(event.key);
      return;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          throw pc::HostStop{0};
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
          wholeWindow_ = true;
          return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          core_.ReleaseAll();
          return;
        default:
          return;
      }
    default:
      return;  // the watcher's wake-up is acted on in the wait
  }
}

// SDL's event pump reads the X connection a score of times even when nothing came; on X11 it
// runs only when the connection has something for it (or Xlib has events queued already),
// and at least every kPumpEveryNanos for what SDL does in the pump on its own (a focus lost
// is told a little after it came).
bool WindowHost::PumpDue() {
  if (xDisplay_ == nullptr || pumpDue_) return true;
  if (XEventsQueued(static_cast<Display*>(xDisplay_), QueuedAlready) > 0) return true;
  return realtime::MonotonicNanos() - lastPumpNanos_ >= kPumpEveryNanos;
}

void WindowHost::Poll(realtime::Core&, pc::Machine&) {
  if (PumpDue()) {
    SDL_PumpEvents();
    pumpDue_ = false;
    flushDue_ = true;
    lastPumpNanos_ = realtime::MonotonicNanos();
  }
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    flushDue_ = true;
    Handle(event);
  }
  if (g_retitle.exchange(false)) {
    flushDue_ = true;
    Retitle();
  }
  if (const int sig = g_stopSignal.load()) {
    stopSignal_ = sig;
    throw pc::HostStop{sig};
  }
  if (wholeWindow_) Show();
}

// The size of the window as the window system has it. SDL takes a full-screen window to be
// the screen's size at once, and makes its surface that size, whether or not a window
// manager has made the window so.
static void RealSize(SDL_Window* window, int& width, int& height) {
  SDL_GetWindowSize(window, &width, &height);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0) {
      width = attributes.width;
      height = attributes.height;
    }
  }
}

bool ShowPicture(SDL_Window* window, const render::Image& picture, bool whole) {
  SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr) return false;
  int width = 0;
  int height = 0;
  RealSize(window, width, height);
  width = std::min(width, surface->w);
  height = std::min(height, surface->h);
  const Placement p = Place(width, height, picture.width, picture.height);
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (surface->format->BytesPerPixel == 4) {
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    ScaleInto(picture, p, LayoutOf(*surface->format),
              Target{static_cast<uint8_t*>(surface->pixels), width, height, surface->pitch});
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else {
    // A display of fewer than 32 bits a pixel: SDL converts and scales (nearest pixel).
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(picture.pixels.data()), picture.width, picture.height, 32,
        picture.width * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_Rect to{p.x, p.y, p.width, p.height};
    if (source != nullptr) SDL_BlitScaled(source, nullptr, surface, &to);
    SDL_FreeSurface(source);
  }
  if (whole) return SDL_UpdateWindowSurface(window) == 0;
  SDL_Rect shown{std::max(p.x, 0), std::max(p.y, 0), 0, 0};
  shown.w = std::min(p.x + p.width, width) - shown.x;
  shown.h = std::min(p.y + p.height, height) - shown.y;
  return SDL_UpdateWindowSurfaceRects(window, &shown, 1) == 0;
}

void WindowHost::Show() {
  flushDue_ = true;
  if (ShowPicture(window_, WithNote(), wholeWindow_)) wholeWindow_ = false;
}

// Sleeps in SDL's event wait until the monotonic `untilNanos`, or until an event comes.
// On X11: one poll of the X connection and the watcher's wake-up until the time, so that a
// frame in which nothing came costs one system call and no pump.
bool WindowHost::Sleep(int64_t untilNanos) {
  if (xDisplay_ != nullptr) {
    Display* display = static_cast<Display*>(xDisplay_);
    // What the host asked of the server goes out first (flushing reads the connection too,
    // so only after the host did something).
    if (flushDue_) {
      XFlush(display);
      flushDue_ = false;
    }
    if (XEventsQueued(display, QueuedAlready) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
      pumpDue_ = true;
      return false;
    }
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {g_wakeFd, POLLIN, 0}};
    timespec left{};
    if (untilNanos >= 0) {
      const int64_t ns = std::max<int64_t>(untilNanos - realtime::MonotonicNanos(), 0);
      left.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      left.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    const int ready = ppoll(fds, 2, untilNanos >= 0 ? &left : nullptr, nullptr);
    if (ready == 0) return true;
    if (ready < 0) return false;  // a signal: the caller looks again
    if (fds[1].revents != 0) {
      uint64_t count = 0;
      (void)!read(g_wakeFd, &count, sizeof count);
    }
    if (fds[0].revents != 0) pumpDue_ = true;
    return false;
  }
  if (untilNanos < 0) {
    SDL_WaitEvent(nullptr);
    return false;
  }
  const int64_t left = std::max<int64_t>(untilNanos - realtime::MonotonicNanos(), 0);
  const int ms = static_cast<int>(std::min<int64_t>(CeilDiv(left, 1'000'000), INT32_MAX));
  return SDL_WaitEventTimeout(nullptr, ms) == 0;
}

}  // namespace window
