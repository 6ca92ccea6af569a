// Fuzz target: the manifest reader, and the write->read round trip. Any text parses to
// entries or to errors that name the file; the entries of a manifest that parses, written
// back as extract --all writes them, read back to the same titles, authors, kinds and sources.
#include "tools/kit/manifest.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kit::ParsedManifest parsed = kit::ParseManifest(text, "fuzz.toml");
  for (const kit::Message& e : parsed.errors) {
    fuzz::Require(e.place.rfind("fuzz.toml", 0) == 0, "every error names the file");
    fuzz::Require(!e.text.empty(), "every error says what is wrong");
  }
  if (!parsed.Ok()) return 0;
  std::vector<kit::ManifestLine> lines;
  for (const kit::ManifestEntry& e : parsed.manifest.entries) {
    fuzz::Require(e.title.has_value() && e.source.has_value(),
                  "an entry without an error has its title and source");
    lines.push_back({*e.title, e.author, e.kind, *e.source});
  }
  const std::string written = kit::WriteManifest(lines, "written back by the fuzz target");
  const kit::ParsedManifest back = kit::ParseManifest(written, "back.toml");
  fuzz::Require(back.Ok(), "a written manifest reads back without an error");
  fuzz::Require(back.manifest.entries.size() == lines.size(), "every entry reads back");
  for (size_t i = 0; i < lines.size(); ++i) {
    const kit::ManifestEntry& e = back.manifest.entries[i];
    fuzz::Require(e.title == lines[i].title && e.author == lines[i].author &&
                      e.kind == lines[i].kind && e.source == lines[i].source,
                  "an entry reads back as it was written");
  }
  return 0;
}
