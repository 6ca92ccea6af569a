// Which file is the issue where a folder holds two spellings of ARTICLES.DAT: the run time, the
// readers' check, replay and record (through a folder operand and through --dir) and publish
// all take the same one, the exact name first and otherwise the first spelling in byte order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/reader.h"
#include "console/pc/runtime.h"
#include "render/font.h"
#include "tests/support/issue_builder.h"
#include "tests/support/run.h"
#include "tools/publish.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Ran;
using testing_support::Slurp;

const std::string kMovrakit = MOVRA_BINARY_DIR "/tools/movrakit";

// The start of a directory entry with nothing after it: the program's read of the entry
// fails, and it ends on run-time error 100 where an intact issue would wait for a key.
const std::string kCutShort = "\x54\x31\x91\xEB\x94\x88\xA3\x35\x56\x00";
constexpr int kCutShortExit = 100;
constexpr int kScriptRanOut = 124;

TEST(IssueLookup, EveryCommandTakesTheSameOfTwoSpellings) {
  struct Case {
    const char* names[2];
    int chosen;  // which of the two the rule takes
  };
  const Case cases[] = {
      {{"ARTICLES.DAT", "articles.dat"}, 0},  // the exact name
      {{"articles.dat", "ARTICLES.DAT"}, 1},
      {{"articles.dat", "Articles.dat"}, 1},  // otherwise the first in byte order
      {{"Articles.dat", "articles.dat"}, 0},
      {{"ARTICLES.dat", "ARTICLES.DAt"}, 1},
  };
  testing_support::TempDir scratch;
  const fs::path page = scratch.path() / "page";
  fs::create_directories(page);
  for (const char* file : tools::PublishedPageFiles()) {
    std::ofstream(page / file) << file;
  }
  std::ofstream(scratch.path() / "one.keys") << "wait-input\n";
  const std::string intact = Slurp([&] {
    testing_support::WriteIssue(scratch.path(), {{"NEWS", "ed", 0, {}}});
    return scratch.path() / "ARTICLES.DAT";
  }());
  const bool haveFont = fs::exists(render::kDefaultFontPath);

  for (const Case& c : cases) {
    // Each spelling holds the cut-short file once, so that a command taking the wrong one
    // is seen whichever the rule takes.
    for (int cutShort = 0; cutShort < 2; ++cutShort) {
      SCOPED_TRACE(std::string(c.names[0]) + " and " + c.names[1] + ", the cut-short one " +
                   c.names[cutShort]);
      testing_support::TempDir t;
      const fs::path issue = t.path() / "issue";
      fs::create_directories(issue);
      for (int i = 0; i < 2; ++i) {
        std::ofstream(issue / c.names[i], std::ios::binary) << (i == cutShort ? kCutShort : intact);
      }
      const fs::path expected = issue / c.names[c.chosen];
      const bool takesCutShort = c.chosen == cutShort;

      EXPECT_EQ(pc::HostFileFor(issue, cli::kIssueFileName), expected) << "the run time";
      std::string why;
      EXPECT_EQ(cli::FindIssueFile({issue, {}}, why), expected) << "the readers: " << why;

      const auto run = [&](std::vector<std::string> args) {
        return testing_support::RunIn(t.path(), scratch.path(), kMovrakit, args);
      };
      const int programExit = takesCutShort ? kCutShortExit : kScriptRanOut;
      const fs::path keys = scratch.path() / "one.keys";
      const Ran byOperand = run({"replay", "--out", "out", keys.string(), issue.string()});
      EXPECT_EQ(byOperand.exit, programExit) << "replay SCRIPT DIR: " << byOperand.err;
      const Ran byDir = run({"replay", "--out", "out", "--dir", issue.string(), keys.string()});
      EXPECT_EQ(byDir.exit, programExit) << "replay --dir: " << byDir.err;
      if (haveFont) {
        const Ran recorded = run({"record", keys.string(), issue.string(), "-o", "r.gif"});
        EXPECT_EQ(recorded.exit, 0) << recorded.err;
        EXPECT_EQ(
            recorded.err.find("exit status " + std::to_string(kCutShortExit)) != std::string::npos,
            takesCutShort)
            << "record SCRIPT DIR: " << recorded.err;
      }
      const Ran published =
          run({"publish", issue.string(), "-o", "site", "--force", "--page", page.string()});
      ASSERT_EQ(published.exit, 0) << published.err;
      EXPECT_EQ(Slurp(t.path() / "site" / "ARTICLES.DAT"), Slurp(expected)) << "publish";
    }
  }
  if (!haveFont) GTEST_SKIP() << "record left out: no console font at " << render::kDefaultFontPath;
}

}  // namespace
