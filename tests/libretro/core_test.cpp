// The libretro core as a frontend loads it, with a frontend of the test's own: the pad's
// buttons are keys, a save state is the key log and loads into the same screen, a state that
// is not a key log is refused, and after the program's end the closing line stays for a
// moment before the core asks to be shut down.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/media/cli.h"

namespace {

struct Frontend {
  std::vector<unsigned> commands;  // the environment calls, in order
  void (*key)(bool, unsigned, uint32_t, uint16_t) = nullptr;
  uint16_t buttons = 0;  // the pad's buttons held, bit by libretro button number
  std::vector<uint32_t> frame;
  int framesShown = 0;
};
Frontend* g_frontend = nullptr;

bool Environment(unsigned cmd, void* data) {
  g_frontend->commands.push_back(cmd);
  if (cmd == 12)
    g_frontend->key = *static_cast<void (**)(bool, unsigned, uint32_t, uint16_t)>(data);
  if (cmd == 3) *static_cast<bool*>(data) = true;
  return true;
}
void Video(const void* data, unsigned width, unsigned height, size_t pitch) {
  ++g_frontend->framesShown;
  if (data == nullptr) return;
  const auto* p = static_cast<const uint32_t*>(data);
  g_frontend->frame.assign(p, p + pitch / 4 * height);
}
size_t Audio(const int16_t*, size_t frames) {
  return frames;
}
void Poll() {}
int16_t State(unsigned port, unsigned device, unsigned, unsigned id) {
  return port == 0 && device == 1 && (g_frontend->buttons >> id & 1);
}

class Core : public ::testing::Test {
 protected:
  void SetUp() override {
    MEDIA_NEED_FONT();
    lib_ = dlopen(MOVRA_CORE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    g_frontend = &fe_;
    Fn<void(bool (*)(unsigned, void*))>("retro_set_environment")(Environment);
    Fn<void(void (*)(const void*, unsigned, unsigned, size_t))>("retro_set_video_refresh")(Video);
    Fn<void(size_t(*)(const int16_t*, size_t))>("retro_set_audio_sample_batch")(Audio);
    Fn<void(void (*)())>("retro_set_input_poll")(Poll);
    Fn<void(int16_t(*)(unsigned, unsigned, unsigned, unsigned))>("retro_set_input_state")(State);
    Fn<void()>("retro_init")();
    struct Game {
      const char* path;
      const void* data;
      size_t size;
      const char* meta;
    } game{MOVRA_SAMPLE_ISSUE, nullptr, 0, nullptr};
    ASSERT_TRUE(Fn<bool(const Game*)>("retro_load_game")(&game));
    ASSERT_NE(fe_.key, nullptr) << "no keyboard callback";
  }
  void TearDown() override {
    if (lib_ == nullptr) return;
    Fn<void()>("retro_unload_game")();
    Fn<void()>("retro_deinit")();
    dlclose(lib_);
  }
  template <typename T>
  T* Fn(const char* name) {
    return reinterpret_cast<T*>(dlsym(lib_, name));
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Fn<void()>("retro_run")();
  }
  void Button(unsigned id) {
    fe_.buttons = uint16_t(1 << id);
    Frames(3);
    fe_.buttons = 0;
    Frames(3);
  }
  void Key(unsigned code) {
    fe_.key(true, code, code, 0);
    Frames(3);
    fe_.key(false, code, code, 0);
    Frames(3);
  }
  std::vector<uint8_t> Save() {
    std::vector<uint8_t> state(Fn<size_t()>("retro_serialize_size")());
    EXPECT_TRUE(Fn<bool(void*, size_t)>("retro_serialize")(state.data(), state.size()));
    return state;
  }
  bool Load(const std::vector<uint8_t>& state) {
    return Fn<bool(const void*, size_t)>("retro_unserialize")(state.data(), state.size());
  }
  static std::string Log(const std::vector<uint8_t>& state) {
    return std::string(reinterpret_cast<const char*>(state.data()));
  }

  void* lib_ = nullptr;
  Frontend fe_;
};

TEST_F(Core, ThePadsButtonsAreKeysAndAStateLoadsIntoTheSameScreen) {
  Frames(300);  // the intro, waiting for a key
  Button(8);    // A: Enter, to the main menu
  Frames(200);
  Button(5);  // Down
  Frames(100);
  const std::vector<uint8_t> state = Save();
  EXPECT_EQ(state.size(), Fn<size_t()>("retro_serialize_size")()) << "one size for every state";
  const std::string log = Log(state);
  EXPECT_NE(log.find("press Enter\n"), std::string::npos) << log;
  EXPECT_NE(log.find("press Down\n"), std::string::npos) << log;
  Frames(1);
  const std::vector<uint32_t> menu = fe_.frame;

  Key(27);  // Esc: the end scroller
  Frames(100);
  EXPECT_NE(fe_.frame, menu);
  ASSERT_TRUE(Load(state));
  Frames(1);
  EXPECT_EQ(fe_.frame, menu) << "the state's screen, a frame on";
}

TEST_F(Core, AStateThatIsNotAKeyLogIsRefused) {
  Frames(10);
  std::vector<uint8_t> state = Save();
  const std::vector<std::string> bad = {"press NoSuchKey\n", "dump here\n", "frames 6055000\n"};
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    // Twice the frames: nearly two days of reading.
    const std::string many = text.rfind("frames", 0) == 0 ? text + text : text;
    std::fill(state.begin(), state.end(), 0);
    std::memcpy(state.data(), many.data(), many.size());
    EXPECT_FALSE(Load(state));
  }
}

TEST_F(Core, AfterTheEndTheClosingLineStaysThenTheCoreAsksToBeShutDown) {
  Frames(300);
  Key(13);  // the main menu
  Frames(200);
  Key(27);  // the end scroller
  Frames(200);
  Key(27);  // the end
  int frames = 0;
  auto shutdownAsked = [&] {
    for (unsigned c : fe_.commands) {
      if (c == 7) return true;
    }
    return false;
  };
  std::vector<uint32_t> last;
  for (; !shutdownAsked() && frames < 2000; ++frames) {
    last = fe_.frame;
    Frames(1);
  }
  ASSERT_TRUE(shutdownAsked()) << "the core never asked to be shut down";
  // The closing line's fade and then two seconds of it, the screen standing still.
  EXPECT_GE(frames, 140);
  EXPECT_EQ(fe_.frame, last);
}

}  // namespace
