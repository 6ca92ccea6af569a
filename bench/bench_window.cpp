// The desktop window's costs. A frame's way to the screen: the change check, the drawing of
// the 720x400 frame and its scaling into the window's pixels, and then the hand-over to the X
// server through SDL (on Xvfb, a display of the benchmark's own). Then the whole program as a
// reader leaves it: the share of a core movra-window uses idle in the main menu, showing a
// page and scrolling a held page, with its peak memory, beside a DOS emulator (Debian's
// dosbox) showing a text screen and waiting for a key on the same display at the same time.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/pc/devices.h"
#include "console/pc/hardware.h"
#include "hosts/window/picture.h"
#include "hosts/window/window.h"
#include "render/changes.h"
#include "render/font.h"
#include "render/render.h"
#include "tests/support/issue_builder.h"
#include "tests/window/replayed.h"
#include "tests/window/xdisplay.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using window_test::Picture;

constexpr double kFrameTarget = 0.0005;    // seconds for a whole frame's way to the window
constexpr double kMenuCpuTarget = 0.2;     // percent of a core, idle in the main menu
constexpr double kPageCpuTarget = 0.5;     // a page shown
constexpr double kScrollingCpuTarget = 3;  // a page held scrolling
constexpr double kPeakTarget = 30;         // MiB resident at the most
constexpr auto kSample = 10s;              // how long each share of a core is measured over

// A busy screen: every cell a different character and colour, blinking ones included.
struct Screen {
  Screen() {
    dac.LoadDefault();
    uint32_t seed = 12345;
    for (uint8_t& b : text) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<uint8_t>(seed >> 16);
    }
    std::string error;
    if (auto loaded = render::LoadFont(render::kDefaultFontPath, error)) font = *loaded;
    view.text = text.data();
    view.dac = dac.Data();
    view.paletteMap = render::kDefaultPaletteMap.data();
  }
  std::vector<uint8_t> text = std::vector<uint8_t>(pc::kTextBufferSize);
  pc::Dac dac;
  render::Font font;
  pc::FrameView view;
  render::FrameChanges changes;
  render::Image picture = render::BlankImage(720, 400);
  int64_t frame = 0;

  // The next frame of a page that moves on every frame: one cell changes, and the frame is
  // drawn once the change check has seen it. Whether it was drawn.
  bool DrawNext() {
    text[static_cast<size_t>(frame % 2000) * 2] ^= 1;
    view.frame = frame++;
    if (!changes.Changed(view, {})) return false;
    render::RenderFrame(view, {}, font, picture.View());
    return true;
  }
};

// The CPU part of a frame, as a page scrolling changes every frame: the change check, the
// frame drawn, and the picture scaled by the factor into a window's pixels.
void BM_WindowFrame(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  Screen s;
  const window::Placement p = window::PlaceAt(factor, 720 * factor, 400 * factor, 720, 400);
  std::vector<uint8_t> target(static_cast<size_t>(p.width) * p.height * 4);
  for (auto _ : state) {
    if (s.DrawNext()) {
      window::ScaleInto(s.picture, p, {},
                        window::Target{target.data(), p.width, p.height, p.width * 4});
    }
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.counters["time_target"] = kFrameTarget;
}
BENCHMARK(BM_WindowFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A frame that shows nothing new: the change check alone, which is all a still menu costs.
void BM_WindowUnchangedFrame(benchmark::State& state) {
  Screen s;
  s.DrawNext();
  for (auto _ : state) benchmark::DoNotOptimize(s.changes.Changed(s.view, {}));
}
BENCHMARK(BM_WindowUnchangedFrame)->Unit(benchmark::kMicrosecond);

// The libretro core's retro_run on a still page, beside the window's frame above: the core
// loaded as a frontend loads it, the intro and the menu passed with its keyboard callback,
// then one frame a call. Its target is the window's unchanged frame on the same machine.
namespace retro_bench {
using Env = bool (*)(unsigned, void*);
void (*g_key)(bool, unsigned, uint32_t, uint16_t) = nullptr;
bool Environment(unsigned cmd, void* data) {
  if (cmd == 12) g_key = *static_cast<void (**)(bool, unsigned, uint32_t, uint16_t)>(data);
  if (cmd == 3) *static_cast<bool*>(data) = true;
  return true;
}
void Video(const void*, unsigned, unsigned, size_t) {}
size_t Audio(const int16_t*, size_t frames) {
  return frames;
}
void Poll() {}
int16_t State(unsigned, unsigned, unsigned, unsigned) {
  return 0;
}
}  // namespace retro_bench

void BM_LibretroStillFrame(benchmark::State& state) {
  void* core = dlopen(MOVRA_BINARY_DIR "/hosts/libretro/movra_libretro.so", RTLD_NOW | RTLD_LOCAL);
  if (core == nullptr) return state.SkipWithError("the libretro core is not built");
  auto fn = [&](const char* name) { return dlsym(core, name); };
  reinterpret_cast<void (*)(retro_bench::Env)>(fn("retro_set_environment"))(
      retro_bench::Environment);
  reinterpret_cast<void (*)(void (*)(const void*, unsigned, unsigned, size_t))>(
      fn("retro_set_video_refresh"))(retro_bench::Video);
  reinterpret_cast<void (*)(size_t(*)(const int16_t*, size_t))>(fn("retro_set_audio_sample_batch"))(
      retro_bench::Audio);
  reinterpret_cast<void (*)(void (*)())>(fn("retro_set_input_poll"))(retro_bench::Poll);
  reinterpret_cast<void (*)(int16_t(*)(unsigned, unsigned, unsigned, unsigned))>(
      fn("retro_set_input_state"))(retro_bench::State);
  struct Game {
    const char* path;
    const void* data;
    size_t size;
    const char* meta;
  } game{MOVRA_BINARY_DIR "/issue/ARTICLES.DAT", nullptr, 0, nullptr};
  if (!reinterpret_cast<bool (*)(const Game*)>(fn("retro_load_game"))(&game)) {
    dlclose(core);
    return state.SkipWithError("the core did not load the sample issue");
  }
  auto run = reinterpret_cast<void (*)()>(fn("retro_run"));
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) run();
  };
  auto enter = [&] {
    retro_bench::g_key(true, 13, 13, 0);
    frames(2);
    retro_bench::g_key(false, 13, 13, 0);
  };
  frames(300);  // the intro, at its wait for a key
  enter();
  frames(300);  // the main menu
  enter();
  frames(600);  // the first entry's page, standing still
  for (auto _ : state) run();
  reinterpret_cast<void (*)()>(fn("retro_unload_game"))();
  dlclose(core);
}
BENCHMARK(BM_LibretroStillFrame)->Unit(benchmark::kMicrosecond);

// The whole way of a changed frame into a real window on Xvfb: drawn, scaled, and handed to
// the X server, which has copied it into the window when the call returns.
void BM_WindowUpload(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  window_test::XDisplay x(1600, 1200);
  if (!x.Up()) {
    state.SkipWithError("Xvfb cannot start here");
    return;
  }
  setenv("DISPLAY", x.Name().c_str(), 1);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* w = SDL_CreateWindow("movra", 0, 0, 720 * factor, 400 * factor, 0);
  Screen s;
  window::ShowPicture(w, s.picture, true);
  for (auto _ : state) {
    if (s.DrawNext()) window::ShowPicture(w, s.picture, false);
  }
  // The X server's copy of a picture twice as wide and high takes four times as long; the
  // frame's own drawing is held to its target in BM_WindowFrame.
  if (factor == 1) state.counters["time_target"] = kFrameTarget;
  SDL_DestroyWindow(w);
  SDL_Quit();
  unsetenv("DISPLAY");
}
BENCHMARK(BM_WindowUpload)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The CPU time of every thread of a process so far, in seconds, from the scheduler's own
// nanosecond accounting (the tick counts of /proc/PID/stat are too coarse for a tenth of a
// percent).
double CpuSeconds(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns / 1e9;
  }
  return total;
}

double PeakMib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

// The share of a core each of `pids` uses over the sample, in percent.
std::vector<double> CpuShares(const std::vector<pid_t>& pids) {
  std::vector<double> before;
  for (pid_t p : pids) before.push_back(CpuSeconds(p));
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kSample);
  const double span =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<double> shares;
  for (size_t i = 0; i < pids.size(); ++i) {
    shares.push_back((CpuSeconds(pids[i]) - before[i]) / span * 100);
  }
  return shares;
}

// The DOS emulator as a reader of such magazines runs it: a text screen, a program waiting for
// a key, no sound card behind it. The program is thirteen bytes of our own: print a line, wait
// for a key with the BIOS, end.
pid_t StartDosbox(const std::string& display, const fs::path& dir) {
  const std::array<uint8_t, 13> code = {0xB4, 0x09, 0xBA, 0x0D, 0x01, 0xCD, 0x21,
                                        0xB4, 0x00, 0xCD, 0x16, 0xCD, 0x20};
  const std::string message = "A text screen, waiting for a key.$";
  fs::create_directories(dir / "c");
  std::ofstream com(dir / "c" / "WAIT.COM", std::ios::binary);
  com.write(reinterpret_cast<const char*>(code.data()), code.size());
  com << message;
  com.close();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("HOME", dir.c_str(), 1);  // its configuration file goes there, not to ours
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    const std::string mount = "mount c " + (dir / "c").string();
    execlp("dosbox", "dosbox", "-c", mount.c_str(), "-c", "c:", "-c", "WAIT.COM", nullptr);
    _exit(127);
  }
  return pid;
}

void BM_WindowReader(benchmark::State& state) {
  window_test::XDisplay x(1600, 1200);
  if (!x.Up() || !window_test::Have("xdotool")) {
    state.SkipWithError("Xvfb or xdotool is missing");
    return;
  }
  testing_support::TempDir dir;
  testing_support::WriteIssue(dir.path(),
                              {{"NEWS", "vok", 0, testing_support::NumberedBody(3000)}});
  window_test::Replayed replay(dir.path(), dir.path() / "replay",
                               "wait-input\ndump intro\ntap Enter\nwait-input\ndump menu\n"
                               "tap Enter\nwait-input\ndump page\n");
  const bool peer = window_test::Have("dosbox");
  for (auto _ : state) {
    const pid_t dosbox = peer ? StartDosbox(x.Name(), dir.path() / "dosbox") : -1;
    x.Start(dir.path(), {"--scale", "1"});
    const unsigned long w = x.FindWindow();
    x.Focus(w);
    if (!window_test::WaitToShow(x, w, replay.Frame("intro"), "intro").empty() ||
        !x.TapUntilChanged(w, "Return", {replay.Frame("intro")}) ||
        !window_test::WaitToShow(x, w, replay.Frame("menu"), "menu").empty()) {
      state.SkipWithError("the window never reached the main menu");
      break;
    }
    std::this_thread::sleep_for(1s);
    const std::vector<double> menu =
        CpuShares(dosbox > 0 ? std::vector<pid_t>{x.Pid(), dosbox} : std::vector<pid_t>{x.Pid()});
    if (!x.TapUntilChanged(w, "Return", {replay.Frame("menu")}) ||
        !window_test::WaitToShow(x, w, replay.Frame("page"), "page").empty()) {
      state.SkipWithError("the window never showed the page");
      break;
    }
    std::this_thread::sleep_for(1s);
    const double page = CpuShares({x.Pid()})[0];
    x.Xdotool("keydown Down");
    const double scrolling = CpuShares({x.Pid()})[0];
    x.Xdotool("keyup Down");
    state.counters["menu_cpu_percent"] = menu[0];
    state.counters["menu_cpu_percent_target"] = kMenuCpuTarget;
    state.counters["page_cpu_percent"] = page;
    state.counters["page_cpu_percent_target"] = kPageCpuTarget;
    state.counters["scrolling_cpu_percent"] = scrolling;
    state.counters["scrolling_cpu_percent_target"] = kScrollingCpuTarget;
    state.counters["peak_mib"] = PeakMib(x.Pid());
    state.counters["peak_mib_target"] = kPeakTarget;
    if (dosbox > 0) {
      state.counters["menu_cpu_percent_peer"] = menu[1];
      state.counters["peak_mib_peer"] = PeakMib(dosbox);
      kill(dosbox, SIGTERM);
      waitpid(dosbox, nullptr, 0);
    } else {
      state.SetLabel("dosbox is not installed: no peer");
    }
    x.Signal(SIGTERM);
    x.WaitForExit();
  }
}
BENCHMARK(BM_WindowReader)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
