// A reader's tour in a real terminal: the intro picture, the main menu with its highlight, a
// page that scrolls one line for one key, back to the menu, the end, and the closing line left
// in the pane; and a signal from outside while a page is shown.
#include <gtest/gtest.h>

#include <csignal>

#include "console/pc/cp437.h"
#include "shell/images/images.h"
#include "tests/support/issue_builder.h"
#include "tests/terminal/pane.h"

namespace {

using namespace e2e;
using testing_support::FixtureEntry;
using testing_support::NumberedBody;

class Tour : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(kMovra)) << kMovra;
    testing_support::WriteIssue(dir_.path(), {{"NEWS", "vok", 0, NumberedBody(40)},
                                              {"An article", "qx", 1, NumberedBody(30)}});
  }
  // Waits until screen row `row` starts with `text`.
  bool WaitForRow(Pane& pane, int row, const std::string& text,
                  std::chrono::milliseconds limit = 8s) {
    return pane.WaitFor([&](const std::string&) { return Line(pane, row).rfind(text, 0) == 0; },
                        limit);
  }
  // The main menu stands with item `item` highlighted: white on red.
  bool WaitForMainMenuOn(Pane& pane, int item) {
    static const char* kTexts[] = {"INTROsucKTI0N", "smaRTICLES!", "revSN00ZE!&", "c0NgraTS!!@",
                                   "ch3CK 0ut!#"};
    return pane.WaitFor(
        [&](const std::string&) {
          const std::string coloured = pane.Tmux("capture-pane -e -p");
          std::stringstream s(coloured);
          std::string line;
          for (int r = 1; r <= 8 + item && std::getline(s, line);) ++r;
          return line.find(std::string("48;2;170;0;0m") + (item == 1 ? "" : " ") +
                           kTexts[item - 1]) != std::string::npos;
        },
        8s);
  }
  // A page or picture is drawn first and then fades in for 64 frames (0.9 s) before the
  // viewer looks at the keyboard; a key tapped meanwhile is gone by then, as on the real
  // machine: the next key waits until the program reads the keyboard again.
  void Ready(Pane& pane) { ASSERT_TRUE(keys_.Ready()) << pane.Screen(); }
  testing_support::TempDir dir_;
  KeyTimer keys_{dir_.path() / "status.txt"};
};

TEST_F(Tour, IntroMenuScrolledPageAndTheClosingLine) {
  Pane pane(80, 25, dir_.path());
  pane.Run("MOVRA_TERMINAL_STATUS=status.txt " + std::string(kMovra) + "; echo \"rc=$?\"");
  ASSERT_TRUE(WaitForRow(pane, 1, ImageRow(images::IntroImage, 1))) << pane.Screen();
  EXPECT_EQ(Line(pane, 13), ImageRow(images::IntroImage, 13));
  Ready(pane);
  pane.Key("Enter");
  ASSERT_TRUE(WaitForMainMenuOn(pane, 1)) << pane.Screen();
  EXPECT_EQ(Line(pane, 7).substr(0, 20), ImageRow(images::MainMenuImage, 7).substr(0, 20));
  Ready(pane);
  pane.Key("Enter");  // the NEWS page
  ASSERT_TRUE(WaitForRow(pane, 10, "line 1....")) << pane.Screen();
  EXPECT_TRUE(Line(pane, 25).rfind("line 16...", 0) == 0) << pane.Screen();
  Ready(pane);
  pane.Key("Down");
  ASSERT_TRUE(WaitForRow(pane, 10, "line 2....")) << pane.Screen();
  EXPECT_TRUE(Line(pane, 25).rfind("line 17...", 0) == 0) << "one key, one line: " << pane.Screen();
  WaitForFrames(dir_.path() / "status.txt", 21);  // a held key would have scrolled on by then
  EXPECT_TRUE(Line(pane, 10).rfind("line 2....", 0) == 0) << "and no more: " << pane.Screen();
  pane.Key("Escape");
  ASSERT_TRUE(WaitForMainMenuOn(pane, 1)) << "back on the item that opened the page";
  Ready(pane);
  pane.Key("Down");
  ASSERT_TRUE(WaitForMainMenuOn(pane, 2)) << pane.Screen();
  pane.Key("Escape");  // Esc picks the last item: the end scroller
  ASSERT_TRUE(WaitForRow(pane, 1, ImageRow(images::EndImage, 1))) << pane.Screen();
  Ready(pane);
  pane.Key("Escape");
  ASSERT_TRUE(pane.WaitForLine("rc=", 10s)) << pane.Screen();
  const std::vector<std::string> lines = pane.Lines();
  size_t at = 0;
  while (at < lines.size() && lines[at] != ">> movra issue number 2") ++at;
  ASSERT_LT(at + 1, lines.size()) << pane.Screen();
  EXPECT_EQ(lines[at + 1], "rc=0");
}

TEST_F(Tour, SigtermWhileAPageIsShown) {
  Pane pane(80, 25, dir_.path());
  pane.Run(
      "stty -g > before.txt; MOVRA_TERMINAL_STATUS=status.txt sh -c 'echo $$ > movra.pid; exec " +
      std::string(kMovra) + "'; echo \"rc=$?\"; stty -g > after.txt");
  ASSERT_TRUE(WaitForRow(pane, 1, ImageRow(images::IntroImage, 1))) << pane.Screen();
  Ready(pane);
  pane.Key("Enter");
  ASSERT_TRUE(WaitForMainMenuOn(pane, 1)) << pane.Screen();
  Ready(pane);
  pane.Key("Enter");
  ASSERT_TRUE(WaitForRow(pane, 10, "line 1....")) << pane.Screen();
  ASSERT_EQ(kill(std::stoi(ReadFile(dir_.path() / "movra.pid")), SIGTERM), 0);
  ASSERT_TRUE(pane.WaitForLine("rc=")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("rc=143"), std::string::npos) << pane.Screen();
  ASSERT_TRUE(
      pane.WaitFor([&](const std::string&) { return fs::exists(dir_.path() / "after.txt"); }, 5s));
  EXPECT_EQ(ReadFile(dir_.path() / "before.txt"), ReadFile(dir_.path() / "after.txt"));
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "1");
  EXPECT_EQ(pane.Screen().find("line 1...."), std::string::npos) << "the page went with the screen";
}

}  // namespace
