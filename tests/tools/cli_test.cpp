// The command line of movrakit and of every subcommand, through the real binary: --help on
// every level, --version, the GNU forms (--name=value, -oFILE, abbreviations, options after
// operands, -- before an operand that starts with a dash), - for standard output wherever one
// file is written (and never onto a terminal), and the three exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/font.h"
#include "tests/support/issue_builder.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

// The folder macro has to be a string literal, because it is joined to the path by literal
// concatenation before the std::string is built.
const std::string kMovrakit = MOVRA_BINARY_DIR "/tools/movrakit";

using testing_support::Ran;
using testing_support::ShellQuote;
using testing_support::Slurp;

// Gives each test a fresh folder of inputs to run movrakit in, so a file one test writes, such as
// A.DAT or news.bin, is never found by another. SetUp builds an issue of two entries, entry 0
// "NEWS" and entry 1 "An article"; the --entry and --title arguments below rely on that order and
// on those titles.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::WriteIssue(dir_.path(),
                                {{"NEWS", "vok", 0, testing_support::NumberedBody(3)},
                                 {"An article", "qx", 1, testing_support::NumberedBody(2)}});
    // A name that starts with a dash would be read as options unless -- comes before it. The copy
    // needs the ARTICLES.DAT that WriteIssue has just written.
    fs::copy_file(dir_.path() / "ARTICLES.DAT", dir_.path() / "-dash.dat");
    std::ofstream(dir_.path() / "news.txt") << "|15News|07 of the day\n";
    // The stream is a temporary, closed and flushed at the end of the statement, so the copy made
    // next finds the whole manifest.
    std::ofstream(dir_.path() / "issue.toml")
        << "[[entry]]\ntitle = \"NEWS\"\nkind = \"news\"\nsource = \"news.txt\"\n";
    fs::copy_file(dir_.path() / "issue.toml", dir_.path() / "-dash.toml");
    // The intro, the main menu and the end scroller left with Esc, and the program's end.
    std::ofstream(dir_.path() / "tour.keys")
        << "wait-input\ntap Esc\nwait-input\ntap Esc\nwait-input\ntap Esc\nwait-input\n";
  }
  // Runs `movrakit ARGS` in the test's folder, standard input from `input` when given.
  Ran Run(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    // With /dev/null as the default, a command that reads standard input meets its end at once
    // instead of waiting. `input` is the path of a file, not the text to feed in.
    return testing_support::RunIn(dir_.path(), scratch_.path(), kMovrakit, args, input);
  }
  std::string File(const std::string& name) const { return Slurp(dir_.path() / name); }

  testing_support::TempDir dir_;
  testing_support::TempDir scratch_;
};

// The help test walks this list, so a command missing here has neither its line in the main help
// nor its own --help checked.
constexpr const char* kCommands[] = {"pack",   "list",   "check", "extract",
                                     "render", "record", "replay"};

bool HaveFont() {
  return fs::exists(render::kDefaultFontPath);
}

TEST_F(Cli, HelpOnEveryLevelAndTheVersion) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}}) {
    const Ran r = Run(args);
    EXPECT_EQ(r.exit, 0);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The same idiom serves the other prefix checks in these tests.
    EXPECT_EQ(r.out.rfind("Usage: movrakit COMMAND", 0), 0u) << r.out;
    for (const char* c : kCommands) {
      // The newline and two blanks before the name and the blank after it tie the match to a line
      // of the command list: "pack" in running text, or as the start of a longer word, does not
      // count.
      EXPECT_NE(r.out.find("\n  " + std::string(c) + " "), std::string::npos) << c;
    }
    EXPECT_NE(r.out.find("Exit status:\n  0"), std::string::npos);
  }
  for (const char* v : {"--version", "-V", "--vers"}) {
    const Ran r = Run({v});
    EXPECT_EQ(r.exit, 0);
    // Only the major number is fixed, so a new minor version passes.
    EXPECT_EQ(r.out.rfind("movrakit 1.", 0), 0u) << r.out;
  }
  for (const char* c : kCommands) {
    SCOPED_TRACE(c);
    const Ran help = Run({c, "--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_EQ(help.out.rfind("Usage: movrakit " + std::string(c) + " [OPTION]...", 0), 0u)
        << help.out;
    EXPECT_NE(help.out.find("\nOptions:\n"), std::string::npos);
    EXPECT_NE(help.out.find("  -h, --help            show this help and exit\n"),
              std::string::npos);
    // replay has its own wording for status 0, the end of the program it ran. The std::string
    // makes == compare the text; two plain char pointers would compare addresses.
    EXPECT_NE(help.out.find(c == std::string("replay")
                                ? "\nExit status:\n  0    the program ended normally"
                                : "\nExit status:\n  0  the job was done\n  1  "),
              std::string::npos);
    EXPECT_NE(help.out.find("the command line was wrong (the message says how)\n"),
              std::string::npos);
    EXPECT_EQ(Run({c, "-h"}).out, help.out);
    // Help wins over the operand, though no file of that name exists.
    EXPECT_EQ(Run({c, "some-operand", "--hel"}).out, help.out) << "anywhere, abbreviated";
  }
}

TEST_F(Cli, UsageErrorsExitWithTwoAndPointToHelp) {
  struct Case {
    std::vector<std::string> args;
    // The start of the message only: a row without a closing newline, such as "--fps needs",
    // leaves the rest of the wording free.
    std::string err;
  };
  const Case cases[] = {
      {{}, "movrakit: name a command\nTry 'movrakit --help' for more information.\n"},
      {{"frobnicate"},
       "movrakit: 'frobnicate' is not a command\nTry 'movrakit --help' for more information.\n"},
      {{"--bogus", "pack"}, "movrakit: unrecognized option '--bogus'\n"},
      {{"pack", "issue.toml"}, "movrakit pack: name the file to write with -o FILE\n"},
      {{"pack", "-o"}, "movrakit pack: option requires an argument -- 'o'\n"},
      {{"pack", "a.toml", "b.toml", "-o", "x"}, "movrakit pack: one manifest at a time"},
      {{"list"}, "movrakit list: name the data file\n"},
      {{"list", "--json=yes", "ARTICLES.DAT"},
       "movrakit list: option '--json' doesn't allow an argument\n"},
      {{"check", "--strict", "--loose", "ARTICLES.DAT"},
       "movrakit check: unrecognized option '--loose'\n"},
      {{"extract", "ARTICLES.DAT"}, "movrakit extract: name one entry"},
      {{"render", "ARTICLES.DAT", "--entry=0"}, "movrakit render: name the picture to write"},
      {{"record"}, "movrakit record: name the key script to record\n"},
      {{"replay", "a.keys", "issue", "more"}, "movrakit replay: give one key script and at most"},
      {{"replay", "--dir=.", "a.keys", "nothere"}, "movrakit replay: name the issue once"},
      // A wrong command line is told before the issue is looked for.
      {{"replay", "--heap=lots", "tour.keys", "nothere"}, "movrakit replay: --heap needs a number"},
      {{"record", "a.keys", "nothere", "-o", "x.gif", "--fps=0"}, "movrakit record: --fps needs"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Ran r = Run(c.args);
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Try 'movrakit"), std::string::npos) << r.err;
    // Errors must stay off standard output, where a pipe would take them for the data.
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Cli, TheGnuFormsOnEverySubcommand) {
  // ASSERT macros return without a value, which a lambda returning a string does not allow; hence
  // EXPECT inside and the ASSERT on the result after it.
  const std::string packed = [&] {
    EXPECT_EQ(Run({"pack", "issue.toml", "-o", "A.DAT"}).exit, 0);
    return File("A.DAT");
  }();
  ASSERT_FALSE(packed.empty());
  struct Case {
    std::vector<std::string> args;
    std::string file;  // where the output went ("-": standard output)
    std::string expected;
  };
  const std::string png = "\x89PNG\r\n\x1A\n";
  // An empty `expected` asks only for some output. The pack rows must all give the bytes of the
  // first packing, however the options are spelled. The rows run in order in one folder, and the
  // news.bin left by the --title row is read again after the loop.
  const std::vector<Case> cases = {
      {{"pack", "--output=B.DAT", "issue.toml"}, "B.DAT", packed},
      {{"pack", "-oC.DAT", "issue.toml"}, "C.DAT", packed},
      {{"pack", "issue.toml", "--out", "D.DAT"}, "D.DAT", packed},
      {{"pack", "-o", "E.DAT", "--", "-dash.toml"}, "E.DAT", packed},
      {{"pack", "issue.toml", "-o", "-"}, "-", packed},
      {{"list", "--js", "--", "-dash.dat"}, "-", ""},
      {{"check", "--", "-dash.dat"}, "-", ""},
      {{"extract", "--entry=0", "ARTICLES.DAT", "-o", "-"}, "-", ""},
      {{"extract", "ARTICLES.DAT", "--title=news", "-onews.bin"}, "news.bin", ""},
      {{"extract", "ARTICLES.DAT", "--entry", "1", "--format=txt"}, "-", ""},
      {{"replay", "--dir=.", "--out=dumps", "--", "tour.keys"}, "-", ">> movra issue number 2\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Ran r = Run(c.args);
    EXPECT_EQ(r.exit, 0) << r.err;
    const std::string got = c.file == "-" ? r.out : File(c.file);
    if (!c.expected.empty()) {
      EXPECT_EQ(got, c.expected);
    } else {
      EXPECT_FALSE(got.empty());
    }
  }
  // This also shows that --title=news found entry 0, whose title is "NEWS", so the case of the
  // letters does not matter.
  EXPECT_EQ(Run({"extract", "--entry=0", "ARTICLES.DAT", "-o", "-"}).out, File("news.bin"))
      << "the same body to standard output as to a file";
  EXPECT_NE(Run({"list", "--json", "--", "-dash.dat"}).out.find("\"title\": \"An article\""),
            std::string::npos);
  // The "-" operand stands for the script, and Run's second argument puts tour.keys on standard
  // input.
  EXPECT_EQ(
      Run({"replay", "--dir=.", "--out=dumps", "-"}, (dir_.path() / "tour.keys").string()).out,
      ">> movra issue number 2\n")
      << "the script from standard input";
}

TEST_F(Cli, PicturesToStandardOutput) {
  if (!HaveFont()) GTEST_SKIP() << "no console font (console-data)";
  const Ran image = Run({"render", "--image=IntroImage", "-o", "-"});
  ASSERT_EQ(image.exit, 0) << image.err;
  ASSERT_EQ(Run({"render", "-oI.png", "--im", "IntroImage"}).exit, 0);
  // Equal bytes from two separate runs mean that the PNG may hold nothing that changes from run to
  // run, such as a time stamp.
  EXPECT_EQ(image.out, File("I.png"));
  EXPECT_EQ(image.out.substr(0, 8), "\x89PNG\r\n\x1A\n");
  const Ran entry = Run({"render", "ARTICLES.DAT", "--entry=1", "--dots=8", "-o", "-"});
  EXPECT_EQ(entry.exit, 0) << entry.err;
  EXPECT_EQ(entry.out.substr(0, 8), "\x89PNG\r\n\x1A\n");

  const Ran gif = Run({"record", "--dir=.", "tour.keys", "-o", "-", "--fps=70"});
  ASSERT_EQ(gif.exit, 0) << gif.err;
  // The report goes to standard error, which leaves standard output to the GIF alone.
  EXPECT_EQ(gif.err.rfind("movrakit record: wrote standard output: ", 0), 0u) << gif.err;
  ASSERT_EQ(Run({"record", "--dir=.", "tour.keys", "-oR.gif", "--fps", "70"}).exit, 0);
  EXPECT_EQ(gif.out, File("R.gif"));
  EXPECT_EQ(gif.out.substr(0, 6), "GIF89a");
}

TEST_F(Cli, BinaryOutputNeverGoesOntoATerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  // The first command asks for standard output with -o -, the second names no output and so falls
  // back to it; both must be refused.
  for (const std::string& command :
       {std::string("pack issue.toml -o -"), std::string("extract ARTICLES.DAT --entry 0")}) {
    SCOPED_TRACE(command);
    // script(1) gives the command a terminal of its own and records what reached it.
    const std::string shell = "cd " + ShellQuote(dir_.path().string()) + " && script -qec " +
                              ShellQuote(ShellQuote(kMovrakit) + " " + command) + " " +
                              ShellQuote((scratch_.path() / "typescript").string()) + " >/dev/null";
    const int status = std::system(shell.c_str());
    // script's -e hands on the status of the command it ran. Status 1 is a job that failed, not
    // the 2 of a wrong command line; -1 stands for a shell that did not exit by itself.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    // Without -a, script starts the typescript afresh, so this holds the current command's output
    // only.
    const std::string seen = Slurp(scratch_.path() / "typescript");
    EXPECT_NE(seen.find("standard output is a terminal; write to a file, or send - through a "
                        "pipe"),
              std::string::npos)
        << seen;
    EXPECT_EQ(seen.find("line 1"), std::string::npos) << "no body reached the terminal";
  }
}

}  // namespace
