// Conversions of one body, and the whole issue out into a folder with its manifest.
#include "tools/kit/extract.h"

#include <algorithm>

#include "console/pc/cp437.h"
#include "files/files.h"
#include "files/write.h"
#include "render/font.h"
#include "render/png.h"
#include "render/render.h"
#include "tools/import/ansi.h"
#include "tools/import/sauce.h"
#include "tools/kit/layout.h"
#include "tools/kit/manifest.h"
#include "tools/kit/pack.h"
#include "tools/kit/text.h"

namespace kit {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxSlug = 24;  // title characters kept in a body's file name

// Goes char by char, so the text's UTF-8 bytes come out unchanged and no terminator is added.
std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// Each step that fails puts its own reason in `error` and ends the work: no whole row, no font, a
// picture the renderer refuses, then an encoding that gives no bytes. Only the last of these
// touches `out`, leaving it empty.
bool RenderPng(std::span<const uint8_t> body, std::vector<uint8_t>& out, std::string& error) {
  const std::span<const uint8_t> rows = WholeRows(body);
  if (rows.empty()) {
    error = "its body has no whole row to draw";
    return false;
  }
  std::string why;
  const std::optional<render::Font> font = render::LoadFont(render::kDefaultFontPath, why);
  if (!font) {
    error = "PNG output is not available: the VGA font could not be loaded (" + why +
            "; install the console-data package)";
    return false;
  }
  // The picture only points at the rows and the font, so `body` and `font` must outlive the
  // encoding below. A body of 4000 bytes gives 4000 / 160 = 25 rows.
  const render::ScreenPicture picture{
      rows.data(), static_cast<int>(rows.size() / articles::kLineBytes), {}, &*font};
  if (!render::CheckScreenPicture(picture, why)) {
    error = "cannot draw its body: " + why;
    return false;
  }
  out = render::EncodeScreenPng(picture, why);
  if (out.empty()) {
    error = "cannot encode the PNG: " + why;
    return false;
  }
  return true;
}

}  // namespace

std::optional<BodyFormat> FormatFromName(std::string_view name) {
  if (name == "bin") return BodyFormat::kBin;
  if (name == "ans") return BodyFormat::kAns;
  if (name == "txt") return BodyFormat::kTxt;
  if (name == "png") return BodyFormat::kPng;
  return std::nullopt;
}

std::span<const uint8_t> WholeRows(std::span<const uint8_t> body) {
  // A body of 330 bytes keeps 320, as 330 % 160 = 10; one shorter than a row gives an empty span.
  return body.first(body.size() - body.size() % articles::kLineBytes);
}

std::string BodyAsText(std::span<const uint8_t> body) {
  const std::span<const uint8_t> rows = WholeRows(body);
  std::string out;
  for (size_t r = 0; r < rows.size(); r += articles::kLineBytes) {
    std::string line;
    // Each cell is a character byte and then its colour byte, so steps of 2 take just the
    // characters.
    for (size_t c = 0; c < articles::kLineBytes; c += 2) pc::AppendCp437AsUtf8(line, rows[r + c]);
    // On a line of blanks the search gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased and an empty one remains.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

std::vector<uint8_t> BodyAsBin(std::span<const uint8_t> body) {
  std::vector<uint8_t> out(body.begin(), body.end());
  if (!importer::SplitSauce(body).hasRecord) return out;
  importer::SauceRecord record;
  record.dataType = importer::kSauceBinaryText;
  record.fileType = importer::kColumns / 2;  // a raw screen's width in character pairs
  // The size counts the body alone, without the end-of-file mark and the record that follow it.
  record.fileSize = static_cast<uint32_t>(body.size());
  out.push_back(importer::kEndOfFileMark);
  importer::AppendSauce(out, record, {});
  return out;
}

bool ConvertBody(std::span<const uint8_t> body, const ScannedEntry& e, BodyFormat format,
                 std::vector<uint8_t>& out, std::string& error) {
  switch (format) {
    case BodyFormat::kBin:
      out = BodyAsBin(body);
      return true;
    case BodyFormat::kTxt:
      out = Bytes(BodyAsText(body));
      return true;
    case BodyFormat::kAns: {
      importer::ExportOptions options;
      // Title and author go in as the stored code page 437 bytes, unlike in ExtractAll, which
      // turns them into UTF-8 for the manifest.
      options.title = std::string(e.entry.Title.View());
      options.author = std::string(e.entry.Author.View());
      options.comments.push_back("kind " + KindName(e.entry.Kind) + ", entry " +
                                 std::to_string(e.index) + " of ARTICLES.DAT");
      importer::Exported exported = importer::ExportAnsi(WholeRows(body), options);
      if (!exported.Ok()) {
        error = "cannot be written as ANSI: " + exported.error;
        return false;
      }
      out = std::move(exported.bytes);
      return true;
    }
    case BodyFormat::kPng:
      return RenderPng(body, out, error);
  }
  // Every format returns from its own case; this is reached only by a value outside the
  // enumeration.
  return false;
}

const ScannedEntry* FindEntryByIndex(const DirectoryScan& scan, int index) {
  // The sign is tested before the cast to size_t, where -1 would become a huge index. The pointer
  // returned leads into `scan` and lasts only as long as its entries do.
  if (index < 0 || index >= static_cast<int>(scan.entries.size())) return nullptr;
  return &scan.entries[static_cast<size_t>(index)];
}

const ScannedEntry* FindEntryByTitle(const DirectoryScan& scan, std::string_view title) {
  std::string wanted, ignored;
  // A title with no form in code page 437 cannot equal a stored one, so it counts as not found and
  // the reason is dropped.
  if (!Utf8ToCp437(title, wanted, ignored)) return nullptr;
  wanted = UpperAscii(wanted);
  for (const ScannedEntry& e : scan.entries) {
    // Of entries with the same title the first wins; the later ones can be had by index only.
    if (UpperAscii(e.entry.Title.View()) == wanted) return &e;
  }
  return nullptr;
}

// Entry 3 titled "NEWS & Views!" becomes "003-news-views.bin": a run of other characters gives one
// hyphen, and none stays at either end. A title without ASCII letters or digits leaves "003.bin".
// The index keeps the names apart when titles are equal.
std::string BodyFileName(const ScannedEntry& e) {
  std::string name = std::to_string(e.index);
  if (name.size() < 3) name.insert(0, 3 - name.size(), '0');
  std::string slug;
  for (char c : e.entry.Title.View()) {
    if (slug.size() >= kMaxSlug) break;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      slug += c;
    } else if (c >= 'A' && c <= 'Z') {
      slug += static_cast<char>(c - 'A' + 'a');
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  if (!slug.empty()) name += "-" + slug;
  return name + ".bin";
}

// Works in stages: scan the directory and check every body, write the bodies, write the manifest,
// then pack that manifest and compare. A failure in packing or comparing still returns true and
// shows only as `identical` being false.
bool ExtractAll(const fs::path& file, const fs::path& dir, bool& identical, std::string& error) {
  std::optional<files::OpenFile> in = files::OpenFile::Open(file, error);
  if (!in) return false;
  // The directory is at most the first 255 records; the scan knows the file's size.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(
      in->Size(), static_cast<uint64_t>(articles::kMaxEntries) * articles::kEntrySize)));
  if (!in->ReadAt(0, buffer, error)) return false;
  const DirectoryScan scan = ScanDirectory(buffer, in->Size());
  std::vector<ManifestLine> lines;
  for (const ScannedEntry& e : scan.entries) {
    std::string why;
    // All entries pass this check before the folder is made, so a body outside the file leaves
    // nothing on disk.
    if (!BodyInFile(in->Size(), e, why)) {
      error = EntryLabel(e) + ": " + why;
      return false;
    }
    // One line is added per entry in scan order, so `lines[i]` belongs to `scan.entries[i]` in the
    // writing loop below.
    lines.push_back({Cp437ToUtf8(e.entry.Title.View()), Cp437ToUtf8(e.entry.Author.View()),
                     e.entry.Kind, BodyFileName(e)});
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = "cannot make the folder '" + dir.string() + "': " + ec.message();
    return false;
  }
  for (size_t i = 0; i < scan.entries.size(); ++i) {
    const ScannedEntry& e = scan.entries[i];
    // The buffer is cut to what the reader would load: a stored size of 65546 gives 65546 - 65536
    // = 10 bytes.
    buffer.resize(articles::LoadedBodySize(e.entry.BodySize));
    if (!in->ReadAt(e.entry.BodyOffset, buffer, error) ||
        !files::WriteFileAtomically(dir / lines[i].source, BodyAsBin(buffer), error)) {
      return false;
    }
  }
  const std::string manifest = WriteManifest(lines, "issue.toml: taken out of ARTICLES.DAT");
  // Comes after the bodies, so a failed body write returns before a new manifest can name files
  // that were not written.
  if (!files::WriteFileAtomically(dir / "issue.toml", Bytes(manifest), error)) return false;

  // The repacked file is laid out piece by piece and each piece compared with the same bytes
  // of the file, read afresh.
  uint64_t at = 0;
  bool same = true;
  const ByteSink compare = [&](std::span<const uint8_t> piece) {
    // After the first difference the remaining pieces are skipped and `at` stops. Layout also
    // hands over empty pieces when it needs no lead byte or padding.
    if (!same || piece.empty()) return;
    std::string ignored;
    buffer.resize(piece.size());
    // The length is tested before the read, so a repacked file longer than the original ends as a
    // difference. A failed read counts as one too.
    same = at + piece.size() <= in->Size() && in->ReadAt(at, buffer, ignored) &&
           std::equal(piece.begin(), piece.end(), buffer.begin());
    at += piece.size();
  };
  const PackResult repacked = PackManifest(dir / "issue.toml", &compare);
  // The last test catches a file that goes on after the repacked bytes end: every piece would
  // match, yet `at` stays below the size.
  identical = repacked.Ok() && same && at == in->Size();
  return true;
}

}  // namespace kit
