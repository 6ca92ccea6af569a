// The key names of the scripts, as replay's --help and the README list them, are the names the
// script reader takes, read from its own table: a key added to the table fails this test until
// both name it, and a name either lists that the reader does not take fails it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "console/pc/keys.h"
#include "tests/support/issue_builder.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

// The blank-separated words of `text` between `from` and the first `to` after it; nothing when
// `from` is not there.
std::vector<std::string> WordsBetween(const std::string& text, const std::string& from,
                                      const std::string& to) {
  const size_t start = text.find(from);
  if (start == std::string::npos) return {};
  const size_t begin = start + from.size();
  const size_t end = text.find(to, begin);
  std::istringstream in(text.substr(begin, end == std::string::npos ? end : end - begin));
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(Help, ReplayAndTheReadmeNameEveryKeyTheScriptReaderTakes) {
  std::vector<std::string> table;
  for (std::string_view name : pc::KeyNames()) {
    EXPECT_TRUE(pc::KeyByName(name).has_value()) << name;
    table.emplace_back(name);
  }
  std::sort(table.begin(), table.end());
  ASSERT_FALSE(table.empty());

  testing_support::TempDir dir;
  const testing_support::Ran help = testing_support::RunIn(
      dir.path(), dir.path(), MOVRA_BINARY_DIR "/tools/movrakit", {"replay", "--help"});
  ASSERT_EQ(help.exit, 0) << help.err;
  const std::string readme =
      testing_support::Slurp(fs::path(MOVRA_TEST_FILES).parent_path().parent_path() / "README.md");
  ASSERT_FALSE(readme.empty());

  struct Listed {
    const char* where;
    std::vector<std::string> names;
  };
  for (Listed listed :
       {Listed{"movrakit replay --help", WordsBetween(help.out, "KEY is one of ", ", or a single")},
        Listed{"README.md", WordsBetween(readme, "KEY is one of `", "`")}}) {
    SCOPED_TRACE(listed.where);
    std::vector<std::string> names = listed.names;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a name twice";
    std::vector<std::string> missing, unknown;
    std::set_difference(table.begin(), table.end(), names.begin(), names.end(),
                        std::back_inserter(missing));
    std::set_difference(names.begin(), names.end(), table.begin(), table.end(),
                        std::back_inserter(unknown));
    EXPECT_TRUE(missing.empty()) << "not named: " << ::testing::PrintToString(missing);
    EXPECT_TRUE(unknown.empty()) << "not in the reader's table: "
                                 << ::testing::PrintToString(unknown);
  }
}

}  // namespace
