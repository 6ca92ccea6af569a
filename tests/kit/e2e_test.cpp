// The movrakit command as an issue maker runs it: pack, list, check and extract on real files,
// exit codes, messages, text from files shown with its controls made visible, no output left
// behind by a failed or interrupted pack, and the reason a write failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "tests/kit/helpers.h"
#include "tests/support/run.h"

// Runs the built movrakit as a separate process and judges it by its exit status, its captured
// output and the files it leaves. Each test writes its inputs into the Kit fixture's folder and
// then runs the command there, so relative names in arguments, manifests and messages all mean
// that folder. Later steps read files that earlier steps made, which is why a pack that must
// succeed is checked with ASSERT before anything uses its output. Most checks go through Run; the
// peak memory and interruption tests start the process themselves, because they need its resource
// usage or its process id while it is still running.
extern char** environ;

// Whether movrakit, built as this test is, runs under AddressSanitizer, whose shadow memory
// and quarantine of freed blocks make its peak memory say nothing of the program's own.
#if defined(__SANITIZE_ADDRESS__)
#define MOVRA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own: a preprocessor that lacks __has_feature could not
// parse the call if it shared a condition with the defined() check.
#define MOVRA_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Adjacent literals are joined at compile time, so the build has to define MOVRA_BINARY_DIR as a
// quoted string.
const std::string kMovrakit = MOVRA_BINARY_DIR "/tools/movrakit";

using testing_support::Ran;
using testing_support::ShellQuote;

// GoogleTest builds a new fixture for each test, so no test sees another's files. Captured output
// goes to a second folder, which keeps it out of the listing that Hidden makes and away from the
// names a test gives its own files.
class Kit : public ::testing::Test {
 protected:
  // Runs movrakit in the test's folder.
  Ran Run(const std::vector<std::string>& args) {
    return testing_support::RunIn(dir_.path(), scratch_.path(), kMovrakit, args);
  }
  fs::path Path(const std::string& name) const { return dir_.path() / name; }
  std::string P(const std::string& name) const { return Path(name).string(); }
  // The names in the test's folder that start with a dot: the hidden temporary files.
  std::vector<std::string> Hidden() const {
    // Returns the names rather than a yes or no, so that a failed comparison with an empty list
    // prints which files were left behind.
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(dir_.path())) {
      const std::string name = f.path().filename().string();
      // directory_iterator skips "." and "..", so a leading dot here means a real file or folder.
      if (name[0] == '.') names.push_back(name);
    }
    return names;
  }

  testing_support::TempDir dir_;
  testing_support::TempDir scratch_;  // the command's captured output
};

fs::path Art(const std::string& name) {
  return fs::path(MOVRA_SHARED_DIR) / "art" / name;
}

TEST_F(Kit, PackListExtractAllPackGivesTheSameBytes) {
  for (const char* name : {"bs-alove.ans", "n-silove.ans", "bs-alove.bin", "NAUWH-VN.ANS"}) {
    // GTEST_SKIP returns from the test body, so a checkout without the shared art skips the round
    // trip instead of failing it.
    if (!fs::exists(Art(name))) GTEST_SKIP() << "shared art missing: " << Art(name);
    fs::copy_file(Art(name), Path(name));
  }
  kit_test::WriteFile(
      Path("news.txt"),
      "|11movra|07 issue two is out. This paragraph is long enough to be wrapped at "
      "the eightieth column by the packer, which breaks it at a blank.\n\n|15Caf\xC3\xA9 "
      "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93 || |#1Eblue\n");
  kit_test::WriteFile(
      Path("issue.toml"),
      "[issue]\nwrap = true\n"
      "[[entry]]\ntitle = \"NEWS\"\nauthor = \"vok & qx\"\nkind = \"news\"\n"
      "source = \"news.txt\"\n"
      "[[entry]]\ntitle = \"burps \xE2\x96\x91\"\nauthor = \"\\\"the\\\" \\\\ crew\"\n"
      "kind = \"review\"\nsource = \"bs-alove.ans\"\n"
      "[[entry]]\ntitle = \"#1\"\nkind = \"picture\"\nsource = \"bs-alove.bin\"\n"
      "[[entry]]\ntitle = \"#1 LOGO\"\nkind = 4\nsource = \"n-silove.ans\"\n"
      "[[entry]]\ntitle = \"saved\"\nkind = 200\nsource = \"NAUWH-VN.ANS\"\n");
  const Ran pack = Run({"pack", "issue.toml", "-o", "ARTICLES.DAT"});
  ASSERT_EQ(pack.exit, 0) << pack.err;
  const Bytes first = kit_test::ReadFile(Path("ARTICLES.DAT"));
  // The whole of stderr is compared, so an unexpected warning fails here too. The byte count comes
  // from the file on disk, which ties the message to what was really written.
  EXPECT_EQ(pack.err, "movrakit pack: wrote ARTICLES.DAT: 5 entries, " +
                          std::to_string(first.size()) + " bytes, 0 warnings\n");

  const Ran table = Run({"list", "ARTICLES.DAT"});
  EXPECT_EQ(table.exit, 0);
  EXPECT_NE(table.out.find("review   burps \xE2\x96\x91"), std::string::npos) << table.out;
  const Ran json = Run({"list", "ARTICLES.DAT", "--json"});
  // Index 3 is the fourth entry, counting from 0; its kind was written as the number 4 and comes
  // back with the name logo as well. The match stops before the offset's value, which depends on
  // the sizes of the bodies.
  EXPECT_NE(json.out.find("{\"index\": 3, \"kind\": 4, \"kindName\": \"logo\", \"title\": \"#1 "
                          "LOGO\", \"author\": \"\", \"offset\": "),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"author\": \"\\\"the\\\" \\\\ crew\""), std::string::npos) << json.out;

  const Ran all = Run({"extract", "ARTICLES.DAT", "--all", "-o", "out"});
  ASSERT_EQ(all.exit, 0) << all.err;
  EXPECT_EQ(all.err, "");
  // A body's file name is its index in three digits and a form of its title: entry 1, "burps" with
  // a shade character after it, becomes 001-burps.
  EXPECT_TRUE(fs::exists(Path("out") / "001-burps.bin"));
  ASSERT_EQ(Run({"pack", "out/issue.toml", "-o", "again.dat"}).exit, 0);
  // Equal bytes show that titles, authors, kinds, order and bodies all survived extraction,
  // including the kind 200 and the author that needs escaping.
  EXPECT_EQ(kit_test::ReadFile(Path("again.dat")), first);
}

// NEWS, two articles, one review and one picture: the reader shows all of it, and check says
// so, with a warning for each countdown that lacks places.
TEST_F(Kit, ASmallIssuePassesCheckWithWarningsAndFailsItStrictly) {
  kit_test::WriteFile(Path("news.txt"), "|15News|07 of the day\n");
  kit_test::WriteFile(Path("one.txt"), "The first article.\n");
  kit_test::WriteFile(Path("two.txt"), "The second article, || with a bar.\n");
  kit_test::WriteFile(Path("review.txt"), "|#1EA review in yellow on blue.\n");
  kit_test::WriteFile(Path("pic.bin"), testing_support::NumberedBody(25));
  kit_test::WriteFile(Path("issue.toml"),
                      "[[entry]]\ntitle = \"NEWS\"\nkind = \"news\"\nsource = \"news.txt\"\n"
                      "[[entry]]\ntitle = \"One\"\nauthor = \"vok\"\nkind = \"article\"\n"
                      "source = \"one.txt\"\n"
                      "[[entry]]\ntitle = \"Two\"\nauthor = \"qx\"\nkind = \"article\"\n"
                      "source = \"two.txt\"\n"
                      "[[entry]]\ntitle = \"A demo\"\nkind = \"review\"\nsource = \"review.txt\"\n"
                      "[[entry]]\ntitle = \"#1\"\nkind = \"picture\"\nsource = \"pic.bin\"\n");
  const Ran pack = Run({"pack", "issue.toml", "-o", "ARTICLES.DAT"});
  ASSERT_EQ(pack.exit, 0) << pack.err;
  EXPECT_NE(pack.err.find(": 5 entries, "), std::string::npos) << pack.err;

  const Ran check = Run({"check", "ARTICLES.DAT"});
  EXPECT_EQ(check.exit, 0) << check.out;
  // Missing places are gathered into one warning for each countdown. The issue has "#1", so the
  // picture warning names the nine from "#2" to "#10"; it has no logo at all, so the other names
  // all ten. That makes 2 warnings, not 19.
  EXPECT_EQ(check.out,
            "warning: the picture countdown has no entry titled \"#2\", \"#3\", \"#4\", \"#5\", "
            "\"#6\", \"#7\", \"#8\", \"#9\" or \"#10\": the reader shows those places and opens "
            "nothing when one is chosen\n"
            "warning: the logo countdown has no entry titled \"#1 LOGO\", \"#2 LOGO\", \"#3 "
            "LOGO\", \"#4 LOGO\", \"#5 LOGO\", \"#6 LOGO\", \"#7 LOGO\", \"#8 LOGO\", \"#9 LOGO\" "
            "or \"#10 LOGO\": the reader shows those places and opens nothing when one is chosen\n"
            "0 errors, 2 warnings\n");
  const Ran strict = Run({"check", "--strict", "ARTICLES.DAT"});
  EXPECT_EQ(strict.exit, 1);
  // Strict changes only the exit status: the findings stay worded and counted as warnings.
  EXPECT_EQ(strict.out, check.out);
}

// A text pasted from a word processor packs: pack shows the warning for its typographic
// punctuation at its FILE:LINE:COLUMN and counts it, and the packed file is the one the plain
// text makes, so check (strict or not) says of it what it says of that one.
TEST_F(Kit, TypographicPunctuationIsAPackWarningAndNothingForCheck) {
  kit_test::WriteFile(Path("news.txt"), "It\xE2\x80\x99s out \xE2\x80\x94 read it\n");
  kit_test::WriteFile(Path("issue.toml"),
                      "[[entry]]\ntitle = \"NEWS\"\nkind = \"news\"\nsource = \"news.txt\"\n");
  const Ran pack = Run({"pack", "issue.toml", "-o", "ARTICLES.DAT"});
  ASSERT_EQ(pack.exit, 0) << pack.err;
  // rfind with position 0 can match only at the start, so this warning must be the first thing
  // printed. The quote is column 3 because "I" and "t" take columns 1 and 2.
  EXPECT_EQ(pack.err.rfind("news.txt:1:3: warning: entry 0 \"NEWS\": U+2019 (right single "
                           "quote) became ', U+2014 (em dash) became --\n",
                           0),
            0u)
      << pack.err;
  EXPECT_NE(pack.err.find(": 1 entry, "), std::string::npos) << pack.err;
  // Two different characters were replaced, yet the count is 1, since both are reported in the
  // single warning for the entry.
  EXPECT_NE(pack.err.find(" bytes, 1 warning\n"), std::string::npos) << pack.err;
  // The same text written plainly packs to the same bytes, which check finds the same in.
  kit_test::WriteFile(Path("plain.txt"), "It's out -- read it\n");
  kit_test::WriteFile(Path("plain.toml"),
                      "[[entry]]\ntitle = \"NEWS\"\nkind = \"news\"\nsource = \"plain.txt\"\n");
  ASSERT_EQ(Run({"pack", "plain.toml", "-o", "plain.dat"}).exit, 0);
  EXPECT_EQ(kit_test::ReadFile(Path("ARTICLES.DAT")), kit_test::ReadFile(Path("plain.dat")));
  // The "--" gives the second pass a command of the same shape without the strict flag.
  for (const char* strict : {"--strict", "--"}) {
    const Ran mapped = Run({"check", strict, "ARTICLES.DAT"});
    const Ran plain = Run({"check", strict, "plain.dat"});
    // The two runs are compared with each other and not with a fixed status, because this
    // NEWS-only issue can have findings of its own that have nothing to do with punctuation.
    EXPECT_EQ(mapped.exit, plain.exit) << strict;
    EXPECT_EQ(mapped.out, plain.out) << strict;
  }
}

TEST_F(Kit, AFailedPackWritesNothingAndLeavesTheOldFile) {
  kit_test::WriteFile(Path("ok.txt"), "fine\n");
  // An output file that already exists, with contents no pack would produce, so that any overwrite
  // by a failing run shows.
  kit_test::WriteFile(Path("ARTICLES.DAT"), std::string("old issue"));
  // Each manifest holds exactly one mistake, to match the "1 error" expected below: an unreadable
  // source, a title character that is refused, an author that is too long, and no entries. In the
  // first, the source key is on the manifest's fourth line, hence issue.toml:4.
  struct Case {
    std::string manifest;
    std::string message;
  } cases[] = {
      {"[[entry]]\ntitle = \"NEWS\"\nkind = 0\nsource = \"missing.txt\"\n",
       "issue.toml:4: error: entry 0 \"NEWS\": source: cannot read missing.txt: No such file"},
      {"[[entry]]\ntitle = \"\xE2\x82\xAC\"\nkind = 0\nsource = \"ok.txt\"\n",
       "entry 0 \"\xE2\x82\xAC\": title: character 1 (U+20AC"},
      {"[[entry]]\ntitle = \"x\"\nkind = 0\nsource = \"ok.txt\"\nauthor = \"" +
           std::string(35, 'a') + "\"\n",
       "author: \"" + std::string(35, 'a') + "\" is 35 bytes"},
      {"[issue]\nwrap = false\n", "issue.toml: error: the manifest lists no entries"},
  };
  for (const Case& c : cases) {
    kit_test::WriteFile(Path("issue.toml"), c.manifest);
    const Ran r = Run({"pack", "issue.toml", "-o", "ARTICLES.DAT"});
    EXPECT_EQ(r.exit, 1) << c.manifest;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("movrakit pack: 1 error; nothing written"), std::string::npos) << r.err;
    // The run above aims at a file that exists and this one at a name that does not, so both
    // overwriting and creating are ruled out.
    EXPECT_EQ(Run({"pack", "issue.toml", "-o", "NEW.DAT"}).exit, 1);
    EXPECT_FALSE(fs::exists(Path("NEW.DAT")));
  }
  // Checked after the loop, so the old contents must have outlived all four failures.
  EXPECT_EQ(kit_test::ReadFile(Path("ARTICLES.DAT")),
            Bytes({'o', 'l', 'd', ' ', 'i', 's', 's', 'u', 'e'}));
  EXPECT_EQ(Hidden(), std::vector<std::string>{});
}

TEST_F(Kit, CheckSaysWhatItFoundAndExitsWithOneForAnError) {
  auto entries = kit_test::CompleteIssue();
  testing_support::WriteIssue(dir_.path(), entries);
  Ran r = Run({"check", "ARTICLES.DAT"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, "no findings\n");

  // One character over the limit of 15, the smallest excess that draws the warning.
  entries[3].title = std::string(16, 'r');  // a review title over the box's border
  testing_support::WriteIssue(dir_.path(), entries);
  r = Run({"check", "ARTICLES.DAT"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out,
            "warning: entry 3 \"rrrrrrrrrrrrrrrr\": title: 16 characters cross the review box's "
            "border (15 fit): the reader draws them over it\n"
            "0 errors, 1 warning\n");

  // The issue now has no NEWS entry, which is an error and makes the status 1 even without
  // --strict. The long review title is still in place, so its warning is among the two counted
  // below.
  entries[0].title = "news!";
  testing_support::WriteIssue(dir_.path(), entries);
  r = Run({"check", "ARTICLES.DAT"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.out.find("error: no entry is titled \"NEWS\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 error, 2 warnings\n"), std::string::npos) << r.out;

  r = Run({"check", "nothing-here.dat"});
  EXPECT_EQ(r.exit, 1);
  // A file that cannot be read is reported on stderr, whereas findings about a file go to stdout.
  EXPECT_NE(r.err.find("movrakit check: cannot read nothing-here.dat: No such file"),
            std::string::npos)
      << r.err;
}

TEST_F(Kit, ExtractOneBodyOrSayWhyNot) {
  Bytes tabbed = testing_support::NumberedBody(2);
  // A cell takes two bytes, so byte 4 begins the third cell of the first row. The tab there is
  // what ANSI output refuses and a raw copy keeps.
  tabbed[4] = '\t';
  testing_support::WriteIssue(
      dir_.path(), {{"NEWS", "", 0, testing_support::NumberedBody(2)}, {"tabs", "", 1, tabbed}});
  Ran r = Run({"extract", "ARTICLES.DAT", "--title", "news", "--format", "txt"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, "line 1" + std::string(74, '.') + "\nline 2" + std::string(74, '.') + "\n");

  // With no --format, the output name's extension decides: .ans asks for ANSI and fails on the
  // tab, while .bin below gives the body's bytes unchanged.
  r = Run({"extract", "ARTICLES.DAT", "--entry", "1", "-o", "tabs.ans"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("entry 1 \"tabs\": cannot be written as ANSI"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("tabs.ans")));
  ASSERT_EQ(Run({"extract", "ARTICLES.DAT", "--entry", "1", "-o", "tabs.bin"}).exit, 0);
  EXPECT_EQ(kit_test::ReadFile(Path("tabs.bin")), tabbed);

  // Status 1 means the command was understood but the file has no such entry; status 2 means the
  // command line itself is wrong. "1x" belongs to the second kind because the whole argument has
  // to be a number, not just its start.
  const struct {
    std::vector<std::string> args;
    int exit;
    std::string message;
  } failures[] = {
      {{"--entry", "2"}, 1, "no entry 2: the file has 2 (0 to 1)"},
      {{"--title", "gone"}, 1, "no entry is titled \"gone\""},
      {{"--entry", "1x"}, 2, "--entry needs an entry number from 0 to 254, not '1x'"},
      {{"--entry", "0", "--format", "gif"}, 2, "unknown format 'gif'"},
      {{}, 2, "name one entry with --entry N or --title T"},
      {{"--all"}, 2, "--all needs a folder to write to: -o DIR"},
      {{"--all", "-o", "-"}, 2, "--all needs a folder"},
  };
  for (const auto& f : failures) {
    std::vector<std::string> args = {"extract", "ARTICLES.DAT"};
    args.insert(args.end(), f.args.begin(), f.args.end());
    r = Run(args);
    EXPECT_EQ(r.exit, f.exit) << f.message;
    EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
  }
}

TEST_F(Kit, ExtractAllTakesWhatTheReaderLoads) {
  Bytes file = testing_support::BuildIssue({{"NEWS", "", 0, testing_support::NumberedBody(2)}});
  // The body starts at 84 and is 320 bytes long, so it needs a file of 404 bytes; cutting 100 off
  // the end leaves the directory intact and the body short.
  file.resize(file.size() - 100);
  kit_test::WriteFile(Path("ARTICLES.DAT"), file);
  const Ran r = Run({"extract", "ARTICLES.DAT", "--all", "-o", "out"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("entry 0 \"NEWS\": its body (offset 84, 320 bytes) runs past the end"),
            std::string::npos)
      << r.err;
  // No manifest may appear, since one would describe an issue that was not fully extracted.
  EXPECT_FALSE(fs::exists(Path("out") / "issue.toml"));

  // A body of no bytes is read from nowhere: the reader shows it empty wherever it points.
  file = testing_support::BuildIssue({{"NEWS", "", 0, {}}});
  // These two bytes lie before offset 84, where the bodies begin, and are part of the entry's
  // stored offset. Changing them sends the offset elsewhere while the length stays 0.
  file[76] = 0xFF;
  file[77] = 0xFF;
  kit_test::WriteFile(Path("ARTICLES.DAT"), file);
  const Ran empty = Run({"extract", "ARTICLES.DAT", "--all", "-o", "out"});
  EXPECT_EQ(empty.exit, 0) << empty.err;
  EXPECT_EQ(kit_test::ReadFile(Path("out") / "000-news.bin"), Bytes{});
}

// extract --all reads one body at a time and compares the repacked file as it is laid out, so
// on the largest issue there is its peak memory stays below twice the file's size, with room
// for the program itself; holding every body and a repacked copy took over four times it.
TEST_F(Kit, ExtractAllOfTheLargestIssueHoldsLessThanTwiceItsSize) {
#ifdef MOVRA_ADDRESS_SANITIZER
  GTEST_SKIP() << "peak memory is not the program's own under AddressSanitizer";
#endif
  constexpr long long kProgramAllowance = 8 << 20;  // the program, its libraries and stacks
  // 255 bodies of 65,440 bytes, each of its own rows, some 16.7 MB.
  std::string manifest;
  for (int i = 0; i < 255; ++i) {
    const std::string name = "b" + std::to_string(i) + ".bin";
    // The second argument gives each body different contents, so no two are alike; i reaches 254
    // at most and fits in a uint8_t. The 409 rows of 160 bytes make 65,440.
    kit_test::WriteFile(Path(name), testing_support::NumberedBody(409, static_cast<uint8_t>(i)));
    manifest +=
        "[[entry]]\ntitle = \"e" + std::to_string(i) + "\"\nkind = 2\nsource = \"" + name + "\"\n";
  }
  kit_test::WriteFile(Path("big.toml"), manifest);
  const Ran pack = Run({"pack", "big.toml", "-o", "ARTICLES.DAT"});
  ASSERT_EQ(pack.exit, 0) << pack.err;
  const long long size = static_cast<long long>(fs::file_size(Path("ARTICLES.DAT")));

  // Named strings, because argv below holds pointers into them, which would dangle if P's
  // temporary results were used directly.
  const std::string file = P("ARTICLES.DAT"), out = P("out"), err = P("stderr");
  // posix_spawn takes pointers to non-const char, hence the casts, and finds the end of the list
  // by the null pointer.
  std::vector<char*> argv = {const_cast<char*>(kMovrakit.c_str()),
                             const_cast<char*>("extract"),
                             const_cast<char*>(file.c_str()),
                             const_cast<char*>("--all"),
                             const_cast<char*>("-o"),
                             const_cast<char*>(out.c_str()),
                             nullptr};
  // These redirections happen in the child only, so the test's own output is untouched. Stderr
  // goes to a file that is read back after the child ends.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, kMovrakit.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
  // largest of all children waited for, the pack run before it included.
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  const Bytes said = kit_test::ReadFile(Path("stderr"));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << std::string(said.begin(), said.end());
  // Status 0 alone would not be enough: any remark about the repacked file differing would appear
  // on stderr.
  EXPECT_EQ(std::string(said.begin(), said.end()), "") << "the manifest packs back to the file";
  // The last entry has index 254 and was made with seed 254, so a body written under the wrong
  // index would not match.
  EXPECT_EQ(kit_test::ReadFile(Path("out") / "254-e254.bin"),
            testing_support::NumberedBody(409, 254));

  const long long peak = static_cast<long long>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
  // For a file of about 16.7 million bytes the limit is about 41.8 million: twice the size plus
  // the 8,388,608 allowed for the program. Four times the size would be about 66.8 million, well
  // over it.
  EXPECT_LE(peak, 2 * size + kProgramAllowance)
      << "peak " << peak << " bytes for a file of " << size << " bytes";
}

TEST_F(Kit, TextFromFilesIsShownWithItsControlsVisible) {
  kit_test::WriteFile(Path("issue.toml"),
                      "[[entry]]\ntitle = \"\\u001B]52;c;SGVsbG8=\\u0007\\u001B[2J"
                      "\"\nkind = 1\nsource = \"gone\\u001B[2J.txt\"\n");
  const Ran pack = Run({"pack", "issue.toml", "-o", "ARTICLES.DAT"});
  EXPECT_EQ(pack.exit, 1);
  EXPECT_EQ(pack.err.find('\x1b'), std::string::npos) << pack.err;
  EXPECT_EQ(pack.err.find('\x07'), std::string::npos) << pack.err;
  // An escape character is shown as \e and other controls as \x and two hex digits, such as \x07.
  // The raw bytes must be absent and these forms present, so dropping the controls silently would
  // fail as well.
  EXPECT_NE(pack.err.find("entry 0 \"\\e]52;c;SGVsbG8=\\x07\\e[2J\": source: cannot read "
                          "gone\\e[2J.txt"),
            std::string::npos)
      << pack.err;

  // The length 8 is needed: a string built from the literal alone would end at the NUL and hold
  // just "nul".
  testing_support::WriteIssue(dir_.path(),
                              {{std::string("nul\0here", 8), "", 2, {}}, {"NEWS", "", 1, {}}});
  const Ran list = Run({"list", "ARTICLES.DAT"});
  EXPECT_EQ(list.exit, 0);
  EXPECT_EQ(list.out.find('\0'), std::string::npos);
  EXPECT_NE(list.out.find("nul\\x00here"), std::string::npos) << list.out;
  const Ran check = Run({"check", "ARTICLES.DAT"});
  EXPECT_NE(check.out.find("entry 0 \"nul\\x00here\": the reader never opens it"),
            std::string::npos)
      << check.out;
  // Here the controls come from the command line and not from a file; the message makes them
  // visible in the same way.
  const Ran extract = Run({"extract", "ARTICLES.DAT", "--title", "\x1b[2J"});
  EXPECT_EQ(extract.err, "movrakit extract: no entry is titled \"\\e[2J\"\n");
}

TEST_F(Kit, AFailedWriteSaysWhy) {
  // On Linux, every write to /dev/full fails with "No space left on device", which gives a full
  // disk without filling one.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  kit_test::WriteFile(Path("news.txt"), "news\n");
  kit_test::WriteFile(Path("issue.toml"),
                      "[[entry]]\ntitle = \"NEWS\"\nkind = 0\nsource = \"news.txt\"\n");
  Ran r = Run({"pack", "issue.toml", "-o", "/dev/full"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "movrakit pack: cannot write '/dev/full': No space left on device\n");
  // The other reasons a path can fail: a parent folder that does not exist and, after it, an
  // output name that is itself a folder.
  r = Run({"pack", "issue.toml", "-o", "no/such/folder/A.DAT"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("cannot write 'no/such/folder/A.DAT': No such file or directory"),
            std::string::npos)
      << r.err;
  r = Run({"pack", "issue.toml", "-o", "."});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("cannot write '.': it is a folder"), std::string::npos) << r.err;

  // A full filesystem of its own, where there is room for the temporary file to start but not
  // to finish: the write fails with its reason and leaves nothing behind.
  Bytes big = testing_support::NumberedBody(400);
  kit_test::WriteFile(Path("big.bin"), big);
  kit_test::WriteFile(Path("big.toml"),
                      "[[entry]]\ntitle = \"NEWS\"\nkind = 0\nsource = \"big.bin\"\n");
  fs::create_directory(Path("small"));
  // The body is 64,000 bytes and the tmpfs holds 16,384. The status and the listing are written
  // beside the small folder, not in it, because the mount is full and disappears with its
  // namespace. ls -A also shows names that start with a dot, which is how a leftover temporary
  // file would be seen.
  const std::string inner = "mount -t tmpfs -o size=16k tmpfs small && " + ShellQuote(kMovrakit) +
                            " pack big.toml -o small/A.DAT; echo $? >rc; ls -A small >left";
  // unshare -rm makes the shell root in a user namespace of its own with private mounts, so no
  // real privileges are needed and the mount is invisible outside. The binary's path is quoted
  // once for the inner shell, and the whole inner command again for the outer one.
  const std::string command = "cd " + ShellQuote(dir_.path().string()) + " && unshare -rm sh -c " +
                              ShellQuote(inner) + " 2>" + ShellQuote(P("stderr"));
  // The inner shell's status is that of its last command, ls, so the expected failure of pack does
  // not look like a failure to set up the namespace.
  if (std::system(command.c_str()) != 0 || !fs::exists(Path("rc"))) {
    const Bytes why = kit_test::ReadFile(Path("stderr"));
    GTEST_SKIP() << "no tmpfs of our own (unshare -rm): " << std::string(why.begin(), why.end());
  }
  const Bytes rc = kit_test::ReadFile(Path("rc"));
  const Bytes err = kit_test::ReadFile(Path("stderr"));
  EXPECT_EQ(std::string(rc.begin(), rc.end()), "1\n");
  EXPECT_EQ(std::string(err.begin(), err.end()),
            "movrakit pack: cannot write 'small/A.DAT': No space left on device\n");
  // An empty listing also rules out a partial A.DAT, not just a temporary file.
  EXPECT_EQ(kit_test::ReadFile(Path("left")), Bytes{}) << "no temporary file in the full folder";
}

TEST_F(Kit, APackOverAFileKeepsItsModeAndANewFileTakesTheUmasks) {
  testing_support::WriteIssue(dir_.path(), kit_test::CompleteIssue());
  ASSERT_EQ(Run({"extract", "ARTICLES.DAT", "--all", "-o", "src"}).exit, 0);
  const auto mode = [&](const std::string& name) {
    return fs::status(Path(name)).permissions() & fs::perms::mask;
  };
  // A private issue stays private, an executable one executable; a new one is as `>` makes it.
  for (const fs::perms kept : {fs::perms::owner_read | fs::perms::owner_write,
                               fs::perms::owner_all | fs::perms::group_read}) {
    kit_test::WriteFile(Path("OUT.DAT"), std::string("old"));
    fs::permissions(Path("OUT.DAT"), kept);
    const Ran r = Run({"pack", "src/issue.toml", "-o", "OUT.DAT"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(kit_test::ReadFile(Path("OUT.DAT")), Bytes({'o', 'l', 'd'}));
    EXPECT_EQ(mode("OUT.DAT"), kept);
  }
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(Run({"pack", "src/issue.toml", "-o", "NEW.DAT"}).exit, 0);
  EXPECT_EQ(mode("NEW.DAT"), static_cast<fs::perms>(0666 & ~mask));
}

TEST_F(Kit, APackStoppedWhileWritingLeavesNoTemporaryFile) {
  // The largest issue there is: 255 bodies of 65,440 bytes, some 16 MB to write.
  const Bytes body = testing_support::NumberedBody(409);
  kit_test::WriteFile(Path("big.bin"), body);
  std::string manifest;
  for (int i = 0; i < 255; ++i) {
    manifest +=
        "[[entry]]\ntitle = \"e" + std::to_string(i) + "\"\nkind = 2\nsource = \"big.bin\"\n";
  }
  kit_test::WriteFile(Path("big.toml"), manifest);

  // Starts a pack and returns at once with its process id, leaving the caller to wait for it. The
  // argument strings may go when the lambda returns, since the child has its own copy by then.
  const auto spawnPack = [&] {
    const std::string toml = P("big.toml"), out = P("ARTICLES.DAT");
    std::vector<char*> argv = {const_cast<char*>(kMovrakit.c_str()), const_cast<char*>("pack"),
                               const_cast<char*>(toml.c_str()),      const_cast<char*>("-o"),
                               const_cast<char*>(out.c_str()),       nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a lambda that returns
    // a pid does not allow.
    EXPECT_EQ(posix_spawn(&pid, kMovrakit.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  };
  const auto clock = [] { return std::chrono::steady_clock::now(); };
  const auto started = clock();
  int status = 0;
  waitpid(spawnPack(), &status, 0);
  // The time of one undisturbed run sets the scale for the delays below, so that they suit slow
  // and fast machines alike.
  const auto whole = clock() - started;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const Bytes packed = kit_test::ReadFile(Path("ARTICLES.DAT"));

  // Stops at moments spread over the whole run, so that some land while the file is written.
  std::mt19937 random(12);
  int killed = 0;
  for (int i = 0; i < 40; ++i) {
    // Even rounds send SIGTERM and odd ones SIGINT, 20 of each.
    const int signal = i % 2 ? SIGINT : SIGTERM;
    const pid_t pid = spawnPack();
    // This must come before the kill: a pid of -1 would send the signal to every process the user
    // may signal.
    ASSERT_GT(pid, 0) << "fork";
    // If a whole run takes 100 ms, the stops fall between 20 and 110 ms after the start, so a few
    // may come after the pack has finished. The fixed seed repeats the same fractions in every
    // test run.
    std::this_thread::sleep_for(whole * std::uniform_real_distribution<>(0.2, 1.1)(random));
    // A child that has already exited keeps its pid until waitpid collects it, so a late signal
    // cannot reach an unrelated process.
    kill(pid, signal);
    waitpid(pid, &status, 0);
    // True only if the signal itself ended the process. A pack that cleaned up and then exited
    // with a status of its own would not count as killed.
    if (WIFSIGNALED(status)) {
      ++killed;
      EXPECT_EQ(WTERMSIG(status), signal) << "ends as the signal would";
    }
    EXPECT_EQ(Hidden(), std::vector<std::string>{}) << "stop " << i;
    // Holds whether or not the pack finished first: an interrupted one must leave the old file
    // alone, and a finished one replaces it with the same bytes, as the input has not changed.
    EXPECT_EQ(kit_test::ReadFile(Path("ARTICLES.DAT")), packed) << "the old file, whole";
  }
  // Without enough real interruptions the checks above would prove little, so more than 10 of the
  // 40 runs must have died from the signal.
  EXPECT_GT(killed, 10);
}

}  // namespace
