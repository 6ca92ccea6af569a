// Building ARTICLES.DAT from a manifest: sources imported by their type, titles and authors
// mapped to code page 437, every limit checked, then one layout of the whole file.
#include "tools/kit/pack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "files/files.h"
#include "tools/import/ansi.h"
#include "tools/import/bin.h"
#include "tools/import/pipetext.h"
#include "tools/kit/text.h"

namespace kit {

namespace {

namespace fs = std::filesystem;

enum class SourceType : uint8_t { kUnknown, kAnsi, kBin, kText };

SourceType TypeOf(const fs::path& source) {
  std::string ext = source.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".ans") return SourceType::kAnsi;
  if (ext == ".bin") return SourceType::kBin;
  if (ext == ".txt") return SourceType::kText;
  return SourceType::kUnknown;
}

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

// The body of one entry from its source; errors name the source file, at the line and column
// of the fault when the importer gives one.
void ImportSource(EntryContext& cx, const Manifest& m, const fs::path& baseDir,
                  std::vector<uint8_t>& body) {
  const ManifestEntry& e = cx.entry;
  const std::string& source = *e.source;
  const fs::path path = baseDir / source;
  const std::string shown = path.string();
  const SourceType type = TypeOf(path);
  if (type == SourceType::kUnknown) {
    cx.AtKey(e.sourceLine, "source: '" + source + "' has no known type (.ans, .bin or .txt)");
    return;
  }
  if (type != SourceType::kText) {
    const struct {
      const char* field;
      bool given;
    } textOnly[] = {{"wrap", e.wrap.has_value()},
                    {"encoding", e.encoding.has_value()},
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
  std::string error;
  const std::optional<std::vector<uint8_t>> read = files::ReadFile(path, error);
  if (!read) {
    cx.AtKey(e.sourceLine, "source: " + error);
    return;
  }
  const std::vector<uint8_t>& bytes = *read;
  importer::Art art;
  if (type == SourceType::kAnsi) {
    art = importer::ImportAnsi(bytes);
  } else if (type == SourceType::kBin) {
    art = importer::ImportBin(bytes);
  } else {
    importer::PipeTextOptions options;
    options.encoding = e.encoding.value_or(m.encoding);
    // With the wrap in error the text is wrapped, which refuses no line, so that its colour
    // codes and characters are still checked and no message comes from a guess.
    const bool wrap = e.wrapOk && m.wrapOk ? e.wrap.value_or(m.wrap) : true;
    options.layout = wrap ? importer::TextLayout::kWrap : importer::TextLayout::kLines;
    options.attribute = e.attribute.value_or(importer::kBlankAttribute);
    art = importer::ImportPipeText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
  }
  for (const importer::ImportWarning& w : art.warnings) {
    cx.Add(Severity::kWarning, SourcePlace(shown, w.line, w.column), e.sourceLine, w.text);
  }
  if (!art.Ok()) {
    cx.Add(Severity::kError, SourcePlace(shown, art.errorLine, art.errorColumn), e.sourceLine,
           art.error);
    return;
  }
  if (art.rows.size() > kMaxBodySize) {
    cx.Add(Severity::kError, shown, e.sourceLine,
           "its body would be " + std::to_string(art.rows.size()) + " bytes (" +
               std::to_string(art.RowCount()) + " rows), more than 65,535 (409 rows)");
    return;
  }
  body = std::move(art.rows);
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
  std::vector<IssueEntry> entries(count);
  for (size_t i = 0; i < count; ++i) {
    const ManifestEntry& e = manifest.entries[i];
    EntryContext cx{name, e,
                    "entry " + std::to_string(i) + (e.title ? " \"" + *e.title + "\"" : "") + ": ",
                    result};
    IssueEntry& out = entries[i];
    if (e.title) TakeField(cx, *e.title, articles::kTitleMax, e.titleLine, "title", out.title);
    TakeField(cx, e.author, articles::kAuthorMax, e.authorLine, "author", out.author);
    out.kind = e.kind;
    if (e.source) ImportSource(cx, manifest, baseDir, out.body);
  }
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
