// The issue as HTML, for readers without JavaScript, screen readers and search engines: an
// index of every entry with its title, author and kind in the order of the magazine's
// sections, and a page for each entry with its body as text in a <pre>, each cell's colours
// as classes of the 16 VGA colours (the blink bit a class of its own) and code page 437 as
// Unicode; a body that several entries share is shown once, on the first one's page, which
// the others link to. Every text taken from the issue is escaped, and the pages are named after the
// entries' numbers alone, so nothing in an issue can add markup, a script or a path.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace site {

// The edition's folder in the site, and its style sheet inside it.
constexpr const char* kEditionFolder = "text";
constexpr const char* kEditionStyle = "edition.css";
constexpr const char* kEditionIndex = "index.html";

// Takes each file of the edition, named inside the edition's folder, with its bytes; false
// stops the edition there.
using EditionSink = std::function<bool(const std::string& name, std::string_view bytes)>;

// Makes the edition of the ARTICLES.DAT `issue` a file at a time (the style sheet, a page for
// each entry, the index), handing each to `sink` as soon as it is made; false as soon as the
// sink refuses one. An issue with errors still makes an edition: a body the reader cannot
// load is a line saying so.
bool MakeEdition(std::span<const uint8_t> issue, const EditionSink& sink);

// The name of entry `index`'s page: "007.html".
std::string EntryPageName(int index);

// UTF-8 text made safe anywhere in HTML, in an element or in a quoted attribute: &, <, >, "
// and ' as character references.
std::string EscapeHtml(std::string_view utf8);

// Screen rows (160 bytes each, a trailing part row left out) as what goes inside a
// <pre class="screen">: a line for each row, the characters as Unicode and runs of cells of
// one look in a <span> with classes fN (foreground N, 0-15), bN (background N, 0-7) and k
// (blinking), none for the pre's own light grey on black; blank cells at the end of a row that
// show nothing but black are left out.
std::string ScreenHtml(std::span<const uint8_t> rows);

}  // namespace site
