// The readers' shared command line: where the issue is, the messages for a wrong operand,
// and the note after the program found no issue, with the real program run headless.
#include "cli/reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "shell/program.h"
#include "tests/support/issue_builder.h"
#include "tests/support/testing.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Passes word lists through cli::ParseReaderArgs and checks the returned code and the issue
// location it fills in, then serves a location to a machine and runs shell::ProgramEntry on it.
// The files involved are made in a TempDir belonging to each test. The result of a run goes to
// cli::MissingIssueNote together with the location it ran on, which gives the text shown
// afterwards.
constexpr cli::OptionSpec kScale{"scale", 0, true, 1, 16};
// The options span points at kScale and does not copy it, so kScale must live at least as long as
// this command.
const cli::ReaderCommand kCommand{
    .program = "reader",
    .summary = "Reads an issue in a test.",
    .options = std::span<const cli::OptionSpec>(&kScale, 1),
    .optionsHelp = "      --scale=N     a whole factor\n",
    .keysHelp = "  F11               full screen\n",
    .exitHelp = "",
};

int Parse(std::vector<std::string> words, cli::ReaderArgs& out) {
  // Parsing expects the program name in argv[0], so it goes in front of the words under test.
  words.insert(words.begin(), "reader");
  std::vector<char*> argv;
  // These pointers lead into the strings of words, so the vector must not change from here on; the
  // insertion above has to come first.
  for (std::string& w : words) argv.push_back(w.data());
  return cli::ParseReaderArgs(kCommand, static_cast<int>(argv.size()), argv.data(), out);
}

// Runs the program headless on `issue`, leaving every screen with Esc.
pc::ProgramResult RunReader(const cli::IssueLocation& issue) {
  pc::MachineSettings settings;
  // The settings must hold the issue before the rig is built from them.
  cli::ServeIssue(issue, settings);
  testing_support::Rig rig(settings);
  rig.host.SetFreeRunning(false);
  std::string script;
  // Each round waits until the program wants input and then taps Esc once, which is enough for
  // forty waits in a row.
  for (int i = 0; i < 40; ++i) script += "wait-input\ntap Esc\n";
  rig.host.Load(script);
  return rig.m().Run(shell::ProgramEntry);
}

TEST(ReaderArgs, WhereTheIssueIs) {
  TempDir t;
  const fs::path file = t.path() / "issue-3.dat";
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is used.
  std::ofstream(file) << "x";
  // Opening a FIFO for reading normally blocks until a writer appears, so this operand has to be
  // refused without such an open.
  ASSERT_EQ(mkfifo((t.path() / "pipe").c_str(), 0600), 0);
  cli::ReaderArgs a;
  // A return of -1 means the caller should carry on; other values here are exit codes. Without an
  // operand the issue is looked for in the current directory.
  EXPECT_EQ(Parse({}, a), -1);
  EXPECT_EQ(a.issue.dir, ".");
  EXPECT_TRUE(a.issue.file.empty());
  EXPECT_EQ(Parse({t.path().string(), "--scale=2"}, a), -1);
  EXPECT_EQ(a.issue.dir, t.path());
  EXPECT_EQ(*a.parsed.Value("scale"), "2");
  EXPECT_EQ(Parse({file.string()}, a), -1);
  EXPECT_EQ(a.issue.file, file);
  // For a file operand, dir becomes the folder that holds it.
  EXPECT_EQ(a.issue.dir, t.path());
  EXPECT_EQ(Parse({"--", "-"}, a), cli::kExitFailed) << "'-' names a file that is not there";
  EXPECT_EQ(Parse({(t.path() / "absent").string()}, a), cli::kExitFailed);
  EXPECT_EQ(Parse({(t.path() / "pipe").string()}, a), cli::kExitFailed);
  EXPECT_EQ(Parse({"a", "b"}, a), cli::kExitUsage);
  EXPECT_EQ(Parse({"--frobnicate"}, a), cli::kExitUsage);
  // A wrong command line is told before the issue is looked for.
  const std::string absent = (t.path() / "absent").string();
  // Each row joins a usage error with a path that does not exist. Were the path checked first, the
  // result would be kExitFailed instead of kExitUsage.
  for (const std::vector<std::string>& words : {std::vector<std::string>{"--scale", "0", absent},
                                                {absent, "--scale=17"},
                                                {"--frobnicate", absent},
                                                {absent, absent}}) {
    EXPECT_EQ(Parse(words, a), cli::kExitUsage) << words[0] << " " << words[1];
  }
}

TEST(ReaderArgs, HelpCarriesTheReadersOwnOptionsAndKeys) {
  const std::string help = cli::ReaderHelp(kCommand);
  // "--scale=N" and "F11" come from kCommand's own texts, while the exit statuses and "--version"
  // are not in it and must be added by ReaderHelp.
  for (const char* part : {"Usage: reader [OPTION]... [DIR | FILE]", "--scale=N", "F11",
                           "Exit status:", "255", "128+N", "--version"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(cli::VersionText("reader").rfind("reader 1.", 0), 0u);
}

TEST(ReaderArgs, AFileUnderAnyNameIsReadAsTheIssue) {
  TempDir t;
  const std::vector<uint8_t> bytes =
      testing_support::BuildIssue({{"NEWS", "ed", 0, testing_support::NumberedBody(3)}});
  std::ofstream(t.path() / "issue-3.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  cli::IssueLocation issue{t.path(), t.path() / "issue-3.dat"};
  std::string why;
  EXPECT_TRUE(cli::IssuePresent(issue, why));
  const pc::ProgramResult r = RunReader(issue);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.exitCode, 0);
  // No refused open means the program got its issue although the file is called issue-3.dat, and
  // so the note below must be empty.
  EXPECT_TRUE(r.refusedOpens.empty());
  EXPECT_EQ(cli::MissingIssueNote("reader", issue, r), "");

  // In a folder, the issue is found under any spelling of its name.
  std::filesystem::rename(t.path() / "issue-3.dat", t.path() / "Articles.Dat");
  // An empty file field asks for a search of the folder, and the path returned keeps the spelling
  // found on disk.
  EXPECT_EQ(cli::FindIssueFile({t.path(), {}}, why), t.path() / "Articles.Dat");
}

TEST(ReaderArgs, AFolderWithoutAnIssueGoesTheProgramsWayAndIsExplainedAfter) {
  TempDir t;
  cli::IssueLocation issue{t.path(), {}};
  std::string why;
  EXPECT_FALSE(cli::IssuePresent(issue, why));
  EXPECT_NE(why.find("no ARTICLES.DAT in " + t.path().string()), std::string::npos) << why;
  const pc::ProgramResult r = RunReader(issue);
  ASSERT_TRUE(r.ended);
  // Exit code 0 is also what a successful run gives, so the code alone cannot tell that the issue
  // was missing; the note has to do it.
  EXPECT_EQ(r.exitCode, 0) << "the missing file is a normal end";
  const std::string note = cli::MissingIssueNote("reader", issue, r);
  EXPECT_NE(note.find("reader: no ARTICLES.DAT in " + t.path().string()), std::string::npos)
      << note;
  EXPECT_NE(note.find("reader DIR or reader FILE"), std::string::npos) << note;

  // A pipe under the name is no issue either, and does not hold the reader up.
  ASSERT_EQ(mkfifo((t.path() / "articles.dat").c_str(), 0600), 0);
  // The location is unchanged, but the folder now holds a matching name, so the reason turns from
  // "no ARTICLES.DAT" into one about the file's type.
  EXPECT_FALSE(cli::IssuePresent(issue, why));
  EXPECT_NE(why.find("is not a regular file"), std::string::npos) << why;
  const pc::ProgramResult piped = RunReader(issue);
  EXPECT_NE(cli::MissingIssueNote("reader", issue, piped).find("is not a regular file"),
            std::string::npos);
}

}  // namespace
