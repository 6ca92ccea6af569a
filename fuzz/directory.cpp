// Fuzz target: the directory scan and entry decoding over any bytes, as the kit reads a file
// (scan, bodies, check) and as the reader decodes each record. The scan must stop where the
// reader stops, and no decoded field may hold more than its record gives.
#include "tools/kit/directory.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "articles/articles.h"
#include "fuzz/support.h"
#include "tools/kit/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const kit::DirectoryScan scan = kit::ScanDirectory(file);
  fuzz::Require(scan.entries.size() <= articles::kMaxEntries, "at most 255 entries");
  fuzz::Require(scan.end == scan.entries.size() * articles::kEntrySize, "the run ends at its end");
  fuzz::Require(scan.end <= size, "the run lies inside the file");
  for (size_t i = 0; i < scan.entries.size(); ++i) {
    const articles::Record record(data + i * articles::kEntrySize, articles::kEntrySize);
    fuzz::Require(articles::HasEntryTag(record), "every entry is tagged");
    const articles::ArticleEntry e = articles::DecodeEntry(record);
    fuzz::Require(e.Title.Length() <= articles::kTitleMax, "a title fits its field");
    fuzz::Require(e.Author.Length() <= articles::kAuthorMax, "an author fits its field");
    fuzz::Require(articles::LineCount(e.BodySize) * articles::kLineBytes <=
                      articles::LoadedBodySize(e.BodySize),
                  "the lines shown are inside the bytes loaded");
    std::string error;
    const std::span<const uint8_t> body = kit::BodyBytes(file, scan.entries[i], error);
    fuzz::Require(body.empty() || (body.data() >= data && body.data() + body.size() <= data + size),
                  "a body lies inside the file");
  }
  // What follows the run is what ended it, as the reader's next read would find it.
  const size_t after = size - scan.end;
  switch (scan.how) {
    case kit::ScanEnd::kEndOfFile:
      fuzz::Require(after == 0, "the end of the file ends the run only there");
      break;
    case kit::ScanEnd::kShortPiece:
      fuzz::Require(after > 0 && after < articles::kEntrySize, "a short piece is short");
      break;
    case kit::ScanEnd::kUntagged:
      fuzz::Require(after >= articles::kEntrySize && !articles::HasEntryTag(articles::Record(
                                                         data + scan.end, articles::kEntrySize)),
                    "an untagged record ends the run");
      break;
    case kit::ScanEnd::kCountLimit:
      fuzz::Require(scan.entries.size() == articles::kMaxEntries && after >= articles::kEntrySize,
                    "the count limit is 255 with a record after it");
      break;
  }
  for (const kit::Message& f : kit::CheckIssue(file))
    fuzz::Require(!f.text.empty(), "a finding says what");
  return 0;
}
