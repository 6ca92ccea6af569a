// Packing: the manifest's entries turned into ARTICLES.DAT. Every source is imported and
// every limit of the format checked before a byte is written (the writing itself is
// output.h's: whole or not at all).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/kit/layout.h"
#include "tools/kit/manifest.h"

namespace kit {

struct PackResult {
  std::vector<uint8_t> bytes;     // the whole file, when there is no error and no sink took it
  std::vector<Message> messages;  // errors and warnings in the order of the manifest's lines
  int entries = 0;                // the entries of the issue, each part of a tall one counted
  bool Ok() const { return CountOf(messages, Severity::kError) == 0; }
};

// The entries of a parsed manifest, their sources read from `baseDir` (empty: the current
// folder, and sources named as the manifest names them). `name` is how messages call the
// manifest. Messages go to `result`, after any already there. With a `write` sink, the file's
// bytes go to it in pieces instead of into result.bytes.
void BuildIssue(const Manifest& manifest, const std::filesystem::path& baseDir,
                const std::string& name, PackResult& result, const ByteSink* write = nullptr);

// Reads, parses and builds the manifest at `manifestPath`: every error of the manifest's keys
// and of its sources in one run. With a `write` sink, as BuildIssue's.
PackResult PackManifest(const std::filesystem::path& manifestPath, const ByteSink* write = nullptr);

}  // namespace kit
