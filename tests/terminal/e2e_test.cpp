// `movra` as a reader runs it: in a detached tmux pane, typed at with send-keys and read with
// capture-pane. The harness (a pane with a shell in a folder holding ARTICLES.DAT, waits on
// what the pane shows, leaving the program with Esc) is meant to grow with the program: a new
// check is a few lines of Type, WaitFor and Lines.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/terminal/pane.h"

namespace {

using namespace e2e;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TerminalProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(kMovra)) << kMovra;
    dir_ = fs::temp_directory_path() /
           ("movra-e2e-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    std::ofstream(dir_ / "ARTICLES.DAT", std::ios::binary);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void ExpectRestored(Pane& pane) { e2e::ExpectRestored(pane, dir_); }
  // The command line that runs the program between two snapshots of the terminal settings.
  static std::string Around(const std::string& run) {
    return "stty -g > before.txt; " + run + "; echo \"rc=$?\"; stty -g > after.txt";
  }
  fs::path dir_;
};

TEST_F(TerminalProgram, ClosingLineStaysAfterTheEnd) {
  Pane pane(80, 25, dir_);
  pane.Run(Around(kMovra));
  ASSERT_TRUE(pane.WaitForProgram()) << pane.Screen();
  ASSERT_TRUE(pane.LeaveWithEsc("rc=")) << pane.Screen();
  ExpectRestored(pane);
  const std::vector<std::string> lines = pane.Lines();
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind(">> movra issue number 2", 0) != 0) ++at;
  ASSERT_LT(at + 2, lines.size()) << pane.Screen();
  EXPECT_EQ(lines[at], ">> movra issue number 2");
  EXPECT_EQ(lines[at + 1], "rc=0") << "the shell goes on on the next line";
  EXPECT_EQ(lines[at + 2].substr(0, 1), "$") << "and its prompt below";
}

// The reader's key log, replayed headless in the same folder: the program ends in the same
// frame with the same exit code and closing line.
TEST_F(TerminalProgram, TheKeyLogReplaysToTheSameEnd) {
  Pane pane(80, 25, dir_);
  pane.Run(Around(std::string(kMovra) + " --key-log keys.log"));
  ASSERT_TRUE(pane.WaitForProgram()) << pane.Screen();
  ASSERT_TRUE(pane.LeaveWithEsc("rc=")) << pane.Screen();
  ASSERT_NE(pane.Screen().find("rc=0"), std::string::npos) << pane.Screen();
  const std::string keys = ReadFile(dir_ / "keys.log");
  ASSERT_NE(keys.find("press Esc\n"), std::string::npos) << keys;
  const size_t said = keys.find("# the run ended in frame ");
  ASSERT_NE(said, std::string::npos) << keys;
  const long long endFrame = std::stoll(keys.substr(said + 25));
  const std::string replay = std::string(MOVRA_BINARY_DIR "/tools/movrakit") + " replay --dir " +
                             dir_.string() + " --out " + (dir_ / "again").string() + " " +
                             (dir_ / "keys.log").string() + " > " + (dir_ / "again.out").string();
  const int status = std::system(replay.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << keys;
  EXPECT_EQ(ReadFile(dir_ / "again.out"), ">> movra issue number 2\n");
  const std::string final = ReadFile(dir_ / "again" / "final.json");
  EXPECT_NE(final.find("\"frame\":" + std::to_string(endFrame) + ","), std::string::npos)
      << "ended in frame " << endFrame << ": " << final.substr(0, 80);
}

TEST_F(TerminalProgram, SigtermEndsAtOnceAndRestores) {
  Pane pane(80, 25, dir_);
  pane.Run(Around("sh -c 'echo $$ > movra.pid; exec " + std::string(kMovra) + "'"));
  ASSERT_TRUE(pane.WaitForProgram()) << pane.Screen();
  const int pid = std::stoi(ReadFile(dir_ / "movra.pid"));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(pane.WaitForLine("rc=")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("rc=143"), std::string::npos) << pane.Screen();
  ExpectRestored(pane);
  EXPECT_EQ(pane.Screen().find(">> movra"), std::string::npos)
      << "no exit sequence and no closing line after a signal from outside";
}

TEST_F(TerminalProgram, SmallWindowSaysSoAndThePictureReturns) {
  Pane pane(60, 20, dir_);
  pane.Run(Around(kMovra));
  ASSERT_TRUE(pane.WaitForText("at least 80x25")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("60x20"), std::string::npos) << pane.Screen();
  pane.Resize(80, 25);
  ASSERT_TRUE(pane.WaitFor(
      [](const std::string& s) {
        return s.find("at least 80x25") == std::string::npos &&
               s.find_first_not_of(" \n") != std::string::npos;
      },
      5s))
      << "the picture returns: " << pane.Screen();
  ASSERT_TRUE(pane.LeaveWithEsc("rc=")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("rc=0"), std::string::npos) << pane.Screen();
  ExpectRestored(pane);
}

TEST(TerminalProgramOutput, NotATerminalIsRefused) {
  ASSERT_TRUE(fs::exists(kMovra)) << kMovra;
  const fs::path err = fs::temp_directory_path() / ("movra-e2e-err-" + std::to_string(getpid()));
  int status = -1;
  const std::string out =
      Capture(std::string(kMovra) + " 2>" + Quote(err.string()) + " </dev/null", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "") << "nothing is run";
  EXPECT_NE(ReadFile(err).find("standard output is not a terminal"), std::string::npos)
      << ReadFile(err);
  fs::remove(err);
}

}  // namespace
