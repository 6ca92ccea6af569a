// The page viewer: the top-line decision and the fitting of the arguments as tables, and
// whole views driven by key scripts, checked to the byte of the text buffer and to the
// frame.
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/pc/io.h"
#include "console/pc/keys.h"
#include "console/screen.h"
#include "effects/palette.h"
#include "tests/support/testing.h"

namespace {

using testing_support::Rig;

constexpr uint8_t kUp = 72, kPgUp = 73, kDown = 80, kPgDn = 81, kEnter = 28, kEsc = 1;
constexpr uint8_t kRelease = 0x80;
constexpr uint16_t kBackground = 0x032A;  // '*' in cyan on black

// Line k of a test text: its number in decimal in the first three cells, then cells whose
// character and attribute both depend on k, so that every byte of a page tells its line. No
// byte is zero, so the blank rows below a short text stand out.
std::vector<uint8_t> MakeLines(int count) {
  std::vector<uint8_t> data(static_cast<size_t>(count) * 160);
  for (int k = 1; k <= count; ++k) {
    uint8_t* line = &data[(k - 1) * 160];
    for (int c = 0; c < 80; ++c) {
      line[c * 2] = static_cast<uint8_t>('A' + (k + c) % 26);
      line[c * 2 + 1] = static_cast<uint8_t>(0x10 + k % 0x60);
    }
    line[0] = static_cast<uint8_t>('0' + k / 100);
    line[2] = static_cast<uint8_t>('0' + k / 10 % 10);
    line[4] = static_cast<uint8_t>('0' + k % 10);
  }
  return data;
}

// A view that does not end would run the clock for ever on a script that is used up.
void Guard(Rig& rig) {
  rig.host.onFrame = [frames = 0](const pc::FrameView&) mutable {
    if (++frames > 20'000) throw pc::HostStop{99};
  };
}

std::vector<uint8_t> Buffer(const Rig& rig) {
  return {rig.machine->Text(), rig.machine->Text() + pc::kTextBufferSize};
}

// The line shown in `row`: 0 for a row of zero bytes, -1 for anything else that is not a
// whole line of `lines`.
int LineIn(const Rig& rig, int row, const std::vector<uint8_t>& lines) {
  const uint8_t* cells = rig.machine->Text() + (row - 1) * 160;
  if (std::all_of(cells, cells + 160, [](uint8_t b) { return b == 0; })) return 0;
  const int k = (cells[0] - '0') * 100 + (cells[2] - '0') * 10 + (cells[4] - '0');
  if (k < 1 || static_cast<size_t>(k) * 160 > lines.size()) return -1;
  return std::memcmp(cells, &lines[(k - 1) * 160], 160) == 0 ? k : -1;
}

// What a window from `first` to `last` shows: the top line, or 0 for a black window, or -1
// when the rows are not consecutive lines followed by black rows only.
int TopShown(const Rig& rig, int first, int last, const std::vector<uint8_t>& lines) {
  const int top = LineIn(rig, first, lines);
  bool black = top == 0;
  for (int row = first + 1; row <= last; ++row) {
    const int k = LineIn(rig, row, lines);
    if (k == 0) {
      black = true;
    } else if (black || k != top + (row - first)) {
      return -1;
    }
  }
  return top;
}

// Whether every byte outside rows first-last equals `before`.
bool OutsideUnchanged(const Rig& rig, const std::vector<uint8_t>& before, int first, int last) {
  const std::vector<uint8_t> now = Buffer(rig);
  for (uint32_t i = 0; i < pc::kTextBufferSize; ++i) {
    const int row = static_cast<int>(i / 160) + 1;
    if (row >= first && row <= last) continue;
    if (now[i] != before[i]) return false;
  }
  return true;
}

TEST(ViewerTopLine, FollowsTheKeyTable) {
  struct Case {
    uint16_t top;
    uint8_t code;
    uint16_t count;
    uint8_t height;
    uint16_t next;
  };
  const Case cases[] = {
      // The end scroller: 75 lines in 25 rows.
      {1, kDown, 75, 25, 2},
      {50, kDown, 75, 25, 51},
      {51, kDown, 75, 25, 51},
      {1, kPgDn, 75, 25, 26},
      {26, kPgDn, 75, 25, 51},
      {51, kPgDn, 75, 25, 51},
      {40, kPgDn, 75, 25, 51},
      {51, kPgUp, 75, 25, 26},
      {26, kPgUp, 75, 25, 1},
      {20, kPgUp, 75, 25, 1},
      {25, kPgUp, 75, 25, 1},
      {1, kPgUp, 75, 25, 1},
      {2, kUp, 75, 25, 1},
      {1, kUp, 75, 25, 1},
      {51, kUp, 75, 25, 50},
      // A text one line longer than the window, one exactly as long, shorter, and empty.
      {1, kPgDn, 26, 25, 2},
      {2, kPgDn, 26, 25, 2},
      {1, kDown, 26, 25, 2},
      {2, kDown, 26, 25, 2},
      {1, kDown, 25, 25, 1},
      {1, kPgDn, 25, 25, 1},
      {1, kDown, 10, 17, 1},
      {1, kPgDn, 10, 17, 1},
      {1, kPgUp, 10, 17, 1},
      {1, kDown, 0, 25, 1},
      {1, kPgDn, 0, 25, 1},
      {1, kUp, 0, 25, 1},
      // Article pages: rows 9-25.
      {1, kPgDn, 40, 17, 18},
      {18, kPgDn, 40, 17, 24},
      {24, kPgUp, 40, 17, 7},
      // Release codes, Enter, Esc and every other code leave the line.
      {5, kDown | kRelease, 75, 25, 5},
      {5, kPgDn | kRelease, 75, 25, 5},
      {5, kEnter, 75, 25, 5},
      {5, kEsc, 75, 25, 5},
      {5, 0, 75, 25, 5},
      {5, 0x4B, 75, 25, 5},
      {5, 0x47, 75, 25, 5},
      {5, 0xFF, 75, 25, 5},
      // An empty window has nothing to scroll.
      {1, kDown, 75, 0, 1},
      {1, kPgDn, 75, 0, 1},
      // The longest text a 16-bit count allows.
      {65535, kDown, 65535, 1, 65535},
      {65534, kPgDn, 65535, 1, 65535},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(viewer::NextTopLine(c.top, c.code, c.count, c.height), c.next)
        << "top " << c.top << ", code " << int(c.code) << ", " << c.count << " lines in "
        << int(c.height) << " rows";
  }
  EXPECT_TRUE(viewer::EndsView(kEnter));
  EXPECT_TRUE(viewer::EndsView(kEsc));
  EXPECT_FALSE(viewer::EndsView(kEnter | kRelease));
  EXPECT_FALSE(viewer::EndsView(kEsc | kRelease));
  EXPECT_FALSE(viewer::EndsView(13));
}

TEST(ViewerFitPage, NeverPromisesMoreThanTheDataOrTheScreen) {
  const uint8_t data[1] = {};
  struct Case {
    const char* name;
    const uint8_t* data;
    uint32_t size;
    uint8_t first, last;
    uint16_t count;
    uint16_t lines;
    uint8_t firstRow, height;
  };
  const Case cases[] = {
      {"as the Shell passes it", data, 75 * 160, 1, 25, 75, 75, 1, 25},
      {"article rows", data, 40 * 160, 9, 25, 40, 40, 9, 17},
      {"count past the data", data, 10 * 160, 1, 25, 75, 10, 1, 25},
      {"a part line is no line", data, 10 * 160 + 159, 1, 25, 11, 10, 1, 25},
      {"less than a line", data, 159, 1, 25, 1, 0, 1, 25},
      {"count below the data", data, 75 * 160, 1, 25, 30, 30, 1, 25},
      {"no data", nullptr, 4000, 1, 25, 25, 0, 1, 25},
      {"row 0 is row 1", data, 4000, 0, 25, 25, 25, 1, 25},
      {"rows past 25", data, 4000, 20, 40, 25, 25, 20, 6},
      {"both past 25", data, 4000, 30, 40, 25, 25, 25, 1},
      {"one row", data, 4000, 12, 12, 25, 25, 12, 1},
      {"first below last", data, 4000, 20, 10, 25, 25, 20, 0},
      {"last row 0", data, 4000, 5, 0, 25, 25, 5, 0},
  };
  for (const Case& c : cases) {
    const viewer::ViewPage p = viewer::FitPage(c.data, c.size, c.first, c.last, c.count);
    EXPECT_EQ(p.LineCount, c.lines) << c.name;
    EXPECT_EQ(p.FirstRow, c.firstRow) << c.name;
    EXPECT_EQ(p.WindowHeight, c.height) << c.name;
  }
}

// Scripted views: the window's top line at each `dump`, the window checked row by row, the
// rest of the buffer checked byte by byte.
TEST(ViewerRun, ScrollsWhileKeysAreHeld) {
  struct Case {
    const char* name;
    int lines;       // lines in the data
    uint16_t count;  // the line count passed
    uint8_t first, last;
    bool body;
    const char* script;
    const char* tops;  // the top line at each dump: 0 for a black window
  };
  const Case cases[] = {
      {"end scroller pgdn", 75, 75, 1, 25, false,
       "dump a\ntap PgDn\ndump a\ntap PgDn\ndump a\ntap PgDn\ndump a", "1 26 51 51 "},
      {"end scroller pgup", 75, 75, 1, 25, false,
       "press Down\nframes 80\nrelease Down\ndump a\ntap PgUp\ndump a\ntap PgUp\ndump a\n"
       "tap PgUp\ndump a",
       "51 26 1 1 "},
      {"pgup from 20", 75, 75, 1, 25, false,
       "press Down\nframes 19\nrelease Down\ndump a\ntap PgUp\ndump a", "20 1 "},
      {"down held for 30 frames", 75, 75, 1, 25, true,
       "press Down\nframes 30\nrelease Down\ndump a\nframes 10\ndump a", "31 31 "},
      {"down stops at 51, up goes back", 75, 75, 1, 25, true,
       "press Down\nframes 200\nrelease Down\ndump a\npress Up\nframes 7\nrelease Up\ndump a",
       "51 44 "},
      {"26 lines", 26, 26, 1, 25, true, "tap PgDn\ndump a\ntap PgDn\ndump a\ntap Up\ndump a",
       "2 2 1 "},
      {"25 lines", 25, 25, 1, 25, false, "tap Down\ntap PgDn\ntap PgUp\ntap Up\ndump a", "1 "},
      {"10 lines in rows 9-25", 10, 10, 9, 25, true, "dump a\ntap Down\ntap PgDn\ndump a", "1 1 "},
      {"0 lines", 0, 0, 1, 25, true, "dump a\ntap Down\ntap PgDn\ndump a", "0 0 "},
      {"count past the data", 10, 75, 1, 25, true, "tap PgDn\npress Down\nframes 5\ndump a", "1 "},
      {"an image is viewed to 12,000 bytes", 100, 100, 1, 25, false,
       "press Down\nframes 90\ndump a", "51 "},
      {"news rows", 40, 40, 10, 25, true, "tap PgDn\ndump a\ntap PgDn\ndump a", "17 25 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    Guard(rig);
    const std::vector<uint8_t> lines = MakeLines(c.lines);
    std::vector<uint8_t> before;
    std::string tops;
    bool outside = true;
    int mostQueued = 0;
    rig.host.onDump = [&](const std::string&, pc::Machine& m) {
      tops += std::to_string(TopShown(rig, c.first, c.last, lines)) + " ";
      outside &= OutsideUnchanged(rig, before, c.first, c.last);
      mostQueued = std::max(mostQueued, m.KeysQueued());
    };
    // The x arrives during the last frame's wait, after the Esc has been seen.
    rig.host.Load(std::string("wait-input\n") + c.script + "\ntap Esc\npress x");
    int queued = -1;
    ASSERT_TRUE(rig.Run([&] {
                     console::FillWords(0, 16384, kBackground);
                     before = Buffer(rig);
                     // The body lies in a block of its exact size, so that a read past it
                     // is a read past the block.
                     std::vector<uint8_t> body(lines);
                     if (c.body) {
                       viewer::ViewBody(body.data(), static_cast<uint32_t>(body.size()), c.first,
                                        c.last, c.count, false);
                     } else {
                       viewer::ViewImage(body.data(), static_cast<uint32_t>(body.size()), c.first,
                                         c.last, c.count, false);
                     }
                     queued = rig.m().KeysQueued();
                   })
                    .ended);
    EXPECT_EQ(tops, c.tops);
    EXPECT_TRUE(outside) << "a byte outside the window changed";
    EXPECT_TRUE(OutsideUnchanged(rig, before, c.first, c.last));
    EXPECT_EQ(queued, 0) << "keys left in the buffer at the end";
    EXPECT_LE(mostQueued, 1) << "the buffer was not emptied every frame";
  }
}

// The window is drawn as a block from the data: every byte of rows 9-18 is a line, every
// byte of rows 19-25 is zero, and rows 1-8 are as the Shell left them.
TEST(ViewerDrawPage, ShortTextLeavesTheRowsBelowBlack) {
  Rig rig;
  console::FillWords(0, 2000, kBackground);
  const std::vector<uint8_t> lines = MakeLines(10);
  const std::vector<uint8_t> before = Buffer(rig);
  const viewer::ViewPage page =
      viewer::FitPage(lines.data(), static_cast<uint32_t>(lines.size()), 9, 25, 10);
  viewer::DrawPage(page, 1);
  for (int row = 9; row <= 18; ++row) EXPECT_EQ(LineIn(rig, row, lines), row - 8) << row;
  for (int row = 19; row <= 25; ++row) EXPECT_EQ(LineIn(rig, row, lines), 0) << row;
  EXPECT_TRUE(OutsideUnchanged(rig, before, 9, 25));
  // A top line past the text shows a black window rather than bytes past the data.
  viewer::DrawPage(page, 11);
  EXPECT_EQ(TopShown(rig, 9, 25, lines), 0);
  viewer::DrawPage(page, 0);
  EXPECT_EQ(TopShown(rig, 9, 25, lines), 0);
  // An empty window draws nothing.
  const std::vector<uint8_t> drawn = Buffer(rig);
  viewer::DrawPage(viewer::FitPage(lines.data(), 1600, 20, 10, 10), 1);
  EXPECT_EQ(Buffer(rig), drawn);
}

// An empty window shows nothing and scrolls nothing, but the view still lasts until Esc.
TEST(ViewerRun, EmptyWindowWaitsForEscAndTouchesNothing) {
  Rig rig;
  Guard(rig);
  const std::vector<uint8_t> lines = MakeLines(30);
  bool running = false;
  rig.host.onDump = [&](const std::string&, pc::Machine&) { running = true; };
  rig.host.Load("wait-input\ntap Down\ntap PgDn\nframes 5\ndump late\ntap Esc");
  std::vector<uint8_t> before, after;
  ASSERT_TRUE(rig.Run([&] {
                   console::FillWords(0, 2000, kBackground);
                   before = Buffer(rig);
                   viewer::ViewImage(lines.data(), static_cast<uint32_t>(lines.size()), 20, 10, 30,
                                     false);
                   after = Buffer(rig);
                 })
                  .ended);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(running) << "ended before the Esc";
}

// The key that chose the page is still down when the loop starts: the first pass ends the
// view, one frame after it began (or after the fade-in).
TEST(ViewerRun, EnterOrEscStillHeldEndsOnTheFirstPass) {
  struct Case {
    const char* key;
    bool fadeIn;
    int64_t frames;
  };
  for (const Case& c : {Case{"Enter", false, 1}, Case{"Esc", false, 1}, Case{"Enter", true, 65},
                        Case{"Esc", true, 65}}) {
    SCOPED_TRACE(std::string(c.key) + (c.fadeIn ? " with fade-in" : ""));
    Rig rig;
    Guard(rig);
    const std::vector<uint8_t> lines = MakeLines(75);
    int64_t frames = -1;
    int top = -1;
    ASSERT_TRUE(rig.Run([&] {
                     effects::SavePalette();
                     rig.m().KeyDown(*pc::KeyByName(c.key));
                     const int64_t start = rig.Frame();
                     viewer::ViewImage(lines.data(), 12000, 1, 25, 75, c.fadeIn);
                     frames = rig.Frame() - start;
                     top = TopShown(rig, 1, 25, lines);
                   })
                    .ended);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(top, 1);
  }
}

// Without the fade-in the first key code is read in the first frame and the palette is
// left as it is; with it, 64 retraces pass first and the palette ends at its saved values.
TEST(ViewerRun, FadeInComesBeforeTheFirstKeyRead) {
  struct Case {
    bool fadeIn;
    bool startBlack;
    int64_t firstRead;
  };
  for (const Case& c :
       {Case{false, false, 0}, Case{false, true, 0}, Case{true, false, 64}, Case{true, true, 64}}) {
    SCOPED_TRACE(std::string(c.fadeIn ? "fade-in" : "no fade-in") +
                 (c.startBlack ? " from black" : " at the saved palette"));
    Rig rig;
    Guard(rig);
    const std::vector<uint8_t> lines = MakeLines(25);
    int64_t start = 0, firstRead = -1;
    rig.host.onDump = [&](const std::string&, pc::Machine&) { firstRead = rig.Frame() - start; };
    rig.host.Load("wait-input\ndump first\ntap Esc");
    effects::Palette before{}, after{};
    bool pageBeforeFade = false;
    int queuedAtFirstFrame = -1;
    int frame = 0;
    rig.host.onFrame = [&](const pc::FrameView&) {
      // The first frame shown already carries the whole page, and the key typed before the
      // view is gone from the buffer.
      if (frame++ == 0) {
        pageBeforeFade = TopShown(rig, 1, 25, lines) == 1;
        queuedAtFirstFrame = rig.m().KeysQueued();
      }
    };
    ASSERT_TRUE(rig.Run([&] {
                     effects::SavePalette();
                     rig.m().KeyDown(*pc::KeyByName("x"));
                     rig.m().KeyUp(pc::KeyByName("x")->scan);
                     if (c.startBlack) std::memset(rig.m().DacModel().Data(), 0, 768);
                     std::copy_n(rig.m().DacModel().Data(), 768, before.begin());
                     start = rig.Frame();
                     viewer::ViewImage(lines.data(), 4000, 1, 25, 25, c.fadeIn);
                     std::copy_n(rig.m().DacModel().Data(), 768, after.begin());
                   })
                    .ended);
    EXPECT_EQ(firstRead, c.firstRead);
    EXPECT_TRUE(pageBeforeFade);
    // Without the fade-in the Esc of the script is already waiting at the first frame.
    if (c.fadeIn) {
      EXPECT_EQ(queuedAtFirstFrame, 0);
    }
    if (c.fadeIn) {
      EXPECT_EQ(after, effects::SavedPalette());
    } else {
      EXPECT_EQ(after, before);
    }
  }
}

// The image is viewed from the viewer's own copy: what happens to the caller's bytes during
// the view does not reach the screen.
TEST(ViewerRun, ImageIsViewedFromItsOwnCopy) {
  Rig rig;
  Guard(rig);
  std::vector<uint8_t> lines = MakeLines(75);
  const std::vector<uint8_t> original = lines;
  rig.host.onDump = [&](const std::string&, pc::Machine&) {
    std::fill(lines.begin(), lines.end(), 0x55);
  };
  rig.host.Load("wait-input\ndump spoil\ntap Down\ntap Esc");
  ASSERT_TRUE(rig.Run([&] {
                   viewer::ViewImage(lines.data(), static_cast<uint32_t>(lines.size()), 1, 25, 75,
                                     false);
                 })
                  .ended);
  EXPECT_EQ(TopShown(rig, 1, 25, original), 2);
}

// The page is drawn again every frame, whether or not the top line moved, so a scribble
// over the window lasts one frame at most.
TEST(ViewerRun, RedrawsThePageEveryFrame) {
  Rig rig;
  Guard(rig);
  const std::vector<uint8_t> lines = MakeLines(75);
  std::string tops;
  rig.host.onDump = [&](const std::string& name, pc::Machine& m) {
    if (name == "scribble") {
      std::fill_n(m.Text() + 9 * 160, 160, 0x77);
    } else {
      tops += std::to_string(TopShown(rig, 1, 25, lines)) + " ";
    }
  };
  rig.host.Load("wait-input\ntap Down\ndump scribble\ndump look\nframes 2\ndump look\ntap Esc");
  ASSERT_TRUE(rig.Run([&] {
                   viewer::ViewImage(lines.data(), static_cast<uint32_t>(lines.size()), 1, 25, 75,
                                     false);
                 })
                  .ended);
  EXPECT_EQ(tops, "-1 2 ");
}

// A real 80-column screen file of 59 lines, viewed as a body and scrolled to its end.
TEST(ViewerRun, RealScreenFileScrollsToItsLastPage) {
  const std::filesystem::path path = std::filesystem::path(MOVRA_SHARED_DIR) / "art/bs-alove.bin";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << "no shared art at " << path;
  const std::vector<uint8_t> body{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(body.size() % 160, 0u);
  const int count = static_cast<int>(body.size() / 160);
  ASSERT_GT(count, 25);
  Rig rig;
  Guard(rig);
  std::vector<uint8_t> first, last;
  rig.host.onDump = [&](const std::string& name, pc::Machine& m) {
    (name == "first" ? first : last).assign(m.Text(), m.Text() + 4000);
  };
  rig.host.Load("wait-input\ndump first\npress Down\nframes 100\nrelease Down\ndump last\ntap Esc");
  ASSERT_TRUE(rig.Run([&] {
                   viewer::ViewBody(body.data(), static_cast<uint32_t>(body.size()), 1, 25,
                                    static_cast<uint16_t>(count), true);
                 })
                  .ended);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), body.begin()));
  EXPECT_TRUE(std::equal(last.begin(), last.end(), body.end() - 4000));
}

}  // namespace
