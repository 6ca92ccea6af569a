// The checks behind `movrakit check`. Each one mirrors something the reader does: its
// directory scan, LoadBody's read of the lower 16 bits of a size, the title search that ignores
// the case of a-z and finds the first match, the lists that take entries by kind, and the
// fixed places where the lists and the page header draw their texts. An entry the reader never
// opens is said to be so once, and what is wrong with its body is then only a warning.
#include "tools/kit/check.h"

#include <algorithm>
#include <map>

#include "articles/articles.h"
#include "tools/kit/directory.h"
#include "tools/kit/layout.h"
#include "tools/kit/text.h"

namespace kit {

namespace {

void Add(std::vector<Message>& out, Severity s, std::string text) {
  Message m;
  m.severity = s;
  m.text = std::move(text);
  out.push_back(std::move(m));
}

std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The titles the reader looks for, in the order of the screens that look for them.
std::vector<std::string> SearchedTitles() {
  std::vector<std::string> titles = {kNewsTitle};
  // The pictures' titles come before the logos', which with NEWS makes 21 titles for ten places.
  for (const bool logo : {false, true}) {
    for (int k = 1; k <= kCountdownPlaces; ++k) titles.push_back(CountdownTitle(k, logo));
  }
  return titles;
}

// Which entries the reader can open, and why the others are never opened.
struct Reach {
  // Both vectors have one element per entry and are indexed by ScannedEntry::index, which is the
  // entry's position in the scan.
  std::vector<bool> opened;
  std::vector<std::string> why;      // for an entry never opened
  std::map<std::string, int> found;  // searched title -> the entry the search finds
};

// Marks entries in two passes: first those a title search finds, then those a list takes by kind.
// The reasons can only be written in the second pass, when the winner of every search is known.
Reach FindReach(const DirectoryScan& scan) {
  Reach r;
  const size_t n = scan.entries.size();
  r.opened.assign(n, false);
  r.why.assign(n, "");
  for (const std::string& title : SearchedTitles()) {
    for (const ScannedEntry& e : scan.entries) {
      // The searched titles are already in capitals, so raising only the entry's title makes the
      // comparison ignore case: "news" matches "NEWS".
      if (UpperAscii(e.entry.Title.View()) == title) {
        r.found.emplace(title, e.index);
        r.opened[e.index] = true;
        // Stopping at the first match leaves later entries of the same title unopened, unless
        // their kind puts them in a list.
        break;
      }
    }
  }
  for (const ScannedEntry& e : scan.entries) {
    const uint8_t kind = e.entry.Kind;
    if (kind == articles::kKindArticle || kind == articles::kKindReview) r.opened[e.index] = true;
    if (r.opened[e.index]) continue;
    // An unopened entry whose title is searched for must have lost to an earlier one, so the map
    // holds the winner. With entries 2 and 5 both titled "#3" and in neither list, entry 5 is told
    // that the search finds entry 2 first.
    const auto winner = r.found.find(UpperAscii(e.entry.Title.View()));
    if (winner != r.found.end()) {
      r.why[e.index] = "the reader's search for \"" + winner->first + "\" finds entry " +
                       std::to_string(winner->second) + " first";
    } else {
      r.why[e.index] = "kind " + std::to_string(kind) +
                       " is in neither list, and its title is none the reader looks for (NEWS, #1 "
                       "to #10, #1 LOGO to #10 LOGO)";
    }
  }
  return r;
}

// Returns false when the reader finds no entries at all, after the one finding that says so.
bool CheckStructure(std::span<const uint8_t> file, const DirectoryScan& scan,
                    std::vector<Message>& out) {
  const std::string end = std::to_string(scan.end);
  const std::string none = NoIssueIn(file, file.size());
  if (!none.empty()) {
    Add(out, Severity::kError, none);
    return false;
  }
  if (scan.how == ScanEnd::kShortPiece) {
    Add(out, Severity::kError, TruncatedRecord(scan, file.size()));
  }
  // Tagged records beyond the end of the run were meant as entries but are never seen.
  int beyond = 0;
  size_t first = 0;
  for (size_t pos = scan.end; pos + articles::kEntrySize <= file.size();
       pos += articles::kEntrySize) {
    if (pos == scan.end && scan.how != ScanEnd::kCountLimit) continue;
    if (articles::HasEntryTag(articles::Record(file.data() + pos, articles::kEntrySize))) {
      if (beyond++ == 0) first = pos;
    }
  }
  if (beyond > 0) {
    Add(out, Severity::kWarning,
        Plural(beyond, "tagged record", "tagged records") + " from offset " +
            std::to_string(first) + " on " + (beyond == 1 ? "lies" : "lie") +
            " past the reader's directory, which " +
            (scan.how == ScanEnd::kCountLimit ? std::string("stops at 255 entries")
                                              : "ends at the untagged record at offset " + end) +
            ": the reader never sees " + (beyond == 1 ? "it" : "them"));
  }
  return !scan.entries.empty();
}

// Tests the size first, then the place, then the row length, all but the first on the number of
// bytes the reader really loads and not on the stored size.
void CheckBody(std::span<const uint8_t> file, const DirectoryScan& scan, const ScannedEntry& e,
               bool opened, std::vector<Message>& out) {
  const std::string label = EntryLabel(e) + ": body: ";
  // Held in 64 bits so that adding the loaded size to a large offset does not wrap round and pass
  // the test against the file's size.
  const uint64_t offset = e.entry.BodyOffset;
  const uint32_t size = e.entry.BodySize;
  const uint32_t loaded = articles::LoadedBodySize(size);
  // What the reader does with a body is only seen when it opens the entry.
  const Severity shown = opened ? Severity::kError : Severity::kWarning;
  const std::string never = "; the reader never opens this entry";
  // A stored size of 65,636 loads as 100 bytes, because 65,536 is lost with the upper bits. The
  // checks below still run on those 100.
  if (size > kMaxBodySize) {
    Add(out, shown,
        label + "its size " + std::to_string(size) + " is 65,536 or more: the reader loads " +
            (opened ? "and shows " : "") + "only the lower 16 bits' worth, " +
            std::to_string(loaded) + " bytes" + (opened ? "" : never));
  }
  if (loaded > 0 && offset + loaded > file.size()) {
    Add(out, shown,
        label + "offset " + std::to_string(offset) + " + size " + std::to_string(loaded) +
            " runs past the end of the file (" + std::to_string(file.size()) + " bytes)" +
            (opened ? ": opening it stops the reader with run-time error 100" : never));
    // Nothing of such a body gets shown, so the findings about its bytes as a page would have no
    // meaning.
    return;
  }
  // A body of 0 loaded bytes is left out here as above: nothing is read, wherever its offset
  // points.
  if (loaded > 0 && offset < scan.end) {
    Add(out, Severity::kWarning,
        label + "it starts at offset " + std::to_string(offset) +
            ", inside the directory (which ends at " + std::to_string(scan.end) +
            "): its page shows the directory's bytes as cells");
  }
  // The remainder is the piece after the last full row. A body shorter than one row is all
  // remainder, hence the note about the empty page.
  if (loaded % articles::kLineBytes != 0) {
    Add(out, Severity::kWarning,
        label + "its size " + std::to_string(loaded) + " is not a multiple of " +
            std::to_string(pc::kTextRowBytes) + ": the reader " + "never shows the last " +
            std::to_string(loaded % articles::kLineBytes) + " bytes" +
            (loaded < articles::kLineBytes ? " (its page is empty)" : ""));
  }
}

void CheckEntry(std::span<const uint8_t> file, const DirectoryScan& scan, const ScannedEntry& e,
                const Reach& reach, std::vector<Message>& out) {
  const std::string label = EntryLabel(e);
  const bool opened = reach.opened[e.index];
  if (!opened)
    Add(out, Severity::kWarning, label + ": the reader never opens it: " + reach.why[e.index]);
  // Compares the raw length byte kept by the scan, since the decoded title no longer shows that it
  // was too large.
  if (e.titleLength > articles::kTitleMax) {
    Add(out, Severity::kWarning,
        label + ": title: its length byte is " + std::to_string(e.titleLength) +
            ", beyond the field's 30 characters; the reader takes the 30 the field holds");
  }
  if (e.authorLength > articles::kAuthorMax) {
    Add(out, Severity::kWarning,
        label + ": author: its length byte is " + std::to_string(e.authorLength) +
            ", beyond the field's 34 characters; the reader takes the 34 the field holds");
  }
  CheckBody(file, scan, e, opened, out);
  const int titleLength = static_cast<int>(e.entry.Title.Length());
  if (e.entry.Kind == articles::kKindReview) {
    // Columns count from 1, so the last character is at start + length - 1. A title of 18 ends in
    // column 80 and fits the screen; one of 30 ends in column 92, and its last 12 characters go to
    // the next row.
    const int lastColumn = kReviewColumn + titleLength - 1;
    if (lastColumn > kScreenColumns) {
      Add(out, Severity::kError,
          label + ": title: " + std::to_string(titleLength) +
              " characters run past column 80 in the review list (to column " +
              std::to_string(lastColumn) + "): the reader draws the last " +
              std::to_string(lastColumn - kScreenColumns) +
              " at the start of the next row, over the list's background");
    } else if (titleLength > kReviewBoxWidth) {
      // Reached only by titles of 16 to 18 characters: they cross the border after column 77 but
      // still end on the screen.
      Add(out, Severity::kWarning,
          label + ": title: " + std::to_string(titleLength) +
              " characters cross the review box's border (15 fit): the reader draws them over it");
    }
  }
  const int authorLength = static_cast<int>(e.entry.Author.Length());
  // From column 53, 28 characters end exactly in column 80. An author of 34 ends in column 86,
  // which puts 6 characters on the next row.
  const int authorEnd = kAuthorColumn + authorLength - 1;
  if (e.entry.Kind == articles::kKindArticle && authorEnd > kScreenColumns) {
    Add(out, Severity::kWarning,
        label + ": author: " + std::to_string(authorLength) +
            " characters run past column 80 in the article page's header (28 fit): the reader "
            "draws the last " +
            std::to_string(authorEnd - kScreenColumns) + " at the start of row 8, above the text");
  }
}

// Reports all the missing places of one countdown in a single finding, so an issue without any
// countdown gives two warnings and not twenty.
void CheckCountdown(const Reach& reach, bool logo, const char* list, std::vector<Message>& out) {
  std::vector<std::string> missing;
  for (int k = 1; k <= kCountdownPlaces; ++k) {
    const std::string title = CountdownTitle(k, logo);
    if (!reach.found.contains(title)) missing.push_back("\"" + title + "\"");
  }
  if (missing.empty()) return;
  std::string names;
  for (size_t i = 0; i < missing.size(); ++i) {
    // Joins the names as a sentence would: three missing titles read "#1", "#2" or "#3", each in
    // its quotes. The test for the first name comes ahead of the one for the last, so a single
    // name gets no "or".
    names += (i == 0 ? "" : i + 1 == missing.size() ? " or " : ", ") + missing[i];
  }
  Add(out, Severity::kWarning,
      std::string("the ") + list + " has no entry titled " + names + ": the reader shows " +
          (missing.size() == 1 ? "that place" : "those places") +
          " and opens nothing when one is chosen");
}

void CheckIssueContents(const DirectoryScan& scan, const Reach& reach, std::vector<Message>& out) {
  if (!reach.found.contains(kNewsTitle)) {
    Add(out, Severity::kError,
        "no entry is titled \"NEWS\": the reader's NEWS page shows the line -- error!  unable "
        "to find article titled \"NEWS\", press a key");
  }
  CheckCountdown(reach, false, "picture countdown", out);
  CheckCountdown(reach, true, "logo countdown", out);
  int articles = 0;
  int reviews = 0;
  for (const ScannedEntry& e : scan.entries) {
    // The comparison adds 1 or 0, so each entry is counted by its kind whatever its title is.
    articles += e.entry.Kind == articles::kKindArticle;
    reviews += e.entry.Kind == articles::kKindReview;
  }
  if (articles > kArticleListRows) {
    // The first article stands on row 6, so 17 articles end on row 22 and 20 on row 25, the last
    // of the screen. The 21st is the first to fall below it.
    const int lastRow = kArticleFirstRow + articles - 1;
    Add(out, Severity::kError,
        std::to_string(articles) +
            " articles (kind 1): the article list has room for 16, on rows 6 to 21; the reader "
            "puts the 17th on row 22 under \"main menu!\"" +
            (lastRow > kScreenRows ? " and those from the 21st on below the screen" : ""));
  }
  // The review list's last item stands on the row after the last review.
  const int exitRow = kReviewFirstRow + reviews;
  if (exitRow > kScreenRows) {
    Add(out, Severity::kError,
        std::to_string(reviews) +
            " reviews (kind 3): the review list has rows for 18 and \"exit to main\"; the reader "
            "puts \"exit to main\"" +
            (reviews > kScreenRows - kReviewFirstRow + 1 ? " and the reviews from the 20th on"
                                                         : "") +
            " below the screen");
  } else if (reviews > kReviewBoxRows) {
    // Left for 12 to 18 reviews, since larger numbers were caught by the error above: a list gets
    // one finding about its length, the graver one.
    Add(out, Severity::kWarning,
        std::to_string(reviews) +
            " reviews (kind 3): the review list's box holds 11, on rows 7 to 17; the reader "
            "draws the rest and \"exit to main\" below the box");
  }
}

}  // namespace

std::string CountdownTitle(int place, bool logo) {
  return "#" + std::to_string(place) + (logo ? " LOGO" : "");
}

std::vector<Message> CheckIssue(std::span<const uint8_t> file) {
  std::vector<Message> out;
  const DirectoryScan scan = ScanDirectory(file);
  // Without entries every later check would only restate the same fault, such as each countdown
  // title being missing, so the one finding stands alone.
  if (!CheckStructure(file, scan, out)) return out;
  const Reach reach = FindReach(scan);
  for (const ScannedEntry& e : scan.entries) CheckEntry(file, scan, e, reach, out);
  CheckIssueContents(scan, reach, out);
  return out;
}

bool HasError(const std::vector<Message>& findings) {
  return CountOf(findings, Severity::kError) > 0;
}

}  // namespace kit
