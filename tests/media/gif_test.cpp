// The GIF recorder on small made-up pictures: which frames it keeps, for how long, what it
// writes of each, and that a failed recording leaves nothing behind.
#include "tools/media/gif.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/media/gif_helpers.h"
#include "tests/support/issue_builder.h"

namespace {

namespace fs = std::filesystem;
using media::Rect;

// Records tiny pictures with media::GifRecorder and reads the finished file back with
// ReadAnimation. Pictures are strings of letters: Numbers turns them into the palette numbers the
// recorder takes, and Rgb into the canvas the reader should return. A recording is Open, then
// AddFrame with each frame's start in ticks, then Finish with the tick at which the last frame
// ends; the file is read only after that. Two further tests call ChangedRect and the timing
// functions directly, and the last one follows recordings that fail.
constexpr int kW = 4;
constexpr int kH = 3;

// A 4x3 picture written as 12 letters, one colour each, row by row.
std::vector<uint8_t> Picture(const std::string& pattern) {
  // A letter outside this table makes at() throw, so a mistyped pattern fails its test.
  static const std::map<char, uint32_t> kColours = {
      {'.', 0x000000}, {'r', 0xAA0000}, {'g', 0x00AA00}, {'b', 0x0000AA}, {'w', 0xFFFFFF}};
  std::vector<uint8_t> rgba;
  for (char c : pattern) {
    const uint32_t rgb = kColours.at(c);
    rgba.insert(rgba.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                             static_cast<uint8_t>(rgb), 0xFF});
  }
  return rgba;
}

// The same picture as the recorder takes frames: each letter's number in kLetters, with the
// palette kPalette.
const std::string kLetters = ".rgbw";
// In the order of kLetters and with the colours Picture uses: g is number 2 here and 0x00AA00 in
// both. A new letter has to be added in all three places.
const std::vector<uint32_t> kPalette = {0x000000, 0xAA0000, 0x00AA00, 0x0000AA, 0xFFFFFF};

std::vector<uint8_t> Numbers(const std::string& pattern) {
  std::vector<uint8_t> numbers;
  // The letter must be in kLetters: for another, find gives npos, which the cast turns into 255,
  // past the end of kPalette.
  for (char c : pattern) numbers.push_back(static_cast<uint8_t>(kLetters.find(c)));
  return numbers;
}

bool Add(media::GifRecorder& recorder, const std::string& pattern, int64_t time,
         std::string& error) {
  // The numbers are a temporary, so the pointer is good only during the call.
  return recorder.AddFrame(Numbers(pattern).data(), kPalette, time, error);
}

// Goes through RGBA to the 0xRRGGBB form ReadAnimation gives, so canvases compare directly.
std::vector<uint32_t> Rgb(const std::string& pattern) {
  const std::vector<uint8_t> rgba = Picture(pattern);
  return media_test::AsRgb(rgba.data(), pattern.size());
}

// Names without their folder, in whatever order the system lists them; the tests expect one file
// or none, so the order does not matter.
std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename());
  return files;
}

// A picture and the tick it appears at; it has no length of its own, since the next frame or
// Finish ends it.
struct Timed {
  int64_t time;
  std::string pattern;
};

// A frame as it should be read back, its delay in centiseconds.
struct Expected {
  std::string pattern;
  int delay;
};

// Times are in ticks, and the test opens the recorder at 100 ticks a second, so a tick is a
// centisecond and the times can be subtracted to give the delays.
struct MergeCase {
  const char* name;
  int minDelay;
  std::vector<Timed> frames;
  int64_t end;
  std::vector<Expected> shown;
};

// Three pictures that differ only in the two middle pixels: P2 turns the right one green, P3 both.
const std::string P1 =
    "rrrr"
    "r..r"
    "rrrr";
const std::string P2 =
    "rrrr"
    "r.gr"
    "rrrr";
const std::string P3 =
    "rrrr"
    "rggr"
    "rrrr";

TEST(GifRecorder, KeepsMergesAndTimesFramesAsAViewerShowsThem) {
  // In the second case P2 lasts from 5 to 6, less than the least delay of 2, so P3 takes over its
  // start and runs from 5 to 10. In the third, P1 takes over that start, equals the frame before
  // it and joins it for 10 in all. A GIF delay has 16 bits, so 70000 is written as 65535 and 4465,
  // with the same picture twice.
  const std::vector<MergeCase> cases = {
      {"identical frames become one",
       2,
       {{0, P1}, {5, P1}, {10, P1}, {20, P2}},
       30,
       {{P1, 20}, {P2, 10}}},
      {"a frame shorter than the least delay gives way to the next",
       2,
       {{0, P1}, {5, P2}, {6, P3}},
       10,
       {{P1, 5}, {P3, 5}}},
      {"a flash that goes back leaves one frame", 2, {{0, P1}, {5, P2}, {6, P1}}, 10, {{P1, 10}}},
      {"a least delay of 1 keeps every frame",
       1,
       {{0, P1}, {1, P2}, {2, P3}},
       3,
       {{P1, 1}, {P2, 1}, {P3, 1}}},
      {"a frame longer than a delay field is continued",
       2,
       {{0, P1}, {70000, P2}},
       70010,
       {{P1, 65535}, {P1, 4465}, {P2, 10}}},
      {"the last frame keeps its own short time", 2, {{0, P1}, {10, P2}}, 11, {{P1, 10}, {P2, 1}}},
      {"time starts at the first frame", 2, {{500, P1}, {510, P2}}, 530, {{P1, 10}, {P2, 20}}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    const fs::path out = dir.path() / "a.gif";
    media::GifRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(out, {kW, kH, 100, c.minDelay, true}, error)) << error;
    for (const Timed& f : c.frames) {
      ASSERT_TRUE(Add(recorder, f.pattern, f.time, error)) << error;
    }
    ASSERT_TRUE(recorder.Finish(c.end, error)) << error;
    EXPECT_EQ(FilesIn(dir.path()), std::vector<fs::path>{"a.gif"}) << "no temporary file stays";

    const media_test::Animation a = media_test::ReadAnimation(out);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.width, kW);
    EXPECT_EQ(a.height, kH);
    ASSERT_EQ(a.frames.size(), c.shown.size());
    for (size_t i = 0; i < c.shown.size(); ++i) {
      EXPECT_EQ(a.frames[i].canvas, Rgb(c.shown[i].pattern)) << "frame " << i;
      EXPECT_EQ(a.frames[i].delay, c.shown[i].delay) << "frame " << i;
      // The reader draws each frame over the last without acting on the disposal, so its canvases
      // are what a viewer shows only while every frame is left in place.
      EXPECT_EQ(a.frames[i].disposal, DISPOSE_DO_NOT) << "frame " << i;
    }
    // Merging and dropping may move time between frames but not lose it: the last case runs from
    // 500 to 530 and must total 30.
    EXPECT_EQ(a.TotalDelay(), c.end - c.frames.front().time);
    EXPECT_EQ(recorder.CentisecondsWritten(), a.TotalDelay());
    EXPECT_EQ(recorder.FramesWritten(), static_cast<int>(a.frames.size()));
  }
}

TEST(GifRecorder, RoundsEachStartSoTheDelaysAddUpToTheRecording) {
  // 70 ticks a second: every frame lasts 1 3/7 centiseconds, so single delays must be 1 or 2.
  testing_support::TempDir dir;
  const fs::path out = dir.path() / "a.gif";
  media::GifRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(out, {kW, kH, 70, 1, true}, error)) << error;
  constexpr int kFrames = 100;
  for (int i = 0; i < kFrames; ++i) {
    // Neighbouring frames differ, so none is merged and all 100 have to come back.
    ASSERT_TRUE(Add(recorder, i % 2 ? P2 : P1, i, error)) << error;
  }
  ASSERT_TRUE(recorder.Finish(kFrames, error)) << error;
  const media_test::Animation a = media_test::ReadAnimation(out);
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_EQ(a.frames.size(), static_cast<size_t>(kFrames));
  for (const auto& f : a.frames) EXPECT_TRUE(f.delay == 1 || f.delay == 2) << f.delay;
  // 142.86 centiseconds, rounded once. Rounding each length of 1.43 by itself would give 1 every
  // time and a total of 100.
  EXPECT_EQ(a.TotalDelay(), 143) << "100 / 70 s";
}

TEST(GifRecorder, WritesOnlyTheChangedRectangleWithTheTableItNeeds) {
  testing_support::TempDir dir;
  const fs::path out = dir.path() / "a.gif";
  media::GifRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(out, {kW, kH, 100, 1, true}, error)) << error;
  const std::vector<std::string> frames = {
      "rrrr"
      "r..r"
      "rrrr",  // the global table: red and black
      "rrrr"
      "r.gr"
      "rrrr",  // green is new: a table of its own
      "rrrr"
      "r.gr"
      "...r",  // only black and red change: the global table
      "wrrr"
      "r.gr"
      "...b",  // opposite corners change: the whole picture
  };
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(Add(recorder, frames[i], static_cast<int64_t>(i), error));
  }
  ASSERT_TRUE(recorder.Finish(static_cast<int64_t>(frames.size()), error)) << error;
  const media_test::Animation a = media_test::ReadAnimation(out);
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(a.globalTable);
  ASSERT_EQ(a.frames.size(), frames.size());
  // Left, top, width and height against the frame before. The third frame changes the first three
  // pixels of the bottom row, hence {0, 2, 3, 1}.
  const std::vector<Rect> rects = {{0, 0, 4, 3}, {2, 1, 1, 1}, {0, 2, 3, 1}, {0, 0, 4, 3}};
  // The first frame settles the global table, so only frames that bring in green, or white and
  // blue, need their own.
  const std::vector<bool> local = {false, true, false, true};
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const auto& f = a.frames[i];
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((Rect{f.left, f.top, f.width, f.height}), rects[i]);
    EXPECT_EQ(f.localTable, local[i]);
    EXPECT_EQ(f.canvas, Rgb(frames[i]));
  }
}

TEST(GifRecorder, LeavesLongRunsOfUnchangedPixelsTransparentAndTellsFramesByTheirColours) {
  // 80 x 2: the ends of the top row change; the 78 pixels between stay and show through.
  constexpr int kWide = 80;
  const std::string before(2 * kWide, 'r');
  std::string after = before;
  // Pixels 0 and 79, the two ends of the top row, so the changed rectangle is the full width but
  // one line high.
  after[0] = after[kWide - 1] = 'w';
  // A palette with red twice: the same picture in other numbers is the same frame.
  const std::vector<uint32_t> twice = {0xAA0000, 0xAA0000, 0xFFFFFF};
  std::vector<uint8_t> renumbered(before.size(), 1);
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "every frame whole" : "changed rectangles");
    testing_support::TempDir dir;
    const fs::path out = dir.path() / "a.gif";
    media::GifRecorder recorder;
    std::string error;
    media::GifOptions options{kWide, 2, 100, 1, true};
    options.fullFrames = full;
    ASSERT_TRUE(recorder.Open(out, options, error)) << error;
    ASSERT_TRUE(Add(recorder, before, 0, error)) << error;
    ASSERT_TRUE(recorder.AddFrame(renumbered.data(), twice, 1, error)) << error;
    ASSERT_TRUE(Add(recorder, after, 2, error)) << error;
    ASSERT_TRUE(recorder.Finish(3, error)) << error;
    const media_test::Animation a = media_test::ReadAnimation(out);
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_EQ(a.frames.size(), 2u) << "the renumbered frame is the first one again";
    // The frame at tick 1 shows the same colours, so it only lengthens the first, which runs from
    // 0 to 2.
    EXPECT_EQ(a.frames[0].delay, 2);
    EXPECT_EQ(a.frames[1].canvas, Rgb(after));
    const auto& f = a.frames[1];
    EXPECT_EQ((Rect{f.left, f.top, f.width, f.height}),
              full ? (Rect{0, 0, kWide, 2}) : (Rect{0, 0, kWide, 1}));
    // Whole frames are written without a transparent colour; the canvas must be the same either
    // way.
    EXPECT_EQ(f.transparent, !full);
  }
}

TEST(ChangedRect, BoundsEveryDifferingPixel) {
  struct Case {
    std::string a, b;
    Rect rect;
  };
  // Rows are four letters long though the strings break after eight: the r in the second case is
  // letter 6, so column 2 of row 1, counted from 0. In the fourth, letters 1 and 10 are (1, 0) and
  // (2, 2), which gives {1, 0, 2, 3}. Equal pictures give an empty rectangle.
  const std::vector<Case> cases = {
      {"........"
       "....",
       "........"
       "....",
       {}},
      {"........"
       "....",
       "......r."
       "....",
       {2, 1, 1, 1}},
      {"........"
       "....",
       "r......."
       "...r",
       {0, 0, 4, 3}},
      {"........"
       "....",
       ".r......"
       "..r.",
       {1, 0, 2, 3}},
      {"........"
       "....",
       "........"
       "...w",
       {3, 2, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(media::ChangedRect(Picture(c.a).data(), Picture(c.b).data(), kW, kH), c.rect) << c.b;
  }
}

TEST(GifTiming, CentisecondsAndTheLeastDelay) {
  EXPECT_EQ(media::Centiseconds(0, 70), 0);
  EXPECT_EQ(media::Centiseconds(1, 70), 1);  // 1.43
  EXPECT_EQ(media::Centiseconds(2, 70), 3);  // 2.86
  EXPECT_EQ(media::Centiseconds(7, 70), 10);
  // One second at a high tick rate. The ticks times 100 come to 2,832,200,000, more than a signed
  // 32-bit number holds, so the sum needs 64 bits.
  EXPECT_EQ(media::Centiseconds(28'322'000, 28'322'000), 100);
  // 100 / fps to the nearest whole centisecond: 30 gives 3.33 and so 3, 60 gives 1.67 and so 2, 70
  // gives 1.43 and so 1.
  const std::vector<std::pair<int, int>> fps = {{1, 100}, {10, 10}, {25, 4}, {30, 3},
                                                {50, 2},  {60, 2},  {70, 1}};
  for (const auto& [n, delay] : fps) EXPECT_EQ(media::MinDelayForFps(n), delay) << n << " fps";
}

// Each recorder has a block of its own, so it is destroyed before the folder is listed, and
// whatever its destructor removes is gone by then.
TEST(GifRecorder, AFailedRecordingLeavesNoFile) {
  testing_support::TempDir dir;
  std::string error;
  {
    media::GifRecorder recorder;
    ASSERT_TRUE(recorder.Open(dir.path() / "none.gif", {kW, kH, 100, 2, true}, error));
    EXPECT_FALSE(recorder.Finish(10, error)) << "no frame";
    EXPECT_NE(error.find("no frame"), std::string::npos) << error;
  }
  {
    // A palette of 257 colours: more than a colour table holds.
    const std::vector<uint32_t> many(257, 0x123456);
    // Every pixel is number 0, which is in range, so the size of the palette is the only thing to
    // refuse.
    const std::vector<uint8_t> numbers(kW * kH, 0);
    media::GifRecorder recorder;
    ASSERT_TRUE(recorder.Open(dir.path() / "many.gif", {kW, kH, 100, 2, true}, error));
    EXPECT_FALSE(recorder.AddFrame(numbers.data(), many, 0, error));
    EXPECT_NE(error.find("holds 1 to 256"), std::string::npos) << error;
  }
  {
    media::GifRecorder recorder;
    ASSERT_TRUE(recorder.Open(dir.path() / "dropped.gif", {kW, kH, 100, 2, true}, error));
    // The block ends without Finish: a recording that is simply dropped must take its output with
    // it, even after a good frame.
    ASSERT_TRUE(Add(recorder, P1, 0, error));
  }
  EXPECT_TRUE(FilesIn(dir.path()).empty()) << "nothing, not even a temporary file";

  media::GifRecorder recorder;
  EXPECT_FALSE(
      recorder.Open(dir.path() / "no" / "such" / "folder.gif", {kW, kH, 100, 2, true}, error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  // The same recorder is opened again after its failure, now in a folder that exists, so the width
  // of 0 is what it refuses.
  EXPECT_FALSE(recorder.Open(dir.path() / "empty.gif", {0, kH, 100, 2, true}, error));
}

}  // namespace
