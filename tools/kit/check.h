// Everything the reader would trip on in an ARTICLES.DAT, found over the file's bytes, each
// finding saying what the reader does with it. An error is what the reader fails on (a
// run-time error) or shows wrongly (an error screen, text drawn over other text or the
// artwork, a body cut short); a warning is what it handles gracefully (bytes or entries it
// never shows, a countdown place that opens nothing, text that runs onto blank cells).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/pc/hardware.h"
#include "tools/kit/message.h"

namespace kit {

// What the lists have room for, and where the reader draws its texts.
constexpr int kArticleListRows = 16;  // rows 6 to 21, above "main menu!" on row 22
constexpr int kArticleFirstRow = 6;
constexpr int kReviewBoxRows = 11;  // rows 7 to 17 inside the review list's box
constexpr int kReviewFirstRow = 7;
constexpr int kScreenRows = pc::kTextRows;
constexpr int kReviewColumn = 63;    // the column of every review title
constexpr int kReviewBoxWidth = 15;  // characters that fit before the box's right border
constexpr int kScreenColumns = pc::kTextColumns;
constexpr int kAuthorColumn = 53;     // the author on an article page's header row
constexpr int kCountdownPlaces = 10;  // #1 ... #10 and #1 LOGO ... #10 LOGO

// The titles the reader searches for: its NEWS page, and the title of countdown place `place`
// (1 to 10): "#3" in the pictures' list, "#3 LOGO" in the logos'.
constexpr const char* kNewsTitle = "NEWS";
std::string CountdownTitle(int place, bool logo);

// The findings in file order: the directory first, then each entry, then the issue as a
// whole. Every finding is a one-line Message without a place.
std::vector<Message> CheckIssue(std::span<const uint8_t> file);

bool HasError(const std::vector<Message>& findings);

}  // namespace kit
