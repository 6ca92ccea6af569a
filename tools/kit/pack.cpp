// Building ARTICLES.DAT from a manifest: sources imported by their type, titles and authors
// mapped to code page 437, every limit checked, then one layout of the whole file.
#include "tools/kit/pack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "files/files.h"
#include "tools/import/import.h"
#include "tools/kit/directory.h"
#include "tools/kit/fit.h"
#include "tools/kit/text.h"

namespace kit {

namespace {

namespace fs = std::filesystem;

// Where messages about one entry go, and how they name it.
struct EntryContext {
  const std::string& manifest;  // how messages call the manifest
  const ManifestEntry& entry;
  std::string who;  // "entry 3 \"title\": "
  PackResult& result;

  void Add(Severity s, std::string place, int line, std::string text) {
    Message m;
    m.severity = s;
    m.place = std::move(place);
    m.line = line;
    m.text = who + text;
    result.messages.push_back(std::move(m));
  }
  // A message about a key of the entry, placed at that key's line (or the table's).
  void AtKey(int line, std::string text) {
    const int at = line > 0 ? line : entry.line;
    Add(Severity::kError, manifest + ":" + std::to_string(at), at, std::move(text));
  }
};

// Maps a field to code page 437 and checks its length; an error names the field.
void TakeField(EntryContext& cx, const std::string& utf8, size_t max, int line, const char* field,
               std::string& out) {
  std::string problem;
  if (!Utf8ToCp437(utf8, out, problem)) {
    cx.AtKey(line, std::string(field) + ": " + problem);
  } else if (out.size() > max) {
    cx.AtKey(line, std::string(field) + ": \"" + utf8 + "\" is " + std::to_string(out.size()) +
                       " bytes in code page 437, more than " + std::to_string(max));
  }
}

// FILE:LINE:COLUMN inside a source, as far as the place is known.
std::string SourcePlace(const std::string& file, int line, int column) {
  std::string place = file;
  if (line > 0) {
    place += ":" + std::to_string(line);
    if (column > 0) place += ":" + std::to_string(column);
  }
  return place;
}

// A message of an importer where it belongs: at its line and column, or, for a cell of a
// binary format, with the cell named in its text.
void AddImportMessage(EntryContext& cx, Severity severity, const std::string& shown, int line,
                      const importer::ImportMessage& m) {
  if (m.cell) {
    cx.Add(
        severity, shown, line,
        "row " + std::to_string(m.line) + ", column " + std::to_string(m.column) + ": " + m.text);
  } else {
    cx.Add(severity, SourcePlace(shown, m.line, m.column), line, m.text);
  }
}

// The body of one entry from its source; errors name the source file, at the line and column
// of the fault when the importer gives one.
void ImportSource(EntryContext& cx, const Manifest& m, const fs::path& baseDir,
                  std::vector<uint8_t>& body, std::string& shownPath) {
  const ManifestEntry& e = cx.entry;
  const std::string& source = *e.source;
  const fs::path path = baseDir / source;
  const std::string shown = path.string();
  shownPath = shown;
  std::string error;
  const std::optional<std::vector<uint8_t>> read = files::ReadFile(path, error);
  if (!read) {
    cx.AtKey(e.sourceLine, "source: " + error);
    return;
  }
  const std::vector<uint8_t>& bytes = *read;
  const std::optional<importer::SourceType> type =
      e.type ? e.type : importer::DetectType(bytes, path);
  if (!type) {
    cx.AtKey(e.sourceLine, "source: '" + source + "' has no known type; name it with type = (" +
                               importer::TypeNames() + ")");
    return;
  }
  const bool text = *type == importer::SourceType::kColourText;
  // ANSI, PCBoard and plain text take an encoding too: "cp437" where a file must never be
  // taken for UTF-8.
  const bool played = *type == importer::SourceType::kAnsi ||
                      *type == importer::SourceType::kPcBoard ||
                      *type == importer::SourceType::kPlainText;
  if (!text) {
    const struct {
      const char* field;
      bool given;
    } textOnly[] = {{"wrap", e.wrap.has_value()},
                    {"encoding", e.encoding.has_value() && !played},
                    {"attribute", e.attribute.has_value()}};
    bool misplaced = false;
    for (const auto& t : textOnly) {
      if (!t.given) continue;
      cx.AtKey(e.line, std::string(t.field) + ": only for .txt sources");
      misplaced = true;
    }
    if (misplaced) return;
  } else if (!e.encodingOk || !m.encodingOk) {
    // A text decoded in an encoding it was not written in would only give messages that are
    // not true; the encoding's own error says what to mend.
    return;
  }
  importer::ImportOptions options;
  options.columns = e.columns.value_or(0);
  options.ignoreSauce = !e.sauce.value_or(true);
  options.detectUtf8 = !(played && e.encoding == importer::TextEncoding::kCp437);
  options.text.encoding = e.encoding.value_or(m.encoding);
  // With the wrap in error the text is wrapped, which refuses no line, so that its colour
  // codes and characters are still checked and no message comes from a guess.
  const bool wrap = e.wrapOk && m.wrapOk ? e.wrap.value_or(m.wrap) : true;
  options.text.layout = wrap ? importer::TextLayout::kWrap : importer::TextLayout::kLines;
  options.text.attribute = e.attribute.value_or(importer::kBlankAttribute);
  importer::Art art = importer::ImportAs(*type, bytes, options);
  for (const importer::ImportMessage& w : art.warnings) {
    AddImportMessage(cx, Severity::kWarning, shown, e.sourceLine, w);
  }
  if (!art.Ok()) {
    for (const importer::ImportMessage& error : art.errors) {
      AddImportMessage(cx, Severity::kError, shown, e.sourceLine, error);
    }
    if (art.moreErrors > 0) {
      cx.Add(Severity::kError, shown, e.sourceLine,
             "and " + std::to_string(art.moreErrors) + " more errors");
    }
    return;
  }
  // The VGA font as the kit draws it, read once; without it a file's own font is always noted.
  static const std::optional<render::Font> screenFont = [] {
    std::string why;
    return render::LoadFont(render::kDefaultFontPath, why);
  }();
  FitChoices choices;
  choices.screenFont = screenFont ? &*screenFont : nullptr;
  choices.firstColumn = e.firstColumn.value_or(1);
  choices.ice = e.ice.value_or(m.ice);
  FittedArt fitted = FitArt(art, choices);
  if (!fitted.error.empty()) {
    cx.AtKey(e.firstColumnLine, fitted.error);
    return;
  }
  for (const FitNote& n : fitted.notes) {
    cx.Add(Severity::kWarning, shown, e.sourceLine, n.text);
  }
  body = std::move(fitted.rows);
}

// The most rows one body holds: 409 of 160 bytes.
constexpr int kMaxBodyRows = static_cast<int>(kMaxBodySize / articles::kLineBytes);

// The bytes of a title that fit before the longest " (k/n)" of n parts.
size_t PartTitleRoom(int n) {
  return articles::kTitleMax - (std::to_string(n).size() * 2 + 4);
}

// "Title (k/n)" in code page 437, the title cut where the longest such suffix would not fit.
std::string PartTitle(const std::string& title, int k, int n) {
  const std::string suffix = " (" + std::to_string(k) + "/" + std::to_string(n) + ")";
  return title.substr(0, std::min(title.size(), PartTitleRoom(n))) + suffix;
}

// A body taller than one entry holds becomes numbered entries of its rows, or its first rows:
// as the manifest says, and always the first rows for an entry the reader finds by its title
// (no list shows its other parts). `out` is the entry as built; more entries for the parts
// after the first go to `parts`.
void FitTall(EntryContext& cx, const Manifest& m, const std::string& shown, IssueEntry& out,
             std::vector<IssueEntry>& parts) {
  const int rows = static_cast<int>(out.body.size() / articles::kLineBytes);
  if (rows <= kMaxBodyRows) return;
  const ManifestEntry& e = cx.entry;
  const bool listed = e.kind == articles::kKindArticle || e.kind == articles::kKindReview;
  const bool split = e.tall.value_or(m.tall) == TallChoice::kSplit && listed;
  const std::string tall = std::to_string(rows) + " rows, more than the " +
                           std::to_string(kMaxBodyRows) + " one body holds: ";
  if (!split) {
    out.body.resize(static_cast<size_t>(kMaxBodyRows) * articles::kLineBytes);
    std::string why =
        e.tall.value_or(m.tall) == TallChoice::kCut
            ? std::string("tall = \"cut\" keeps the first ") + std::to_string(kMaxBodyRows)
            : "only an article or a review can be split, as the lists show its "
              "parts; the reader finds a " +
                  KindName(e.kind) + " by its title alone";
    cx.Add(Severity::kWarning, shown, e.sourceLine,
           tall + "cut after row " + std::to_string(kMaxBodyRows) + ", rows " +
               std::to_string(kMaxBodyRows + 1) + " to " + std::to_string(rows) +
               " are left out (" + why + ")");
    return;
  }
  const int n = (rows + kMaxBodyRows - 1) / kMaxBodyRows;
  const std::vector<uint8_t> whole = std::move(out.body);
  const std::string title = out.title;
  for (int k = 1; k <= n; ++k) {
    IssueEntry part = out;
    part.title = PartTitle(title, k, n);
    const size_t from = static_cast<size_t>(k - 1) * kMaxBodyRows * articles::kLineBytes;
    const size_t to = std::min(whole.size(), from + kMaxBodyRows * articles::kLineBytes);
    part.body.assign(whole.begin() + static_cast<std::ptrdiff_t>(from),
                     whole.begin() + static_cast<std::ptrdiff_t>(to));
    if (k == 1) {
      out = std::move(part);
    } else {
      parts.push_back(std::move(part));
    }
  }
  const std::string firstTitle = Cp437ToUtf8(out.title);
  const std::string lastTitle = Cp437ToUtf8(parts.back().title);
  std::string text = tall + "split into " + std::to_string(n) + " entries, \"" + firstTitle +
                     "\" to \"" + lastTitle + "\", the second from row " +
                     std::to_string(kMaxBodyRows + 1);
  if (title.size() > PartTitleRoom(n)) {
    text += " (the title cut to fit 30 characters with its number)";
  }
  cx.Add(Severity::kWarning, shown, e.sourceLine, text + "; tall = \"cut\" keeps one");
}

}  // namespace

void BuildIssue(const Manifest& manifest, const fs::path& baseDir, const std::string& name,
                PackResult& result, const ByteSink* write) {
  const size_t count = manifest.entries.size();
  result.entries = static_cast<int>(count);
  if (count == 0) {
    Message m;
    m.place = name;
    m.text = "the manifest lists no entries: give each entry of the issue an [[entry]] table";
    result.messages.push_back(std::move(m));
  }
  if (count > static_cast<size_t>(articles::kMaxEntries)) {
    const ManifestEntry& first = manifest.entries[articles::kMaxEntries];
    Message m;
    m.place = name + ":" + std::to_string(first.line);
    m.line = first.line;
    m.text = "the manifest lists " + std::to_string(count) +
             " entries, more than the 255 an ARTICLES.DAT holds (entry 255 \"" +
             first.title.value_or("") + "\" is the first too many)";
    result.messages.push_back(std::move(m));
  }
  std::vector<IssueEntry> entries;
  entries.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const ManifestEntry& e = manifest.entries[i];
    EntryContext cx{name, e,
                    "entry " + std::to_string(i) + (e.title ? " \"" + *e.title + "\"" : "") + ": ",
                    result};
    IssueEntry out;
    if (e.title) TakeField(cx, *e.title, articles::kTitleMax, e.titleLine, "title", out.title);
    TakeField(cx, e.author, articles::kAuthorMax, e.authorLine, "author", out.author);
    out.kind = e.kind;
    std::vector<IssueEntry> parts;
    if (e.source) {
      std::string shown;
      ImportSource(cx, manifest, baseDir, out.body, shown);
      FitTall(cx, manifest, shown, out, parts);
    }
    entries.push_back(std::move(out));
    for (IssueEntry& p : parts) entries.push_back(std::move(p));
  }
  if (count <= static_cast<size_t>(articles::kMaxEntries) &&
      entries.size() > static_cast<size_t>(articles::kMaxEntries)) {
    Message m;
    m.place = name;
    m.text = "with the parts of its tall entries the issue has " + std::to_string(entries.size()) +
             " entries, more than the 255 an ARTICLES.DAT holds; tall = \"cut\" keeps one "
             "entry of each";
    result.messages.push_back(std::move(m));
  }
  result.entries = static_cast<int>(entries.size());
  SortByLine(result.messages);
  if (!result.Ok()) return;
  if (write != nullptr) {
    LayoutIssue(entries, *write);
  } else {
    result.bytes = LayoutIssue(entries);
  }
}

PackResult PackManifest(const fs::path& manifestPath, const ByteSink* write) {
  const std::string name = manifestPath.string();
  PackResult result;
  std::string error;
  const std::optional<std::vector<uint8_t>> text = files::ReadFile(manifestPath, error);
  if (!text) {
    Message m;
    m.text = error;
    result.messages.push_back(std::move(m));
    return result;
  }
  ParsedManifest parsed = ParseManifest(
      std::string_view(reinterpret_cast<const char*>(text->data()), text->size()), name);
  result.messages = std::move(parsed.errors);
  if (!parsed.syntaxOk) return result;
  BuildIssue(parsed.manifest, manifestPath.parent_path(), name, result, write);
  return result;
}

}  // namespace kit
