// The harness of the window's end-to-end tests: a virtual X display of the test's own (Xvfb on
// a free display number, optionally with a small window manager for full screen), the
// movra-window process on it, xdotool for the keyboard as a reader types, and a connection of
// the test's own to the display to find, focus, close and grab the window. Grabs are the X
// server's pixels of the window; each grab shows one whole frame, since the server handles
// the window's picture updates one request at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace window_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const char* const kWindowProgram = MOVRA_BINARY_DIR "/hosts/window/movra-window";
inline const char* const kKit = MOVRA_BINARY_DIR "/tools/movrakit";

// A picture in 8-bit red, green, blue.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  bool operator==(const Picture&) const = default;
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
  // The picture scaled up `factor` times, each pixel a square.
  Picture Scaled(int factor) const;
};

Picture ReadPicture(const fs::path& png);
void WritePicture(const Picture& picture, const fs::path& png);

// Whether a program is on the PATH.
bool Have(const char* program);

struct Ended {
  bool exited = false;
  int exitCode = -1;
};

class XDisplay {
 public:
  // Starts Xvfb with one screen of the given size; with `windowManager`, evilwm on it too.
  XDisplay(int width, int height, bool windowManager = false);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // Whether the display is up (and the window manager, when asked for). Tests skip when not.
  bool Up() const { return connection_ != nullptr; }
  const std::string& Name() const { return name_; }

  // Starts movra-window with `args` in `dir`, its output to files in `dir`.
  void Start(const fs::path& dir, const std::vector<std::string>& args,
             const std::vector<std::string>& environment = {});
  pid_t Pid() const { return reader_; }
  // Waits for the reader to end; the exit code, or nothing after `limit`.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit = 20s);
  // Sends a signal to the reader.
  void Signal(int sig);
  // Kills the X server under the reader, as a session that ends does; the test's own
  // connection is closed first.
  void KillServer();

  // The reader's top-level window, once it is mapped, or 0.
  unsigned long FindWindow(std::chrono::milliseconds limit = 10s);
  // Every window of the reader's process on the display, mapped or not.
  int WindowsOfReader();
  // The window's title as the window manager reads it.
  std::string Title(unsigned long window);
  void Focus(unsigned long window);
  // Takes the keyboard focus away from every window.
  void Unfocus();
  // What a window manager sends when the reader clicks the close button.
  void AskToClose(unsigned long window);
  // Runs xdotool with `args` on this display.
  void Xdotool(const std::string& args);
  // A human's tap: down, a tenth of a second, up.
  void Tap(const std::string& key);
  // Taps `key` until the window shows something else than the pictures in `showing` (a screen
  // that is still fading in takes no key, as on the real machine): at most `tries` times,
  // waiting `perTry` after each. Whether the picture changed.
  bool TapUntilChanged(unsigned long window, const std::string& key,
                       const std::vector<Picture>& showing, int tries = 4,
                       std::chrono::milliseconds perTry = 1500ms);

  Picture Grab(unsigned long window);
  Picture GrabScreen();
  // Grabs `window` until `done` says yes for a grab, or `limit` passes; returns the last grab.
  Picture GrabUntil(unsigned long window, const std::function<bool(const Picture&)>& done,
                    std::chrono::milliseconds limit, bool& met);

 private:
  void* connection_ = nullptr;  // the test's own Display*
  std::string name_;
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  pid_t reader_ = -1;
  bool reaped_ = false;
};

// Grabs `window` until it shows `want`. On failure keeps the last grab and `want` as PNG files
// beside the test program, named after `name`, and says so in the returned message (empty on
// success).
std::string WaitToShow(XDisplay& display, unsigned long window, const Picture& want,
                       const std::string& name, std::chrono::milliseconds limit = 20s);
// Keeps `got` and `want` as PNG files for a failure message; returns where they are.
std::string KeepForFailure(const Picture& got, const Picture& want, const std::string& name);

}  // namespace window_test
