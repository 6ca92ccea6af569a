// The WebP recorder on small made-up pictures, decoded with libwebp's demuxing decoder: which
// frames it keeps, for how many milliseconds, that every pixel comes back exactly (through
// palette changes too), and that a failed recording leaves nothing behind.
#include "tools/media/webp.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/media/webp_helpers.h"
#include "tests/support/issue_builder.h"

namespace {

namespace fs = std::filesystem;

// The patterns are read row by row, so each must hold kW * kH = 12 letters: "rrrrr..rrrrr" is the
// rows rrrr, r..r and rrrr.
constexpr int kW = 4;
constexpr int kH = 3;
// A letter's position here is its number in kPalette: 'g' stands at 2 and entry 2 is 0x00AA00.
// Both tables must keep the same order.
const std::string kLetters = ".rgbw";
const std::vector<uint32_t> kPalette = {0x000000, 0xAA0000, 0x00AA00, 0x0000AA, 0xFFFFFF};

// Patterns may hold only letters from kLetters. For another one find gives npos, which the cast
// turns into 255, far beyond the five palette entries.
std::vector<uint8_t> Numbers(const std::string& pattern) {
  std::vector<uint8_t> numbers;
  for (char c : pattern) numbers.push_back(static_cast<uint8_t>(kLetters.find(c)));
  return numbers;
}

std::vector<uint32_t> Rgb(const std::string& pattern, const std::vector<uint32_t>& palette) {
  std::vector<uint32_t> rgb;
  for (char c : pattern) rgb.push_back(palette[kLetters.find(c)]);
  return rgb;
}

// Returns bare names, subfolders included. The order of a directory listing is unspecified, so
// callers compare with a single name or with nothing.
std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename());
  return files;
}

// These differ only in the two middle pixels: P1 to P2 changes one, P2 to P3 the other, P1 to P3
// both.
const std::string P1 = "rrrrr..rrrrr";
const std::string P2 = "rrrrr.grrrrr";
const std::string P3 = "rrrrrggrrrrr";

// A frame as handed to the recorder: it has a start but no length, which follows from the next
// frame or from the end given to Finish.
struct Timed {
  int64_t time;  // milliseconds
  std::string pattern;
};
struct Shown {
  std::string pattern;
  int millis;
};

TEST(WebpRecorder, KeepsMergesAndTimesFramesToTheMillisecond) {
  struct Case {
    const char* name;
    int minDelay;
    std::vector<Timed> frames;
    int64_t end;
    std::vector<Shown> shown;
  };
  // With a least delay of 50, P2 at 60 would last only 10 ms before P3 at 70, so P3 takes over its
  // start: P1 shows for 60 and P3 for 200 - 60 = 140. If the frame after the short one equals the
  // one before it, as in the flash case, the two join into a single 200 ms picture.
  const std::vector<Case> cases = {
      {"identical frames become one",
       1,
       {{0, P1}, {14, P1}, {28, P1}, {43, P2}},
       57,
       {{P1, 43}, {P2, 14}}},
      {"every frame of the display at its own millisecond",
       1,
       {{0, P1}, {14, P2}, {29, P3}, {43, P1}},
       57,
       {{P1, 14}, {P2, 15}, {P3, 14}, {P1, 14}}},
      {"a frame shorter than the least delay gives way to the next",
       50,
       {{0, P1}, {60, P2}, {70, P3}},
       200,
       {{P1, 60}, {P3, 140}}},
      {"a flash that goes back leaves one frame",
       50,
       {{0, P1}, {60, P2}, {70, P1}},
       200,
       {{P1, 200}}},
      {"a long frame stays one frame", 1, {{0, P1}, {700000, P2}}, 700001, {{P1, 700000}, {P2, 1}}},
      {"time starts at the first frame", 1, {{500, P1}, {510, P2}}, 530, {{P1, 10}, {P2, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    const fs::path out = dir.path() / "a.webp";
    media::WebpRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(out, {kW, kH, 1000, c.minDelay, true}, error)) << error;
    for (const Timed& f : c.frames) {
      // The numbers are a temporary that dies with this statement, so the recorder cannot rely on
      // the pointer once AddFrame has returned.
      ASSERT_TRUE(recorder.AddFrame(Numbers(f.pattern).data(), kPalette, f.time, error)) << error;
    }
    ASSERT_TRUE(recorder.Finish(c.end, error)) << error;
    // The recorder is still alive here, so it is Finish and not the destructor that must have put
    // the file under its final name.
    EXPECT_EQ(FilesIn(dir.path()), std::vector<fs::path>{"a.webp"}) << "no temporary file stays";

    const media_test::WebpAnimation a = media_test::ReadWebpAnimation(out);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.width, kW);
    EXPECT_EQ(a.height, kH);
    EXPECT_TRUE(a.lossless);
    ASSERT_EQ(a.frames.size(), c.shown.size());
    EXPECT_EQ(recorder.FramesWritten(), static_cast<int>(a.frames.size()));
    if (c.shown.size() == 1) {
      // One picture is written as a still one, without a time.
      EXPECT_EQ(a.frames[0].canvas, Rgb(c.shown[0].pattern, kPalette));
      continue;
    }
    EXPECT_EQ(a.loopCount, 0) << "played forever";
    for (size_t i = 0; i < c.shown.size(); ++i) {
      EXPECT_EQ(a.frames[i].canvas, Rgb(c.shown[i].pattern, kPalette)) << "frame " << i;
      EXPECT_EQ(a.frames[i].delay, c.shown[i].millis) << "frame " << i;
    }
    // Holds for a late start too: frames at 500 and 510 with the end at 530 give 10 + 20 = 30 ms.
    EXPECT_EQ(a.TotalDelay(), c.end - c.frames.front().time);
    EXPECT_EQ(recorder.SecondsWritten(), a.TotalDelay() / 1000.0);
  }
}

TEST(WebpRecorder, EveryPixelComesBackThroughFadesAndWholeFrames) {
  // A fade: the same numbers with the palette stepping down, then a frame where every pixel
  // changes, then a frame that only brings one pixel back.
  testing_support::TempDir dir;
  const fs::path out = dir.path() / "fade.webp";
  media::WebpRecorder recorder;
  std::string error;
  constexpr int kWide = 80;
  constexpr int kTall = 16;
  ASSERT_TRUE(recorder.Open(out, {kWide, kTall, 70, 1, true}, error)) << error;
  std::vector<uint8_t> numbers(kWide * kTall);
  // Gives 0, 1, 2, 4, 0, 2, 3 and so on: all five numbers occur, and a row starts 80 * 7 / 5 = 112
  // further on, so neighbouring rows are shifted by 2.
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<uint8_t>((i * 7 / 5) % 5);
  std::vector<std::vector<uint32_t>> expected;
  int64_t frame = 0;
  for (int step = 0; step < 4; ++step, ++frame) {
    std::vector<uint32_t> palette = kPalette;
    for (uint32_t& c : palette) {
      // Scales one colour byte by (4 - step) / 4, rounding down: 0xAA goes 170, 127, 85, 42. It
      // reads c by reference, so all three channels must be computed before c is assigned.
      const auto dim = [&](int shift) { return ((c >> shift & 0xFF) * (4 - step) / 4) << shift; };
      c = dim(16) | dim(8) | dim(0);
    }
    palette[0] = 0x010203;  // a colour the first frame has not got, and distinct in every step
    ASSERT_TRUE(recorder.AddFrame(numbers.data(), palette, frame, error)) << error;
    std::vector<uint32_t> rgb;
    for (uint8_t n : numbers) rgb.push_back(palette[n]);
    expected.push_back(rgb);
  }
  std::vector<uint8_t> inverse = numbers;
  // Number 2 maps to itself, but its pixels still change colour, from the dimmed 0x002A00 to the
  // full 0x00AA00 of kPalette.
  for (uint8_t& n : inverse) n = static_cast<uint8_t>(4 - n);
  ASSERT_TRUE(recorder.AddFrame(inverse.data(), kPalette, frame++, error)) << error;
  expected.push_back({});
  for (uint8_t n : inverse) expected.back().push_back(kPalette[n]);
  constexpr int kOne = kWide * 5 + 3;
  // Adding 1 modulo 5 always gives another valid number, and the palette's colours are distinct,
  // so exactly this pixel changes.
  inverse[kOne] = static_cast<uint8_t>((inverse[kOne] + 1) % 5);
  ASSERT_TRUE(recorder.AddFrame(inverse.data(), kPalette, frame++, error)) << error;
  expected.push_back(expected.back());
  expected.back()[kOne] = kPalette[inverse[kOne]];
  ASSERT_TRUE(recorder.Finish(frame, error)) << error;

  const media_test::WebpAnimation a = media_test::ReadWebpAnimation(out);
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_EQ(a.frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(a.frames[i].canvas, expected[i]) << "frame " << i;
    // 1/70 s each: 14 or 15 ms, the starts rounded on the recording's clock.
    EXPECT_TRUE(a.frames[i].delay == 14 || a.frames[i].delay == 15) << a.frames[i].delay;
  }
  // The six frames end at tick 6, and 6 * 1000 / 70 = 85.7 rounds to 86; the 35 is half the
  // divisor. Rounding each length by itself would give 6 * 14 = 84.
  EXPECT_EQ(a.TotalDelay(), static_cast<int>((frame * 1000 + 35) / 70));
}

TEST(WebpRecorder, AFailedRecordingLeavesNoFile) {
  testing_support::TempDir dir;
  std::string error;
  {
    // The inner scopes destroy each recorder before the folder is listed, so its destructor's
    // cleanup is part of what is checked.
    media::WebpRecorder recorder;
    ASSERT_TRUE(recorder.Open(dir.path() / "none.webp", {kW, kH, 1000, 1, true}, error));
    EXPECT_FALSE(recorder.Finish(10, error)) << "no frame";
    EXPECT_NE(error.find("no frame"), std::string::npos) << error;
  }
  {
    media::WebpRecorder recorder;
    ASSERT_TRUE(recorder.Open(dir.path() / "dropped.webp", {kW, kH, 1000, 1, true}, error));
    ASSERT_TRUE(recorder.AddFrame(Numbers(P1).data(), kPalette, 0, error));
    // Finish is never called here: two accepted frames are abandoned when the recorder goes out of
    // scope.
    ASSERT_TRUE(recorder.AddFrame(Numbers(P2).data(), kPalette, 10, error));
  }
  EXPECT_TRUE(FilesIn(dir.path()).empty()) << "nothing, not even a temporary file";

  media::WebpRecorder recorder;
  EXPECT_FALSE(
      recorder.Open(dir.path() / "no" / "such" / "folder.webp", {kW, kH, 1000, 1, true}, error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  // WebP allows at most 16383 pixels a side, so a width of 20000 must be refused at Open. The same
  // recorder is used again after its first Open failed.
  EXPECT_FALSE(recorder.Open(dir.path() / "wide.webp", {20000, kH, 1000, 1, true}, error));
  EXPECT_NE(error.find("16383"), std::string::npos) << error;
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

}  // namespace
