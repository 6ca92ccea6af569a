// Everything the reader would trip on in an ARTICLES.DAT, found over the file's bytes: the
// directory's structure, each entry's fields and body, and what the sections and the gallery
// look for (the NEWS page, the countdown titles, room in the lists).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kit {

enum class Severity : uint8_t { kWarning, kError };

struct Finding {
  Severity severity = Severity::kError;
  std::string text;  // one line, naming the entry where there is one
};

// What the lists have room for, and where the review list draws its titles.
constexpr int kArticleListRows = 16;  // rows 6 to 21, above "main menu!" on row 22
constexpr int kReviewBoxRows = 11;    // rows 7 to 17 inside the review list's box
constexpr int kReviewColumn = 63;     // the column of every review title
constexpr int kReviewBoxWidth = 15;   // characters that fit before the box's right border
constexpr int kScreenColumns = 80;
constexpr int kAuthorColumn = 53;     // the author on an article page's header row
constexpr int kCountdownPlaces = 10;  // #1 ... #10 and #1 LOGO ... #10 LOGO

// The findings in file order: structure first, then each entry, then the issue as a whole.
std::vector<Finding> CheckIssue(std::span<const uint8_t> file);

bool HasError(const std::vector<Finding>& findings);
// "error: ..." or "warning: ...".
std::string FormatFinding(const Finding& f);

}  // namespace kit
