// The program frame: start-up, the exit handler and the closing line it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console/pc/hardware.h"
#include "shell/program.h"
#include "tests/support/testing.h"

namespace {

using testing_support::Rig;
namespace fs = std::filesystem;

// A folder with an empty ARTICLES.DAT, as the smallest issue the program opens.
class Frame : public ::testing::Test {
 protected:
  // The folder is named after the running test, so two different tests never share one. The stream
  // is a temporary that closes at the end of its statement, which leaves a zero-length file on
  // disk before any rig starts.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("movra-frame-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "ARTICLES.DAT", std::ios::binary);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Returns a fresh copy, so a test can change one setting, as the small heap test does, without
  // touching the others.
  pc::MachineSettings Settings() {
    pc::MachineSettings s;
    s.dir = dir_;
    return s;
  }
  // Leaves every screen with Esc until the program ends.
  static std::string EscapeEverything() {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "wait-input\ntap Esc\n";
    return s;
  }
  fs::path dir_;
};

TEST_F(Frame, NormalEndLeavesTheClosingLineAndGivesEverythingBack) {
  Rig rig(Settings());
  rig.host.SetFreeRunning(false);
  rig.host.Load(EscapeEverything());
  // Copied before the run, because the pointer leads into the machine's own palette and the
  // comparison at the end needs the starting values.
  const uint8_t* startDac = rig.m().DacModel().Data();
  const std::vector<uint8_t> dosPalette(startDac, startDac + 768);
  const pc::ProgramResult& r = rig.m().Run(shell::ProgramEntry);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.report.empty());

  const std::string expected = ">> movra issue number 2";
  // The text is 23 characters long: columns 1-3 have attribute 14, 4-22 have 4, and the digit in
  // column 23 has 5. Blanks in attribute 5 follow up to column 71.
  for (int c = 1; c <= 80; ++c) {
    const uint8_t ch = c <= int(expected.size()) ? expected[c - 1] : ' ';
    const uint8_t attr = c <= 3 ? 14 : c <= 22 ? 4 : 5;
    if (c <= 71) {
      EXPECT_EQ(rig.Char(c, 1), ch) << "column " << c;
      EXPECT_EQ(rig.Attr(c, 1), attr) << "column " << c;
    } else {
      EXPECT_EQ(rig.Cell(c, 1), 0x0700) << "column " << c << " keeps the cleared cell";
    }
  }
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(rig.Cell(c, 2), 0x0700) << "row 2 is empty";
  // These cursor fields count from 0, so row 1 here is the screen's second row.
  EXPECT_EQ(rig.m().Bda()[pc::kBdaCursorCol], 0);
  EXPECT_EQ(rig.m().Bda()[pc::kBdaCursorRow], 1) << "DOS continues on row 2";
  const pc::FrameView v = rig.m().View();
  EXPECT_TRUE(v.cursorVisible);
  EXPECT_EQ(v.cursorStart, 6);
  EXPECT_EQ(v.cursorEnd, 7);
  EXPECT_EQ(rig.m().KeyboardModel().DelayCode(), pc::kDefaultDelayCode);
  EXPECT_EQ(rig.m().KeyboardModel().RateCode(), pc::kDefaultRateCode);
  EXPECT_EQ(rig.m().ProgramHeap().Used(), 0u) << "the directory and slot 0 are freed";
  EXPECT_EQ(std::vector<uint8_t>(v.dac, v.dac + 768), dosPalette) << "the palette is back";
}

// The exit sequence: half a second of empty screen, a fade to black, then the closing line
// fading in over 64 frames.
TEST_F(Frame, ExitSequencePausesFadesAndFadesTheClosingLineIn) {
  Rig rig(Settings());
  rig.host.SetFreeRunning(false);
  rig.host.Load(EscapeEverything());
  struct Shot {
    bool empty, closing;
    uint8_t red4;  // red component of DAC entry 4, the closing line's red
  };
  std::vector<Shot> shots;
  rig.host.onFrame = [&](const pc::FrameView& v) {
    bool empty = true;
    // Steps over the attribute bytes: a frame counts as empty when all its character bytes are 0,
    // whatever the colours. Spaces would not count.
    for (int i = 0; i < 4000; i += 2) empty = empty && v.text[i] == 0;
    // Each DAC entry takes three bytes, red first, so entry 4 starts at byte 12.
    shots.push_back({empty, v.text[0] == '>' && v.text[2] == '>' && v.text[1] == 14, v.dac[12]});
  };
  rig.m().Run(shell::ProgramEntry);
  ASSERT_GT(shots.size(), 200u);
  size_t n = shots.size();
  // Both runs are counted backwards from the last frame, so whatever was displayed before the exit
  // sequence does not matter.
  size_t closing = 0;
  while (closing < n && shots[n - 1 - closing].closing) ++closing;
  EXPECT_EQ(closing, 64u);
  EXPECT_EQ(shots[n - 64].red4, 0) << "the closing line is drawn on a black palette";
  EXPECT_EQ(shots[n - 1].red4, 42);
  size_t empty = 0;
  while (empty < n - closing && shots[n - closing - 1 - empty].empty) ++empty;
  // 64 frames of fade-out and 500 ms (35 frames) of pause before it.
  EXPECT_GE(empty, 64u + 35u);
  EXPECT_EQ(shots[n - closing - 65].red4, 42) << "the pause is at full colour";
  // Red drops by one a frame from 42: k = 0 still shows 42, k = 42 reaches 0, and the remaining 21
  // frames stay there.
  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ(shots[n - closing - 64 + k].red4, std::max(42 - k, 0)) << "fade-out frame " << k;
  }
}

TEST_F(Frame, ABreakEndsWithExitCode255ThroughTheExitHandler) {
  Rig rig(Settings());
  rig.host.SetFreeRunning(false);
  rig.host.Load("wait-input\nbreak\n" + EscapeEverything());
  const pc::ProgramResult& r = rig.m().Run(shell::ProgramEntry);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(rig.Char(1, 1), '>') << "the closing line is still left";
}

TEST_F(Frame, NoHeapForTheDosScreenEndsWith203AndTheReport) {
  pc::MachineSettings s = Settings();
  // Far less than the 4000 bytes of an 80x25 text screen. No keys are scripted, as the run should
  // end by itself.
  s.heapSize = 1000;
  Rig rig(s);
  const pc::ProgramResult& r = rig.m().Run(shell::ProgramEntry);
  EXPECT_EQ(r.exitCode, 203);
  EXPECT_EQ(rig.RowText(1).substr(0, 23), ">> movra issue number 2");
  // Only the fixed 21 characters are compared, leaving out the address after them.
  EXPECT_EQ(rig.RowText(2).substr(0, 21), "Runtime error 203 at ");
  EXPECT_EQ(rig.m().KeyboardModel().RateCode(), pc::kDefaultRateCode)
      << "the rate was never changed";
}

TEST_F(Frame, EveryRunStartsFromZero) {
  // Both runs share one process and one folder but get a new rig each, so program state surviving
  // the first run could show up in the second.
  for (int run = 0; run < 2; ++run) {
    Rig rig(Settings());
    rig.host.SetFreeRunning(false);
    rig.host.Load(EscapeEverything());
    const pc::ProgramResult& r = rig.m().Run(shell::ProgramEntry);
    EXPECT_EQ(r.exitCode, 0) << "run " << run;
    EXPECT_EQ(rig.m().ProgramHeap().Used(), 0u) << "run " << run;
  }
}

}  // namespace
