// The directory of an ARTICLES.DAT read the way the reader reads it, over the file's bytes:
// tagged 84-byte records counted from offset 0, at most 255, with what the scan ran into at
// its end (the record after the last entry is read whole, whatever the count). list, check and
// extract all start here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "articles/articles.h"

namespace kit {

struct ScannedEntry {
  int index = 0;
  articles::ArticleEntry entry;  // the decoded fields
  uint8_t titleLength = 0;       // the raw length bytes, which may exceed their fields
  uint8_t authorLength = 0;
};

enum class ScanEnd : uint8_t {
  kEndOfFile,   // the entries reach the end of the file
  kUntagged,    // a whole record without the tag follows
  kShortPiece,  // fewer than 84 bytes follow: the reader's read of them fails
  kCountLimit,  // the count stopped at 255; the whole record after them is read, not counted
};

struct DirectoryScan {
  std::vector<ScannedEntry> entries;
  size_t end = 0;  // the offset just past the last entry
  ScanEnd how = ScanEnd::kEndOfFile;
};

DirectoryScan ScanDirectory(std::span<const uint8_t> file);
// The same scan over the start of a file of `fileSize` bytes; `head` holds at least the first
// kMaxEntries records, or the whole file when it is shorter.
DirectoryScan ScanDirectory(std::span<const uint8_t> head, uint64_t fileSize);

// Why the reader finds no issue at all in a file of `fileSize` bytes that begins with `head`
// (its first record, or the whole file when it is shorter): it is empty, or its first record
// is cut short or untagged; "" when the reader finds an entry. In movrakit check's words, an
// error of its own.
std::string NoIssueIn(std::span<const uint8_t> head, uint64_t fileSize);
// The finding for a directory that ends in a piece shorter than a record (scan.how is
// kShortPiece), where the reader stops with run-time error 100.
std::string TruncatedRecord(const DirectoryScan& scan, uint64_t fileSize);

// Reads the directory of the ARTICLES.DAT at `path` and nothing after it (the first 255
// records), or gives nothing with the reason in `error`.
std::optional<DirectoryScan> ReadDirectory(const std::filesystem::path& path, std::string& error);

// The bytes of entry `e`'s body as the reader loads them: the lower 16 bits of its size from
// its offset. An empty span with the reason in `error` when they do not lie wholly inside the
// file (where the reader stops with run-time error 100).
std::span<const uint8_t> BodyBytes(std::span<const uint8_t> file, const ScannedEntry& e,
                                   std::string& error);
// Whether those bytes lie wholly inside a file of `fileSize` bytes; false with the reason in
// `error`, as BodyBytes gives it.
bool BodyInFile(uint64_t fileSize, const ScannedEntry& e, std::string& error);

// The name of a kind number for people: "article", "review", "news", "picture", "logo", or
// the number itself.
std::string KindName(uint8_t kind);

// "entry 3 \"NEWS\"": how messages name an entry, the title shown in UTF-8.
std::string EntryLabel(const ScannedEntry& e);

}  // namespace kit
