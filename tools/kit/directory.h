// The directory of an ARTICLES.DAT read the way the reader reads it, over the file's bytes:
// tagged 84-byte records counted from offset 0, at most 255, with what the scan ran into at
// its end (the record after the last entry is read whole, whatever the count). list, check and
// extract all start here.
#pragma once

#include <cstdint>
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

// The bytes of entry `e`'s body, or an empty span with the reason in `error` when it does not
// lie wholly inside the file or is too large for the reader to load.
std::span<const uint8_t> BodyBytes(std::span<const uint8_t> file, const ScannedEntry& e,
                                   std::string& error);

// The name of a kind number for people: "article", "review", "news", "picture", "logo", or
// the number itself.
std::string KindName(uint8_t kind);

// "entry 3 \"NEWS\"": how messages name an entry, the title shown in UTF-8.
std::string EntryLabel(const ScannedEntry& e);

}  // namespace kit
