// movrakit new as an issue-maker starts with it: the starter packs and checks clean at once, the
// reader reaches every section of it and shows each entry's own body, and a folder that holds
// anything is refused with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/kit/helpers.h"
#include "tests/sections/tour.h"
#include "tests/support/run.h"
#include "tools/kit/directory.h"
#include "tools/kit/extract.h"

namespace {

namespace fs = std::filesystem;
using tour::At;
using tour::Taps;

const std::string kMovrakit = MOVRA_BINARY_DIR "/tools/movrakit";

class New : public ::testing::Test {
 protected:
  // Runs the program with dir_ as its working folder, so relative arguments land where Path()
  // looks. The second folder is kept apart so that nothing put there shows up when a test lists
  // dir_ or expects it to be empty.
  testing_support::Ran Run(const std::vector<std::string>& args) {
    return testing_support::RunIn(dir_.path(), scratch_.path(), kMovrakit, args);
  }
  fs::path Path(const std::string& name) const { return dir_.path() / name; }
  // Every path under `root`, relative to it.
  static std::set<std::string> Tree(const fs::path& root) {
    // A set is sorted, so two trees compare equal whatever order the folders are walked in. It
    // holds names of files and folders, hidden ones included, but no contents.
    std::set<std::string> paths;
    for (const auto& f : fs::recursive_directory_iterator(root)) {
      paths.insert(fs::relative(f.path(), root).string());
    }
    return paths;
  }

  testing_support::TempDir dir_;
  testing_support::TempDir scratch_;
};

// Whether `body` has a cell that shows anything but a blank.
bool ShowsAnything(std::span<const uint8_t> body) {
  // Looks at the character byte of each cell only, so a blank on a coloured background still
  // counts as blank, as does a NUL.
  for (size_t at = 0; at + 1 < body.size(); at += 2) {
    if (body[at] != ' ' && body[at] != 0) return true;
  }
  return false;
}

// Whether the screen shows the body's lines from its first, from some row down to the bottom
// of the screen or the end of the body, as a page's first look does.
bool ScreenShowsBody(const tour::Look& look, std::span<const uint8_t> body) {
  const size_t lines = body.size() / 160;
  // Tries each screen row as the body's first line. With 40 lines and a start at row 2, the 23
  // rows down to the bottom must match; with 10 lines, just those 10. A body without a whole line
  // gives false, as it would otherwise match anywhere.
  for (size_t start = 0; start < 25 && lines > 0; ++start) {
    const size_t count = std::min(25 - start, lines);
    if (std::equal(body.begin(), body.begin() + count * 160, look.cells.begin() + start * 160)) {
      return true;
    }
  }
  return false;
}

TEST_F(New, TheStarterPacksChecksCleanAndTheReaderReachesEverySection) {
  const testing_support::Ran made = Run({"new", "starter"});
  ASSERT_EQ(made.exit, 0) << made.err;
  // Reads the manifest that the first command wrote, and the tour below reads the packed file, so
  // these steps must succeed in this order.
  const testing_support::Ran pack =
      Run({"pack", "starter/issue.toml", "-o", "starter/ARTICLES.DAT"});
  ASSERT_EQ(pack.exit, 0) << pack.err;
  EXPECT_NE(pack.err.find(", 0 warnings\n"), std::string::npos) << pack.err;
  const testing_support::Ran check = Run({"check", "--strict", "starter/ARTICLES.DAT"});
  EXPECT_EQ(check.exit, 0) << check.out;
  EXPECT_EQ(check.out, "no findings\n");

  const std::vector<uint8_t> file = kit_test::ReadFile(Path("starter/ARTICLES.DAT"));
  const kit::DirectoryScan scan = kit::ScanDirectory(file);
  // Each page the tour opens, and the title of the entry it must show.
  std::vector<std::pair<std::string, std::string>> pages = {{"news", "NEWS"}};
  // Titles are gathered in file order, so the n-th one can be matched with the n-th line the tour
  // opens in that section's menu.
  std::vector<std::string> articles, reviews;
  for (const kit::ScannedEntry& e : scan.entries) {
    const std::string title(e.entry.Title.View());
    if (e.entry.Kind == articles::kKindArticle) articles.push_back(title);
    if (e.entry.Kind == articles::kKindReview) reviews.push_back(title);
  }
  // The key presses below are laid out for these counts, and reviews[0] needs at least one review.
  ASSERT_EQ(articles.size(), 2u);
  ASSERT_EQ(reviews.size(), 1u);

  // The reader starts in the folder that now holds ARTICLES.DAT. Each Then() names a place where
  // keys are due and the keys to press there; the name is what Seen() is asked for afterwards.
  tour::Tour t(Path("starter"));
  t.Then(At::kViewer, "intro", Taps("Enter")).Then(At::kKeyRead, "main", Taps("Enter"));
  t.Then(At::kViewer, "news", Taps("Enter")).Then(At::kKeyRead, "main-2", Taps("Down Enter"));
  t.Then(At::kKeyRead, "articles", Taps("Enter"));
  for (size_t i = 0; i < articles.size(); ++i) {
    const std::string page = "article-" + std::to_string(i + 1);
    pages.push_back({page, articles[i]});
    // After the last article Esc leaves the list; after the others the next one is opened. Two
    // articles thus give "Down Enter", then "Esc".
    const bool last = i + 1 == articles.size();
    t.Then(At::kViewer, page, Taps("Enter"))
        .Then(At::kKeyRead, "articles-after-" + page, Taps(last ? "Esc" : "Down Enter"));
  }
  // Each return to the main menu presses Down once, so the tour relies on the cursor still
  // standing on the section just left.
  t.Then(At::kKeyRead, "main-3", Taps("Down Enter")).Then(At::kKeyRead, "reviews", Taps("Enter"));
  pages.push_back({"review-1", reviews[0]});
  t.Then(At::kViewer, "review-1", Taps("Enter")).Then(At::kKeyRead, "reviews-after", Taps("Esc"));
  t.Then(At::kKeyRead, "main-4", Taps("Down Enter"));
  // Each countdown opens at "ten"; Right goes on towards "ONE!".
  for (const std::string suffix : {"", " LOGO"}) {
    const std::string kind = suffix.empty() ? "picture" : "logo";
    // The pictures are the gallery's first choice and the logos its second, hence the extra Down
    // in the second pass.
    t.Then(At::kKeyRead, "gallery-to-" + kind, Taps(suffix.empty() ? "Enter" : "Down Enter"))
        .Then(At::kKeyRead, kind + "s", Taps("Enter"));
    // Runs from 10 down to 1 in the order the countdown shows them. Number 1 is the last, so Esc
    // goes back to the gallery from there.
    for (int k = 10; k >= 1; --k) {
      const std::string page = kind + "-" + std::to_string(k);
      pages.push_back({page, "#" + std::to_string(k) + suffix});
      t.Then(At::kViewer, page, Taps("Enter"))
          .Then(At::kKeyRead, kind + "s-after-" + std::to_string(k),
                Taps(k > 1 ? "Right Enter" : "Esc"));
    }
  }
  t.Then(At::kKeyRead, "gallery-last", Taps("Esc"))
      .Then(At::kKeyRead, "main-last", Taps("Esc"))
      .Then(At::kViewer, "end", Taps("Enter"));
  // The steps above are carried out here, so the screens can be looked at only after this call.
  const pc::ProgramResult& result = t.Run();
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.exitCode, 0);

  for (const auto& [page, title] : pages) {
    SCOPED_TRACE(page + ": \"" + title + "\"");
    // Finds the body by title in the same file the reader used, so a page that shows another
    // entry's body fails below.
    const kit::ScannedEntry* entry = kit::FindEntryByTitle(scan, title);
    ASSERT_NE(entry, nullptr);
    std::string error;
    const auto body = kit::BodyBytes(file, *entry, error);
    ASSERT_TRUE(error.empty()) << error;
    // A blank body would match a blank screen and prove nothing, so the body itself must have
    // something to show.
    ASSERT_TRUE(ShowsAnything(body));
    EXPECT_TRUE(ScreenShowsBody(t.Seen(page), body)) << "the page does not show its body";
  }
}

TEST_F(New, AFolderThatHoldsAnythingIsRefusedWithNothingWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // what is in the folder before, "x/" a folder
    std::string target;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"a file", {"d/notes.txt"}, "d", "d is not empty"},
      {"only a hidden file", {"d/.git/"}, "d", "d is not empty"},
      {"an issue already there", {"d/issue.toml"}, "d", "d is not empty"},
      {"not a folder", {"plain"}, "plain", "plain is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, so it is emptied and made again to keep one case's files out of
    // the next.
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    for (const std::string& f : c.files) {
      if (f.back() == '/') {
        fs::create_directories(Path(f));
      } else {
        // Makes "d" for "d/notes.txt"; for "plain" the parent is the test folder, which exists
        // already.
        fs::create_directories(Path(f).parent_path());
        kit_test::WriteFile(Path(f), std::string("mine\n"));
      }
    }
    const std::set<std::string> before = Tree(dir_.path());
    const testing_support::Ran r = Run({"new", c.target});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("movrakit new: " + c.says), std::string::npos) << r.err;
    // Compares names only, which is why the loop below also reads each file to see that its
    // contents were left alone.
    EXPECT_EQ(Tree(dir_.path()), before);
    for (const std::string& f : c.files) {
      if (f.back() != '/') {
        EXPECT_EQ(testing_support::Slurp(Path(f)), "mine\n");
      }
    }
  }
}

TEST_F(New, AMissingFolderIsMadeAndAnEmptyOneFilled) {
  fs::create_directories(Path("empty"));
  // The second target has no parent folders yet, so all three levels must be made.
  for (const std::string target : {"empty", "a/b/fresh"}) {
    SCOPED_TRACE(target);
    const testing_support::Ran r = Run({"new", target});
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::set<std::string> tree = Tree(Path(target));
    for (const char* want : {"issue.toml", "text/news.txt", "art/pic10.ans", "art/logo01.ans"}) {
      EXPECT_EQ(tree.count(want), 1u) << want;
    }
    // The printed next step has to repeat the folder as it was typed, so that it can be used from
    // where the command was run.
    EXPECT_NE(r.out.find("cd " + target + " && movrakit pack"), std::string::npos) << r.out;
  }
  EXPECT_EQ(Tree(Path("empty")), Tree(Path("a/b/fresh"))) << "the same starter either way";
}

TEST_F(New, TheCommandLineTakesOneFolder) {
  // No folder, two folders, an unknown option and an empty name are usage errors with exit code 2,
  // unlike a folder that is refused, which gives 1.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"new"}, {"new", "a", "b"}, {"new", "--force", "a"}, {"new", ""}}) {
    const testing_support::Ran r = Run(args);
    EXPECT_EQ(r.exit, 2) << r.err;
    EXPECT_TRUE(fs::is_empty(dir_.path())) << "nothing written";
  }
}

}  // namespace
