// The checks behind `movrakit check`. Each one mirrors something the reader does: its
// directory scan, LoadBody's 16-bit read, the title search that ignores the case of a-z, and
// the fixed places where the lists and the page header draw their texts.
#include "tools/kit/check.h"

#include <algorithm>
#include <map>

#include "articles/articles.h"
#include "tools/kit/directory.h"
#include "tools/kit/text.h"

namespace kit {

namespace {

void Add(std::vector<Finding>& out, Severity s, std::string text) {
  out.push_back({s, std::move(text)});
}

void CheckStructure(std::span<const uint8_t> file, const DirectoryScan& scan,
                    std::vector<Finding>& out) {
  const std::string end = std::to_string(scan.end);
  if (file.empty()) {
    Add(out, Severity::kError, "the file is empty: the reader finds no entries");
    return;
  }
  switch (scan.how) {
    case ScanEnd::kShortPiece:
      Add(out, Severity::kError,
          "truncated record at offset " + end + ": only " + std::to_string(file.size() - scan.end) +
              " bytes follow the " + (scan.entries.empty() ? "start of the file" : "last entry") +
              ", and the reader's 84-byte read of them fails (run-time error 100)");
      break;
    case ScanEnd::kUntagged:
      if (scan.entries.empty()) {
        Add(out, Severity::kError,
            "the record at offset 0 is not tagged: the reader finds no entries");
      }
      break;
    case ScanEnd::kCountLimit:
    case ScanEnd::kEndOfFile:
      break;
  }
  // Tagged records beyond the end of the run were meant as entries but are never seen.
  for (size_t pos = scan.end; pos + articles::kEntrySize <= file.size();
       pos += articles::kEntrySize) {
    if (pos == scan.end && scan.how != ScanEnd::kCountLimit) continue;
    if (articles::HasEntryTag(articles::Record(file.data() + pos, articles::kEntrySize))) {
      Add(out, Severity::kError,
          "the record at offset " + std::to_string(pos) + " is tagged but is not an entry: " +
              (scan.how == ScanEnd::kCountLimit
                   ? std::string("the reader counts at most 255 entries")
                   : "the run of entries ends at the untagged record at offset " + end));
    }
  }
}

void CheckEntry(std::span<const uint8_t> file, const DirectoryScan& scan, const ScannedEntry& e,
                std::vector<Finding>& out) {
  const std::string label = EntryLabel(e);
  if (e.titleLength > articles::kTitleMax) {
    Add(out, Severity::kError,
        label + ": title: its length byte is " + std::to_string(e.titleLength) +
            ", beyond the field's 30 characters");
  }
  if (e.authorLength > articles::kAuthorMax) {
    Add(out, Severity::kError,
        label + ": author: its length byte is " + std::to_string(e.authorLength) +
            ", beyond the field's 34 characters");
  }
  const uint64_t offset = e.entry.BodyOffset;
  const uint64_t size = e.entry.BodySize;
  if (size > 0xFFFF) {
    Add(out, Severity::kError,
        label + ": body: its size " + std::to_string(size) +
            " is 65,536 or more; the reader loads only the lower 16 bits (" +
            std::to_string(articles::LoadedBodySize(e.entry.BodySize)) + " bytes)");
  }
  if (offset + size > file.size()) {
    Add(out, Severity::kError,
        label + ": body: offset " + std::to_string(offset) + " + size " + std::to_string(size) +
            " runs past the end of the file (" + std::to_string(file.size()) +
            " bytes): the reader's read fails (run-time error 100)");
  } else if (size > 0 && offset < scan.end) {
    Add(out, Severity::kWarning,
        label + ": body: it starts at offset " + std::to_string(offset) +
            ", inside the directory (which ends at " + std::to_string(scan.end) + ")");
  }
  if (size % articles::kLineBytes != 0) {
    Add(out, Severity::kWarning,
        label + ": body: its size " + std::to_string(size) +
            " is not a multiple of 160; the last " + std::to_string(size % articles::kLineBytes) +
            " bytes are never shown");
  }
  const int titleLength = static_cast<int>(e.entry.Title.Length());
  if (e.entry.Kind == articles::kKindReview) {
    const int lastColumn = kReviewColumn + titleLength - 1;
    if (lastColumn > kScreenColumns) {
      Add(out, Severity::kError,
          label + ": title: " + std::to_string(titleLength) +
              " characters run past column 80 in the review list (to column " +
              std::to_string(lastColumn) + ")");
    } else if (titleLength > kReviewBoxWidth) {
      Add(out, Severity::kWarning,
          label + ": title: " + std::to_string(titleLength) +
              " characters cross the review box's border (15 fit)");
    }
  }
  const int authorLength = static_cast<int>(e.entry.Author.Length());
  if (e.entry.Kind == articles::kKindArticle && kAuthorColumn + authorLength - 1 > kScreenColumns) {
    Add(out, Severity::kWarning,
        label + ": author: " + std::to_string(authorLength) +
            " characters run past column 80 in the article page's header (28 fit)");
  }
}

void CheckIssueContents(const DirectoryScan& scan, std::vector<Finding>& out) {
  // The first entry of a title wins the reader's search; later ones are never opened.
  std::map<std::string, std::vector<int>> byTitle;
  int articleCount = 0;
  int reviewCount = 0;
  for (const ScannedEntry& e : scan.entries) {
    byTitle[UpperAscii(e.entry.Title.View())].push_back(e.index);
    if (e.entry.Kind == articles::kKindArticle) ++articleCount;
    if (e.entry.Kind == articles::kKindReview) ++reviewCount;
  }
  if (!byTitle.contains("NEWS")) {
    Add(out, Severity::kError, "no entry is titled \"NEWS\": the NEWS page shows an error");
  }
  for (const char* suffix : {"", " LOGO"}) {
    for (int k = 1; k <= kCountdownPlaces; ++k) {
      const std::string title = "#" + std::to_string(k) + suffix;
      const auto it = byTitle.find(title);
      if (it == byTitle.end()) {
        Add(out, Severity::kError,
            "no entry is titled \"" + title + "\": that place of the countdown opens nothing");
      } else if (it->second.size() > 1) {
        std::string others;
        for (size_t i = 1; i < it->second.size(); ++i) {
          others += (i > 1 ? ", " : "") + std::to_string(it->second[i]);
        }
        Add(out, Severity::kError,
            "entries " + std::to_string(it->second[0]) + " and " + others + " are all titled \"" +
                title + "\" (case ignored): only entry " + std::to_string(it->second[0]) +
                " is ever shown");
      }
    }
  }
  if (articleCount > kArticleListRows) {
    Add(out, Severity::kError,
        std::to_string(articleCount) + " articles (kind 1): the article list has room for 16");
  }
  if (reviewCount > kReviewBoxRows) {
    Add(out, Severity::kError,
        std::to_string(reviewCount) + " reviews (kind 3): the review list's box holds 11");
  }
}

}  // namespace

std::vector<Finding> CheckIssue(std::span<const uint8_t> file) {
  std::vector<Finding> out;
  const DirectoryScan scan = ScanDirectory(file);
  CheckStructure(file, scan, out);
  for (const ScannedEntry& e : scan.entries) CheckEntry(file, scan, e, out);
  CheckIssueContents(scan, out);
  return out;
}

bool HasError(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.severity == Severity::kError; });
}

std::string FormatFinding(const Finding& f) {
  return (f.severity == Severity::kError ? "error: " : "warning: ") + f.text;
}

}  // namespace kit
