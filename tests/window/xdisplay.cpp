// The virtual display, the reader on it, and the grabs.
#include "tests/window/xdisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "render/png.h"

namespace window_test {

namespace {

using Clock = std::chrono::steady_clock;

// The class holds the connection as void*, so its header needs no Xlib include; the methods here
// turn it back with this.
Display* Dpy(void* connection) {
  return static_cast<Display*>(connection);
}

// Windows come and go while the tests look at them; a window gone is no error to the tests.
int IgnoreXErrors(Display*, XErrorEvent*) {
  // Xlib's default handler would end the test process. With this one a failed request shows only
  // in the call's own result, such as a zero status or a null image.
  return 0;
}

// Forks and execs argv in `dir` with its output in `out` and `err`, and returns the pid without
// waiting. The child ends with 126 when it cannot enter `dir` and 127 when the program cannot be
// run. A `keepFd` reaches the program as descriptor 3.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& out,
            const fs::path& err, const std::vector<std::string>& environment, int keepFd = -1) {
  const pid_t pid = fork();
  // The parent leaves here, and so does a failed fork, whose -1 means "no process" to Stop and to
  // the other users of the pids.
  if (pid != 0) return pid;
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
  // putenv keeps the pointer it is given, so each entry needs a copy that lives until the exec.
  for (const std::string& e : environment) putenv(strdup(e.c_str()));
  const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int nullFd = open("/dev/null", O_RDONLY);
  dup2(nullFd, 0);
  dup2(outFd, 1);
  dup2(errFd, 2);
  // When the descriptor is already 3 it must be left alone, since the close would shut the very
  // one the program needs.
  if (keepFd >= 0 && keepFd != 3) {
    dup2(keepFd, 3);
    close(keepFd);
  }
  // No signal is blocked or ignored in the program, whatever the test runner does.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // _exit skips the exit handlers and stdio buffers copied from the test process, which must run
  // and be flushed only there.
  _exit(127);
}

// Asks with SIGTERM, polls for up to 200 times 10 ms, about two seconds, then kills. The pid
// becomes -1 once reaped, so a second Stop does nothing. The check for pids of 0 or less matters:
// kill with -1 would signal every process the user may signal.
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// Counts the zero bits below a colour mask: 0xFF0000 gives 16, 0xFF00 gives 8. An empty mask gives
// 0 instead of looping for ever.
int Shift(unsigned long mask) {
  int s = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// The window that holds `pid`'s _NET_WM_PID, at or below `window`.
unsigned long FindByPid(Display* d, Window window, pid_t pid, Atom pidAtom, bool mappedOnly) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                         &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands over format 32 items as longs, even where a long has 64 bits, hence the cast to
    // unsigned long.
    const bool match = items == 1 && format == 32 &&
                       static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
    XFree(data);
    if (match) {
      XWindowAttributes a{};
      // IsViewable means that the window and all its ancestors are mapped. A match that is not
      // viewable yet does not end the search; its children are still looked at.
      if (!mappedOnly || (XGetWindowAttributes(d, window, &a) && a.map_state == IsViewable)) {
        return window;
      }
    }
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // A window that went away in the meantime counts as holding nothing.
  if (!XQueryTree(d, window, &root, &parent, &children, &count)) return 0;
  unsigned long found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    // The search goes below the root's direct children because a window manager may put the
    // reader's window inside a frame of its own.
    found = FindByPid(d, children[i], pid, pidAtom, mappedOnly);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

Picture Picture::Scaled(int factor) const {
  Picture p;
  p.width = width * factor;
  p.height = height * factor;
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // Integer division picks the source pixel: with factor 2, target (5, 3) copies source (2,
      // 1), so each source pixel fills a 2x2 square.
      std::memcpy(&p.rgb[(static_cast<size_t>(y) * p.width + x) * 3],
                  &rgb[(static_cast<size_t>(y / factor) * width + x / factor) * 3], 3);
    }
  }
  return p;
}

void WritePicture(const Picture& picture, const fs::path& path) {
  std::vector<uint8_t> rgba;
  rgba.reserve(picture.rgb.size() / 3 * 4);
  for (size_t i = 0; i < picture.rgb.size(); i += 3) {
    // The encoder is given four bytes a pixel, so each triple gets an opaque alpha: 6 bytes of a
    // 2x1 picture become 8.
    rgba.insert(rgba.end(), {picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2], 255});
  }
  std::string error;
  const std::vector<uint8_t> png =
      render::EncodePng(picture.width, picture.height, rgba.data(), error);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

bool Have(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Each step that fails returns with connection_ still null, after stopping what was already
// started, so Up() answers for the whole setup.
XDisplay::XDisplay(int width, int height, bool windowManager) {
  if (!Have("Xvfb") || (windowManager && !Have("evilwm"))) return;
  int fds[2];
  // Both pipe ends close on exec, so no spawned program inherits them. The dup below lacks that
  // flag and is the one end meant for the server.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // The server writes the number of the display it found free to descriptor 3.
  const int writeEnd = dup(fds[1]);
  server_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0",
                   std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                   "-noreset"},
                  {}, "/dev/null", "/dev/null", {}, writeEnd);
  // With both write ends closed here, a server that dies without writing gives end of file at
  // once, instead of a wait for the full 15 seconds.
  close(writeEnd);
  close(fds[1]);
  std::string number;
  const auto until = Clock::now() + 15s;
  while (Clock::now() < until) {
    pollfd p{fds[0], POLLIN, 0};
    // The short poll lets the loop look at its deadline again even when the server writes nothing.
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    // Ends at the newline after the number or at end of file. The bytes "1", "2", newline give
    // "12" and so the display name ":12".
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    Stop(server_);
    return;
  }
  name_ = ":" + number;
  // The handler holds for the whole process, not for this connection alone.
  XSetErrorHandler(IgnoreXErrors);
  Display* d = XOpenDisplay(name_.c_str());
  if (d == nullptr) {
    Stop(server_);
    return;
  }
  if (windowManager) {
    // The display's own built-in font is the only one the window manager can have here.
    windowManager_ =
        Spawn({"evilwm", "-display", name_, "-fn", "fixed"}, {}, "/dev/null", "/dev/null", {});
    // A window manager that follows the EWMH convention sets this property on the root window, so
    // its presence shows that evilwm has taken over. The loop waits up to 200 times 25 ms, five
    // seconds.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    bool running = false;
    for (int i = 0; i < 200 && !running; ++i) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                             &items, &after, &data) == Success &&
          data != nullptr) {
        running = items == 1;
        XFree(data);
      }
      if (!running) std::this_thread::sleep_for(25ms);
    }
    // The connection is not in connection_ yet, so the destructor would not close it; it is closed
    // here.
    if (!running) {
      XCloseDisplay(d);
      Stop(windowManager_);
      Stop(server_);
      return;
    }
  }
  connection_ = d;
}

// The reader goes first, while its display still exists, then the test's connection, the window
// manager and last the server they all depend on. A reader already reaped is not signalled, since
// its pid may belong to another process by then.
XDisplay::~XDisplay() {
  if (reader_ > 0 && !reaped_) {
    kill(reader_, SIGKILL);
    waitpid(reader_, nullptr, 0);
  }
  if (connection_ != nullptr) XCloseDisplay(Dpy(connection_));
  Stop(windowManager_);
  Stop(server_);
}

void XDisplay::KillServer() {
  // Xlib ends the process when a connection it uses loses its server, so this has to come before
  // the kill. Afterwards Up() is false, and the methods that need the connection must not be
  // called.
  if (connection_ != nullptr) XCloseDisplay(Dpy(connection_));
  connection_ = nullptr;
  if (server_ > 0) {
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    // Keeps the destructor's Stop from signalling a pid that is already reaped.
    server_ = -1;
  }
}

void XDisplay::Start(const fs::path& dir, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment) {
  std::vector<std::string> argv = {kWindowProgram};
  argv.insert(argv.end(), args.begin(), args.end());
  // In the sanitizer build, what the system's libraries keep until the end is not the
  // program's leak.
  std::vector<std::string> env = {"DISPLAY=" + name_, std::string("LSAN_OPTIONS=suppressions=") +
                                                          MOVRA_LSAN_SUPPRESSIONS +
                                                          ":print_suppressions=0"};
  // The caller's entries come last and Spawn sets them in order, so they win over the defaults of
  // the same name.
  env.insert(env.end(), environment.begin(), environment.end());
  reader_ = Spawn(argv, dir, dir / "stdout.txt", dir / "stderr.txt", env);
  // A new pid needs waiting for again. Only one reader is tracked, so an earlier one should have
  // ended before the next Start.
  reaped_ = false;
}

std::optional<int> XDisplay::WaitForExit(std::chrono::milliseconds limit) {
  // The exit code is handed out once: a call after the reader was reaped returns nothing, just as
  // a timeout does.
  if (reader_ <= 0 || reaped_) return std::nullopt;
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    int status = 0;
    if (waitpid(reader_, &status, WNOHANG) == reader_) {
      reaped_ = true;
      // Normal codes end at 255, while signal 9 gives 128 + 9 + 1000 = 1137, so a test can tell
      // them apart.
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return 128 + WTERMSIG(status) + 1000;  // killed by a signal: never a normal exit code
    }
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

void XDisplay::Signal(int sig) {
  // After the reaping the pid may be reused, so nothing is sent.
  if (reader_ > 0 && !reaped_) kill(reader_, sig);
}

unsigned long XDisplay::FindWindow(std::chrono::milliseconds limit) {
  Display* d = Dpy(connection_);
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    // Polls because the reader creates and maps its window some time after Start; unmapped windows
    // do not count here.
    if (const unsigned long w = FindByPid(d, DefaultRootWindow(d), reader_, pidAtom, true)) {
      return w;
    }
    std::this_thread::sleep_for(20ms);
  }
  return 0;
}

std::string XDisplay::Title(unsigned long window) {
  char* name = nullptr;
  if (XFetchName(Dpy(connection_), window, &name) == 0 || name == nullptr) return {};
  std::string title = name;
  XFree(name);
  return title;
}

int XDisplay::WindowsOfReader() {
  // Any window named after the reader: the display is the test's own, so it can only be ours.
  const std::string found = [&] {
    std::string out;
    FILE* p =
        popen(("DISPLAY=" + name_ + " xdotool search --name '^movra$' 2>/dev/null").c_str(), "r");
    if (p == nullptr) return out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }();
  int lines = 0;
  // xdotool prints one window id a line, so the newlines are the count. A popen that fails gives
  // 0, the same as no window.
  for (char c : found) lines += c == '\n';
  return lines;
}

void XDisplay::Focus(unsigned long window) {
  Display* d = Dpy(connection_);
  XSetInputFocus(d, window, RevertToParent, CurrentTime);
  // xdotool types over a connection of its own, and the server keeps no order between connections.
  // The sync makes sure the focus is set before any key follows.
  XSync(d, False);
}

void XDisplay::Unfocus() {
  Display* d = Dpy(connection_);
  // With the focus on None the server drops keyboard input until a focus is set again.
  XSetInputFocus(d, None, RevertToNone, CurrentTime);
  XSync(d, False);
}

void XDisplay::AskToClose(unsigned long window) {
  Display* d = Dpy(connection_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events it selected.
  XSendEvent(d, window, False, NoEventMask, &e);
  XSync(d, False);
}

void XDisplay::Xdotool(const std::string& args) {
  const std::string command = "DISPLAY=" + name_ + " xdotool " + args + " >/dev/null 2>&1";
  std::system(command.c_str());
}

void XDisplay::Tap(const std::string& key) {
  Xdotool("keydown " + key);
  std::this_thread::sleep_for(100ms);
  Xdotool("keyup " + key);
}

bool XDisplay::TapUntilChanged(unsigned long window, const std::string& key,
                               const std::vector<Picture>& showing, int tries,
                               std::chrono::milliseconds perTry) {
  // Several pictures may count as unchanged, such as both halves of a blinking page. The empty
  // picture of a failed grab matches none of them, so a window that closes counts as a change; the
  // tour's last Escape relies on that.
  auto shown = [&](const Picture& p) {
    for (const Picture& s : showing) {
      if (p == s) return true;
    }
    return false;
  };
  for (int i = 0; i < tries; ++i) {
    Tap(key);
    bool changed = false;
    GrabUntil(
        window, [&](const Picture& p) { return !shown(p); }, perTry, changed);
    if (changed) return true;
  }
  return false;
}

Picture XDisplay::Grab(unsigned long window) {
  Display* d = Dpy(connection_);
  Picture picture;
  XWindowAttributes a{};
  // A window that is gone gives the empty picture, not an error, and callers compare it like any
  // other.
  if (!XGetWindowAttributes(d, window, &a) || a.width <= 0 || a.height <= 0) return picture;
  XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  picture.width = image->width;
  picture.height = image->height;
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  const int rs = Shift(image->red_mask), gs = Shift(image->green_mask),
            bs = Shift(image->blue_mask);
  // For this common layout the pixel is read straight from memory; every other layout goes through
  // the slower XGetPixel.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  uint8_t* out = picture.rgb.data();
  for (int y = 0; y < picture.height; ++y) {
    // Rows are stepped by bytes_per_line, which may include padding beyond the pixels.
    const uint8_t* row = reinterpret_cast<const uint8_t*>(image->data) +
                         static_cast<size_t>(y) * image->bytes_per_line;
    for (int x = 0; x < picture.width; ++x) {
      unsigned long p;
      if (direct) {
        uint32_t v;
        // The bytes 33 22 11 00 (hex) read as 0x00112233; with a red mask of 0xFF0000 and its
        // shift of 16, red is 0x11.
        std::memcpy(&v, row + x * 4, 4);
        p = v;
      } else {
        p = XGetPixel(image, x, y);
      }
      *out++ = static_cast<uint8_t>((p & image->red_mask) >> rs);
      *out++ = static_cast<uint8_t>((p & image->green_mask) >> gs);
      *out++ = static_cast<uint8_t>((p & image->blue_mask) >> bs);
    }
  }
  // Frees the pixel data along with the image, so nothing may read a row after this.
  XDestroyImage(image);
  return picture;
}

Picture XDisplay::GrabScreen() {
  return Grab(DefaultRootWindow(Dpy(connection_)));
}

Picture XDisplay::GrabUntil(unsigned long window, const std::function<bool(const Picture&)>& done,
                            std::chrono::milliseconds limit, bool& met) {
  // The loop grabs before it looks at the clock, so even a zero limit gives one grab. The returned
  // picture is the one `done` judged last, and `met` tells a match from a timeout.
  const auto until = Clock::now() + limit;
  Picture last;
  met = false;
  do {
    last = Grab(window);
    if (done(last)) {
      met = true;
      return last;
    }
    std::this_thread::sleep_for(1ms);
  } while (Clock::now() < until);
  return last;
}

// A later failure under the same name replaces the files, so names should differ between checks. A
// grabbed size of 0x0 in the message means the grab itself failed.
std::string KeepForFailure(const Picture& got, const Picture& want, const std::string& name) {
  const fs::path dir = fs::path(MOVRA_BINARY_DIR) / "tests" / "window" / "failed";
  fs::create_directories(dir);
  WritePicture(got, dir / (name + "-grabbed.png"));
  WritePicture(want, dir / (name + "-wanted.png"));
  return "grabbed " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", wanted " +
         std::to_string(want.width) + "x" + std::to_string(want.height) + ": see " +
         (dir / (name + "-grabbed.png")).string() + " and -wanted.png";
}

std::string WaitToShow(XDisplay& display, unsigned long window, const Picture& want,
                       const std::string& name, std::chrono::milliseconds limit) {
  // A render that failed is empty, and so is the grab of a window that is gone; without this check
  // the two would match and pass as success.
  if (want.rgb.empty()) return "nothing to compare with for " + name;
  bool met = false;
  const Picture last = display.GrabUntil(
      window, [&](const Picture& p) { return p == want; }, limit, met);
  // The pictures are written only when the wait failed, since the other branch is not evaluated.
  return met ? std::string()
             : "the window never showed " + name + "; " + KeepForFailure(last, want, name);
}

}  // namespace window_test
