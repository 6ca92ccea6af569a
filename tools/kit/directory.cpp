// The reader's directory scan over a byte buffer, and how entries are named in messages.
#include "tools/kit/directory.h"

#include "tools/kit/layout.h"
#include "tools/kit/text.h"

namespace kit {

DirectoryScan ScanDirectory(std::span<const uint8_t> file) {
  DirectoryScan scan;
  size_t pos = 0;
  for (;;) {
    if (pos == file.size()) {
      scan.how = ScanEnd::kEndOfFile;
      break;
    }
    if (file.size() - pos < articles::kEntrySize) {
      scan.how = ScanEnd::kShortPiece;
      break;
    }
    if (scan.entries.size() == articles::kMaxEntries) {
      scan.how = ScanEnd::kCountLimit;
      break;
    }
    const articles::Record record(file.data() + pos, articles::kEntrySize);
    if (!articles::HasEntryTag(record)) {
      scan.how = ScanEnd::kUntagged;
      break;
    }
    ScannedEntry e;
    e.index = static_cast<int>(scan.entries.size());
    e.entry = articles::DecodeEntry(record);
    e.titleLength = record[articles::kTitleOffset];
    e.authorLength = record[articles::kAuthorOffset];
    scan.entries.push_back(e);
    pos += articles::kEntrySize;
  }
  scan.end = pos;
  return scan;
}

std::span<const uint8_t> BodyBytes(std::span<const uint8_t> file, const ScannedEntry& e,
                                   std::string& error) {
  const uint64_t offset = e.entry.BodyOffset;
  const uint64_t size = e.entry.BodySize;
  if (size > kMaxBodySize) {
    error = "its body size " + std::to_string(size) + " is more than the reader can load";
    return {};
  }
  if (offset + size > file.size()) {
    error = "its body (offset " + std::to_string(offset) + ", " + std::to_string(size) +
            " bytes) runs past the end of the file (" + std::to_string(file.size()) + " bytes)";
    return {};
  }
  return file.subspan(offset, size);
}

std::string KindName(uint8_t kind) {
  switch (kind) {
    case 0:
      return "news";
    case articles::kKindArticle:
      return "article";
    case 2:
      return "picture";
    case articles::kKindReview:
      return "review";
    case 4:
      return "logo";
    default:
      return std::to_string(kind);
  }
}

std::string EntryLabel(const ScannedEntry& e) {
  return "entry " + std::to_string(e.index) + " \"" + Cp437ToUtf8(e.entry.Title.View()) + "\"";
}

}  // namespace kit
