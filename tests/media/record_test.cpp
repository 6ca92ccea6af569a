// `movrakit record` end to end on a tiny issue. The same script is also run here, in this
// process, with every presented frame drawn by the shared renderer: the GIF must show exactly
// that run of pictures, one frame per change, for as long as the program ran.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/pc/clock.h"
#include "console/pc/machine.h"
#include "hosts/headless/headless.h"
#include "render/font.h"
#include "render/render.h"
#include "shell/program.h"
#include "tests/media/cli.h"
#include "tests/media/gif_helpers.h"
#include "tests/media/webp_helpers.h"
#include "tests/support/issue_builder.h"

namespace {

namespace fs = std::filesystem;
using media_test::Kit;

// In hundredths of a second, the unit of the GIF delays compared below. The WebP test multiplies
// it by 10 to get 2000 ms.
constexpr int kHoldCentis = 200;  // the closing screen stays this long

// The text goes both to RunHere and into tour.keys, so the reference run and the recorded one
// press the same keys at the same points. A change to one copy alone would make the picture lists
// differ.
std::string ShortTour() {
  // Open NEWS, scroll it, leave it, then leave every screen.
  std::string s = "wait-input\ntap Enter\nwait-input\npress Down\nframes 20\nrelease Down\n";
  // Twelve is a fixed number of rounds, not worked out from the issue. It has to be enough to end
  // the program: a script that runs out first gives a clip, and a clip prints no closing line.
  for (int i = 0; i < 12; ++i) s += "wait-input\ntap Esc\n";
  return s;
}

// Width times height pixels are read from the start of the buffer, as one run without gaps between
// rows. The cast comes before the multiplication, so the product is formed as a size_t and not as
// an int.
std::vector<uint32_t> Rgb(const render::Image& image) {
  return media_test::AsRgb(image.pixels.data(), static_cast<size_t>(image.width) * image.height);
}

// What the display showed during the run: each change of picture and the frame it came at,
// ending with the screen the program left, one frame after it ended.
struct Seen {
  // Runs in step with frames: entry i of both vectors describes the same change of picture. A
  // picture that comes back later gets a new entry, so A, B, A gives three.
  std::vector<uint64_t> digests;
  std::vector<int64_t> frames;  // the frame at which each of them came
  // Whole pictures, not digests, so that the opening and closing screens can be compared pixel by
  // pixel with what the decoder returns.
  std::vector<uint32_t> first, last;
  // -1 means nothing has been shown yet. Times are measured from this frame, because the recording
  // starts at the first presented picture and not at frame 0.
  int64_t firstFrame = -1;
  int64_t endFrame = 0;
  // Counts the frames the host presented, changed or not. The closing screen added after the run
  // is not among them.
  int presented = 0;
};

// Builds the reference the recordings are held against, by running the real program under a
// scripted host and drawing each presented frame. GoogleTest's ASSERT macros need a void function,
// so a bad script or a missing font is reported with EXPECT and the run ends early with an empty
// Seen.
Seen RunHere(const fs::path& dir, const std::string& script, bool nineDots) {
  Seen seen;
  std::string error;
  auto actions = headless::ParseScript(script, error);
  EXPECT_TRUE(actions) << error;
  std::string why;
  const auto font = render::LoadFont(render::kDefaultFontPath, why);
  EXPECT_TRUE(font) << why;
  if (!actions || !font) return seen;
  render::RenderOptions options;
  options.nineDots = nineDots;
  // One image serves the whole run and is drawn over for each frame, which is why show takes its
  // own copy of the colours before comparing.
  render::Image image =
      render::BlankImage(render::FrameWidth(options), render::FrameHeight(options));
  std::vector<uint32_t> previous;
  auto show = [&](const pc::FrameView& view) {
    render::RenderFrame(view, options, *font, image.View());
    std::vector<uint32_t> now = Rgb(image);
    if (seen.firstFrame < 0) {
      seen.firstFrame = view.frame;
      seen.first = now;
    }
    // Only the picture just before counts, so a screen held for 50 frames gives one entry. At the
    // first call previous is empty and cannot equal a drawn picture, so the opening screen is
    // recorded as a change too.
    if (now != previous) {
      seen.digests.push_back(media_test::Digest(now));
      seen.frames.push_back(view.frame);
    }
    // Comes last because the move empties now, which the digest and the first picture still need
    // above.
    previous = std::move(now);
  };
  headless::ScriptedHost host(std::move(*actions));
  pc::MachineSettings settings;
  settings.dir = dir;
  pc::Machine machine(host, settings);
  // Has to be set before Run, which is when the program presents its frames. The lambdas hold
  // references to seen, image and previous, all of which outlive the machine's run in this
  // function.
  host.onFrame = [&](const pc::FrameView& view) {
    ++seen.presented;
    show(view);
  };
  machine.Run(shell::ProgramEntry);
  // The screen left behind when the program returned may not have been presented, so it is read
  // from the machine and given the number of the frame after the current one. That number also
  // closes the timeline in endFrame.
  pc::FrameView last = machine.View();
  last.frame = pc::FrameAt(host.Now()) + 1;
  seen.endFrame = last.frame;
  // Called directly and not through onFrame, so presented stays as it was. If the screen equals
  // the last presented one, no digest is added, yet endFrame still lengthens the run.
  show(last);
  seen.last = previous;
  return seen;
}

// Rounds to the nearest hundredth: half a second's ticks are added before the integer division, so
// 1.4 becomes 1.9 and is cut to 1, while 1.6 becomes 2.1 and is cut to 2. Multiplying by 100 first
// keeps the fraction that dividing first would lose. Callers pass a difference of frames, which is
// timed as if it began at frame 0.
int Centis(int64_t frames) {
  return static_cast<int>((pc::FrameStart(frames) * 100 + pc::kTicksPerSecond / 2) /
                          pc::kTicksPerSecond);
}

// The same rounding in thousandths, for WebP, whose frame durations are in milliseconds.
int Millis(int64_t frames) {
  return static_cast<int>((pc::FrameStart(frames) * 1000 + pc::kTicksPerSecond / 2) /
                          pc::kTicksPerSecond);
}

class Record : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so none of the tests below has to
    // check for the font itself.
    if (!media_test::HaveFont()) GTEST_SKIP() << "no console font (console-data)";
    testing_support::WriteIssue(dir_.path(),
                                {{"NEWS", "the editors", 2, testing_support::NumberedBody(40)},
                                 {"An Article", "someone", 1, testing_support::NumberedBody(30)}});
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the recorder opens it.
    std::ofstream(dir_.path() / "tour.keys") << ShortTour();
  }
  // GoogleTest builds a new fixture object for each test, so each gets its own folder and cannot
  // find an output file left by another.
  testing_support::TempDir dir_;
};

TEST_F(Record, EveryChangeOfPictureForAsLongAsTheProgramRan) {
  const Seen seen = RunHere(dir_.path(), ShortTour(), true);
  // These two floors keep the comparison from passing on a run that hardly did anything, such as
  // one whose keys were ignored.
  ASSERT_GT(seen.presented, 100);
  ASSERT_GT(seen.digests.size(), 20u);

  // 70 is the highest rate the command accepts, as the refusal of 71 below shows. Here each change
  // of picture has to keep a frame of its own, so the GIF and the reference must agree one to one.
  const media_test::Outcome o =
      Kit(dir_.path(), {"record", "--dir", ".", "tour.keys", "-o", "all.gif", "--fps", "70"});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, ">> movra issue number 2\n") << "the closing line, as replay shows it";
  const media_test::Animation all = media_test::ReadAnimation(dir_.path() / "all.gif", false);
  ASSERT_TRUE(all.ok) << all.error;
  EXPECT_EQ(all.width, 720);
  EXPECT_EQ(all.height, 400);
  // Must stop the test on a mismatch, since the loop below indexes both lists up to the
  // reference's length.
  ASSERT_EQ(all.frames.size(), seen.digests.size());
  for (size_t i = 0; i < seen.digests.size(); ++i) {
    ASSERT_EQ(all.frames[i].digest, seen.digests[i]) << "frame " << i;
  }
  EXPECT_EQ(all.first, seen.first);
  EXPECT_EQ(all.last, seen.last);
  // The whole run is rounded once and the hold added afterwards, so the recorder may not let
  // rounding errors pile up. At 70 frames a second a frame lasts about 1.43 hundredths; cutting
  // each to 1 would lose some 43 hundredths in 100 frames.
  const int total = Centis(seen.endFrame - seen.firstFrame) + kHoldCentis;
  EXPECT_EQ(all.TotalDelay(), total);
  // At least the hold and not exactly it, because the last picture may have been on the screen for
  // a while before the program ended.
  EXPECT_GE(all.frames.back().delay, kHoldCentis);

  // At the default rate no frame is shorter than browsers honour; the run takes as long.
  const media_test::Outcome d =
      Kit(dir_.path(), {"record", "tour.keys", "--dir", ".", "-o", "default.gif"});
  ASSERT_EQ(d.exitCode, 0) << d.err;
  const media_test::Animation merged =
      media_test::ReadAnimation(dir_.path() / "default.gif", false);
  ASSERT_TRUE(merged.ok) << merged.error;
  EXPECT_LT(merged.frames.size(), all.frames.size());
  for (const auto& f : merged.frames) EXPECT_GE(f.delay, 2);
  EXPECT_EQ(merged.TotalDelay(), total);
  EXPECT_EQ(merged.last, seen.last);
  // Merging only leaves pictures out: what remains is shown in the order it came.
  size_t at = 0;
  // Checks for a subsequence in one forward pass, since at is not reset between frames. With A, B,
  // C, D seen and A, C, D kept, it stops at 0, 2 and 3. Had C come before A, the search for A
  // would run off the end and fail.
  for (const auto& f : merged.frames) {
    while (at < seen.digests.size() && seen.digests[at] != f.digest) ++at;
    ASSERT_LT(at, seen.digests.size()) << "a merged frame the program never showed";
  }

  // Eight-dot cells make a narrower picture of the same run.
  std::string script;
  for (int i = 0; i < 12; ++i) script += "wait-input\ntap Esc\n";
  std::ofstream(dir_.path() / "short.keys") << script;
  // The reference must be drawn with eight dots as well, to match --dots 8: 80 columns of 8 give
  // the 640 pixels expected below, where nine dots give 720.
  const Seen narrow = RunHere(dir_.path(), script, false);
  ASSERT_EQ(Kit(dir_.path(), {"record", "short.keys", "--dir", ".", "-o", "n.gif", "--dots", "8"})
                .exitCode,
            0);
  const media_test::Animation n = media_test::ReadAnimation(dir_.path() / "n.gif", false);
  ASSERT_TRUE(n.ok);
  EXPECT_EQ(n.width, 640);
  EXPECT_EQ(n.last, narrow.last);
}

TEST_F(Record, AWebpShowsEveryChangeOfPictureAtItsOwnMillisecond) {
  const Seen seen = RunHere(dir_.path(), ShortTour(), true);
  ASSERT_GT(seen.digests.size(), 20u);
  const media_test::Outcome o =
      Kit(dir_.path(), {"record", "--dir", ".", "tour.keys", "-o", "all.webp"});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, ">> movra issue number 2\n");
  const media_test::WebpAnimation all =
      media_test::ReadWebpAnimation(dir_.path() / "all.webp", false);
  ASSERT_TRUE(all.ok) << all.error;
  EXPECT_TRUE(all.lossless);
  EXPECT_EQ(all.width, 720);
  EXPECT_EQ(all.height, 400);
  ASSERT_EQ(all.frames.size(), seen.digests.size()) << "by default a WebP keeps every frame";
  // The sum of the delays before frame i, which is the moment that frame appears. Comparing this
  // moment, and not each delay, catches an error that grows from frame to frame.
  int start = 0;
  for (size_t i = 0; i < seen.digests.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    ASSERT_EQ(all.frames[i].digest, seen.digests[i]);
    EXPECT_EQ(start, Millis(seen.frames[i] - seen.firstFrame)) << "when it appeared";
    // Added after the check, so frame 0 is tested at 0 ms and the last frame's delay, which
    // includes the hold, is left to the total below.
    start += all.frames[i].delay;
  }
  EXPECT_EQ(all.first, seen.first);
  EXPECT_EQ(all.last, seen.last);
  EXPECT_EQ(all.TotalDelay(), Millis(seen.endFrame - seen.firstFrame) + kHoldCentis * 10);
  EXPECT_NE(o.err.find(std::to_string(seen.digests.size()) + " frames"), std::string::npos)
      << o.err;

  // A lower rate merges frames but shows what remains in order, none shorter than asked.
  const media_test::Outcome slow =
      Kit(dir_.path(), {"record", "--dir", ".", "tour.keys", "-o", "slow.webp", "--fps", "20"});
  ASSERT_EQ(slow.exitCode, 0) << slow.err;
  const media_test::WebpAnimation merged =
      media_test::ReadWebpAnimation(dir_.path() / "slow.webp", false);
  ASSERT_TRUE(merged.ok) << merged.error;
  EXPECT_LT(merged.frames.size(), all.frames.size());
  // Merging has to hand a dropped picture's time to a neighbour. If the time went with the
  // picture, the slower recording would be shorter than the full one.
  EXPECT_EQ(merged.TotalDelay(), all.TotalDelay());
  EXPECT_EQ(merged.last, seen.last);
  size_t at = 0;
  for (const auto& f : merged.frames) {
    // 20 frames a second allow 1000 / 20 = 50 ms for each.
    EXPECT_GE(f.delay, 50);
    while (at < seen.digests.size() && seen.digests[at] != f.digest) ++at;
    ASSERT_LT(at, seen.digests.size()) << "a merged frame the program never showed";
  }
}

TEST_F(Record, TheFormatFollowsTheNameOrFormat) {
  std::ofstream(dir_.path() / "short.keys") << "wait-input\n";
  const std::string kGif = "GIF89a";
  const std::string kWebp = "WEBP";  // after RIFF and the size
  struct Case {
    std::vector<std::string> args;
    std::string file;  // where the animation is, "" for standard output
    std::string magic;
    size_t at;
  };
  const std::vector<Case> cases = {
      {{"-o", "a.gif"}, "a.gif", kGif, 0},
      {{"-o", "b.webp"}, "b.webp", kWebp, 8},
      {{"-o", "C.WebP"}, "C.WebP", kWebp, 8},
      {{"-o", "d"}, "d", kGif, 0},
      {{"-o", "e", "--format", "webp"}, "e", kWebp, 8},
      {{"-o", "-"}, "", kGif, 0},
      {{"-o", "-", "--format", "webp"}, "", kWebp, 8},
      {{"-o", "-", "--format", "gif"}, "", kGif, 0},
  };
  for (const Case& c : cases) {
    // A few frames a second are enough to tell the format, and quick to encode.
    std::vector<std::string> args = {"record", "--dir", ".", "short.keys", "--fps", "4"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.back());
    const media_test::Outcome o = Kit(dir_.path(), args);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const std::string bytes = c.file.empty() ? o.out : media_test::Slurp(dir_.path() / c.file);
    ASSERT_GT(bytes.size(), c.at + c.magic.size());
    EXPECT_EQ(bytes.substr(c.at, c.magic.size()), c.magic);
    if (c.magic == kWebp) {
      const fs::path path = dir_.path() / (c.file.empty() ? "out.webp" : c.file);
      if (c.file.empty()) std::ofstream(path, std::ios::binary) << bytes;
      const media_test::WebpAnimation a = media_test::ReadWebpAnimation(path, false);
      EXPECT_TRUE(a.ok) << a.error;
    }
  }
}

TEST_F(Record, AScriptThatEndsFirstMakesAClip) {
  std::ofstream(dir_.path() / "short.keys") << "wait-input\n";
  const media_test::Outcome o =
      Kit(dir_.path(), {"record", "--dir", ".", "short.keys", "-o", "s.gif"});
  EXPECT_EQ(o.exitCode, 0) << "a clip is a normal recording";
  EXPECT_NE(o.err.find("a clip: the script ended while the program was still running"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.out, "") << "no closing line: the program had not ended";
  const media_test::Animation a = media_test::ReadAnimation(dir_.path() / "s.gif", false);
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_GT(a.frames.size(), 1u);
}

TEST_F(Record, RefusesBadScriptsAndArgumentsWritingNothing) {
  std::ofstream(dir_.path() / "bad.keys") << "wait-input\ntap Esc\nfly away\n";
  struct Case {
    std::vector<std::string> args;
    int exit;  // 2 for a wrong command line, 1 for a job that could not be done
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"bad.keys"}, 1, "bad.keys: line 3"},
      {{"missing.keys"}, 1, "cannot read the script missing.keys"},
      {{"tour.keys", "--fps", "0"}, 2, "--fps needs"},
      {{"tour.keys", "--fps", "71"}, 2, "--fps needs"},
      {{"tour.keys", "--dots", "10"}, 2, "--dots needs 8 or 9"},
      {{"tour.keys", "--heap", "100001"}, 2, "--heap needs"},
      {{"tour.keys", "--dir", "no-such-folder"}, 2, "no folder no-such-folder"},
      {{"tour.keys", "--font", "nothing.psf"}, 1, "cannot load the font nothing.psf"},
      {{"tour.keys", "--loud"}, 2, "unrecognized option '--loud'"},
      {{"tour.keys", "--format", "png"}, 2, "--format needs gif or webp, not 'png'"},
      {{"tour.keys", "--format", "webp"}, 2, "--format webp contradicts the name bad.gif"},
      {{}, 2, "name the key script"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"record"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", "bad.gif"});
    SCOPED_TRACE(c.message);
    const media_test::Outcome o = Kit(dir_.path(), args);
    EXPECT_EQ(o.exitCode, c.exit);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir_.path() / "bad.gif"));
  }
  const media_test::Outcome whole =
      Kit(dir_.path(), {"record", "tour.keys", "--full-frames", "-o", "bad.webp"});
  EXPECT_EQ(whole.exitCode, 2);
  EXPECT_NE(whole.err.find("--full-frames is for a GIF"), std::string::npos) << whole.err;
  EXPECT_FALSE(fs::exists(dir_.path() / "bad.webp"));
  // An extension that names no animation this writes is a usage error, whatever --format says.
  const struct {
    const char* name;
    const char* format;
    const char* message;
  } names[] = {
      {"x.png", nullptr, "a .png holds one picture here: name FILE .gif or .webp"},
      {"x.PNG", "gif", "a .png holds one picture here"},
      {"x.anim", nullptr, "cannot tell the format from the extension '.anim' of x.anim"},
      {"x.jpg", "webp", "cannot tell the format from the extension '.jpg'"},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    std::vector<std::string> args = {"record", "tour.keys", "-o", n.name};
    if (n.format != nullptr) args.insert(args.end(), {"--format", n.format});
    const media_test::Outcome o = Kit(dir_.path(), args);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find(n.message), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir_.path() / n.name));
  }
  const media_test::Outcome noOutput = Kit(dir_.path(), {"record", "tour.keys"});
  EXPECT_EQ(noOutput.exitCode, 2);
  EXPECT_NE(noOutput.err.find("-o FILE.gif"), std::string::npos) << noOutput.err;
  const media_test::Outcome help = Kit(dir_.path(), {"record", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--fps"), std::string::npos);
}

}  // namespace

namespace {

// The README's tour of the bundled issue, recorded with the README's command and again with
// every frame written whole: both must show the same pictures for the same times, the
// rectangles and transparent pixels only making the file smaller.
TEST(RecordTour, TheReadmeTourShowsTheSameFramesAsWholeFramesInLessSpace) {
  MEDIA_NEED_FONT();
  const fs::path issue = fs::path(MOVRA_BINARY_DIR) / "issue";
  // Two steps up from the test files' folder, then down into docs, so the script used is the one
  // kept with the documentation and not a copy.
  const fs::path keys =
      fs::path(MOVRA_TEST_FILES).parent_path().parent_path() / "docs" / "images" / "tour.keys";
  if (!fs::exists(issue / "ARTICLES.DAT")) GTEST_SKIP() << "the sample issue is not built";
  testing_support::TempDir dir;
  const std::vector<std::string> readme = {"record", "--dir",    issue.string(), keys.string(),
                                           "-o",     "tour.gif", "--fps",        "20"};
  std::vector<std::string> whole = readme;
  // Index 5 is the output name: record, --dir, the folder, the script and -o come before it. An
  // argument inserted earlier in the list would make this overwrite the wrong one.
  whole[5] = "whole.gif";
  whole.push_back("--full-frames");
  ASSERT_EQ(Kit(dir.path(), readme).exitCode, 0);
  ASSERT_EQ(Kit(dir.path(), whole).exitCode, 0);
  const media_test::Animation small = media_test::ReadAnimation(dir.path() / "tour.gif", false);
  const media_test::Animation big = media_test::ReadAnimation(dir.path() / "whole.gif", false);
  ASSERT_TRUE(small.ok) << small.error;
  ASSERT_TRUE(big.ok) << big.error;
  ASSERT_EQ(small.frames.size(), big.frames.size());
  ASSERT_GT(small.frames.size(), 100u);
  for (size_t i = 0; i < big.frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(small.frames[i].digest, big.frames[i].digest);
    EXPECT_EQ(small.frames[i].delay, big.frames[i].delay);
    // Only the --full-frames recording has to cover the whole 720 by 400 picture each time. The
    // other may store smaller rectangles, so it is compared by its digests and delays.
    EXPECT_EQ((std::vector<int>{big.frames[i].left, big.frames[i].top, big.frames[i].width,
                                big.frames[i].height}),
              (std::vector<int>{0, 0, 720, 400}));
  }
  EXPECT_EQ(small.last, big.last);
  const auto smallBytes = fs::file_size(dir.path() / "tour.gif");
  const auto bigBytes = fs::file_size(dir.path() / "whole.gif");
  // Below 70 percent, in whole numbers: 690 bytes against 1000 pass as 6900 < 7000, while 700
  // against 1000 fail.
  EXPECT_LT(smallBytes * 10, bigBytes * 7) << smallBytes << " bytes against " << bigBytes;
}

}  // namespace
