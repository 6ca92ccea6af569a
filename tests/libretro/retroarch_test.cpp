// The core as RetroArch runs it, under an Xvfb of the test's own: a frame of the intro's fade,
// the main menu after keys typed into RetroArch's window with xdotool, a page scrolled, and a
// save state loaded into a new RetroArch, each compared pixel for pixel with movrakit replay's
// dump of the same frame. The keys' frames come from the save state, which is the run's key
// log; RetroArch's screenshot at --max-frames is the core's own frame.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/media/cli.h"
#include "tests/support/issue_builder.h"
#include "tests/window/replayed.h"
#include "tests/window/xdisplay.h"

namespace {

using namespace window_test;
using media_test::Slurp;

class RetroArch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("retroarch"))
      GTEST_SKIP() << "retroarch is not installed (scripts/install-deps test)";
    if (!Have("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps test)";
    MEDIA_NEED_FONT();
    if (!x_.Up()) GTEST_SKIP() << "Xvfb cannot start here";
    for (const char* d : {"states", "shots", "saves", "system", "home"})
      fs::create_directories(dir_.path() / d);
    fs::copy_file(MOVRA_SAMPLE_ISSUE, dir_.path() / "ARTICLES.DAT");
  }

  // Runs RetroArch on the issue for `frames` frames with a config of the test's own, `during`
  // acting on its window and its command input meanwhile; the core's frame at the end.
  Picture Run(int frames, bool loadState,
              const std::function<void(unsigned long window, FILE* commands)>& during) {
    const fs::path config = dir_.path() / "retroarch.cfg";
    std::ofstream(config) << Config(loadState);
    const fs::path shot = dir_.path() / "shots" / ("frame-" + std::to_string(++runs_) + ".png");
    const std::string command =
        "cd " + Quote(dir_.path()) + " && HOME=" + Quote(dir_.path() / "home") +
        " DISPLAY=" + x_.Name() +
        " " MOVRA_FRONTEND_ENV "exec retroarch --config=" + Quote(config) + " -L " +
        Quote(MOVRA_CORE_PATH) + " ARTICLES.DAT --max-frames=" + std::to_string(frames) +
        " --max-frames-ss --max-frames-ss-path=" + Quote(shot) + " > retroarch.log 2>&1";
    FILE* commands = popen(command.c_str(), "w");
    if (commands == nullptr) return {};
    during(FindWindow(), commands);
    const int status = pclose(commands);
    EXPECT_EQ(status, 0) << Slurp(dir_.path() / "retroarch.log");
    if (!fs::exists(shot)) {
      ADD_FAILURE() << "no screenshot: " << Slurp(dir_.path() / "retroarch.log");
      return {};
    }
    return ReadPicture(shot);
  }

  // The key log a save state holds, from the frontend's state file.
  std::string SavedLog() {
    const std::string state = Slurp(dir_.path() / "states" / "ARTICLES.state");
    const size_t at = state.find("# movra key log");
    if (at == std::string::npos) return {};
    return state.substr(at, state.find('\0', at) - at);
  }

  // replay's dump of the frame the display shows at the start of frame `frame` of `log`,
  // played from power-on.
  Picture Replayed(const std::string& log, int64_t frames, int64_t frame) {
    window_test::Replayed r(dir_.path(), dir_.path() / ("replay-" + std::to_string(++runs_)),
                            log + "frames " + std::to_string(frame - 1 - frames) + "\ndump f\n");
    EXPECT_TRUE(r.Ok()) << r.Error();
    return r.Ok() ? r.Frame("f") : Picture{};
  }

  void Keys(unsigned long window, const std::string& keys) {
    Run("DISPLAY=" + x_.Name() + " xdotool windowfocus --sync " + std::to_string(window) +
        " key --delay 120 --window " + std::to_string(window) + " " + keys);
  }

  static int Run(const std::string& command) { return std::system(command.c_str()); }
  static std::string Quote(const fs::path& p) { return media_test::Quote(p.string()); }

  unsigned long FindWindow() {
    const std::string out = dir_.path() / "window.txt";
    for (int i = 0; i < 100; ++i) {
      Run("DISPLAY=" + x_.Name() + " xdotool search --onlyvisible --class retroarch > " +
          Quote(out) + " 2>/dev/null");
      const std::string id = Slurp(out);
      if (!id.empty()) return std::stoul(id);
      std::this_thread::sleep_for(100ms);
    }
    return 0;
  }

  std::string Config(bool loadState) const {
    const std::string d = dir_.path().string();
    std::string c =
        // The GL driver, no audio, no game mode; screenshots are the core's own frame.
        "video_driver = \"gl\"\naudio_enable = \"false\"\naudio_driver = \"null\"\n"
        "gamemode_enable = \"false\"\nvideo_gpu_screenshot = \"false\"\n"
        "video_fullscreen = \"false\"\nvideo_vsync = \"false\"\n"
        // Frames at the core's own rate, so that keys typed meanwhile land in the run.
        "vrr_runloop_enable = \"true\"\npause_nonactive = \"false\"\n"
        "stdin_cmd_enable = \"true\"\nsavestate_file_compression = \"false\"\n"
        "config_save_on_exit = \"false\"\ninput_joypad_driver = \"null\"\n"
        "input_autodetect_enable = \"false\"\nvideo_font_enable = \"false\"\n"
        "menu_driver = \"rgui\"\ncore_info_cache_enable = \"false\"\n"
        // Every key is the core's: game focus, and no key bound to the pad or a hotkey.
        "input_auto_game_focus = \"1\"\ninput_exit_emulator = \"nul\"\n"
        "input_menu_toggle = \"nul\"\ninput_toggle_fast_forward = \"nul\"\n"
        "input_hold_fast_forward = \"nul\"\n";
    for (const char* b :
         {"up", "down", "left", "right", "a", "b", "x", "y", "l", "r", "start", "select"}) {
      c += "input_player1_" + std::string(b) + " = \"nul\"\n";
    }
    c += "libretro_directory = \"" + fs::path(MOVRA_CORE_PATH).parent_path().string() + "\"\n";
    c += "libretro_info_path = \"" + fs::path(MOVRA_CORE_PATH).parent_path().string() + "\"\n";
    const std::pair<const char*, const char*> folders[] = {{"savestate", "states"},
                                                           {"screenshot", "shots"},
                                                           {"savefile", "saves"},
                                                           {"system", "system"}};
    for (const auto& [setting, folder] : folders) {
      c += std::string(setting) + "_directory = \"" + d + "/" + folder + "\"\n";
    }
    c += std::string("savestate_auto_load = \"") + (loadState ? "true" : "false") + "\"\n";
    c += "savestate_auto_save = \"false\"\n";
    return c;
  }

  // The frames a key log names (its advances), from power-on.
  static int64_t LogFrames(const std::string& log) {
    int64_t frames = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("frames ", 0) == 0) frames += std::stoll(line.substr(7));
    }
    return frames;
  }

  XDisplay x_{1024, 768};
  testing_support::TempDir dir_;
  int runs_ = 0;
};

TEST_F(RetroArch, TheIntroMidFadeIsReplaysFrame) {
  constexpr int kFrame = 100;  // the fade from black takes 130 frames
  const Picture shot = Run(kFrame, false, [](unsigned long, FILE*) {});
  ASSERT_EQ(shot.width, 720);
  ASSERT_EQ(shot.height, 400);
  EXPECT_TRUE(shot == Replayed("", 0, kFrame)) << "RetroArch's frame differs from replay's";
}

// Keys typed into RetroArch's window reach the menu and a page scrolled; the save state taken
// there, loaded at the start of a new RetroArch, goes on from the same screen.
TEST_F(RetroArch, KeysInItsWindowAndASaveStateReachReplaysScreens) {
  constexpr int kFrames = 900;
  auto save = [](FILE* commands) {
    std::fputs("SAVE_STATE\n", commands);
    std::fflush(commands);
    std::this_thread::sleep_for(1s);
  };
  const Picture menu = Run(kFrames, false, [&](unsigned long window, FILE* commands) {
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(2500ms);  // past the fade, at the intro's wait for a key
    Keys(window, "Return");
    std::this_thread::sleep_for(1500ms);
    save(commands);
  });
  const std::string atMenu = SavedLog();
  ASSERT_NE(atMenu.find("press Enter"), std::string::npos) << atMenu;
  EXPECT_TRUE(menu == Replayed(atMenu, LogFrames(atMenu), kFrames)) << atMenu;

  // The state loaded at the start: the run goes on from it, a page is opened and scrolled.
  fs::copy_file(dir_.path() / "states" / "ARTICLES.state",
                dir_.path() / "states" / "ARTICLES.state.auto");
  const Picture page = Run(kFrames, true, [&](unsigned long window, FILE* commands) {
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(1s);
    Keys(window, "Down Return");
    std::this_thread::sleep_for(2500ms);  // the wipe to the page
    Keys(window, "Next Down Down");
    std::this_thread::sleep_for(1s);
    save(commands);
  });
  const std::string atPage = SavedLog();
  ASSERT_EQ(atPage.rfind(atMenu.substr(0, atMenu.find("\nframes", atMenu.rfind("press Enter"))), 0),
            0u)
      << "the loaded run's log begins with the saved one's keys:\n"
      << atPage;
  ASSERT_NE(atPage.find("press PgDn"), std::string::npos) << atPage;
  // The second run began at the saved state's frame.
  const int64_t loadedAt = LogFrames(atMenu);
  EXPECT_TRUE(page == Replayed(atPage, LogFrames(atPage), loadedAt + kFrames)) << atPage;
}

}  // namespace
