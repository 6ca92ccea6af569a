// The movrakit command as an issue maker runs it: pack, list, check and extract on real files,
// exit codes, messages, and no output left behind by a failed pack.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "tests/kit/helpers.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Ran {
  int exit = -1;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class Kit : public ::testing::Test {
 protected:
  Ran Run(const std::vector<std::string>& args) {
    std::string command = Quote(MOVRA_BINARY_DIR "/tools/movrakit");
    for (const std::string& a : args) command += " " + Quote(a);
    const fs::path out = scratch_.path() / "stdout", err = scratch_.path() / "stderr";
    command += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
    const int status = std::system(command.c_str());
    Ran r;
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const Bytes o = kit_test::ReadFile(out), e = kit_test::ReadFile(err);
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    return r;
  }
  fs::path Path(const std::string& name) const { return dir_.path() / name; }
  std::string P(const std::string& name) const { return Path(name).string(); }

  testing_support::TempDir dir_;
  testing_support::TempDir scratch_;  // the command's captured output
};

fs::path Art(const std::string& name) {
  return fs::path(MOVRA_SHARED_DIR) / "art" / name;
}

TEST_F(Kit, PackListExtractAllPackGivesTheSameBytes) {
  for (const char* name : {"bs-alove.ans", "n-silove.ans", "bs-alove.bin", "NAUWH-VN.ANS"}) {
    if (!fs::exists(Art(name))) GTEST_SKIP() << "shared art missing: " << Art(name);
    fs::copy_file(Art(name), Path(name));
  }
  kit_test::WriteFile(
      Path("news.txt"),
      "|11movra|07 issue two is out. This paragraph is long enough to be wrapped at "
      "the eightieth column by the packer, which breaks it at a blank.\n\n|15Caf\xC3\xA9 "
      "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\n");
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
  ASSERT_EQ(Run({"pack", P("issue.toml"), "-o", P("ARTICLES.DAT")}).exit, 0);
  const Bytes first = kit_test::ReadFile(Path("ARTICLES.DAT"));

  const Ran table = Run({"list", P("ARTICLES.DAT")});
  EXPECT_EQ(table.exit, 0);
  EXPECT_NE(table.out.find("review   burps \xE2\x96\x91"), std::string::npos) << table.out;
  const Ran json = Run({"list", P("ARTICLES.DAT"), "--json"});
  EXPECT_NE(json.out.find("{\"index\": 3, \"kind\": 4, \"kindName\": \"logo\", \"title\": \"#1 "
                          "LOGO\", \"author\": \"\", \"offset\": "),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"author\": \"\\\"the\\\" \\\\ crew\""), std::string::npos) << json.out;

  const Ran all = Run({"extract", P("ARTICLES.DAT"), "--all", "-o", P("out")});
  ASSERT_EQ(all.exit, 0) << all.err;
  EXPECT_EQ(all.err, "");
  EXPECT_TRUE(fs::exists(Path("out") / "001-burps.bin"));
  ASSERT_EQ(Run({"pack", P("out/issue.toml"), "-o", P("again.dat")}).exit, 0);
  EXPECT_EQ(kit_test::ReadFile(Path("again.dat")), first);
}

TEST_F(Kit, AFailedPackWritesNothingAndLeavesTheOldFile) {
  kit_test::WriteFile(Path("ok.txt"), "fine\n");
  kit_test::WriteFile(Path("ARTICLES.DAT"), std::string("old issue"));
  struct Case {
    std::string manifest;
    std::string message;
  } cases[] = {
      {"[[entry]]\ntitle = \"NEWS\"\nkind = 0\nsource = \"missing.txt\"\n",
       "error: issue.toml:1: entry 0 \"NEWS\": source: cannot read"},
      {"[[entry]]\ntitle = \"\xE2\x82\xAC\"\nkind = 0\nsource = \"ok.txt\"\n",
       "entry 0 \"\xE2\x82\xAC\": title: character 1 (U+20AC"},
      {"[[entry]]\ntitle = \"x\"\nkind = 0\nsource = \"ok.txt\"\nauthor = \"" +
           std::string(35, 'a') + "\"\n",
       "author: \"" + std::string(35, 'a') + "\" is 35 bytes"},
  };
  for (const Case& c : cases) {
    kit_test::WriteFile(Path("issue.toml"), c.manifest);
    const Ran r = Run({"pack", P("issue.toml"), "-o", P("ARTICLES.DAT")});
    EXPECT_EQ(r.exit, 2) << c.manifest;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    const Ran fresh = Run({"pack", P("issue.toml"), "-o", P("NEW.DAT")});
    EXPECT_EQ(fresh.exit, 2);
    EXPECT_FALSE(fs::exists(Path("NEW.DAT")));
  }
  EXPECT_EQ(kit_test::ReadFile(Path("ARTICLES.DAT")),
            Bytes({'o', 'l', 'd', ' ', 'i', 's', 's', 'u', 'e'}));
  for (const auto& f : fs::directory_iterator(dir_.path())) {
    EXPECT_EQ(f.path().filename().string().find(".tmp"), std::string::npos) << f.path();
  }
  EXPECT_EQ(Run({"pack", P("issue.toml")}).exit, 2);  // no -o
}

TEST_F(Kit, CheckExitsNonZeroOnlyForErrors) {
  auto entries = kit_test::CompleteIssue();
  testing_support::WriteIssue(dir_.path(), entries);
  Ran r = Run({"check", P("ARTICLES.DAT")});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, "no findings\n");

  entries[3].title = std::string(16, 'r');  // a review title over the box's border
  testing_support::WriteIssue(dir_.path(), entries);
  r = Run({"check", P("ARTICLES.DAT")});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out,
            "warning: entry 3 \"rrrrrrrrrrrrrrrr\": title: 16 characters cross the review "
            "box's border (15 fit)\n");

  entries[0].title = "news!";
  testing_support::WriteIssue(dir_.path(), entries);
  r = Run({"check", P("ARTICLES.DAT")});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.out.find("error: no entry is titled \"NEWS\""), std::string::npos) << r.out;

  EXPECT_EQ(Run({"check", P("nothing-here.dat")}).exit, 2);
}

TEST_F(Kit, ExtractOneBodyOrSayWhyNot) {
  Bytes tabbed = testing_support::NumberedBody(2);
  tabbed[4] = '\t';
  testing_support::WriteIssue(
      dir_.path(), {{"NEWS", "", 0, testing_support::NumberedBody(2)}, {"tabs", "", 1, tabbed}});
  Ran r = Run({"extract", P("ARTICLES.DAT"), "--title", "news", "--format", "txt"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, "line 1" + std::string(74, '.') + "\nline 2" + std::string(74, '.') + "\n");

  r = Run({"extract", P("ARTICLES.DAT"), "--entry", "1", "-o", P("tabs.ans")});
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("entry 1 \"tabs\": cannot be written as ANSI"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("tabs.ans")));
  ASSERT_EQ(Run({"extract", P("ARTICLES.DAT"), "--entry", "1", "-o", P("tabs.bin")}).exit, 0);
  EXPECT_EQ(kit_test::ReadFile(Path("tabs.bin")), tabbed);

  const struct {
    std::vector<std::string> args;
    std::string message;
  } failures[] = {
      {{"--entry", "2"}, "no entry 2: the file has 2 (0 to 1)"},
      {{"--entry", "1x"}, "no entry 1x"},
      {{"--title", "gone"}, "no entry is titled \"gone\""},
      {{"--entry", "0", "--format", "gif"}, "unknown format 'gif'"},
      {{}, "name one entry with --entry N or --title T"},
      {{"--all"}, "--all needs -o DIR"},
  };
  for (const auto& f : failures) {
    std::vector<std::string> args = {"extract", P("ARTICLES.DAT")};
    args.insert(args.end(), f.args.begin(), f.args.end());
    r = Run(args);
    EXPECT_EQ(r.exit, 2) << f.message;
    EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
  }
}

TEST_F(Kit, ExtractAllRefusesABodyPastTheEnd) {
  Bytes file = testing_support::BuildIssue({{"NEWS", "", 0, testing_support::NumberedBody(2)}});
  file.resize(file.size() - 100);
  kit_test::WriteFile(Path("ARTICLES.DAT"), file);
  const Ran r = Run({"extract", P("ARTICLES.DAT"), "--all", "-o", P("out")});
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("entry 0 \"NEWS\": its body (offset 84, 320 bytes) runs past the end"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(Path("out") / "issue.toml"));
}

}  // namespace
