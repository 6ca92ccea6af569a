// A reader's tour of an issue in the window, under Xvfb, typed at with xdotool: every picture
// the window shows along the way is compared, pixel for pixel, with what `movrakit render
// --dump` draws of the state that `movrakit replay` reaches with the same keys. The tour takes
// in the intro's fade-in frame by frame, the main menu with its highlight moved, a page held
// scrolling for a second and let go, the squeeze at character height 4, both halves of a
// blinking page, and the program's own end with its closing line.
#include <gtest/gtest.h>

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
using testing_support::FixtureEntry;
using testing_support::NumberedBody;

constexpr int kFadeFrames = 140;  // the DOS screen's fade-out, then the intro's fade-in
constexpr int kHeldFrames = 400;  // more than a second's hold on the slowest machine
constexpr int kSqueezeFrames = 20;
constexpr int kSqueezeTries = 3;

std::string Numbered(const char* stem, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%03d", stem, i);
  return buf;
}

// Script lines that dump the machine at each of the next `count` frames, as STEM001 on.
std::string EveryFrame(const char* stem, int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += "frames 1\ndump " + Numbered(stem, i) + "\n";
  return lines;
}

// The pictures grabbed over a stretch of time, each kept once.
std::vector<Picture> GrabFor(XDisplay& x, unsigned long window, std::chrono::milliseconds span,
                             const std::function<bool(const Picture&)>& until = nullptr) {
  std::vector<Picture> seen;
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    Picture p = x.Grab(window);
    if (seen.empty() || !(p == seen.back())) seen.push_back(std::move(p));
    if (until && until(seen.back())) break;
  }
  return seen;
}

class WindowTour : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "issue");
    testing_support::WriteIssue(dir_.path() / "issue",
                                {{"NEWS", "vok", 0, NumberedBody(40)},
                                 {"A long article", "qx", 1, NumberedBody(kHeldFrames + 100)},
                                 {"A blinking article", "qx", 1, NumberedBody(30, 0x8E)}});
  }
  testing_support::TempDir dir_;
};

TEST_F(WindowTour, EveryPictureAsTheReplayDrawsIt) {
  MEDIA_NEED_FONT();
  XDisplay x(1024, 768);
  if (!x.Up()) GTEST_SKIP() << "Xvfb cannot start here";
  ASSERT_TRUE(Have("xdotool")) << "xdotool is not installed";

  std::string script = EveryFrame("f", kFadeFrames);
  script +=
      "wait-input\ndump intro\ntap Enter\n"
      "wait-input\ndump menu1\ntap Down\n"
      "wait-input\ndump menu2\ntap Enter\n"
      "wait-input\ndump list1\ntap Enter\n"
      "wait-input\ndump page\npress Down\n";
  script += EveryFrame("h", kHeldFrames);
  script +=
      "release Down\nwait-input\ntap Esc\n"
      "wait-input\ndump list2\ntap Enter\n"
      "wait-input\ndump page2\ntap Esc\n";
  script += EveryFrame("s", kSqueezeFrames);
  script +=
      "wait-input\ntap Down\n"
      "wait-input\ndump list3\ntap Enter\n"
      "wait-input\ndump blink\ntap Esc\n"
      "wait-input\ndump list4\ntap Esc\n"
      "wait-input\ndump menu3\ntap Esc\n"
      "wait-input\ndump end\ntap Esc\nwait-input\n";
  Replayed replay(dir_.path() / "issue", dir_.path() / "replay", script);
  ASSERT_TRUE(replay.Ok()) << replay.Error();

  // The intro's fade-in: the frames that show the intro's cells in darker colours than its own.
  const nlohmann::json intro = replay.Dump("intro");
  std::vector<Picture> fadeIn;
  for (int i = 1; i <= kFadeFrames; ++i) {
    const nlohmann::json d = replay.Dump(Numbered("f", i));
    if (d["buffer"] == intro["buffer"] && d["dac"] != intro["dac"]) {
      fadeIn.push_back(replay.Frame(Numbered("f", i)));
    }
  }
  ASSERT_GT(fadeIn.size(), 60u) << "the intro fades in over 64 frames";
  const Picture introPicture = replay.Frame("intro");
  // The squeeze's frame at character height 4.
  std::string squeeze;
  for (int i = 1; i <= kSqueezeFrames && squeeze.empty(); ++i) {
    if (replay.Dump(Numbered("s", i))["charHeight"] == 4) squeeze = Numbered("s", i);
  }
  ASSERT_FALSE(squeeze.empty()) << "the replay never squeezed to character height 4";

  x.Start(dir_.path() / "issue", {"--scale", "1"});
  const unsigned long w = x.FindWindow();
  ASSERT_NE(w, 0u) << "no window";
  x.Focus(w);

  // Half-way through a fade: every frame the window shows from the first of the fade-in on is
  // one of the replay's, in order, and some are neither black nor the intro's full colours.
  const std::vector<Picture> start =
      GrabFor(x, w, 20s, [&](const Picture& p) { return p == introPicture; });
  ASSERT_EQ(start.back(), introPicture) << KeepForFailure(start.back(), introPicture, "intro");
  // Black frames (the DOS screen faded out, the intro drawn before it fades in) say nothing of
  // where the fade is and are left out; the others are written down for the failure message:
  // D for the DOS screen fading out, the fade-in's frame number, ? for a frame the replay
  // never showed.
  size_t next = 0;
  int fadeFramesSeen = 0;
  bool fading = false;
  std::string sequence;
  const Picture black{introPicture.width, introPicture.height,
                      std::vector<uint8_t>(introPicture.rgb.size(), 0)};
  for (const Picture& p : start) {
    if (p == introPicture) break;
    if (p == black) continue;
    size_t at = next;
    while (at < fadeIn.size() && !(fadeIn[at] == p)) ++at;
    if (at == fadeIn.size()) {
      sequence += fading ? "? " : "D ";
      if (fading) KeepForFailure(p, fadeIn[next - 1], "fade");
      continue;
    }
    fading = true;
    sequence += std::to_string(at) + " ";
    if (at > 2 && at + 3 < fadeIn.size()) ++fadeFramesSeen;
    next = at + 1;
  }
  EXPECT_EQ(sequence.find('?'), std::string::npos)
      << "frames of the fade-in that the replay never showed: " << sequence;
  EXPECT_GT(fadeFramesSeen, 0) << "no frame from the middle of the fade-in was seen";

  // Each step: the key, until the window takes it, and the picture it leads to.
  Picture now = introPicture;
  auto step = [&](const char* key, const std::string& next) {
    if (!x.TapUntilChanged(w, key, {now})) return std::string("the window never took ") + key;
    now = replay.Frame(next);
    return WaitToShow(x, w, now, next);
  };
  // The main menu, and its highlight moved down.
  ASSERT_EQ(step("Return", "menu1"), "");
  ASSERT_EQ(step("Down", "menu2"), "");
  ASSERT_EQ(step("Return", "list1"), "");
  ASSERT_EQ(step("Return", "page"), "");

  // A second of Down held: the page moves on line after line while the key is down, and stands
  // still once it is let go.
  auto heldFor = [&](int frames) {
    return frames == 0 ? replay.Frame("page") : replay.Frame(Numbered("h", frames));
  };
  x.Xdotool("keydown Down");
  bool moving = false;
  x.GrabUntil(
      w, [&](const Picture& p) { return !(p == now); }, 3s, moving);
  ASSERT_TRUE(moving) << "the page did not take Down";
  std::vector<Picture> held;
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(200ms);
    held.push_back(x.Grab(w));
  }
  x.Xdotool("keyup Down");
  std::this_thread::sleep_for(300ms);
  held.push_back(x.Grab(w));
  std::this_thread::sleep_for(500ms);
  const Picture later = x.Grab(w);
  EXPECT_EQ(later, held.back()) << "the page still moved after Down was let go";
  // Each grab is the page after some number of frames with Down held.
  std::vector<int> lines;
  int k = 0;
  for (const Picture& p : held) {
    while (k <= kHeldFrames && !(heldFor(k) == p)) ++k;
    ASSERT_LE(k, kHeldFrames) << "a held page the replay never showed: "
                              << KeepForFailure(p, heldFor(0), "held");
    lines.push_back(k);
  }
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_GT(lines[i], lines[i - 1]) << "the page stood still while Down was held, grab " << i;
  }
  EXPECT_GE(lines.back(), 20) << "a second's hold scrolls a line a frame";
  now = later;
  ASSERT_EQ(step("Escape", "list2"), "");

  // Esc squeezes the page away: the window shows the frame at character height 4. A frame lasts
  // a seventieth of a second, so a busy machine may show it before a grab comes round: then
  // the page is opened and left again.
  const Picture wanted = replay.Frame(squeeze);
  bool squeezed = false;
  for (int attempt = 0; attempt < kSqueezeTries && !squeezed; ++attempt) {
    ASSERT_EQ(step("Return", "page2"), "");
    std::vector<Picture> seen;
    for (int tap = 0; tap < 4 && (seen.empty() || seen.back() == now); ++tap) {
      x.Tap("Escape");
      seen = GrabFor(x, w, 3s, [&](const Picture& p) { return p == wanted; });
    }
    squeezed = seen.back() == wanted;
    now = replay.Frame("page2");
    ASSERT_EQ(WaitToShow(x, w, replay.Frame("list2"), "list2"), "");
    now = replay.Frame("list2");
  }
  EXPECT_TRUE(squeezed) << "the squeeze at character height 4 was never seen";

  // A page whose line numbers blink: both halves of the blink, and nothing else.
  ASSERT_EQ(step("Down", "list3"), "");
  const int64_t base = replay.Dump("blink")["displayFrame"].get<int64_t>() / 32 * 32;
  const Picture shown = replay.FrameIn("blink", base);
  const Picture hidden = replay.FrameIn("blink", base + 16);
  ASSERT_FALSE(shown == hidden);
  ASSERT_TRUE(x.TapUntilChanged(w, "Return", {now}));
  const std::vector<Picture> blinking =
      GrabFor(x, w, 20s, [&](const Picture& p) { return p == shown || p == hidden; });
  ASSERT_TRUE(blinking.back() == shown || blinking.back() == hidden)
      << KeepForFailure(blinking.back(), shown, "blink");
  bool sawShown = false, sawHidden = false;
  for (const Picture& p : GrabFor(x, w, 1500ms)) {
    EXPECT_TRUE(p == shown || p == hidden) << KeepForFailure(p, shown, "blink-other");
    sawShown = sawShown || p == shown;
    sawHidden = sawHidden || p == hidden;
  }
  EXPECT_TRUE(sawShown) << "the blinking characters were never shown";
  EXPECT_TRUE(sawHidden) << "the blinking characters were never hidden";

  // Back out to the end: the window closes, the closing line is printed, the exit code is 0.
  ASSERT_TRUE(x.TapUntilChanged(w, "Escape", {shown, hidden}));
  now = replay.Frame("list4");
  ASSERT_EQ(WaitToShow(x, w, now, "list4"), "");
  ASSERT_EQ(step("Escape", "menu3"), "");
  ASSERT_EQ(step("Escape", "end"), "");
  ASSERT_TRUE(x.TapUntilChanged(w, "Escape", {now}));
  const std::optional<int> code = x.WaitForExit();
  ASSERT_TRUE(code) << "the reader did not end";
  EXPECT_EQ(*code, 0);
  std::ifstream out(dir_.path() / "issue" / "stdout.txt");
  std::stringstream text;
  text << out.rdbuf();
  EXPECT_EQ(text.str(), ">> movra issue number 2\n");
  EXPECT_EQ(x.WindowsOfReader(), 0) << "a window was left behind";
}

}  // namespace
