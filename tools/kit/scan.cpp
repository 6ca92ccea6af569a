// The reader's directory scan over a file's bytes, and what it says of a file in which it
// finds no issue at all: movrakit check, list and extract, and the web page before it reads a
// file, all start here.
#include <algorithm>
#include <string>

#include "tools/kit/directory.h"

namespace kit {

namespace {

constexpr const char* kNoEntries =
    "so its NEWS page shows an error, its lists are empty and no countdown place opens anything";

}  // namespace

DirectoryScan ScanDirectory(std::span<const uint8_t> file) {
  return ScanDirectory(file, file.size());
}

DirectoryScan ScanDirectory(std::span<const uint8_t> head, uint64_t fileSize) {
  DirectoryScan scan;
  size_t pos = 0;
  for (;;) {
    if (pos == fileSize) {
      scan.how = ScanEnd::kEndOfFile;
      break;
    }
    if (fileSize - pos < articles::kEntrySize) {
      scan.how = ScanEnd::kShortPiece;
      break;
    }
    // After 255 entries the reader still reads the next record whole, but counts no more.
    if (scan.entries.size() == articles::kMaxEntries) {
      scan.how = ScanEnd::kCountLimit;
      break;
    }
    if (head.size() - pos < articles::kEntrySize) {
      scan.how = ScanEnd::kShortPiece;
      break;
    }
    const articles::Record record(head.data() + pos, articles::kEntrySize);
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

std::string TruncatedRecord(const DirectoryScan& scan, uint64_t fileSize) {
  return "truncated record at offset " + std::to_string(scan.end) + ": only " +
         std::to_string(fileSize - scan.end) + " bytes follow the " +
         (scan.entries.empty() ? "start of the file" : "last entry") +
         ", and the reader's 84-byte read of them stops it at start-up with run-time error 100";
}

std::string NoIssueIn(std::span<const uint8_t> head, uint64_t fileSize) {
  if (fileSize == 0)
    return std::string("the file is empty: the reader finds no entries, ") + kNoEntries;
  const DirectoryScan scan =
      ScanDirectory(head.first(std::min<size_t>(head.size(), articles::kEntrySize)), fileSize);
  if (!scan.entries.empty()) return "";
  if (scan.how == ScanEnd::kShortPiece && fileSize < articles::kEntrySize)
    return TruncatedRecord(scan, fileSize);
  if (scan.how == ScanEnd::kUntagged) {
    return std::string("the record at offset 0 is not tagged: the reader finds no entries, ") +
           kNoEntries;
  }
  return "";
}

}  // namespace kit
