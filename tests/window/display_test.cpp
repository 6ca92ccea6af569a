// The window's picture at every size, under Xvfb: --scale and --aspect as `movrakit render
// --dump` draws them, a resized window and full screen (with a window manager on the display,
// since full screen is the window manager's to give) with the picture whole, sharp and
// centred on black at the largest whole factor that fits; and a held key let go of when the
// window loses the keyboard; and the title line's controls quoted in the title bar.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/media/cli.h"
#include "tests/support/issue_builder.h"
#include "tests/window/replayed.h"
#include "tests/window/xdisplay.h"

namespace {

using namespace window_test;
using testing_support::NumberedBody;

// A black area of `width` x `height` with `picture` at (x, y).
Picture OnBlack(const Picture& picture, int width, int height, int x, int y) {
  Picture out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, 0)};
  for (int row = 0; row < picture.height; ++row) {
    std::copy_n(&picture.rgb[static_cast<size_t>(row) * picture.width * 3], picture.width * 3,
                &out.rgb[(static_cast<size_t>(row + y) * width + x) * 3]);
  }
  return out;
}

class WindowDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    MEDIA_NEED_FONT();
    testing_support::WriteIssue(dir_.path(), {{"NEWS", "vok", 0, NumberedBody(400)}});
  }
  testing_support::TempDir dir_;
};

TEST_F(WindowDisplay, ScaleAndAspectAsRenderDrawsThem) {
  XDisplay x(1600, 1200);
  if (!x.Up()) GTEST_SKIP() << "Xvfb cannot start here";
  Replayed replay(dir_.path(), dir_.path() / "replay", "wait-input\ndump intro\n");
  ASSERT_TRUE(replay.Ok()) << replay.Error();
  struct Case {
    std::vector<std::string> args;
    Picture want;
  };
  const std::vector<Case> cases = {
      {{"--scale", "2"}, replay.Frame("intro").Scaled(2)},
      {{"--aspect", "--scale", "1"}, replay.Frame("intro", true)},
      {{"--aspect"}, replay.Frame("intro", true).Scaled(2)},  // the largest that fits 1600x1200
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[0] + " " + c.args[1] : c.args[0]);
    x.Start(dir_.path(), c.args);
    const unsigned long w = x.FindWindow();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(WaitToShow(x, w, c.want, "scaled"), "");
    x.Signal(SIGTERM);
    ASSERT_TRUE(x.WaitForExit());
  }
}

TEST_F(WindowDisplay, ResizedAndFullScreenThePictureStaysWholeSharpAndCentred) {
  XDisplay x(1600, 1200, true);
  if (!x.Up()) GTEST_SKIP() << "Xvfb or the window manager (evilwm) cannot start here";
  Replayed replay(dir_.path(), dir_.path() / "replay", "wait-input\ndump intro\n");
  ASSERT_TRUE(replay.Ok()) << replay.Error();
  const Picture intro = replay.Frame("intro");
  x.Start(dir_.path(), {"--scale", "1"});
  const unsigned long w = x.FindWindow();
  ASSERT_NE(w, 0u);
  ASSERT_EQ(WaitToShow(x, w, intro, "intro"), "");

  // Twice the picture fits 1500x1000, centred with 30 and 100 pixels of black around it. (The
  // window goes to the top left first: the display can only grab a window wholly on screen.)
  x.Xdotool("windowmove " + std::to_string(w) + " 0 0");
  x.Xdotool("windowsize " + std::to_string(w) + " 1500 1000");
  EXPECT_EQ(WaitToShow(x, w, OnBlack(intro.Scaled(2), 1500, 1000, 30, 100), "resized"), "");
  // Back to a size where only once fits: 719 of 1000 is left over, cut evenly.
  x.Xdotool("windowsize " + std::to_string(w) + " 1439 1000");
  EXPECT_EQ(WaitToShow(x, w, OnBlack(intro, 1439, 1000, 359, 300), "resized-down"), "");

  // Full screen: the whole screen, twice the picture in its middle.
  x.Focus(w);
  x.Xdotool("key F11");
  const Picture full = OnBlack(intro.Scaled(2), 1600, 1200, 80, 200);
  EXPECT_EQ(WaitToShow(x, w, full, "full-screen"), "");
  EXPECT_EQ(x.GrabScreen(), full) << "the window covers the screen";
  // Alt+Enter gives the window back at the size it had.
  x.Focus(w);
  x.Xdotool("key alt+Return");
  EXPECT_EQ(WaitToShow(x, w, OnBlack(intro, 1439, 1000, 359, 300), "windowed"), "");
  x.Signal(SIGTERM);
  EXPECT_EQ(x.WaitForExit(), 143);
}

// With no window manager nobody makes a full-screen window the screen's size: the picture
// stays whole and centred in the window as it is.
TEST_F(WindowDisplay, FullScreenWithoutAWindowManagerKeepsThePictureWhole) {
  XDisplay x(1600, 1200);
  if (!x.Up()) GTEST_SKIP() << "Xvfb cannot start here";
  ASSERT_TRUE(Have("xdotool")) << "xdotool is not installed";
  Replayed replay(dir_.path(), dir_.path() / "replay", "wait-input\ndump intro\n");
  ASSERT_TRUE(replay.Ok()) << replay.Error();
  const Picture intro = replay.Frame("intro");
  x.Start(dir_.path(), {"--scale", "1"});
  const unsigned long w = x.FindWindow();
  ASSERT_NE(w, 0u);
  ASSERT_EQ(WaitToShow(x, w, intro, "intro"), "");
  x.Focus(w);
  x.Xdotool("key F11");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(WaitToShow(x, w, intro, "full-screen-unmanaged"), "");
  x.Focus(w);
  x.Xdotool("key F11");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(WaitToShow(x, w, intro, "windowed-unmanaged"), "");
  x.Signal(SIGTERM);
  EXPECT_EQ(x.WaitForExit(), 143);
}

// The title file's line is outside text: its controls are quoted in the title bar, never
// handed to the window manager as they are.
TEST_F(WindowDisplay, TheTitleLineIsQuoted) {
  XDisplay x(800, 600);
  if (!x.Up()) GTEST_SKIP() << "Xvfb cannot start here";
  ASSERT_TRUE(Have("xdotool")) << "xdotool is not installed";
  const fs::path titleFile = dir_.path() / "title.txt";
  {
    std::ofstream out(titleFile, std::ios::binary);
    out << "issue \x1b[31mred\x07\n";
  }
  x.Start(dir_.path(), {"--title-from", titleFile.string()});
  const unsigned long w = x.FindWindow();
  ASSERT_NE(w, 0u);
  std::string title;
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < until && title.find("issue") == std::string::npos) {
    title.clear();
    const std::string command =
        "DISPLAY=" + x.Name() + " xdotool getwindowname " + std::to_string(w) + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buf[256];
      for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) title.append(buf, n);
      pclose(pipe);
    }
    if (title.find("issue") == std::string::npos) std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(title, "movra: issue \\e[31mred\\x07\n");
  x.Signal(SIGTERM);
  EXPECT_EQ(x.WaitForExit(), 143);
}

// Three taps 30 ms apart scroll the NEWS page three lines, as three slow ones do, also while
// every core the test may use is busy.
TEST_F(WindowDisplay, ThreeQuickTapsScrollThreeLinesAlsoWithEveryCoreBusy) {
  XDisplay x(1024, 768);
  if (!x.Up()) GTEST_SKIP() << "Xvfb cannot start here";
  ASSERT_TRUE(Have("xdotool")) << "xdotool is not installed";
  std::string script =
      "wait-input\ndump intro\ntap Enter\nwait-input\ndump menu\ntap Enter\nwait-input\n"
      "dump page\n";
  for (int i = 0; i < 3; ++i) script += "tap Down\nframes 3\n";
  Replayed replay(dir_.path(), dir_.path() / "replay", script + "frames 30\ndump three\n");
  ASSERT_TRUE(replay.Ok()) << replay.Error();
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "every core busy" : "a quiet machine");
    x.Start(dir_.path(), {"--scale", "1", "--key-log", (dir_.path() / "keys.log").string()});
    const unsigned long w = x.FindWindow();
    ASSERT_NE(w, 0u);
    x.Focus(w);
    ASSERT_EQ(WaitToShow(x, w, replay.Frame("intro"), "intro"), "");
    ASSERT_TRUE(x.TapUntilChanged(w, "Return", {replay.Frame("intro")}));
    ASSERT_EQ(WaitToShow(x, w, replay.Frame("menu"), "menu"), "");
    ASSERT_TRUE(x.TapUntilChanged(w, "Return", {replay.Frame("menu")}));
    ASSERT_EQ(WaitToShow(x, w, replay.Frame("page"), "page"), "");
    // The page shows its lines before it reads the keyboard (some 80 frames after the Enter).
    std::this_thread::sleep_for(1500ms);
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    if (busy) {
      for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
        load.emplace_back([&stop] {
          volatile uint64_t n = 0;
          while (!stop.load(std::memory_order_relaxed)) n = n + 1;
        });
      }
    }
    // Each tap's press and release leave together, as a quick finger's do, so that how long
    // xdotool itself holds a key (half its delay, stretched on a loaded machine) does not
    // decide whether the program looks at it once or twice.
    for (int i = 0; i < 3; ++i) {
      x.Xdotool("key --delay 0 Down");
      std::this_thread::sleep_for(30ms);
    }
    const std::string shown =
        WaitToShow(x, w, replay.Frame("three"), busy ? "three-busy" : "three");
    stop = true;
    for (std::thread& t : load) t.join();
    x.Signal(SIGTERM);
    EXPECT_EQ(x.WaitForExit(), 143);
    EXPECT_EQ(shown, "") << media_test::Slurp(dir_.path() / "keys.log");
  }
}

// A key held down when the window loses the keyboard is let go of: a page held scrolling
// stops, though the key is still down on the display.
TEST_F(WindowDisplay, LosingTheFocusLetsGoOfAHeldKey) {
  XDisplay x(1024, 768);
  if (!x.Up()) GTEST_SKIP() << "Xvfb cannot start here";
  ASSERT_TRUE(Have("xdotool")) << "xdotool is not installed";
  Replayed replay(dir_.path(), dir_.path() / "replay",
                  "wait-input\ndump intro\ntap Enter\nwait-input\ndump menu\ntap Enter\n"
                  "wait-input\ndump page\n");
  ASSERT_TRUE(replay.Ok()) << replay.Error();
  x.Start(dir_.path(), {"--scale", "1"});
  const unsigned long w = x.FindWindow();
  ASSERT_NE(w, 0u);
  x.Focus(w);
  ASSERT_EQ(WaitToShow(x, w, replay.Frame("intro"), "intro"), "");
  ASSERT_TRUE(x.TapUntilChanged(w, "Return", {replay.Frame("intro")}));
  ASSERT_EQ(WaitToShow(x, w, replay.Frame("menu"), "menu"), "");
  ASSERT_TRUE(x.TapUntilChanged(w, "Return", {replay.Frame("menu")}));
  ASSERT_EQ(WaitToShow(x, w, replay.Frame("page"), "page"), "");
  std::this_thread::sleep_for(300ms);
  x.Xdotool("keydown Down");
  bool moving = false;
  x.GrabUntil(
      w, [&](const Picture& p) { return !(p == replay.Frame("page")); }, 3s, moving);
  ASSERT_TRUE(moving) << "the page did not take Down";
  x.Unfocus();
  std::this_thread::sleep_for(200ms);
  const Picture stopped = x.Grab(w);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(x.Grab(w), stopped) << "the page went on scrolling without the focus";
  x.Xdotool("keyup Down");
  x.Signal(SIGTERM);
  EXPECT_EQ(x.WaitForExit(), 143);
}

}  // namespace
