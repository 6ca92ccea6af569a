// Building ARTICLES.DAT from a manifest: sources imported by their type, titles and authors
// mapped to code page 437, every limit checked, then one layout and one atomic write.
#include "tools/kit/pack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>

#include "tools/files.h"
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

// Maps a field to code page 437 and checks its length; adds an error naming the field.
void TakeField(const std::string& utf8, size_t max, const std::string& who, const char* field,
               std::string& out, std::vector<std::string>& errors) {
  std::string problem;
  if (!Utf8ToCp437(utf8, out, problem)) {
    errors.push_back(who + field + ": " + problem);
  } else if (out.size() > max) {
    errors.push_back(who + field + ": \"" + utf8 + "\" is " + std::to_string(out.size()) +
                     " bytes in code page 437, more than " + std::to_string(max));
  }
}

// The body of one entry from its source, or an error naming the source field.
bool ImportSource(const Manifest& m, const ManifestEntry& e, const fs::path& baseDir,
                  const std::string& who, std::vector<uint8_t>& body, PackResult& result) {
  const fs::path path = fs::path(e.source).is_absolute() ? fs::path(e.source) : baseDir / e.source;
  const SourceType type = TypeOf(path);
  if (type == SourceType::kUnknown) {
    result.errors.push_back(who + "source: '" + e.source +
                            "' has no known type (.ans, .bin or .txt)");
    return false;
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
      result.errors.push_back(who + t.field + ": only for .txt sources");
      misplaced = true;
    }
    if (misplaced) return false;
  }
  std::string error;
  const std::optional<std::vector<uint8_t>> read = files::ReadFile(path, error);
  if (!read) {
    result.errors.push_back(who + "source: " + error);
    return false;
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
    options.layout =
        e.wrap.value_or(m.wrap) ? importer::TextLayout::kWrap : importer::TextLayout::kLines;
    options.attribute = e.attribute.value_or(importer::kBlankAttribute);
    art = importer::ImportPipeText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
  }
  for (const std::string& w : art.warnings) {
    result.warnings.push_back(who + "source: '" + e.source + "': " + w);
  }
  if (!art.Ok()) {
    result.errors.push_back(who + "source: '" + e.source + "': " + art.error);
    return false;
  }
  if (art.rows.size() > kMaxBodySize) {
    result.errors.push_back(who + "source: '" + e.source + "' gives a body of " +
                            std::to_string(art.rows.size()) + " bytes (" +
                            std::to_string(art.RowCount()) + " rows), more than 65,535 (409 rows)");
    return false;
  }
  body = std::move(art.rows);
  return true;
}

}  // namespace

PackResult BuildIssue(const Manifest& manifest, const fs::path& baseDir, const std::string& name) {
  PackResult result;
  const size_t count = manifest.entries.size();
  if (count > static_cast<size_t>(articles::kMaxEntries)) {
    const ManifestEntry& first = manifest.entries[articles::kMaxEntries];
    result.errors.push_back(name + ": the manifest lists " + std::to_string(count) +
                            " entries, more than the 255 an ARTICLES.DAT holds (entry 255 \"" +
                            first.title + "\" at line " + std::to_string(first.line) +
                            " is the first too many)");
  }
  std::vector<IssueEntry> entries(count);
  for (size_t i = 0; i < count; ++i) {
    const ManifestEntry& e = manifest.entries[i];
    const std::string who = name + ":" + std::to_string(e.line) + ": entry " + std::to_string(i) +
                            " \"" + e.title + "\": ";
    IssueEntry& out = entries[i];
    TakeField(e.title, articles::kTitleMax, who, "title", out.title, result.errors);
    TakeField(e.author, articles::kAuthorMax, who, "author", out.author, result.errors);
    out.kind = e.kind;
    ImportSource(manifest, e, baseDir, who, out.body, result);
  }
  if (result.Ok()) result.bytes = LayoutIssue(entries);
  return result;
}

PackResult PackManifest(const fs::path& manifestPath) {
  const std::string name = manifestPath.filename().string();
  PackResult result;
  std::string error;
  const std::optional<std::vector<uint8_t>> text = files::ReadFile(manifestPath, error);
  if (!text) {
    result.errors.push_back(error);
    return result;
  }
  ParsedManifest parsed = ParseManifest(
      std::string_view(reinterpret_cast<const char*>(text->data()), text->size()), name);
  if (!parsed.Ok()) {
    result.errors = std::move(parsed.errors);
    return result;
  }
  const fs::path base = manifestPath.has_parent_path() ? manifestPath.parent_path() : fs::path(".");
  return BuildIssue(parsed.manifest, base, name);
}

bool WriteFileAtomically(const fs::path& path, const std::vector<uint8_t>& bytes,
                         std::string& error) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::random_device seed;
  const fs::path temp =
      folder / ("." + path.filename().string() + ".tmp" + std::to_string(seed() % 1000000));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "cannot write '" + path.string() + "': " + std::strerror(errno);
      return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      error = "cannot write '" + path.string() + "'";
      std::error_code ignored;
      fs::remove(temp, ignored);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    error = "cannot rename '" + temp.string() + "' to '" + path.string() + "': " + ec.message();
    std::error_code ignored;
    fs::remove(temp, ignored);
    return false;
  }
  return true;
}

}  // namespace kit
