// The HTML edition: the index in the order of the main menu's sections (the NEWS page, the
// articles, the reviews, the two countdowns, then whatever the reader never opens), and a
// page for each entry. The entries are found as the reader finds them: by kind for the two
// lists, by the first title that matches for the NEWS page and the countdown places.
#include "tools/publish/edition.h"

#include <array>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "articles/articles.h"
#include "console/pc/clock.h"
#include "console/pc/cp437.h"
#include "console/pc/hardware.h"
#include "render/render.h"
#include "tools/kit/check.h"
#include "tools/kit/directory.h"
#include "tools/kit/extract.h"

namespace site {

namespace {

constexpr const char* kIssueName = "movra issue number 2";
// The reader's page, from inside the edition's folder.
constexpr const char* kReaderPage = "../index.html";

constexpr uint8_t kPlainAttribute = 0x07;  // the pre's own colours: light grey on black

bool IsBlank(uint8_t ch) {
  return ch == ' ' || ch == 0 || ch == 0xFF;
}

int Foreground(uint8_t attribute) {
  return attribute & 0x0F;
}
// The blink bit is not a background colour on the reader's screen: it blinks.
int Background(uint8_t attribute) {
  return (attribute >> 4) & 0x07;
}
bool Blinks(uint8_t attribute) {
  return (attribute & pc::kAttributeBlink) != 0;
}

// The classes of a run of cells of `attribute`, "" for the pre's own look.
std::string Classes(uint8_t attribute) {
  std::string out;
  const auto add = [&](const std::string& c) { out += (out.empty() ? "" : " ") + c; };
  if (Foreground(attribute) != Foreground(kPlainAttribute)) {
    add("f" + std::to_string(Foreground(attribute)));
  }
  if (Background(attribute) != Background(kPlainAttribute)) {
    add("b" + std::to_string(Background(attribute)));
  }
  if (Blinks(attribute)) add("k");
  return out;
}

// Code page 437 text from the issue (a title, an author) as UTF-8, character 0 as a blank.
std::string Shown(std::string_view cp437) {
  std::string out;
  for (char c : cp437) pc::AppendCp437AsUtf8(out, static_cast<uint8_t>(c));
  return out;
}

std::string Hex(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFF);
  return text;
}

std::string StyleSheet() {
  const std::array<uint32_t, 16> colours = render::DefaultColours();
  // The VGA shows a blinking character for 16 frames and hides it for 16.
  const double blinkSeconds = 2.0 * pc::kBlinkPhaseFrames *
                              static_cast<double>(pc::kTicksPerFrame) /
                              static_cast<double>(pc::kTicksPerSecond);
  char period[32];
  std::snprintf(period, sizeof period, "%.3fs", blinkSeconds);
  std::string css =
      "/* The text edition of the issue: the pages' own look, and the 16 colours of the text\n"
      "   screen as classes (fN foreground, bN background, k blinking). */\n"
      "body { margin: 0 auto; max-width: 62em; padding: 1em; background: #111; color: #ddd;\n"
      "  font: 16px/1.5 system-ui, sans-serif; }\n"
      "a { color: #5ff; }\n"
      "nav { margin-bottom: 1em; }\n"
      "li { margin: 0.2em 0; }\n"
      ".kind { color: #999; }\n"
      // Rows a line apart, no more: a cell's background covers the font's whole height, so
      // rows of block art meet without a gap between them.
      ".screen { display: inline-block; max-width: 100%; overflow-x: auto; margin: 0;\n"
      "  padding: 0.5em; font: 16px/1 \"DejaVu Sans Mono\", monospace;\n  color: " +
      Hex(colours[Foreground(kPlainAttribute)]) +
      "; background: " + Hex(colours[Background(kPlainAttribute)]) + "; }\n";
  for (int c = 0; c < 16; ++c) {
    css += ".f" + std::to_string(c) + " { color: " + Hex(colours[c]) + "; }\n";
  }
  for (int c = 0; c < 8; ++c) {
    css += ".b" + std::to_string(c) + " { background: " + Hex(colours[c]) + "; }\n";
  }
  css += ".k { animation: blink " + std::string(period) +
         " step-end infinite; }\n"
         "@keyframes blink { 50% { color: transparent; } }\n"
         "@media (prefers-reduced-motion: reduce) { .k { animation: none; } }\n";
  return css;
}

std::string PageStart(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         EscapeHtml(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + kEditionStyle +
         "\">\n</head>\n<body>\n";
}

constexpr const char* kPageEnd = "</body>\n</html>\n";

// How the index and the pages call an entry: its title, or its number when it has none.
std::string Name(const kit::ScannedEntry& e) {
  const std::string title = Shown(e.entry.Title.View());
  return title.empty() ? "entry " + std::to_string(e.index) + " (no title)" : title;
}

std::string KindText(const kit::ScannedEntry& e) {
  const std::string kind = kit::KindName(e.entry.Kind);
  return kind[0] >= '0' && kind[0] <= '9' ? "kind " + kind : kind;
}

// Where the reader shows the entries: which entry is its NEWS page, which each countdown
// place opens (-1 for none), and whether an entry is opened anywhere at all.
struct Sections {
  int news = -1;
  std::array<int, kit::kCountdownPlaces> pictures{};
  std::array<int, kit::kCountdownPlaces> logos{};
  std::vector<bool> opened;
  std::vector<bool> picture;  // shown as a picture of the gallery
};

int Found(const kit::DirectoryScan& scan, const std::string& title) {
  const kit::ScannedEntry* e = kit::FindEntryByTitle(scan, title);
  return e != nullptr ? e->index : -1;
}

Sections FindSections(const kit::DirectoryScan& scan) {
  Sections s;
  s.opened.assign(scan.entries.size(), false);
  s.picture.assign(scan.entries.size(), false);
  s.news = Found(scan, kit::kNewsTitle);
  if (s.news >= 0) s.opened[s.news] = true;
  for (int k = 1; k <= kit::kCountdownPlaces; ++k) {
    s.pictures[k - 1] = Found(scan, kit::CountdownTitle(k, false));
    s.logos[k - 1] = Found(scan, kit::CountdownTitle(k, true));
    for (int found : {s.pictures[k - 1], s.logos[k - 1]}) {
      if (found >= 0) s.opened[found] = s.picture[found] = true;
    }
  }
  for (const kit::ScannedEntry& e : scan.entries) {
    if (e.entry.Kind == articles::kKindArticle || e.entry.Kind == articles::kKindReview) {
      s.opened[e.index] = true;
    }
  }
  return s;
}

std::string IndexItem(const kit::ScannedEntry& e) {
  std::string item =
      "<li><a href=\"" + EntryPageName(e.index) + "\">" + EscapeHtml(Name(e)) + "</a>";
  const std::string author = Shown(e.entry.Author.View());
  if (!author.empty()) item += ", by " + EscapeHtml(author);
  return item + " <span class=\"kind\">(" + EscapeHtml(KindText(e)) + ")</span></li>\n";
}

std::string IndexList(const std::vector<const kit::ScannedEntry*>& entries,
                      const std::string& none) {
  if (entries.empty()) return "<p>" + EscapeHtml(none) + "</p>\n";
  std::string out = "<ul>\n";
  for (const kit::ScannedEntry* e : entries) out += IndexItem(*e);
  return out + "</ul>\n";
}

// A countdown as the reader's list counts it down, from place ten to place one.
std::string Countdown(const kit::DirectoryScan& scan,
                      const std::array<int, kit::kCountdownPlaces>& places, bool logo) {
  std::string out = "<ul>\n";
  for (int k = kit::kCountdownPlaces; k >= 1; --k) {
    const int found = places[k - 1];
    if (found >= 0) {
      out += IndexItem(scan.entries[found]);
    } else {
      out += "<li>" + EscapeHtml(kit::CountdownTitle(k, logo)) +
             ": no entry has this title, and the place opens nothing</li>\n";
    }
  }
  return out + "</ul>\n";
}

std::string IndexPage(const kit::DirectoryScan& scan, const Sections& s) {
  std::string out = PageStart(std::string(kIssueName) + ", as text");
  out += "<nav><a href=\"" + std::string(kReaderPage) + "\">Read it in the reader</a></nav>\n";
  out += "<main>\n<h1>" + EscapeHtml(kIssueName) + "</h1>\n";
  out += "<p>Every entry of the issue as text, in the order of the magazine's sections.</p>\n";
  if (scan.entries.empty()) out += "<p>This issue has no entries.</p>\n";
  std::vector<const kit::ScannedEntry*> news, articlesList, reviews, others;
  if (s.news >= 0) news.push_back(&scan.entries[s.news]);
  for (const kit::ScannedEntry& e : scan.entries) {
    if (e.entry.Kind == articles::kKindArticle) articlesList.push_back(&e);
    if (e.entry.Kind == articles::kKindReview) reviews.push_back(&e);
    if (!s.opened[e.index]) others.push_back(&e);
  }
  out += "<h2>News</h2>\n" +
         IndexList(news, "No entry is titled NEWS: the reader's NEWS page shows an error.");
  out += "<h2>Articles</h2>\n" + IndexList(articlesList, "No articles.");
  out += "<h2>Reviews</h2>\n" + IndexList(reviews, "No reviews.");
  out += "<h2>The top 10 pictures</h2>\n" + Countdown(scan, s.pictures, false);
  out += "<h2>The top 10 logos</h2>\n" + Countdown(scan, s.logos, true);
  if (!others.empty()) {
    out += "<h2>Entries the reader never opens</h2>\n" + IndexList(others, "");
  }
  return out + "</main>\n" + kPageEnd;
}

// The bodies already shown, by where they are in the issue and how long: a body that several
// entries share is shown on the first one's page, and the others link to it, so that an
// issue's size bounds its edition's.
using ShownBodies = std::map<std::pair<const uint8_t*, size_t>, const kit::ScannedEntry*>;

std::string EntryPage(std::span<const uint8_t> issue, const kit::ScannedEntry& e, const Sections& s,
                      ShownBodies& shown) {
  const std::string name = Name(e);
  std::string out = PageStart(name + " - " + kIssueName);
  out += "<nav><a href=\"" + std::string(kEditionIndex) + "\">All entries</a> | <a href=\"" +
         kReaderPage + "\">Read it in the reader</a></nav>\n";
  out += "<main>\n<h1>" + EscapeHtml(name) + "</h1>\n<p>";
  const std::string author = Shown(e.entry.Author.View());
  if (!author.empty()) out += "by " + EscapeHtml(author) + " ";
  out += "<span class=\"kind\">(" + EscapeHtml(KindText(e)) + ")</span></p>\n";

  std::string error;
  const std::span<const uint8_t> body = kit::BodyBytes(issue, e, error);
  const std::span<const uint8_t> rows = kit::WholeRows(body);
  if (!error.empty()) {
    out += "<p>This entry cannot be shown: " + EscapeHtml(error) +
           ", and the reader stops with a run-time error when it opens it.</p>\n";
  } else if (rows.empty()) {
    out += "<p>This entry's body holds no whole screen row: the reader shows an empty page.</p>\n";
  } else if (const auto [first, fresh] = shown.try_emplace({rows.data(), rows.size()}, &e);
             !fresh) {
    out += "<p>This entry shows the same body as <a href=\"" + EntryPageName(first->second->index) +
           "\">" + EscapeHtml(Name(*first->second)) + "</a>.</p>\n";
  } else {
    out += "<pre class=\"screen\"";
    // Art read out cell by cell is noise to a screen reader: a picture is named instead.
    const std::string kind = kit::KindName(e.entry.Kind);
    if (s.picture[e.index] || kind == "picture" || kind == "logo") {
      out += " role=\"img\" aria-label=\"" +
             EscapeHtml(name + ", a picture of " +
                        std::to_string(rows.size() / articles::kLineBytes) + " rows") +
             "\"";
    }
    out += ">\n" + ScreenHtml(rows) + "</pre>\n";
  }
  return out + "</main>\n" + kPageEnd;
}

}  // namespace

std::string EntryPageName(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "%03d.html", index);
  return name;
}

std::string EscapeHtml(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ScreenHtml(std::span<const uint8_t> rows) {
  std::string out;
  const size_t rowBytes = articles::kLineBytes;
  for (size_t r = 0; r + rowBytes <= rows.size(); r += rowBytes) {
    const uint8_t* row = rows.data() + r;
    // A blank cell on black at the end of a row looks the same as no cell.
    int end = pc::kTextColumns;
    while (end > 0 && IsBlank(row[2 * (end - 1)]) && Background(row[2 * end - 1]) == 0) --end;
    bool inRun = false;
    bool inSpan = false;
    uint8_t runAttribute = 0;
    for (int c = 0; c < end; ++c) {
      const uint8_t ch = row[2 * c];
      uint8_t attribute = row[2 * c + 1];
      // A blank shows only its background, so it goes on any run of the same background.
      if (IsBlank(ch)) {
        if (inRun && Background(runAttribute) == Background(attribute))
          attribute = runAttribute;
        else
          attribute = static_cast<uint8_t>((attribute & 0x70) | Foreground(kPlainAttribute));
      }
      if (!inRun || attribute != runAttribute) {
        if (inSpan) out += "</span>";
        const std::string classes = Classes(attribute);
        inSpan = !classes.empty();
        if (inSpan) out += "<span class=\"" + classes + "\">";
        inRun = true;
        runAttribute = attribute;
      }
      std::string glyph;
      pc::AppendCp437AsUtf8(glyph, ch);
      out += EscapeHtml(glyph);
    }
    if (inSpan) out += "</span>";
    out += '\n';
  }
  return out;
}

bool MakeEdition(std::span<const uint8_t> issue, const EditionSink& sink) {
  const kit::DirectoryScan scan = kit::ScanDirectory(issue);
  const Sections sections = FindSections(scan);
  if (!sink(kEditionStyle, StyleSheet())) return false;
  ShownBodies shown;
  for (const kit::ScannedEntry& e : scan.entries) {
    if (!sink(EntryPageName(e.index), EntryPage(issue, e, sections, shown))) return false;
  }
  return sink(kEditionIndex, IndexPage(scan, sections));
}

}  // namespace site
