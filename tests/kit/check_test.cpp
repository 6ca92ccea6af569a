// The checks over whole files: a complete issue has no finding, and each fault the reader
// would trip on, made by changing that issue, gives its one finding with the right severity.
#include "tools/kit/check.h"

#include <gtest/gtest.h>

#include <functional>

#include "articles/articles.h"
#include "tests/kit/helpers.h"

namespace {

using testing_support::FixtureEntry;
using Entries = std::vector<FixtureEntry>;
using Bytes = std::vector<uint8_t>;

constexpr kit::Severity kError = kit::Severity::kError;
constexpr kit::Severity kWarning = kit::Severity::kWarning;

FixtureEntry& Titled(Entries& entries, const std::string& title) {
  for (FixtureEntry& e : entries) {
    if (e.title == title) return e;
  }
  throw std::runtime_error("no fixture entry " + title);
}

void PutLe32(Bytes& file, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The byte of entry `index`'s record at `field`.
size_t At(int index, uint32_t field) {
  return index * articles::kEntrySize + field;
}

TEST(KitCheck, ACompleteIssueHasNoFinding) {
  const std::vector<kit::Finding> findings =
      kit::CheckIssue(testing_support::BuildIssue(kit_test::CompleteIssue()));
  for (const kit::Finding& f : findings) ADD_FAILURE() << kit::FormatFinding(f);
}

TEST(KitCheck, EachFaultGivesItsFinding) {
  struct Case {
    const char* name;
    std::function<void(Entries&)> entries;  // changes before the file is built
    std::function<void(Bytes&)> bytes;      // changes to the built file
    kit::Severity severity;
    std::string message;
  } cases[] = {
      {"missing NEWS", [](Entries& e) { Titled(e, "NEWS").title = "NEWZ"; }, nullptr, kError,
       "no entry is titled \"NEWS\""},
      {"missing picture", [](Entries& e) { Titled(e, "#7").title = "#77"; }, nullptr, kError,
       "no entry is titled \"#7\""},
      {"missing logo", [](Entries& e) { Titled(e, "#10 LOGO").title = "#10LOGO"; }, nullptr, kError,
       "no entry is titled \"#10 LOGO\""},
      {"duplicate logo, case ignored",
       [](Entries& e) {
         e.push_back({"#2 logo", "", 4, testing_support::NumberedBody(1)});
       },
       nullptr, kError, "are all titled \"#2 LOGO\" (case ignored): only entry"},
      {"17 articles",
       [](Entries& e) {
         for (int i = 0; i < 15; ++i)
           e.push_back({"more", "", 1, testing_support::NumberedBody(1)});
       },
       nullptr, kError, "17 articles (kind 1): the article list has room for 16"},
      {"12 reviews",
       [](Entries& e) {
         for (int i = 0; i < 10; ++i)
           e.push_back({"more", "", 3, testing_support::NumberedBody(1)});
       },
       nullptr, kError, "12 reviews (kind 3): the review list's box holds 11"},
      {"review title past column 80",
       [](Entries& e) { Titled(e, "a demo").title = std::string(19, 'x'); }, nullptr, kError,
       "19 characters run past column 80 in the review list (to column 81)"},
      {"review title over the box border",
       [](Entries& e) { Titled(e, "a demo").title = std::string(16, 'x'); }, nullptr, kWarning,
       "16 characters cross the review box's border"},
      {"article author past column 80",
       [](Entries& e) { Titled(e, "text mode").author = std::string(29, 'q'); }, nullptr, kWarning,
       "entry 2 \"text mode\": author: 29 characters run past column 80"},
      {"size not a multiple of 160", [](Entries& e) { Titled(e, "#3").body.resize(161); }, nullptr,
       kWarning, "\"#3\": body: its size 161 is not a multiple of 160; the last 1 bytes"},
      {"size of 65536", nullptr, [](Bytes& f) { PutLe32(f, At(1, 80), 65536); }, kError,
       "entry 1 \"about movra\": body: its size 65536 is 65,536 or more"},
      {"body past the end", nullptr,
       [](Bytes& f) { PutLe32(f, At(0, 76), static_cast<uint32_t>(f.size()) - 100); }, kError,
       "entry 0 \"NEWS\": body: offset"},
      {"title length byte 31", nullptr, [](Bytes& f) { f[At(3, 9)] = 31; }, kError,
       "title: its length byte is 31, beyond the field's 30"},
      {"author length byte 35", nullptr, [](Bytes& f) { f[At(4, 40)] = 35; }, kError,
       "author: its length byte is 35, beyond the field's 34"},
      {"a short piece after the directory",
       [](Entries& e) {
         for (FixtureEntry& x : e) x.body.clear();
       },
       [](Bytes& f) { f.resize(f.size() + 40, 0); }, kError, "only 40 bytes follow the last entry"},
      {"a tagged record after the run ends", nullptr,
       [](Bytes& f) { std::copy_n(articles::EntryTag.begin(), 9, f.begin() + At(27, 0)); }, kError,
       "is tagged but is not an entry"},
  };
  for (const Case& c : cases) {
    Entries entries = kit_test::CompleteIssue();
    if (c.entries) c.entries(entries);
    Bytes file = testing_support::BuildIssue(entries);
    if (c.bytes) c.bytes(file);
    const std::vector<kit::Finding> findings = kit::CheckIssue(file);
    bool found = false;
    for (const kit::Finding& f : findings) {
      if (f.text.find(c.message) != std::string::npos) {
        found = true;
        EXPECT_EQ(f.severity, c.severity) << c.name << ": " << f.text;
      }
    }
    std::string all;
    for (const kit::Finding& f : findings) all += kit::FormatFinding(f) + "\n";
    EXPECT_TRUE(found) << c.name << " gave:\n" << all;
    EXPECT_EQ(kit::HasError(findings), c.severity == kError) << c.name << " gave:\n" << all;
  }
}

TEST(KitCheck, FilesWithoutEntriesSayWhy) {
  struct Case {
    Bytes file;
    std::string message;
  } cases[] = {
      {{}, "the file is empty"},
      {Bytes(84, 0x20), "the record at offset 0 is not tagged"},
      {Bytes(20, 0x20), "truncated record at offset 0: only 20 bytes follow the start"},
  };
  for (const Case& c : cases) {
    const std::vector<kit::Finding> findings = kit::CheckIssue(c.file);
    ASSERT_FALSE(findings.empty());
    EXPECT_NE(findings[0].text.find(c.message), std::string::npos) << findings[0].text;
    EXPECT_EQ(findings[0].severity, kError);
  }
}

TEST(KitCheck, TheCountStopsAt255AsTheReaderDoes) {
  Entries entries(256, FixtureEntry{"x", "", 2, {}});
  Bytes file = testing_support::BuildIssue(entries);
  std::vector<kit::Finding> findings = kit::CheckIssue(file);
  bool found = false;
  for (const kit::Finding& f : findings) {
    found |= f.text.find(
                 "offset 21420 is tagged but is not an entry: the reader counts at most "
                 "255") != std::string::npos;
  }
  EXPECT_TRUE(found);
  // A short piece after 255 entries is read as after any other count, and fails.
  entries.pop_back();
  file = testing_support::BuildIssue(entries);
  file.resize(file.size() + 10);
  found = false;
  for (const kit::Finding& f : kit::CheckIssue(file)) {
    found |= f.severity == kError &&
             f.text.find(
                 "truncated record at offset 21420: only 10 bytes follow the last "
                 "entry") != std::string::npos;
  }
  EXPECT_TRUE(found);
}

}  // namespace
