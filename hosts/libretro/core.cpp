// movra_libretro: the issue as a libretro core. The frontend calls retro_run once a frame; the
// magazine blocks in its waits, so the machine runs on a stack of its own (realtime::Fiber) and the
// host's Sleep hands the frontend back its frame: one retro_run is one displayed frame of the
// machine, at the VGA's 70.086 Hz, on a clock that moves a frame a call. Save states are the run's
// key log, restored by playing it from power-on. After the program's end the DOS screen with the
// closing line stays for a moment and the core asks the frontend to close it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/reader.h"
#include "console/pc/keys.h"
#include "hosts/libretro/abi.h"
#include "hosts/realtime/fiber.h"
#include "hosts/realtime/hostkeys.h"
#include "hosts/realtime/pixels.h"
#include "hosts/realtime/reader.h"
#include "render/font.h"
#include "shell/program.h"

namespace {

constexpr size_t kStackBytes = size_t{8} << 20;
constexpr size_t kStateBytes = size_t{1} << 20;  // the key log of hours of reading
constexpr int kClosingFrames = 140;              // the closing line shown for two seconds
constexpr double kSampleRate = 44100;
constexpr double kFps = double(pc::kTicksPerSecond) / pc::kTicksPerFrame;

retro::EnvironmentFn g_environment;
retro::VideoRefreshFn g_video;
retro::AudioBatchFn g_audio;
retro::InputPollFn g_inputPoll;
retro::InputStateFn g_inputState;

// The libretro key code's place in the one keyboard table, or none.
const pc::KeyPlace* PlaceOf(unsigned key) {
  using namespace retro;
  std::string code;
  if (key >= kKeyA && key <= kKeyZ) code = "Key" + std::string(1, char(key - 32));
  if (key >= kKey0 && key <= kKey9) code = "Digit" + std::string(1, char(key));
  if (key >= kKeyKp0 && key <= kKeyKp9) code = "Numpad" + std::to_string(key - kKeyKp0);
  if (key >= kKeyF1 && key <= kKeyF12) code = "F" + std::to_string(key - kKeyF1 + 1);
  for (const KeyCode& k : kKeyCodes) {
    if (k.code == key) code = k.place;
  }
  return pc::PlaceByCode(code);
}

// The gamepad's buttons as keys, with the frontend's descriptions of them.
struct PadKey {
  unsigned button;
  const char* place;
  const char* description;
};
constexpr PadKey kPad[] = {
    {retro::kJoypadUp, "ArrowUp", "Up"},          {retro::kJoypadDown, "ArrowDown", "Down"},
    {retro::kJoypadLeft, "ArrowLeft", "Left"},    {retro::kJoypadRight, "ArrowRight", "Right"},
    {retro::kJoypadA, "Enter", "Enter (choose)"}, {retro::kJoypadB, "Escape", "Esc (back)"},
    {retro::kJoypadL, "PageUp", "Page Up"},       {retro::kJoypadR, "PageDown", "Page Down"},
};

class RetroHost final : public realtime::PixelPlatform {
 public:
  RetroHost(const render::Font& font, cli::IssueLocation issue)
      : PixelPlatform(font, {}), issue_(std::move(issue)), frame_(picture_.pixels.size() / 4) {
    for (size_t i = 0; i < std::size(kPad); ++i)
      pad_[i] = pc::KeyAt(*pc::PlaceByCode(kPad[i].place), {});
  }
  ~RetroHost() override {
    quit_ = restart_ = true;  // unwinds the run off its stack
    fiber_.Resume();
  }

  void RunFrame() {
    g_inputPoll();
    for (size_t i = 0; i < std::size(kPad); ++i) {
      Hold(pad_[i], 1, g_inputState(0, retro::kDeviceJoypad, 0, kPad[i].button) != 0);
    }
    if (!fiber_.Started()) fiber_.Resume();  // the run begins at frame 0; this call shows frame 1
    nanos_ = core_.RealTimeOf(pc::NextRetraceStart(core_.RealNow()));
    // The machine sleeps on through a frame it wakes for neither by time nor by a key.
    if (event_ || (wakeAt_ >= 0 && nanos_ >= wakeAt_)) fiber_.Resume();
    g_video(fresh_ || !canDupe_ ? frame_.data() : nullptr, picture_.width, picture_.height,
            size_t(picture_.width) * 4);
    fresh_ = false;  // a frame drawn since (a state loaded in between too) goes next
    static const int16_t kSilence[2048] = {};
    const size_t samples = std::min<size_t>(size_t(++frames_ * kSampleRate / kFps) - sent_, 1024);
    sent_ += g_audio(kSilence, samples);
    if (ended_ && ++closingFrames_ == kClosingFrames) g_environment(retro::kEnvShutdown, nullptr);
  }
  // Starts over from power-on, playing `log` (a checked key log, or nothing) at once.
  void Restart(std::string log) {
    restore_ = std::move(log);
    restart_ = true;
    if (fiber_.Started()) fiber_.Resume();
  }
  std::string KeyLog() const { return core_.KeyLog(false); }
  void Key(bool down, unsigned code, uint16_t mods) {
    const pc::KeyPlace* place = PlaceOf(code);
    if (place == nullptr) return;
    const pc::KeyMods m{(mods & retro::kModShift) != 0, (mods & retro::kModCtrl) != 0,
                        (mods & retro::kModAlt) != 0, (mods & retro::kModNumLock) != 0};
    // Ctrl+C is the machine's Ctrl-Break; full screen is the frontend's own.
    if (const realtime::HostKey host = realtime::HostKeyFor(*place, m);
        host != realtime::HostKey::kNone) {
      if (down && host == realtime::HostKey::kBreak) {
        core_.Break();
        event_ = true;
      }
      return;
    }
    Hold(pc::KeyAt(*place, m), 2, down);
  }
  bool canDupe_ = false;

 private:
  // A PC key is down while the keyboard or the pad holds it (a frontend may map one key to
  // both); it goes in when the first holder comes and up when the last goes.
  void Hold(const std::optional<pc::KeyStroke>& key, uint8_t holder, bool down) {
    if (!key) return;
    uint8_t& held = held_[key->scan];
    const uint8_t was = held;
    held = down ? held | holder : held & ~holder;
    if (was == 0 && held != 0) core_.Press(*key);
    if (was != 0 && held == 0) core_.Release(key->scan);
    event_ = event_ || (was == 0) != (held == 0);
  }

  void Session() {
    while (!quit_) {
      restart_ = false;
      core_.Begin();
      const std::string log = std::move(restore_);
      try {
        realtime::RunProgram(
            core_, issue_, log, shell::ProgramEntry,
            [&](const pc::Machine&, const pc::ProgramResult& r) { ended_ = r.ended; });
      } catch (const std::exception& e) {
        std::fprintf(stderr, "movra_libretro: %s\n", e.what());
        ended_ = true;
      }
      while (ended_ && !restart_) fiber_.Yield();
      ended_ = false;
      closingFrames_ = 0;
    }
  }

  int64_t Nanos() override { return nanos_; }
  void Poll(realtime::Core&, pc::Machine&) override {
    if (restart_) throw pc::HostStop{};
  }
  bool Sleep(int64_t until) override {
    if (restart_) return false;
    wakeAt_ = until;
    if (until < 0 || nanos_ < until) fiber_.Yield();
    event_ = false;
    return until >= 0 && nanos_ >= until;
  }
  void Show() override {
    const uint8_t* p = picture_.pixels.data();
    for (uint32_t& px : frame_) px = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], p += 4;
    fresh_ = true;
  }

 public:
  realtime::Core core_{*this};

 private:
  cli::IssueLocation issue_;
  std::vector<uint32_t> frame_;
  realtime::Fiber fiber_{kStackBytes, [this] { Session(); }};
  int64_t nanos_ = 0, frames_ = 0, sent_ = 0, wakeAt_ = 0;
  int closingFrames_ = 0;
  uint8_t held_[256] = {};
  std::optional<pc::KeyStroke> pad_[std::size(kPad)];
  std::string restore_;
  bool restart_ = false, quit_ = false, ended_ = false;
  bool fresh_ = false, event_ = false;
};

std::optional<render::Font> g_font;
std::unique_ptr<RetroHost> g_host;

void OnKey(bool down, unsigned keycode, uint32_t, uint16_t mods) {
  if (g_host) g_host->Key(down, keycode, mods);
}

}  // namespace

extern "C" {

void retro_set_environment(retro::EnvironmentFn fn) {
  g_environment = fn;
}
void retro_set_video_refresh(retro::VideoRefreshFn fn) {
  g_video = fn;
}
void retro_set_audio_sample(retro::AudioSampleFn) {}
void retro_set_audio_sample_batch(retro::AudioBatchFn fn) {
  g_audio = fn;
}
void retro_set_input_poll(retro::InputPollFn fn) {
  g_inputPoll = fn;
}
void retro_set_input_state(retro::InputStateFn fn) {
  g_inputState = fn;
}
void retro_init() {}
void retro_deinit() {
  g_font.reset();
}
unsigned retro_api_version() {
  return retro::kApiVersion;
}

void retro_get_system_info(retro::SystemInfo* info) {
  *info = {"movra", MOVRA_VERSION, "dat", true, false};
}

void retro_get_system_av_info(retro::SystemAvInfo* info) {
  const int w = render::FrameWidth({}), h = render::FrameHeight({});
  *info = {{unsigned(w), unsigned(h), unsigned(w), unsigned(h), 4.0f / 3.0f}, {kFps, kSampleRate}};
}

bool retro_load_game(const retro::GameInfo* game) {
  std::string why;
  const std::optional<cli::IssueLocation> issue =
      game != nullptr && game->path != nullptr ? cli::LocateIssue(game->path, why) : std::nullopt;
  if (!issue || !cli::IssuePresent(*issue, why)) {
    std::fprintf(stderr, "movra_libretro: %s\n",
                 cli::Printable(why.empty() ? "no issue" : why).c_str());
    return false;
  }
  if (!g_font) g_font = render::LoadFont(render::kDefaultFontPath, why);
  if (!g_font) return std::fprintf(stderr, "movra_libretro: %s\n", why.c_str()), false;
  retro::PixelFormat format = retro::kPixelXrgb8888;
  if (!g_environment(retro::kEnvSetPixelFormat, &format)) return false;
  static retro::KeyboardCallback keyboard{OnKey};
  g_environment(retro::kEnvSetKeyboardCallback, &keyboard);
  static std::vector<retro::InputDescriptor> descriptors = [] {
    std::vector<retro::InputDescriptor> d;
    for (const PadKey& k : kPad) d.push_back({0, retro::kDeviceJoypad, 0, k.button, k.description});
    d.push_back({0, 0, 0, 0, nullptr});
    return d;
  }();
  g_environment(retro::kEnvSetInputDescriptors, descriptors.data());
  g_host = std::make_unique<RetroHost>(*g_font, *issue);
  g_environment(retro::kEnvGetCanDupe, &g_host->canDupe_);
  return true;
}

void retro_unload_game() {
  g_host.reset();
}
void retro_run() {
  g_host->RunFrame();
}
void retro_reset() {
  g_host->Restart({});
}

size_t retro_serialize_size() {
  return kStateBytes;
}
bool retro_serialize(void* data, size_t size) {
  const std::string log = g_host->KeyLog();
  if (log.size() >= size) return false;
  std::memset(data, 0, size);
  std::memcpy(data, log.data(), log.size());
  return true;
}
bool retro_unserialize(const void* data, size_t size) {
  const char* text = static_cast<const char*>(data);
  std::string log(text, strnlen(text, size));
  std::string why;
  if (!realtime::CheckKeyLog(log, why)) return false;
  g_host->Restart(std::move(log));
  return true;
}

void retro_set_controller_port_device(unsigned, unsigned) {}
void retro_cheat_reset() {}
void retro_cheat_set(unsigned, bool, const char*) {}
bool retro_load_game_special(unsigned, const retro::GameInfo*, size_t) {
  return false;
}
unsigned retro_get_region() {
  return retro::kRegionNtsc;
}
void* retro_get_memory_data(unsigned) {
  return nullptr;
}
size_t retro_get_memory_size(unsigned) {
  return 0;
}

}  // extern "C"
