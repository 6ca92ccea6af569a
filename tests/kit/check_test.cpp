// The checks over whole files, each held against the reader itself: every fixture is a complete
// issue changed in one way, checked, and then read by the magazine headless, walked to the
// screen the finding is about. The finding's severity and what it says the reader does are
// compared with what the reader did there: an error is a run-time error or a screen shown
// wrongly, a warning something the reader put up with.
#include "tools/kit/check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "articles/articles.h"
#include "shell/program.h"
#include "tests/kit/helpers.h"
#include "tests/support/testing.h"
#include "tools/kit/layout.h"

namespace {

using testing_support::FixtureEntry;
using testing_support::NumberedBody;
using Entries = std::vector<FixtureEntry>;
using Bytes = std::vector<uint8_t>;

// Short names for the two severities, to keep the table of cases readable.
constexpr kit::Severity kError = kit::Severity::kError;
constexpr kit::Severity kWarning = kit::Severity::kWarning;

// Finds the first entry with exactly this title, case included, and returns it by reference so
// that a case can change it in place. The reference does not outlive a push_back that makes the
// vector grow.
FixtureEntry& Titled(Entries& entries, const std::string& title) {
  for (FixtureEntry& e : entries) {
    if (e.title == title) return e;
  }
  // A case that names a title the fixture no longer has stops here with that title, instead of
  // testing an unchanged issue.
  throw std::runtime_error("no fixture entry " + title);
}

// Writes the lowest byte first, over four bytes that must already exist: 65696, which is
// 0x000100A0, becomes A0 00 01 00. The vector is not grown and the range is not checked.
void PutLe32(Bytes& file, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe32(const Bytes& file, size_t at) {
  uint32_t v = 0;
  // The byte is widened to 32 bits unsigned before the shift; as a plain int, a byte of 0x80 or
  // more shifted by 24 would run into the sign bit.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(file[at + i]) << (8 * i);
  return v;
}

// The byte of entry `index`'s record at `field`.
size_t At(int index, uint32_t field) {
  // Entries count from 0 and the records lie back to back from the start of the file. With records
  // of 84 bytes, At(1, 80) is 164. The cases use field 9 for the title's length byte, 40 for the
  // author's, 76 for the body's offset and 80 for its size.
  return index * articles::kEntrySize + field;
}

// What the reader left when its script ran out (or when it ended).
struct Seen {
  bool ended = false;
  int exitCode = 0;
  // Points into the machine's own memory, so it is good only while ReadWithReader is calling
  // `look`; a case must not keep it.
  const uint8_t* text = nullptr;  // the whole text buffer, beyond row 25 too

  // Columns and rows count from 1, and each cell is two bytes, the character and then the
  // attribute. Nothing is checked against the screen's edges, which lets a case look at row 26,
  // whose cells start at byte 4000.
  uint8_t Char(int col, int row) const { return text[((row - 1) * 80 + (col - 1)) * 2]; }
  uint8_t Attr(int col, int row) const { return text[((row - 1) * 80 + (col - 1)) * 2 + 1]; }
  std::string Text(int col, int row, int length) const {
    std::string s;
    // A length that passes column 80 carries on into the next row, as the cells are continuous in
    // memory.
    for (int i = 0; i < length; ++i) s += static_cast<char>(Char(col + i, row));
    return s;
  }
  bool RowBlank(int row) const {
    for (int c = 1; c <= 80; ++c) {
      // A cell holding 0 counts as blank as well as one holding a space. Attributes are not looked
      // at, so a coloured but empty row is blank too.
      if (Char(c, row) != ' ' && Char(c, row) != 0) return false;
    }
    return true;
  }
};

// Reads `file` with the magazine headless, following `script`; `look` sees the machine where
// the script ran out.
void ReadWithReader(const Bytes& file, const std::string& script,
                    const std::function<void(const Seen&)>& look) {
  // Declared before the rig so that it is destroyed after it: the folder the program runs in lasts
  // as long as the machine does.
  testing_support::TempDir dir;
  // The file has to be in place before Run, because the reader opens it at start-up.
  kit_test::WriteFile(dir.path() / "ARTICLES.DAT", file);
  pc::MachineSettings settings;
  settings.dir = dir.path();
  testing_support::Rig rig(settings);
  rig.host.SetFreeRunning(false);
  rig.host.Load(script);
  const pc::ProgramResult& result = rig.m().Run(shell::ProgramEntry);
  // Called while the rig is still alive, since the text pointer belongs to it. The script running
  // out does not count as an end: `ended` is then false, which is how a case tells an open screen
  // from a stopped program.
  look({result.ended, result.exitCode, rig.m().Text()});
}

// Script lines that tap each of the space-separated keys, waiting after each for the program
// to ask for input again.
std::string Keys(const std::string& names) {
  std::string s;
  size_t at = 0;
  // "Down Enter" becomes a tap of Down, a wait, a tap of Enter and a wait. Without the waits a key
  // could arrive before the screen it is meant for. An empty list gives no lines at all.
  while (at < names.size()) {
    // For the last name find gives npos, which min turns into the length of the string; `at` then
    // passes the end and the loop stops.
    const size_t end = std::min(names.find(' ', at), names.size());
    s += "tap " + names.substr(at, end - at) + "\nwait-input\n";
    at = end + 1;
  }
  return s;
}

std::string Repeat(const std::string& key, int times) {
  std::string s;
  // The blank goes between the keys and not after the last, which is the form Keys splits:
  // Repeat("Down", 2) is "Down Down".
  for (int i = 0; i < times; ++i) s += (i ? " " : "") + key;
  return s;
}

// Past the intro to the main menu, and on from there to each screen.
const std::string kMain = "wait-input\n" + Keys("Enter");
// These strings are built at start-up in the order they are written, so kMain has to stay above
// everything that uses it. NEWS is the first item of the main menu and needs no Down.
const std::string kNews = kMain + Keys("Enter");
const std::string kArticleList = kMain + Keys("Down Enter");
const std::string kReviewList = kMain + Keys("Down Down Enter");
// Two Enters: the first opens the menu's fourth item, the second takes the first choice inside it.
// The logos are one Down further.
const std::string kPictureList = kMain + Keys("Down Down Down Enter Enter");
const std::string kLogoList = kMain + Keys("Down Down Down Enter Down Enter");
std::string Article(int k) {
  // The list opens on its first article, so article k is k - 1 steps down; Article(1) presses
  // Enter at once.
  return kArticleList + (k > 1 ? Keys(Repeat("Down", k - 1)) : "") + Keys("Enter");
}
// A countdown place from the list's first item, "ten", and Enter on it.
std::string Place(const std::string& list, int k) {
  // The places run from ten downwards, so place k is 10 - k steps to the right: place 7 takes
  // three, place 10 none.
  return list + (k < 10 ? Keys(Repeat("Right", 10 - k)) : "") + Keys("Enter");
}
// Every screen left at once: the end scroller, and the program's end.
const std::string kLeave = kMain + Keys("Esc Esc");

// The text of the NEWS page's error line.
constexpr const char* kNoNewsLine =
    "-- error!  unable to find article titled \"NEWS\", press a key";

// Joins the findings into the text shown when a check fails, so that the log tells what was found
// instead.
std::string All(const std::vector<kit::Message>& findings) {
  std::string all;
  for (const kit::Message& f : findings) all += kit::FormatMessage(f) + "\n";
  return all;
}

// The ground for the table below: the untouched fixture gives no finding and runs to a normal end,
// so whatever a case finds comes from its own change.
TEST(KitCheck, ACompleteIssueHasNoFinding) {
  const Bytes file = testing_support::BuildIssue(kit_test::CompleteIssue());
  const std::vector<kit::Message> findings = kit::CheckIssue(file);
  EXPECT_TRUE(findings.empty()) << All(findings);
  ReadWithReader(file, kLeave, [](const Seen& s) {
    EXPECT_TRUE(s.ended);
    EXPECT_EQ(s.exitCode, 0);
  });
}

TEST(KitCheck, EveryFindingSaysWhatTheReaderDoes) {
  // Either change may be null. `entries` works before the file is laid out, so offsets and sizes
  // follow from it; `bytes` works on the finished file, for values that the layout would not
  // produce by itself.
  struct Case {
    const char* name;
    std::function<void(Entries&)> entries;  // changes before the file is built
    std::function<void(Bytes&)> bytes;      // changes to the built file
    kit::Severity severity;
    std::string message;  // a part of the finding; "" for a file with no finding
    std::string script;   // the reader's way to the screen the finding is about
    std::function<void(const Seen&)> reader;
  };
  // Each case pairs what the checker says with what is seen on the reader's screen. If either side
  // changes its behaviour, the case fails until both agree again.
  const Case cases[] = {
      {"missing NEWS", [](Entries& e) { Titled(e, "NEWS").title = "NEWZ"; }, nullptr, kError,
       "no entry is titled \"NEWS\": the reader's NEWS page shows the line " +
           std::string(kNoNewsLine),
       kNews,
       [](const Seen& s) {
         EXPECT_EQ(s.Text(1, 1, static_cast<int>(std::strlen(kNoNewsLine))), kNoNewsLine);
       }},
      {"missing picture", [](Entries& e) { Titled(e, "#7").title = "#77"; }, nullptr, kWarning,
       "the picture countdown has no entry titled \"#7\": the reader shows that place and opens "
       "nothing when one is chosen",
       Place(kPictureList, 7),
       [](const Seen& s) {
         // The program must still be running with the chosen place lit, which shows that Enter
         // neither opened a page nor stopped it.
         EXPECT_FALSE(s.ended);
         EXPECT_EQ(s.Text(44, 3, 5), "seven") << "still the list";
         EXPECT_EQ(s.Attr(44, 3), 0x4F) << "with the place still lit";
       }},
      {"missing logo", [](Entries& e) { Titled(e, "#10 LOGO").title = "#10LOGO"; }, nullptr,
       kWarning, "the logo countdown has no entry titled \"#10 LOGO\"", Place(kLogoList, 10),
       [](const Seen& s) {
         EXPECT_EQ(s.Text(29, 3, 3), "ten");
         EXPECT_EQ(s.Attr(29, 3), 0x4F);
       }},
      {"several places missing",
       [](Entries& e) {
         // The kind is set before the title, because the second Titled call must still find the
         // entry under its old name. The comma operator guarantees that order.
         for (const char* t : {"#2", "#5", "#9"}) Titled(e, t).kind = 9, Titled(e, t).title += "x";
       },
       nullptr, kWarning,
       "the picture countdown has no entry titled \"#2\", \"#5\" or \"#9\": the reader shows "
       "those places",
       Place(kPictureList, 5), [](const Seen& s) { EXPECT_EQ(s.Attr(54, 3), 0x4F); }},
      {"a second entry of a countdown title, case ignored",
       [](Entries& e) {
         // The fixture has 25 entries, 0 to 24, so the one added here is entry 25. Its body has
         // one row while the first entry's has ten, and that is how the screen shows which of the
         // two was opened.
         e.push_back({"#2 logo", "", 4, NumberedBody(1)});
       },
       nullptr, kWarning,
       "entry 25 \"#2 logo\": the reader never opens it: the reader's search for \"#2 LOGO\" "
       "finds entry 8 first",
       Place(kLogoList, 2),
       [](const Seen& s) {
         EXPECT_EQ(s.Text(1, 10, 7), "line 10") << "the first entry's ten rows, not the one";
       }},
      {"an entry in no list and with no title the reader looks for",
       [](Entries& e) {
         e.push_back({"saved", "", 200, NumberedBody(1)});
       },
       nullptr, kWarning,
       "entry 25 \"saved\": the reader never opens it: kind 200 is in neither list", kLeave,
       [](const Seen& s) { EXPECT_TRUE(s.ended); }},
      {"17 articles",
       [](Entries& e) {
         // The fixture already has two articles, so 15 more make 17. The list starts on row 6,
         // which puts the 16th on row 21 and the 17th on row 22.
         for (int i = 0; i < 15; ++i) e.push_back({"more", "", 1, NumberedBody(1)});
       },
       nullptr, kError,
       "17 articles (kind 1): the article list has room for 16, on rows 6 to 21; the reader "
       "puts the 17th on row 22 under \"main menu!\"",
       kArticleList,
       [](const Seen& s) {
         EXPECT_EQ(s.Text(56, 21, 4), "more") << "the 16th";
         EXPECT_EQ(s.Text(56, 22, 10), "main menu!") << "over the 17th";
       }},
      {"12 reviews",
       [](Entries& e) {
         // Ten more and the fixture's two make 12 reviews. From row 7 the 12th falls on row 18,
         // one below the box, and the exit line follows on row 19.
         for (int i = 0; i < 10; ++i) e.push_back({"more", "", 3, NumberedBody(1)});
       },
       nullptr, kWarning,
       "12 reviews (kind 3): the review list's box holds 11, on rows 7 to 17; the reader draws "
       "the rest and \"exit to main\" below the box",
       kReviewList,
       [](const Seen& s) {
         EXPECT_EQ(s.Text(63, 18, 4), "more");
         EXPECT_EQ(s.Text(63, 19, 12), "exit to main");
       }},
      {"19 reviews",
       [](Entries& e) {
         // With the fixture's two this makes 19 reviews on rows 7 to 25, the whole rest of the
         // screen, so the exit line lands on row 26.
         for (int i = 0; i < 17; ++i) e.push_back({"more", "", 3, NumberedBody(1)});
       },
       nullptr, kError, "19 reviews (kind 3): the review list has rows for 18 and \"exit to main\"",
       kReviewList,
       [](const Seen& s) {
         EXPECT_EQ(s.Text(63, 25, 4), "more");
         // Row 26 is in the text buffer but not on the visible screen, so the line is written and
         // yet nobody can see it. That is what makes this an error, where 12 reviews are only a
         // warning.
         EXPECT_EQ(s.Text(63, 26, 12), "exit to main") << "below the screen";
       }},
      {"review title past column 80",
       [](Entries& e) { Titled(e, "a demo").title = std::string(18, 'x') + "y"; }, nullptr, kError,
       "19 characters run past column 80 in the review list (to column 81): the reader draws "
       "the last 1 at the start of the next row",
       kReviewList, [](const Seen& s) { EXPECT_EQ(s.Char(1, 8), 'y'); }},
      {"review title over the box border",
       [](Entries& e) { Titled(e, "a demo").title = std::string(15, 'x') + "y"; }, nullptr,
       kWarning, "16 characters cross the review box's border (15 fit): the reader draws them over",
       kReviewList, [](const Seen& s) { EXPECT_EQ(s.Char(78, 7), 'y'); }},
      {"article author past column 80",
       [](Entries& e) { Titled(e, "text mode").author = std::string(28, 'q') + "z"; }, nullptr,
       kWarning,
       "entry 2 \"text mode\": author: 29 characters run past column 80 in the article page's "
       "header (28 fit): the reader draws the last 1 at the start of row 8",
       Article(2),
       [](const Seen& s) {
         // The author starts at column 53, so 28 characters end at column 80 and the 29th falls on
         // the next row's first cell.
         EXPECT_EQ(s.Char(1, 8), 'z');
         EXPECT_EQ(s.Text(1, 9, 6), "line 1") << "the text starts on row 9 as ever";
       }},
      {"size not a multiple of 160", [](Entries& e) { Titled(e, "#3").body.resize(161); }, nullptr,
       kWarning,
       "entry 9 \"#3\": body: its size 161 is not a multiple of 160: the reader never shows the "
       "last 1 bytes",
       Place(kPictureList, 3),
       [](const Seen& s) {
         // The 161 bytes hold one whole row of 160 and one byte over. Row 1 is drawn and row 2
         // stays blank, so the odd byte never reaches the screen.
         EXPECT_EQ(s.Text(1, 1, 6), "line 1");
         EXPECT_TRUE(s.RowBlank(2));
       }},
      {"size of 65536 and more", nullptr, [](Bytes& f) { PutLe32(f, At(1, 80), 65536 + 160); },
       kError,
       "entry 1 \"about movra\": body: its size 65696 is 65,536 or more: the reader loads and "
       "shows only the lower 16 bits' worth, 160 bytes",
       Article(1),
       [](const Seen& s) {
         // 65696 less 65536 is 160, exactly one row of cells, so only the first line of the body
         // appears.
         EXPECT_EQ(s.Text(1, 9, 6), "line 1");
         EXPECT_TRUE(s.RowBlank(10)) << "one row of what was meant as more";
       }},
      {"body past the end", nullptr,
       [](Bytes& f) { PutLe32(f, At(0, 76), static_cast<uint32_t>(f.size()) - 100); }, kError,
       "entry 0 \"NEWS\": body: offset", kNews,
       [](const Seen& s) {
         // The offset leaves only 100 bytes before the end of the file, too few for the body, so
         // the read stops the program with run-time error 100.
         EXPECT_TRUE(s.ended);
         EXPECT_EQ(s.exitCode, 100);
       }},
      {"nothing to read at an offset past the end",
       [](Entries& e) { Titled(e, "about movra").body.clear(); },
       [](Bytes& f) { PutLe32(f, At(1, 76), static_cast<uint32_t>(f.size()) + 1000); }, kWarning,
       "", Article(1),
       [](const Seen& s) {
         // Reading no bytes succeeds wherever the offset points, so the reader shows an empty page
         // and the checker must stay silent. The severity in this case is not compared, as its
         // message is empty.
         EXPECT_FALSE(s.ended) << "no run-time error";
         EXPECT_TRUE(s.RowBlank(9)) << "an empty page";
       }},
      {"a body past the end in an entry never opened",
       [](Entries& e) {
         // The same kind of bad offset as in the NEWS case, but in an entry that is never opened.
         // The reader never tries the read and ends normally, so the finding is only a warning.
         e.push_back({"saved", "", 200, NumberedBody(1)});
       },
       [](Bytes& f) { PutLe32(f, At(25, 76), static_cast<uint32_t>(f.size())); }, kWarning,
       "entry 25 \"saved\": body: offset", kLeave,
       [](const Seen& s) {
         EXPECT_TRUE(s.ended);
         EXPECT_EQ(s.exitCode, 0);
       }},
      {"body inside the directory", nullptr, [](Bytes& f) { PutLe32(f, At(0, 76), 0); }, kWarning,
       "entry 0 \"NEWS\": body: it starts at offset 0, inside the directory (which ends at 2100): "
       "its page shows the directory's bytes as cells",
       kNews, [](const Seen& s) { EXPECT_EQ(s.Char(1, 10), articles::EntryTag[0]); }},
      {"title length byte 31", nullptr, [](Bytes& f) { f[At(1, 9)] = 31; }, kWarning,
       "entry 1 \"about movra", Article(1),
       [](const Seen& s) {
         EXPECT_EQ(s.Text(15, 7, 11), "about movra");
         // The title is drawn from column 15, so its 30th character is at column 44. The 0 there
         // with the title's attribute shows that the field was drawn to its end and no further
         // byte was needed.
         EXPECT_EQ(s.Char(44, 7), 0) << "the field's 30th byte";
         EXPECT_EQ(s.Attr(44, 7), 15) << "drawn as the title";
       }},
      {"author length byte 35", nullptr, [](Bytes& f) { f[At(2, 40)] = 35; }, kWarning,
       "author: its length byte is 35, beyond the field's 34 characters; the reader takes the 34 "
       "the field holds",
       Article(2),
       [](const Seen& s) {
         EXPECT_EQ(s.Text(53, 7, 2), "qx");
         // From column 53 the first 28 characters reach column 80, and the other six take columns
         // 1 to 6 of row 8, so the 34th is in column 6.
         EXPECT_EQ(s.Char(6, 8), 0) << "the field's 34th byte, on the next row";
         EXPECT_EQ(s.Attr(6, 8), 11) << "drawn as the author";
       }},
      {"a short piece after the directory",
       [](Entries& e) {
         // With no bodies the file ends where the directory ends, so the 40 bytes added next come
         // straight after the last entry. Otherwise body bytes would stand there.
         for (FixtureEntry& x : e) x.body.clear();
       },
       [](Bytes& f) { f.resize(f.size() + 40, 0); }, kError,
       "only 40 bytes follow the last entry, and the reader's 84-byte read of them stops it at "
       "start-up with run-time error 100",
       "wait-input\n",
       [](const Seen& s) {
         EXPECT_TRUE(s.ended);
         EXPECT_EQ(s.exitCode, 100);
       }},
      {"a tagged article after the directory's end", nullptr,
       [](Bytes& f) {
         // Rounds the size up to a whole number of records, so that the record added below starts
         // where a record could: 2101 bytes would become 2184.
         f.resize((f.size() + articles::kEntrySize - 1) / articles::kEntrySize *
                  articles::kEntrySize);
         // The record borrows the body offset of entry 1, so it looks like a real article in every
         // way except its place in the file.
         const kit::EntryRecord lost = kit::EncodeEntry("lost", "", 1, GetLe32(f, At(1, 76)), 320);
         f.insert(f.end(), lost.begin(), lost.end());
       },
       kWarning, "1 tagged record from offset", kArticleList,
       [](const Seen& s) {
         EXPECT_EQ(s.Text(56, 7, 9), "text mode");
         // The fixture's second and last article is on row 7, so a third one would appear on row
         // 8. Its absence shows that the reader did not go on to the stray record.
         EXPECT_NE(s.Text(56, 8, 4), "lost");
       }},
      {"an empty file", nullptr, [](Bytes& f) { f.clear(); }, kError,
       "the file is empty: the reader finds no entries, so its NEWS page shows an error", kNews,
       [](const Seen& s) {
         EXPECT_EQ(s.Text(1, 1, static_cast<int>(std::strlen(kNoNewsLine))), kNoNewsLine);
       }},
      {"no tag at offset 0", nullptr, [](Bytes& f) { f[0] ^= 1; }, kError,
       "the record at offset 0 is not tagged: the reader finds no entries", kNews,
       [](const Seen& s) {
         EXPECT_EQ(s.Text(1, 1, static_cast<int>(std::strlen(kNoNewsLine))), kNoNewsLine);
       }},
      {"a file shorter than a record", nullptr, [](Bytes& f) { f.resize(20); }, kError,
       "truncated record at offset 0: only 20 bytes follow the start of the file", "wait-input\n",
       [](const Seen& s) {
         // Twenty bytes are less than one record, so the very first read fails and the script
         // needs only to wait for the start.
         EXPECT_TRUE(s.ended);
         EXPECT_EQ(s.exitCode, 100);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so no change leaks into the next one.
    Entries entries = kit_test::CompleteIssue();
    // A nullptr in the table makes an empty std::function, which tests false; calling it would
    // throw.
    if (c.entries) c.entries(entries);
    Bytes file = testing_support::BuildIssue(entries);
    if (c.bytes) c.bytes(file);
    const std::vector<kit::Message> findings = kit::CheckIssue(file);
    if (c.message.empty()) {
      EXPECT_TRUE(findings.empty()) << All(findings);
    } else {
      bool found = false;
      for (const kit::Message& f : findings) {
        // The loop does not stop at the first match: every finding that contains the text must
        // have the expected severity.
        if (f.text.find(c.message) == std::string::npos) continue;
        found = true;
        EXPECT_EQ(f.severity, c.severity) << f.text;
      }
      EXPECT_TRUE(found) << "gave:\n" << All(findings);
      // Looks at all the findings together. A warning case fails if its change also causes an
      // error elsewhere, while extra warnings are let through.
      EXPECT_EQ(kit::HasError(findings), c.severity == kError) << "gave:\n" << All(findings);
    }
    // Runs even when no finding is expected, so the checker's silence is held against the reader
    // as well.
    ReadWithReader(file, c.script, c.reader);
  }
}

TEST(KitCheck, TheCountStopsAt255AsTheReaderDoes) {
  Entries entries(256, FixtureEntry{"x", "", 2, {}});
  Bytes file = testing_support::BuildIssue(entries);
  bool found = false;
  for (const kit::Message& f : kit::CheckIssue(file)) {
    found |= f.text.find(
                 "1 tagged record from offset 21420 on lies past the reader's directory, "
                 "which stops at 255 entries") != std::string::npos;
  }
  EXPECT_TRUE(found);
  // A short piece after 255 entries is read as after any other count, and fails.
  entries.pop_back();
  file = testing_support::BuildIssue(entries);
  file.resize(file.size() + 10);
  found = false;
  for (const kit::Message& f : kit::CheckIssue(file)) {
    found |= f.severity == kError &&
             f.text.find(
                 "truncated record at offset 21420: only 10 bytes follow the last "
                 "entry") != std::string::npos;
  }
  EXPECT_TRUE(found);
}

}  // namespace
