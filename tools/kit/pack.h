// Packing: the manifest's entries turned into ARTICLES.DAT. Every source is imported and
// every limit of the format checked before a byte is written; the file is written next to
// its final name and renamed into place, so a failed pack never leaves a half-written file
// and an older file stays as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/kit/layout.h"
#include "tools/kit/manifest.h"

namespace kit {

struct PackResult {
  std::vector<uint8_t> bytes;         // the whole file, when there are no errors
  std::vector<std::string> errors;    // each names the entry (number and title) and the field
  std::vector<std::string> warnings;  // things the importers put up with
  bool Ok() const { return errors.empty(); }
};

// The entries of a parsed manifest, their sources read from `baseDir`. `name` is how
// messages call the manifest.
PackResult BuildIssue(const Manifest& manifest, const std::filesystem::path& baseDir,
                      const std::string& name);

// Reads, parses and builds the manifest at `manifestPath`.
PackResult PackManifest(const std::filesystem::path& manifestPath);

// Writes `bytes` to a temporary file in `path`'s folder and renames it to `path`. Returns
// false with the reason in `error`, leaving no temporary file behind.
bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                         std::string& error);

}  // namespace kit
