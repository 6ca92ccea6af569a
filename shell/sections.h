// The reading sections: the NEWS page, the article list with its article pages, the review
// list with its full-screen pages.
#pragma once

#include <cstdint>

namespace shell {

void ShowNews();
void ArticleMenu();
void ReviewMenu();
void ShowArticle(uint8_t index);
// One entry's body on the whole screen; the gallery shows its pictures with it too.
void ShowFullPage(uint8_t index);

// The longest lists the 8-bit menu rows can hold: articles on rows 6-255, reviews on rows
// 7-254 with "exit to main" below them.
constexpr int kMaxListedArticles = 250;
constexpr int kMaxListedReviews = 248;

}  // namespace shell
