// movrakit preview in a tmux pane: walked to the NEWS page, the page's source edited in place,
// with a stray bar, saved by a rename over the old file, and moved to a source the manifest
// names later; and the errors of a save that does not pack, in the title when no row is free
// and on standard error at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/support/issue_builder.h"
#include "tests/terminal/pane.h"

namespace {

using namespace e2e;

const char* const kMovrakit = MOVRA_BINARY_DIR "/tools/movrakit";

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(kMovrakit)) << kMovrakit;
    ASSERT_TRUE(fs::exists(kMovra)) << kMovra;
    fs::create_directory(dir_.path() / "text");
    WriteText(dir_.path() / "issue.toml",
              "[[entry]]\ntitle = \"NEWS\"\nauthor = \"vok\"\nkind = \"news\"\n"
              "source = \"text/news.txt\"\n");
    WriteText(News(), "The word of the day is PAPAYA.\n");
  }
  fs::path News() const { return dir_.path() / "text" / "news.txt"; }
  // Starts the preview in the pane and walks from the intro through the main menu to the
  // NEWS page.
  void OpenNews(Pane& pane) {
    fs::create_directory(dir_.path() / "tmp");
    pane.Run("TMPDIR=" + Quote((dir_.path() / "tmp").string()) +
             " MOVRA_TERMINAL_STATUS=status.txt " + std::string(kMovrakit) +
             " preview issue.toml; echo \"rc=$?\"");
    ASSERT_TRUE(keys_.Ready()) << pane.Screen();
    pane.Key("Enter");  // the intro to the main menu
    ASSERT_TRUE(keys_.Ready()) << pane.Screen();
    pane.Key("Enter");  // NEWS, the first item
    ASSERT_TRUE(pane.WaitForText("PAPAYA")) << pane.Screen();
  }
  // Leaves with Esc (the page, the menu, the end scroller) and returns what the shell
  // printed after the reader.
  std::string Leave(Pane& pane) {
    EXPECT_TRUE(pane.LeaveWithEsc("rc=", 20s)) << pane.Screen();
    return pane.Screen();
  }
  testing_support::TempDir dir_;
  KeyTimer keys_{dir_.path() / "status.txt"};
};

TEST_F(Preview, SavesRestartTheReaderOnTheSamePageAndABadOneKeepsTheOldPage) {
  Pane pane(80, 26, dir_.path());  // one row under the 80x25 screen
  OpenNews(pane);

  // Written in place: the reader comes back on the NEWS page with the new word.
  WriteText(News(), "The word of the day is MANGOSTEEN.\n");
  ASSERT_TRUE(pane.WaitForText("MANGOSTEEN")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("PAPAYA"), std::string::npos) << pane.Screen();
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1") << "the reader is up";

  // A stray bar: the page stays, the error is on the row under the screen.
  WriteText(News(), "The word of the day is |QUINCE.\n");
  ASSERT_TRUE(pane.WaitFor(
      [&](const std::string&) { return Line(pane, 26).find("error") != std::string::npos; }, 8s))
      << pane.Screen();
  EXPECT_NE(Line(pane, 26).find("news.txt:1:"), std::string::npos) << Line(pane, 26);
  EXPECT_NE(pane.Screen().find("MANGOSTEEN"), std::string::npos) << "the last good page stays";
  EXPECT_EQ(pane.Screen().find("QUINCE"), std::string::npos) << pane.Screen();

  // Saved as editors do: a new file renamed over the old one.
  WriteText(dir_.path() / "text" / ".news.txt.swp", "The word of the day is DURIAN.\n");
  fs::rename(dir_.path() / "text" / ".news.txt.swp", News());
  ASSERT_TRUE(pane.WaitForText("DURIAN")) << pane.Screen();
  EXPECT_EQ(Line(pane, 26).find("error"), std::string::npos) << "the error went with the fix";

  // A source in a folder of its own, named by the manifest from now on, is watched too.
  fs::create_directory(dir_.path() / "late");
  WriteText(dir_.path() / "late" / "news.txt", "The word of the day is LYCHEE.\n");
  WriteText(dir_.path() / "issue.toml",
            "[[entry]]\ntitle = \"NEWS\"\nauthor = \"vok\"\nkind = \"news\"\n"
            "source = \"late/news.txt\"\n");
  ASSERT_TRUE(pane.WaitForText("LYCHEE")) << pane.Screen();
  WriteText(dir_.path() / "late" / "news.txt", "The word of the day is RAMBUTAN.\n");
  ASSERT_TRUE(pane.WaitForText("RAMBUTAN")) << pane.Screen();

  // The reader's own end is the preview's, with its exit code.
  const std::string after = Leave(pane);
  EXPECT_NE(after.find("rc=0"), std::string::npos) << after;
  EXPECT_EQ(after.find("does not pack"), std::string::npos) << after;
  EXPECT_TRUE(fs::is_empty(dir_.path() / "tmp")) << "the private folder is removed";
}

TEST_F(Preview, WithNoRowUnderTheScreenTheErrorIsInTheTitleAndOnStandardErrorAtTheEnd) {
  Pane pane(80, 25, dir_.path());
  OpenNews(pane);
  WriteText(News(), "The word of the day is |QUINCE.\n");
  ASSERT_TRUE(pane.WaitFor(
      [&](const std::string&) {
        return pane.Format("#{pane_title}").find("news.txt:1:") != std::string::npos;
      },
      8s))
      << pane.Format("#{pane_title}");
  EXPECT_NE(pane.Screen().find("PAPAYA"), std::string::npos) << "the last good page stays";
  const std::string after = Leave(pane);
  EXPECT_NE(after.find("does not pack"), std::string::npos) << after;
  EXPECT_NE(after.find("news.txt:1:"), std::string::npos) << after;
  EXPECT_NE(after.find("rc=0"), std::string::npos) << after;
}

// The rows under the screen, each error's rows joined back into one line of text.
std::string ErrorText(Pane& pane, int from, int to) {
  std::string text;
  for (int row = from; row <= to; ++row) {
    std::string line = Line(pane, row);
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) continue;
    const bool more = line.rfind("  ", 0) == 0;
    line.erase(0, line.find_first_not_of(' '));
    text += (text.empty() ? "" : more ? " " : "\n") + line;
  }
  return text;
}

TEST_F(Preview, EveryErrorIsShownWholeUnderTheScreenAndGoesWithTheFix) {
  Pane pane(80, 37, dir_.path());  // the screen on rows 7 to 31, six rows under it
  OpenNews(pane);
  WriteText(News(), "The word |QU of the day\nis |ZZ.\n");
  const std::string bar =
      "' is not a colour code: a bar starts |NN (attribute NN, 00 to 99) or "
      "|#HH (any attribute, in hexadecimal), and || writes a bar";
  const std::string first = "news.txt:1:10: error: entry 0 \"NEWS\": '|Q" + bar;
  const std::string second = "news.txt:2:4: error: entry 0 \"NEWS\": '|Z" + bar;
  ASSERT_TRUE(pane.WaitFor(
      [&](const std::string&) { return ErrorText(pane, 32, 37).find(second) != std::string::npos; },
      8s))
      << pane.Screen();
  const std::string shown = ErrorText(pane, 32, 37);
  EXPECT_NE(shown.find(first + "\n"), std::string::npos) << shown;
  EXPECT_NE(pane.Screen().find("PAPAYA"), std::string::npos) << "the last good page stays";

  // Mended: the page comes back and no row of the old message stays.
  WriteText(News(), "The word of the day is FIG.\n");
  ASSERT_TRUE(pane.WaitForText("FIG")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor([&](const std::string&) { return ErrorText(pane, 32, 37).empty(); }, 4s))
      << pane.Screen();
  Leave(pane);
}

TEST_F(Preview, AFolderMovedAwayOrDeletedIsWatchedAgainWhenItComesBack) {
  Pane pane(80, 41, dir_.path());  // the screen on rows 9 to 33, eight rows under it
  OpenNews(pane);
  const fs::path text = dir_.path() / "text";
  const fs::path away = dir_.path() / "away";

  // Moved away: the source cannot be read, and the preview says it waits for the folder.
  fs::rename(text, away);
  ASSERT_TRUE(pane.WaitFor(
      [&](const std::string&) {
        return ErrorText(pane, 34, 41)
                   .find(
                       "is not there; the preview packs again when it comes "
                       "back") != std::string::npos;
      },
      8s))
      << pane.Screen();
  EXPECT_NE(ErrorText(pane, 34, 41).find("cannot read"), std::string::npos) << pane.Screen();
  // Changed while away and moved back: the new word, and the message is gone.
  WriteText(away / "news.txt", "The word of the day is KIWI.\n");
  fs::rename(away, text);
  ASSERT_TRUE(pane.WaitForText("KIWI")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor([&](const std::string&) { return ErrorText(pane, 34, 41).empty(); }, 4s))
      << pane.Screen();

  // Deleted and made anew: watched again, so a later save in it is seen too.
  fs::remove_all(text);
  ASSERT_TRUE(pane.WaitFor(
      [&](const std::string&) {
        return ErrorText(pane, 34, 41).find("cannot read") != std::string::npos;
      },
      8s))
      << pane.Screen();
  fs::create_directory(text);
  WriteText(News(), "The word of the day is FEIJOA.\n");
  ASSERT_TRUE(pane.WaitForText("FEIJOA")) << pane.Screen();
  WriteText(News(), "The word of the day is GUAVA.\n");
  ASSERT_TRUE(pane.WaitForText("GUAVA")) << pane.Screen();
  EXPECT_TRUE(ErrorText(pane, 34, 41).empty()) << pane.Screen();
  Leave(pane);
}

TEST_F(Preview, AfterAnEntryIsPutBeforeItTheReaderComesBackOnTheSameEntry) {
  const std::string news =
      "[[entry]]\ntitle = \"NEWS\"\nkind = \"news\"\nsource = \"text/news.txt\"\n";
  const auto article = [](const std::string& title) {
    return "[[entry]]\ntitle = \"" + title + "\"\nkind = \"article\"\nsource = \"text/" + title +
           ".txt\"\n";
  };
  for (const std::string word : {"alpha", "beta", "gamma"}) {
    WriteText(dir_.path() / "text" / (word + ".txt"), "This page is " + word + "-page.\n");
  }
  WriteText(dir_.path() / "issue.toml", news + article("alpha") + article("beta"));
  Pane pane(80, 25, dir_.path());
  fs::create_directory(dir_.path() / "tmp");
  pane.Run("TMPDIR=" + Quote((dir_.path() / "tmp").string()) +
           " MOVRA_TERMINAL_STATUS=status.txt " + std::string(kMovrakit) +
           " preview issue.toml; echo \"rc=$?\"");
  ASSERT_TRUE(keys_.Ready()) << pane.Screen();
  pane.Key("Enter");  // the intro to the main menu
  ASSERT_TRUE(keys_.Ready()) << pane.Screen();
  pane.Key("Down");
  pane.Key("Enter");  // the article list
  ASSERT_TRUE(pane.WaitForText("beta")) << pane.Screen();
  ASSERT_TRUE(keys_.Ready()) << pane.Screen();
  pane.Key("Down");
  pane.Key("Enter");  // the second article
  ASSERT_TRUE(pane.WaitForText("beta-page")) << pane.Screen();

  // An article put first: beta is third in the list now, and the reader comes back on it.
  WriteText(dir_.path() / "issue.toml",
            news + article("gamma") + article("alpha") + article("beta"));
  ASSERT_TRUE(pane.WaitFor(
      [&](const std::string& screen) {
        return screen.find("alpha-page") != std::string::npos ||
               screen.find("beta-page") != std::string::npos;
      },
      8s))
      << pane.Screen();
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(pane.Screen().find("beta-page"), std::string::npos) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("alpha-page"), std::string::npos) << pane.Screen();

  // Saved again with nothing moved: the same page, as before.
  WriteText(dir_.path() / "text" / "beta.txt", "This page is beta-page, edited.\n");
  ASSERT_TRUE(pane.WaitForText("edited")) << pane.Screen();
  Leave(pane);
}

TEST(PreviewCommandLine, RefusesAnOutputThatIsNotATerminal) {
  testing_support::TempDir dir;
  int status = -1;
  const std::string err =
      Capture(std::string(kMovrakit) + " preview " + Quote((dir.path() / "issue.toml").string()) +
                  " 2>&1 >/dev/null",
              &status);
  EXPECT_EQ(status, 2) << err;
  EXPECT_NE(err.find("not a terminal"), std::string::npos) << err;
  EXPECT_NE(err.find("--window"), std::string::npos) << err;
}

}  // namespace
