// Which importer reads a file, and reading it: the type is found by the file's content first
// (the XBin, TundraDraw, iCE Draw and ArtWorx headers, then the data and file types of a SAUCE
// record), then by its name, unless the caller names it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/import/art.h"
#include "tools/import/pipetext.h"

namespace importer {

enum class SourceType : uint8_t {
  kAnsi,        // .ans (.ice, .cia, .drk, .diz with escapes are ANSI too when SAUCE says so)
  kBin,         // .bin raw screens
  kXBin,        // .xb
  kAdf,         // .adf ArtWorx
  kIdf,         // .idf iCE Draw
  kPcBoard,     // .pcb
  kTundra,      // .tnd
  kPlainText,   // .asc, .nfo, .diz: code page 437 text without colour codes
  kColourText,  // .txt: the kit's own text with |NN colour codes
};

// The name of a type as --type and the manifest write it ("ans", "bin", "xb", "adf", "idf",
// "pcb", "tnd", "asc", "txt"), and back; nothing for an unknown name.
std::string_view TypeName(SourceType type);
std::optional<SourceType> TypeFromName(std::string_view name);
// Every name, for messages: "ans, bin, xb, adf, idf, pcb, tnd, asc or txt".
std::string TypeNames();

// The type by the file's name alone (its extension, letter case ignored).
std::optional<SourceType> TypeByExtension(const std::filesystem::path& name);
// The type the file's content shows, when it shows one.
std::optional<SourceType> TypeByContent(std::span<const uint8_t> bytes);
// Content first, then the name.
std::optional<SourceType> DetectType(std::span<const uint8_t> bytes,
                                     const std::filesystem::path& name);

struct ImportOptions {
  int columns = 0;           // the width of ANSI, BIN, PCBoard and plain text; 0: SAUCE's or 80
  bool ignoreSauce = false;  // take nothing from any SAUCE record but its place
  bool detectUtf8 = true;    // ANSI, PCBoard and plain text in UTF-8 are read as UTF-8
  int maxRows = kMaxRows;
  PipeTextOptions text;  // for the kit's colour-coded text
};

// Reads `bytes` with the importer of `type`.
Art ImportAs(SourceType type, std::span<const uint8_t> bytes, const ImportOptions& options = {});

}  // namespace importer
