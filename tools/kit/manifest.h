// The issue manifest: a TOML file that lists the entries of ARTICLES.DAT in file order, each
// with its title, author, kind and the source of its body, and the defaults for text sources.
// Parsing checks the manifest's own shape (types, names, values); the format's limits are
// checked when the entries are built (pack.h). docs/manifest.md describes the format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/import/import.h"
#include "tools/import/pipetext.h"
#include "tools/kit/message.h"

namespace kit {

// What pack does with art whose attribute bit 7 means a bright background (iCE colours), which
// the magazine blinks: each bright background mapped to the nearest colours it shows without
// blinking, or the bit kept (the cell blinks).
enum class IceChoice : uint8_t { kMap, kBlink };
// What pack does with a body taller than one entry holds: numbered entries, or its first rows.
enum class TallChoice : uint8_t { kSplit, kCut };

// One [[entry]] table. A field given with a wrong type or value is left out and has its
// error; the rest of the entry is still built, so that one run reports every error.
struct ManifestEntry {
  int line = 0;                      // where its [[entry]] table starts in the manifest, from 1
  std::optional<std::string> title;  // UTF-8, as written
  std::string author;                // UTF-8, as written; empty when not given
  uint8_t kind = 0;
  std::optional<std::string> source;         // relative to the manifest's folder, or absolute
  std::optional<importer::SourceType> type;  // the source's type, when not found from it
  std::optional<int> columns;                // the width of a source that does not give one
  std::optional<bool> sauce;                 // false: ignore the source's SAUCE record
  std::optional<bool> wrap;
  std::optional<importer::TextEncoding> encoding;
  std::optional<uint8_t> attribute;
  std::optional<int> firstColumn;  // the first column (from 1) of the 80 the magazine shows
  std::optional<IceChoice> ice;
  std::optional<TallChoice> tall;
  bool wrapOk = true;      // a wrap given had no error
  bool encodingOk = true;  // an encoding given had no error
  // The manifest lines of the fields, for the places of the messages about them.
  int titleLine = 0;
  int authorLine = 0;
  int sourceLine = 0;
  int firstColumnLine = 0;
};

struct Manifest {
  bool wrap = true;
  importer::TextEncoding encoding = importer::TextEncoding::kUtf8;
  IceChoice ice = IceChoice::kMap;
  TallChoice tall = TallChoice::kSplit;
  bool wrapOk = true;      // [issue]'s wrap, if given, had no error
  bool encodingOk = true;  // [issue]'s encoding, if given, had no error
  std::vector<ManifestEntry> entries;
};

struct ParsedManifest {
  Manifest manifest;
  std::vector<Message> errors;  // each names the place, the entry and the field
  bool syntaxOk = true;         // the TOML could be read at all
  bool Ok() const { return errors.empty(); }
};

// Parses the text of a manifest; `name` is how messages call the file.
ParsedManifest ParseManifest(std::string_view text, std::string_view name);

// The kind of a name ("article", "review", "news", "picture", "logo"), or -1.
int KindFromName(std::string_view name);

// A manifest for entries whose bodies are .bin files, as extract --all writes it. Texts are
// UTF-8 and escaped so that every code page 437 byte survives the trip.
struct ManifestLine {
  std::string title;  // UTF-8
  std::string author;
  uint8_t kind = 0;
  std::string source;
};
std::string WriteManifest(const std::vector<ManifestLine>& entries, std::string_view comment);

}  // namespace kit
