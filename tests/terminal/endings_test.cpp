// Every way `movra` can end, in a real terminal: each gives the terminal back as it was found
// (settings, cursor, normal screen). The program's own ends leave their closing rows on the
// screen with the program's exit code; a signal from outside ends at once with 128 + its
// number; a suspension from outside gives the terminal back and takes it again on resume.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "tests/support/issue_builder.h"
#include "tests/terminal/pane.h"

namespace {

using namespace e2e;

class Endings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(kMovra)) << kMovra;
  }
  // Runs movra between two snapshots of the terminal settings, noting its process id.
  void Start(Pane& pane) {
    pane.Run("stty -g > before.txt; sh -c 'echo $$ > movra.pid; exec " + std::string(kMovra) +
             "'; echo \"rc=$?\"; stty -g > after.txt");
  }
  int Pid() { return std::stoi(ReadFile(dir_.path() / "movra.pid")); }
  void ExpectRestored(Pane& pane) { e2e::ExpectRestored(pane, dir_.path()); }
  std::vector<std::string> LinesFrom(Pane& pane, const std::string& first) {
    std::vector<std::string> lines = pane.Lines();
    size_t at = 0;
    while (at < lines.size() && lines[at].rfind(first, 0) != 0) ++at;
    return std::vector<std::string>(lines.begin() + static_cast<long>(at), lines.end());
  }
  testing_support::TempDir dir_;
};

// No ARTICLES.DAT: one line says where the issue was looked for, before the terminal is
// No ARTICLES.DAT: the program says so, ends with 0, and the closing line stays.
TEST_F(Endings, MissingDataFileEndsWithTheClosingLineAndZero) {
  Pane pane(80, 25, dir_.path());
  Start(pane);
  ASSERT_TRUE(pane.WaitForLine("rc=", 15s)) << pane.Screen();
  const std::vector<std::string> lines = LinesFrom(pane, ">> movra issue number 2");
  ASSERT_GE(lines.size(), 3u) << pane.Screen();
  // After the terminal is given back, a note says where the issue was looked for.
  EXPECT_EQ(lines[1].rfind("movra: no ARTICLES.DAT in " + dir_.path().string() + ";", 0), 0u)
      << pane.Screen();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "rc=0"), lines.end()) << pane.Screen();
  ExpectRestored(pane);
}

// A truncated directory is a fatal error 100: the closing line, then the report under it.
TEST_F(Endings, RunTimeErrorLeavesTheReportUnderTheClosingLine) {
  std::vector<uint8_t> bytes = testing_support::BuildIssue({{"NEWS", "", 0, {}}});
  bytes.resize(bytes.size() + 40, 0);  // a piece shorter than a record after the directory
  std::ofstream(dir_.path() / "ARTICLES.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  Pane pane(80, 25, dir_.path());
  Start(pane);
  ASSERT_TRUE(pane.WaitForLine("rc=", 15s)) << pane.Screen();
  const std::vector<std::string> lines = LinesFrom(pane, ">> movra issue number 2");
  ASSERT_GE(lines.size(), 3u) << pane.Screen();
  EXPECT_EQ(lines[1].substr(0, 21), "Runtime error 100 at ") << pane.Screen();
  EXPECT_EQ(lines[2], "rc=100");
  ExpectRestored(pane);
}

TEST_F(Endings, SignalsFromOutsideEndAtOnceWith128PlusTheirNumber) {
  std::ofstream(dir_.path() / "ARTICLES.DAT", std::ios::binary);
  for (int sig : {SIGINT, SIGHUP, SIGSEGV}) {
    SCOPED_TRACE(strsignal(sig));
    Pane pane(80, 25, dir_.path());
    Start(pane);
    ASSERT_TRUE(pane.WaitForProgram()) << pane.Screen();
    ASSERT_EQ(kill(Pid(), sig), 0);
    ASSERT_TRUE(pane.WaitForLine("rc=")) << pane.Screen();
    EXPECT_NE(pane.Screen().find("rc=" + std::to_string(128 + sig)), std::string::npos)
        << pane.Screen();
    EXPECT_EQ(pane.Screen().find(">> movra"), std::string::npos) << "no closing line";
    ExpectRestored(pane);
  }
}

TEST_F(Endings, SuspendFromOutsideGivesTheTerminalBackAndResumes) {
  std::ofstream(dir_.path() / "ARTICLES.DAT", std::ios::binary);
  Pane pane(80, 25, dir_.path());
  pane.Run("stty -g > before.txt; sh -c 'echo $$ > movra.pid; exec " + std::string(kMovra) + "'");
  ASSERT_TRUE(pane.WaitForProgram()) << pane.Screen();
  ASSERT_EQ(kill(Pid(), SIGTSTP), 0);
  ASSERT_TRUE(pane.WaitForText("Stopped")) << pane.Screen();
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0") << "the shell has its screen back";
  // fg gives the job's own exit status once it ends.
  pane.Run("stty -g > stopped.txt; fg; echo \"rc=$?\"");
  ASSERT_TRUE(pane.WaitFor(
      [&](const std::string&) { return fs::exists(dir_.path() / "stopped.txt"); }, 5s));
  EXPECT_EQ(ReadFile(dir_.path() / "before.txt"), ReadFile(dir_.path() / "stopped.txt"))
      << "the settings were given back while it was stopped";
  ASSERT_TRUE(pane.WaitForProgram()) << "and taken again on resume: " << pane.Screen();
  ASSERT_TRUE(pane.LeaveWithEsc("rc=", 20s)) << pane.Screen();
  EXPECT_NE(pane.Screen().find("rc=0"), std::string::npos) << pane.Screen();
}

}  // namespace
